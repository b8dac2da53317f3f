/*
 * Exercises the mini player's saved position from text to screen. One group of checks sends points
 * through serialize and parse and expects the same point back, or none when the text is damaged.
 * The other gives onto_screens a place, a window size and a list of monitors, and expects the
 * nearest spot where the window fits, or none without a usable monitor.
 */
#include "core/mini_place.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace lumra::mini_place {
namespace {

TEST(MiniPlace, TheFilesTextReadsBackAsThePlace) {
    // Negative coordinates belong in the set: a screen to the left of or above the first one has
    // them, so the sign must survive the round trip.
    for (Point p : {Point{0, 0}, Point{1580, 940}, Point{-1200, 35}, Point{-5, -7}})
        EXPECT_EQ(parse(serialize(p)), p) << p.x << "," << p.y;
}

TEST(MiniPlace, TextThatIsNoPlaceIsNone) {
    // Each text breaks one condition: valid JSON, an object, both keys present, whole numbers, and
    // values within range. A fraction such as 10.5 is refused rather than rounded, and the two
    // huge numbers must give none instead of a wrapped coordinate.
    const std::vector<std::string> texts{
        "",
        "{",
        "null",
        "[1, 2]",
        R"({"x": 10})",
        R"({"y": 10})",
        R"({"x": "10", "y": 20})",
        R"({"x": 10.5, "y": 20})",
        R"({"x": 10, "y": true})",
        R"({"x": 1e300, "y": 0})",
        R"({"x": 99999999999, "y": 0})",
        "\x01\x02garbage",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(parse(text), std::nullopt) << text;
}

TEST(MiniPlace, APlaceIsPutOntoAScreenThatExists) {
    const Rect left{0, 0, 1920, 1050};     // a panel takes the foot of the first screen
    const Rect right{1920, 0, 1280, 1024}; // a smaller second screen to its right
    struct Case {
        std::string name;
        Point place;
        std::vector<Rect> monitors;
        std::optional<Point> expected;
    };
    // The limits follow from a 340 by 120 window: on the first screen x ends at 1920 - 340 = 1580
    // and y at 1050 - 120 = 930. On the second, x ends at 1920 + 1280 - 340 = 2860 and y at 1024 -
    // 120 = 904. The larger overlap picks the screen: at x 1900, 20 pixels lie on the first and
    // 320 on the second, while at 1700 it is 220 against 120.
    const std::vector<Case> cases{
        {"wholly on the screen: unchanged", {1500, 900}, {left}, Point{1500, 900}},
        {"in a corner: unchanged", {0, 0}, {left}, Point{0, 0}},
        {"over the right edge: moved in", {1700, 100}, {left}, Point{1580, 100}},
        {"over the foot, onto the panel: moved up", {100, 1000}, {left}, Point{100, 930}},
        {"off the top left: moved in", {-50, -20}, {left}, Point{0, 0}},
        {"on the second screen: unchanged", {2000, 500}, {left, right}, Point{2000, 500}},
        {"across both, mostly the second: onto it", {1900, 500}, {left, right}, Point{1920, 500}},
        {"across both, mostly the first: onto it", {1700, 500}, {left, right}, Point{1580, 500}},
        {"on a second screen now gone: onto the first", {2000, 500}, {left}, Point{1580, 500}},
        {"far off every screen: onto the nearest", {5000, 5000}, {left, right}, Point{2860, 904}},
        {"far to the left: onto the nearest", {-4000, 300}, {left, right}, Point{0, 300}},
        {"no screen at all: nowhere", {10, 10}, {}, std::nullopt},
        {"a screen of no size is none", {10, 10}, {Rect{0, 0, 0, 0}}, std::nullopt},
        {"larger than the screen: its corner on it",
         {-100, -100},
         {Rect{0, 0, 200, 100}},
         Point{0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(onto_screens(c.place, 340, 120, c.monitors), c.expected) << c.name;
}

} // namespace
} // namespace lumra::mini_place
