#pragma once
// The application's emblem at 32 x 32, as PNG bytes compiled into the executable: the default
// icon of every window and the tray's picture. Built from icons/png/32.png by the build.
#include <cstddef>
#include <span>

namespace lumra::shell {

std::span<const unsigned char> window_icon_png();

} // namespace lumra::shell
