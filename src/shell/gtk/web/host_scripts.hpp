#pragma once
// The host's own scripts, built from renderer/host/ and compiled in (src/shell/CMakeLists.txt).
#include <span>
#include <string_view>

namespace lumra::shell::gtk::host_scripts {

// The page's host object, link handling and drag regions, for every window's top frame. It
// reads `hostSettings` ({label, ipcOrigin}), which the host declares around it.
std::span<const unsigned char> injected();
// The forwarder of the page's posts, for the host's own script world.
std::span<const unsigned char> host_world();
// The body of the function that hands an event to the page: arguments `event` and `payload`.
std::span<const unsigned char> emit_event();

inline std::string_view text(std::span<const unsigned char> script) {
    return {reinterpret_cast<const char*>(script.data()), script.size()};
}

} // namespace lumra::shell::gtk::host_scripts
