#pragma once
// What the web processes take from the host's environment besides the display
// (child_display.hpp): they inherit it whole when the engine starts them, and the engine offers
// no setting for either of these.
#include <gio/gio.h>

namespace lumra::shell::gtk {

// The engine's web process registers a media player of its own on the session bus
// (org.mpris.MediaPlayer2.<id>.Sandboxed.instance-N) for every element that plays; turning off
// its media session feature does not stop it. Once the host holds its own connection to the
// session bus, the web processes are given an address that no bus answers, so only the
// player's own media controls are on the bus (web_process_bus.cpp). On the UI thread, before
// the web context is made.
void keep_web_processes_off_the_session_bus();
// A program the player launches (the default handler) gets the session bus as the player found it.
void restore_launched_programs_session_bus(GAppLaunchContext* context);

// The sound server lists each stream under its client's application name and icon: the web
// process names its streams after the application name the host gives it, and the sound
// server's client library takes the icon from the environment (sound_streams.cpp). Before the
// web context is made.
void name_the_sound_streams();
// A program the player launches keeps its own name and icon at the sound server.
void restore_launched_programs_sound_streams(GAppLaunchContext* context);

} // namespace lumra::shell::gtk
