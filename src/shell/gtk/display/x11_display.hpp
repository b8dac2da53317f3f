#pragma once
// The one test for an X server, for the code that needs X11 to work at all (window placement,
// the XEmbed tray) and the tests that build that code without the rest of the backend.

namespace lumra::shell::gtk {

// Whether the toolkit's display is an X server (XWayland included).
bool on_x11_display();

} // namespace lumra::shell::gtk
