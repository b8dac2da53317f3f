#pragma once
// The tray's D-Bus data, built without a bus: interface descriptions, the dbusmenu layout and
// item properties, the icon pixmap, and the double-activation rule. tray_sni.cpp serves these.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "core/result.hpp"
#include "shell/gtk/app/gobject.hpp"
#include "shell/tray.hpp"

namespace lumra::shell::gtk::tray_model {

inline constexpr std::string_view item_path = "/StatusNotifierItem";
inline constexpr std::string_view menu_path = "/MenuBar";
inline constexpr std::string_view item_interface = "org.kde.StatusNotifierItem";
inline constexpr std::string_view menu_interface = "com.canonical.dbusmenu";
inline constexpr std::string_view watcher_name = "org.kde.StatusNotifierWatcher";
inline constexpr std::string_view watcher_path = "/StatusNotifierWatcher";
inline constexpr std::string_view watcher_interface = "org.kde.StatusNotifierWatcher";
inline constexpr std::uint32_t menu_protocol_version = 3;

// Introspection data for the two objects we export.
const char* item_introspection_xml();
const char* menu_introspection_xml();

// The well-known name an item owns: org.kde.StatusNotifierItem-<pid>-<instance>.
std::string item_bus_name(long pid, int instance);

// ARGB32 in network byte order (A, R, G, B per pixel), as IconPixmap wants it.
Result<std::vector<std::uint8_t>> argb32_from_rgba(const TrayIconImage& image);

// a(iiay) holding one image, or an empty array when the image has no pixels.
GVariant* icon_pixmap_variant(const TrayIconImage& image);

// dbusmenu numbers the items: 0 is the root, item k (0-based, separators included) is k + 1.
// Returns the index into the item list, or nothing for the root and for unknown ids.
std::optional<std::size_t> item_index(std::int32_t menu_id, std::size_t item_count);

// a{sv} of one menu entry (root when menu_id is 0), restricted to `wanted` unless it is empty.
// Nothing when the id is unknown.
GVariant* menu_item_properties(const std::vector<TrayMenuItem>& items, std::int32_t menu_id,
                               const std::vector<std::string>& wanted);

// (ia{sv}av): the subtree rooted at `parent`, `depth` levels of children (-1: all).
// Nothing when the parent is unknown.
GVariant* menu_layout(const std::vector<TrayMenuItem>& items, std::int32_t parent,
                      std::int32_t depth, const std::vector<std::string>& wanted);

// The values of the StatusNotifierItem's properties, or nothing for an unknown name.
struct ItemState {
    std::string id;
    std::string title;
    std::string tooltip;
    std::string icon_name; // empty when the icon theme does not know our icon
    TrayIconImage icon;
};
GVariant* item_property(const ItemState& state, std::string_view name);

// StatusNotifierItem has no double click, and hosts send Activate differently. With ItemIsMenu
// false, xfce4-panel and KDE Plasma send it at every left click and open the menu themselves on
// a right click only; GNOME's AppIndicator extension opens the menu at the first click and sends
// one Activate at the second. So an Activate is a double click when it follows another, or the
// host's opening of the menu, within the desktop's double-click time; a first click that no
// second one follows is a single click, for which the item opens the menu itself.
enum class Activation { first_click, double_click };

class Activations {
public:
    explicit Activations(std::int64_t interval_us) : m_interval_us(interval_us) {}
    // The host showed the menu (AboutToShow or the "opened" event of the root).
    void menu_opened(std::int64_t now_us);
    Activation activate(std::int64_t now_us);

private:
    std::int64_t m_interval_us;
    std::optional<std::int64_t> m_last_us;
    std::optional<std::int64_t> m_menu_us;
};

} // namespace lumra::shell::gtk::tray_model
