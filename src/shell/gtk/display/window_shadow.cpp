// A frameless window's shadow. The window manager draws none for a window without a frame,
// so GTK draws it, as client-side decoration: a title bar that is never shown keeps the
// content area exactly the defined size, and GTK then puts the shadow in a transparent
// margin around it and tells the window manager where the margin is (_GTK_FRAME_EXTENTS).
//
// Only under a compositor: without one GTK would draw a solid border instead ("solid-csd"),
// and there is no transparency for a shadow anyway. And only for a window manager that knows
// the margin: any other counts the shadow as part of the window (dozens of pixels wider to
// place, centre and tile) and may make GTK fall back to the solid border. The checks are made
// once, when the window is built; a compositor that starts later adds no shadow to it.
#include <gtk/gtk.h>

#include "shell/gtk/backend/backend_private.hpp"

namespace lumra::shell::gtk {
namespace {

constexpr const char* shadow_class = "lumra-shadow";

// The theme's decoration rounds the top corners and rings the window with a one-pixel line;
// the page draws its own corners (the mini player's are transparent), so only the soft
// shadow is kept, and the content is never inset. The shadow falls evenly on every side, in
// and out of focus alike: its size is the margin around the page, so a centred window's page
// stays centred and a change of focus never moves it.
constexpr const char* shadow_css = R"CSS(
window.lumra-shadow decoration {
  border-radius: 0;
  border-width: 0;
  box-shadow: 0 0 9px 1px rgba(0, 0, 0, 0.5);
}
window.lumra-shadow decoration:backdrop {
  box-shadow: 0 0 9px 1px rgba(0, 0, 0, 0.3);
}
window.lumra-shadow {
  border-radius: 0;
  padding: 0;
}
)CSS";

void add_shadow_style(GdkScreen* screen) {
    static bool added = false;
    if (added)
        return;
    added = true;
    auto provider = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), shadow_css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace

bool add_window_shadow(GtkWindow* window) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    if (!gdk_screen_is_composited(screen) || rgba == nullptr || !frame_extents_understood(screen))
        return false;
    add_shadow_style(screen);
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window)), shadow_class);
    gtk_widget_set_visual(GTK_WIDGET(window), rgba);
    // Never shown, so it takes no room; the window owns it.
    gtk_window_set_titlebar(window, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    // GTK draws the decoration of a decorated window only; it still asks the window manager
    // for no frame of its own.
    gtk_window_set_decorated(window, TRUE);
    return true;
}

} // namespace lumra::shell::gtk
