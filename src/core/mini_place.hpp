#pragma once
// Where the listener left the mini player, so that it opens there again, also after a restart.
// Kept in a small file of the host's own in the data folder; the screens may have changed
// since, so a place is put back onto one that exists before it is used.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::mini_place {

inline constexpr std::string_view file_name = "mini-player-place.json";

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The file's text for a place ({"x":…,"y":…}), and back. Text that is no such object, or whose
// numbers are no whole numbers a screen could have, is no place.
std::string serialize(Point place);
std::optional<Point> parse(std::string_view text);

// Where a window of `width` × `height` left at `place` opens, given the monitors' work areas:
// where it was when it lies wholly on one; otherwise moved the least way onto the monitor that
// holds most of it (the nearest one when none holds any of it), its top left corner kept on the
// monitor when the window is larger. Nothing without a monitor.
std::optional<Point> onto_screens(Point place, int width, int height,
                                  const std::vector<Rect>& monitors);

} // namespace lumra::mini_place
