// Which addresses the web views may load, one row per rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/identity.hpp"
#include "core/navigation.hpp"

namespace lumra {
namespace {

TEST(Navigation, FramesLoadOnlyThePageTheStationAboutAndBlob) {
    const std::string page(identity::page_origin);
    const std::string station(identity::station_base);
    // page is the answer expected of is_page_address and frame the one of frame_may_load. A page
    // address may also load in a frame, but not the other way round: the station, about:blank and
    // blobs are false, then true.
    struct Row {
        std::string name;
        std::string uri;
        bool page;
        bool frame;
    };
    // Text appended straight to an origin makes a different origin that still begins with the same
    // characters, as in the look-alike host and the longer port. A bare prefix comparison would
    // accept both, so a match has to stop at the origin's end or go on with a separator.
    const std::vector<Row> rows{
        {"the page document", page + "/index.html", true, true},
        {"the mini route", page + "/index.html#/mini", true, true},
        {"the page origin itself", page, true, true},
        {"a look-alike host", page + "evil/index.html", false, false},
        {"the page scheme on another host", "lumra://elsewhere/index.html", false, false},
        {"the station's schedule", station + "/public/lumra-fm/schedule/embed", false, true},
        {"the station itself", station, false, true},
        {"a port that starts like the station's", station + "1/x", false, false},
        {"about:blank", "about:blank", false, true},
        {"a blob", "blob:" + page + "/1234", false, true},
        {"another site", "https://example.com/", false, false},
        {"the command channel", std::string(identity::ipc_origin) + "/store_get", false, false},
        {"a file", "file:///etc/passwd", false, false},
        {"data", "data:text/html,hi", false, false},
        {"javascript", "javascript:alert(1)", false, false},
        {"empty", "", false, false},
    };
    // Both functions see each address, so a rule loosened in one of them shows up even when the
    // other still refuses.
    for (const Row& row : rows) {
        EXPECT_EQ(navigation::is_page_address(row.uri), row.page) << row.name;
        EXPECT_EQ(navigation::frame_may_load(row.uri), row.frame) << row.name;
    }
}

} // namespace
} // namespace lumra
