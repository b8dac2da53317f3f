/*
 * Turns the mini player's position into JSON text and back, and fits a position onto the present
 * monitors. parse() accepts only whole numbers within a fixed range; onto_screens() picks one
 * monitor by shared area, or by distance when none shares any, and clamps each axis separately.
 */
#include "core/mini_place.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace lumra::mini_place {
namespace {

// Far beyond any screen; a number past it is damage, not a place.
constexpr double coordinate_limit = 1 << 20;

std::optional<int> coordinate(const nlohmann::json& value) {
    if (!value.is_number())
        return std::nullopt;
    const double n = value.get<double>();
    // Tested before the cast, since converting a double outside int's range is undefined. 12.0
    // gives 12, while 12.5 and 2000000 give nothing.
    if (!std::isfinite(n) || n != std::floor(n) || std::fabs(n) > coordinate_limit)
        return std::nullopt;
    return static_cast<int>(n);
}

// The length two spans share, 0 when apart: 300 from 100 and 250 from 0 share 250 - 100 = 150. The
// ends are summed in 64 bits so that they cannot overflow.
std::int64_t overlap(int a, int a_length, int b, int b_length) {
    return std::max<std::int64_t>(
        0, std::min<std::int64_t>(std::int64_t{a} + a_length, std::int64_t{b} + b_length) -
               std::max(a, b));
}

// How far a point is from a rectangle, squared; 0 inside.
std::int64_t distance2(Point p, const Rect& r) {
    const std::int64_t dx =
        p.x < r.x ? r.x - p.x : (p.x > r.x + r.width ? p.x - (r.x + r.width) : 0);
    const std::int64_t dy =
        p.y < r.y ? r.y - p.y : (p.y > r.y + r.height ? p.y - (r.y + r.height) : 0);
    return dx * dx + dy * dy;
}

int clamp_axis(int at, int length, int start, int area) {
    // A window larger than the area keeps its top left corner on it.
    const int last = std::max(start, start + area - length);
    // `last` is never below `start`, as std::clamp requires. On an area of 1920 from 0, a window
    // 400 wide at 1800 moves to 1520; one 2000 wide goes to 0.
    return std::clamp(at, start, last);
}

} // namespace

std::string serialize(Point place) {
    return nlohmann::json{{"x", place.x}, {"y", place.y}}.dump() + "\n";
}

std::optional<Point> parse(std::string_view text) {
    // With exceptions off, broken text yields a discarded value, which is not an object.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("x") || !json.contains("y"))
        return std::nullopt;
    const auto x = coordinate(json["x"]);
    const auto y = coordinate(json["y"]);
    if (!x || !y)
        return std::nullopt;
    return Point{*x, *y};
}

std::optional<Point> onto_screens(Point place, int width, int height,
                                  const std::vector<Rect>& monitors) {
    const Rect* best = nullptr;
    std::int64_t best_area = 0;
    for (const Rect& m : monitors) {
        if (m.width <= 0 || m.height <= 0)
            continue;
        const std::int64_t area =
            overlap(place.x, width, m.x, m.width) * overlap(place.y, height, m.y, m.height);
        // Strictly greater, so the first listed monitor wins a tie and a merely touching one does
        // not count.
        if (area > best_area) {
            best_area = area;
            best = &m;
        }
    }
    if (best == nullptr) {
        // On no monitor at all: the nearest one, measured from the window's middle.
        const Point middle{place.x + width / 2, place.y + height / 2};
        std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
        for (const Rect& m : monitors) {
            if (m.width <= 0 || m.height <= 0)
                continue;
            if (const std::int64_t d = distance2(middle, m); d < nearest) {
                nearest = d;
                best = &m;
            }
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return Point{clamp_axis(place.x, width, best->x, best->width),
                 clamp_axis(place.y, height, best->y, best->height)};
}

} // namespace lumra::mini_place
