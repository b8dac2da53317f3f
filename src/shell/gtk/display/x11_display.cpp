#include "shell/gtk/display/x11_display.hpp"

#include <gdk/gdk.h>

// Xlib defines a macro named Status, which the host's headers use: none of them come after.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace lumra::shell::gtk {

bool on_x11_display() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
    return false;
#endif
}

} // namespace lumra::shell::gtk
