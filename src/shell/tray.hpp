#pragma once
// The notification-area icon and its menu. Create and use it on the UI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace lumra::shell {

struct TrayMenuItem {
    std::string id; // empty: a separator
    std::string label;
};

struct TrayIconImage {
    int width = 0;
    int height = 0;
    // Rows top to bottom, 4 bytes a pixel. Left empty (with width and height 0), the tray shows
    // the compiled-in window icon (shell/window_icon.hpp).
    std::vector<std::uint8_t> rgba;
    std::string icon_name; // themed name, e.g. the application identifier
};

struct TraySpec {
    std::string id; // the application identifier
    std::string tooltip;
    TrayIconImage icon;
    std::vector<TrayMenuItem> items; // top to bottom
    // The chosen entry, by its place in `items`: the tray has looked it up already.
    std::function<void(std::size_t item)> on_menu_item;
    std::function<void()> on_double_click;
};

class Tray {
public:
    virtual ~Tray() = default;
    // Whether the icon is in a tray the listener can reach right now. A desktop may have no
    // tray at all, and one may come or go while the player runs.
    virtual bool shown() const = 0;
};

// A StatusNotifierItem where a watcher is on the session bus, else an XEmbed icon (which
// waits for a system tray if there is none yet). On a display that is not X11 (natively on
// Wayland) with no watcher yet, a tray that shows nothing until one comes. Fails when there is
// no display and no watcher.
Result<std::unique_ptr<Tray>> create_tray(TraySpec spec);

// The compiled-in 32 x 32 emblem (shell/window_icon.hpp) decoded to RGBA, with the themed name
// the desktop may use instead when the icon is installed.
Result<TrayIconImage> default_tray_icon(std::string icon_name);

} // namespace lumra::shell
