#pragma once
// Who the application is, its windows, and where its services live. Values are compiled
// in from config/ and the build settings; nothing here is read at run time.
#include <optional>
#include <string_view>

namespace lumra::identity {

extern const std::string_view product_name; // "Lumra FM"
extern const std::string_view version;      // "1.0.0"
extern const std::string_view identifier;   // "org.lumrafm.fm.desktop"
extern const std::string_view package_name; // "lumrafm-fm-desktop"
extern const std::string_view package_description;
extern const std::string_view tray_tooltip;

extern const std::string_view station_base; // build setting, no trailing "/"
extern const std::string_view service_base; // build setting, no trailing "/"

extern const std::string_view page_scheme; // "lumra"
extern const std::string_view page_origin; // "lumra://localhost"
extern const std::string_view ipc_scheme;  // "ipc"
extern const std::string_view ipc_origin;  // "ipc://localhost"

// The player's windows, as code tells them apart once a label has been looked up.
enum class WindowKind { main, mini };

struct WindowDefinition {
    WindowKind kind;
    std::string_view label;
    std::string_view url; // absolute, on the page origin
    std::string_view title;
    int width;
    int height;
    int min_width; // 0: none
    int min_height;
    bool resizable;
    bool decorations;
    bool transparent;
    bool always_on_top;
    bool skip_taskbar;
    bool centered;
    bool visible;
    bool focus;
    bool shadow;
};

extern const WindowDefinition main_window;
extern const WindowDefinition mini_window;

// The window a label names, or nothing for a label the player has no window of.
std::optional<WindowKind> window_kind(std::string_view label);

} // namespace lumra::identity
