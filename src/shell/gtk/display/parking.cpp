#include "shell/gtk/backend/backend_private.hpp"

namespace lumra::shell::gtk {

// A hidden window's page must keep running at full speed: the main page plays, polls and
// feeds the mini player's spectrum on every animation frame while hidden. WebKit stops the
// animation frames and throttles the timers of a page whose view is unmapped, so a hidden
// window's view is parked, at its last size, in a mapped override-redirect window far outside
// the screen until it is shown. (Not a GtkOffscreenWindow: WebKit treats a view there as out
// of any window and holds back starting media.) Natively on Wayland the parking window, a popup
// with no parent, gets no shell role, so the compositor never shows it either.
void Backend::Native::park(WindowEntry& entry) {
    if (entry.page_gone)
        return;
    if (entry.parking && gtk_widget_get_parent(GTK_WIDGET(entry.view)) == entry.parking.get())
        return;
    GtkWidget* view = GTK_WIDGET(entry.view);
    GtkAllocation allocation{};
    gtk_widget_get_allocation(view, &allocation);
    if (!entry.parking) {
        entry.parking = Ref<GtkWidget>::sink(gtk_window_new(GTK_WINDOW_POPUP));
        auto* parking = GTK_WINDOW(entry.parking.get());
        gtk_window_set_accept_focus(parking, FALSE);
        gtk_window_set_focus_on_map(parking, FALSE);
        gtk_window_set_skip_taskbar_hint(parking, TRUE);
        gtk_window_set_skip_pager_hint(parking, TRUE);
        gtk_window_move(parking, -30000, -30000);
    }
    // The view's only owner is its container: it would go while between the two windows.
    auto keep = Ref<GtkWidget>::share(view);
    gtk_container_remove(GTK_CONTAINER(entry.window), view);
    if (!entry.fixed_size && allocation.width > 1 && allocation.height > 1) {
        gtk_widget_set_size_request(view, allocation.width, allocation.height);
    }
    gtk_container_add(GTK_CONTAINER(entry.parking.get()), view);
    gtk_widget_show(entry.parking.get());
}

void Backend::Native::unpark(WindowEntry& entry) {
    if (entry.page_gone)
        return;
    GtkWidget* view = GTK_WIDGET(entry.view);
    if (!entry.parking || gtk_widget_get_parent(view) != entry.parking.get())
        return;
    auto keep = Ref<GtkWidget>::share(view); // as in park()
    gtk_container_remove(GTK_CONTAINER(entry.parking.get()), view);
    if (!entry.fixed_size)
        gtk_widget_set_size_request(view, entry.min_width, entry.min_height);
    gtk_container_add(GTK_CONTAINER(entry.window), view);
    gtk_widget_hide(entry.parking.get());
}

} // namespace lumra::shell::gtk
