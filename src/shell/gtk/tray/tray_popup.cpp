#include "shell/gtk/tray/tray_popup.hpp"

#include <algorithm>
#include <utility>

// gtk_menu_popup is the call that places a menu at a point of the screen rather than at a
// widget or the event that asked for it; the host's click was in another program.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace lumra::shell::gtk {

TrayPopup::TrayPopup(const std::vector<TrayMenuItem>& items,
                     std::function<void(std::size_t)> on_item)
    : m_on_item(std::move(on_item)) {
    m_menu = gtk_menu_new();
    g_object_ref_sink(m_menu);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const TrayMenuItem& item = items[index];
        GtkWidget* widget = nullptr;
        if (item.id.empty()) {
            widget = gtk_separator_menu_item_new();
        } else {
            widget = gtk_menu_item_new_with_label(item.label.c_str());
            m_entries.push_back(std::make_unique<Entry>(Entry{this, index}));
            g_signal_connect(widget, "activate", G_CALLBACK(on_activate), m_entries.back().get());
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), widget);
    }
    gtk_widget_show_all(m_menu);
}

TrayPopup::~TrayPopup() {
    gtk_widget_destroy(m_menu); // drops our sunk reference too
}

void TrayPopup::on_activate(GtkMenuItem*, gpointer data) {
    auto* entry = static_cast<Entry*>(data);
    if (entry->self->m_on_item)
        entry->self->m_on_item(entry->index);
}

void TrayPopup::popup_at(int x, int y, guint button, guint32 time) {
    m_x = x;
    m_y = y;
    // Below and to the right of the point where it fits in its monitor's work area, else above
    // or to the left of it: a panel at the foot of the screen gets the menu above itself.
    auto place = [](GtkMenu* menu, gint* px, gint* py, gboolean* push_in, gpointer self_ptr) {
        auto* self = static_cast<TrayPopup*>(self_ptr);
        GtkRequisition size{};
        gtk_widget_get_preferred_size(GTK_WIDGET(menu), nullptr, &size);
        GdkRectangle area{self->m_x, self->m_y, 1, 1};
        if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(
                gtk_widget_get_display(GTK_WIDGET(menu)), self->m_x, self->m_y)) {
            gdk_monitor_get_workarea(monitor, &area);
        }
        // The point may lie on the panel, outside the work area.
        const int right = area.x + area.width;
        const int bottom = area.y + area.height;
        *px = self->m_x + size.width <= right ? self->m_x : std::min(self->m_x, right) - size.width;
        *py = self->m_y + size.height <= bottom ? self->m_y
                                                : std::min(self->m_y, bottom) - size.height;
        *push_in = TRUE;
    };
    gtk_menu_popup(GTK_MENU(m_menu), nullptr, nullptr, place, this, button, time);
}

} // namespace lumra::shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
