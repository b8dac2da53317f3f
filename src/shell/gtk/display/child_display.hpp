#pragma once
// Which kind of display the programs the player starts open (child_display.cpp).
#include <gio/gio.h>

namespace lumra::shell::gtk {

// The web processes open a display of their own: they are told to open the kind the host
// opens (x11 or wayland). Before any web process starts, while GLib runs no thread.
void web_processes_open(const char* backend);
// GDK_BACKEND as the player found it again, when no display could be opened.
void restore_backend();
// A program the player launches (the default handler) gets GDK_BACKEND as the player found it.
void restore_launched_programs_backend(GAppLaunchContext* context);

} // namespace lumra::shell::gtk
