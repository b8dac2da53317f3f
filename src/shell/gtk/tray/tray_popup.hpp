#pragma once
// The tray's menu as a pop-up of the player's own, for a StatusNotifierItem host that opens no
// menu on a left click (xfce4-panel and KDE Plasma send Activate instead) and for the XEmbed
// icon, which has no host menu at all.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "shell/tray.hpp"

namespace lumra::shell::gtk {

class TrayPopup {
public:
    // `on_item` gets the chosen entry's place in `items`. UI thread.
    TrayPopup(const std::vector<TrayMenuItem>& items, std::function<void(std::size_t)> on_item);
    ~TrayPopup();
    TrayPopup(const TrayPopup&) = delete;
    TrayPopup& operator=(const TrayPopup&) = delete;

    GtkMenu* menu() const { return GTK_MENU(m_menu); }
    // Opens at a point of the screen (an X11 display's root coordinates).
    void popup_at(int x, int y, guint button, guint32 time);

private:
    struct Entry {
        TrayPopup* self;
        std::size_t index;
    };
    static void on_activate(GtkMenuItem*, gpointer data);

    std::function<void(std::size_t)> m_on_item;
    GtkWidget* m_menu = nullptr;
    std::vector<std::unique_ptr<Entry>> m_entries;
    int m_x = 0;
    int m_y = 0;
};

} // namespace lumra::shell::gtk
