// Which addresses the web views may load and show, one row per rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/identity.hpp"
#include "core/navigation.hpp"

namespace lumra {
namespace {

const std::string page(identity::page_origin);
const std::string station(identity::station_base);

// The two answers exclude each other in these rows: a page address is refused to a frame, and what
// a frame may load is not a page address.
TEST(Navigation, FramesLoadOnlyTheStationAboutAndBlob) {
    struct Row {
        std::string name;
        std::string uri;
        bool page;
        bool frame;
    };
    // The look-alike rows guard against a bare prefix test. The page origin followed by "evil"
    // gives the host localhostevil, and a digit after the station's address names a different
    // port, so a match has to end where the origin ends. The blob row carries the page's origin
    // inside it and still counts as a frame address, not as the page.
    const std::vector<Row> rows{
        {"the page document", page + "/index.html", true, false},
        {"the mini route", page + "/index.html#/mini", true, false},
        {"the page origin itself", page, true, false},
        {"a look-alike host", page + "evil/index.html", false, false},
        {"the page scheme on another host", "lumra://elsewhere/index.html", false, false},
        {"the station's schedule", station + "/public/lumra-fm/schedule/embed", false, true},
        {"the station itself", station, false, true},
        {"a port that starts like the station's", station + "1/x", false, false},
        {"about:blank", "about:blank", false, true},
        {"a blob", "blob:" + page + "/1234", false, true},
        {"another site", "https://example.com/", false, false},
        {"the command channel", std::string(identity::ipc_origin) + "/store_get", false, false},
        {"the command channel's plain-http form", "http://ipc.localhost/store_get", false, false},
        {"a file", "file:///etc/passwd", false, false},
        {"data", "data:text/html,hi", false, false},
        {"javascript", "javascript:alert(1)", false, false},
        {"empty", "", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(navigation::is_page_address(row.uri), row.page) << row.name;
        EXPECT_EQ(navigation::frame_may_load(row.uri), row.frame) << row.name;
    }
}

// The checks share one TopDocument and depend on their order: host_loads sets the expected
// address, committed clears it, and the same address gets a different answer before, between and
// after those calls.
TEST(Navigation, TheTopFrameLoadsThePageOnlyAsTheHostAsks) {
    const std::string main = std::string(identity::main_window.url);
    const std::string mini = std::string(identity::mini_window.url);
    navigation::TopDocument top;
    struct Row {
        std::string name;
        std::string uri;
        bool admitted;
    };
    // Before the host's load, while it is on its way, and once its document is in.
    const std::vector<Row> before{{"the window's page", main, false}};
    // Query and fragment count in the comparison, so the same document with "?reset=1" is not the
    // load the host asked for. Frame addresses pass at this stage as well, because admits also
    // answers for loads inside frames.
    const std::vector<Row> loading{
        {"the host's own load", main, true},
        {"the page with another route", mini, false},
        {"the page with a query", main + "?reset=1", false},
        {"the station, for a frame", station + "/public/lumra-fm/history", true},
        {"another site", "https://example.com/", false},
    };
    // With nothing expected any more, even the address that was just loaded is refused. The frame
    // addresses still pass here; may_show is the check that keeps them out of the top frame.
    const std::vector<Row> loaded{
        {"the same page again", main, false},
        {"the page with another route", mini, false},
        {"the page with an empty fragment", main + "#", false},
        {"the page origin", page + "/", false},
        {"the station, for a frame", station + "/public/lumra-fm/schedule/embed", true},
        {"about:blank, for a frame", "about:blank", true},
        {"a blob, for a frame", "blob:" + station + "/5678", true},
        {"another site", "https://example.com/", false},
    };
    for (const Row& row : before)
        EXPECT_EQ(top.admits(row.uri), row.admitted) << "before: " << row.name;
    // Announcing the load has to come before the engine asks about it; without this call the
    // window's own page is refused, as the row before it shows.
    top.host_loads(main);
    EXPECT_EQ(top.expected(), main);
    for (const Row& row : loading)
        EXPECT_EQ(top.admits(row.uri), row.admitted) << "loading: " << row.name;
    // Ends the permission given by host_loads. If the expected address stayed set, the page could
    // load itself again at will.
    top.committed();
    EXPECT_EQ(top.expected(), "");
    for (const Row& row : loaded)
        EXPECT_EQ(top.admits(row.uri), row.admitted) << "loaded: " << row.name;
    // The page reloading itself: its own address only, never another route or query.
    EXPECT_TRUE(top.admits(main, true));
    // The second argument marks a reload. expected() is empty by now, so a reload is measured
    // against the address already loaded, and another route of the same document still fails.
    EXPECT_FALSE(top.admits(mini, true));
    EXPECT_FALSE(top.admits(main + "?reset=1", true));
    // A reload after the page's process ended: the same address is admitted again, once.
    top.host_loads(main);
    // Asked without the reload flag, so the yes comes from the fresh host_loads; after the next
    // committed the same question gets a no.
    EXPECT_TRUE(top.admits(main));
    top.committed();
    EXPECT_FALSE(top.admits(main));
}

// may_show is static and judges the address alone, without the load state. It accepts any query or
// route of the page, since matching the exact address is left to admits and strayed.
TEST(Navigation, TheTopFrameShowsOnlyThePage) {
    EXPECT_TRUE(navigation::TopDocument::may_show(page + "/index.html"));
    EXPECT_TRUE(navigation::TopDocument::may_show(page + "/index.html?x#/mini"));
    // The station, blob and about:blank addresses are ones admits lets through for frames, so this
    // refusal is what stops them from standing in the top frame. An empty address is refused too.
    for (const std::string& uri :
         {station + "/public/lumra-fm/schedule/embed", "blob:" + station + "/1234",
          std::string("about:blank"), std::string("https://example.com/"), std::string()})
        EXPECT_FALSE(navigation::TopDocument::may_show(uri)) << uri;
}

// Straying takes two conditions: the address belongs to the page, and it differs from the window's
// own address.
TEST(Navigation, TheTopAddressStraysWhenItIsThePageWithAnotherRoute) {
    const std::string main = std::string(identity::main_window.url);
    const std::string mini = std::string(identity::mini_window.url);
    struct Row {
        std::string uri;
        std::string window;
        bool strayed;
    };
    // Both windows open index.html and differ in the fragment, so the mini route is right in one
    // window and a detour in the other. The comparison is on the full text: a lone "#" added to
    // the main address already counts as strayed.
    const std::vector<Row> rows{
        {main, main, false},
        {mini, mini, false},
        {mini, main, true},
        {main, mini, true},
        {main + "#", main, true},
        {main + "?x=1", main, true},
        // Not the page at all: the navigation lock's business, not a detour within it.
        {"about:blank", main, false},
        {station + "/public/lumra-fm/history", main, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(navigation::strayed(row.uri, row.window), row.strayed)
            << row.uri << " in " << row.window;
}

// is_attachment reads the header alone, while frame_may_show also needs a type the engine can
// display. Either one can refuse: "inline" with an unshown type is no attachment and still is not
// shown.
TEST(Navigation, AFrameShowsWhatTheEngineShowsAndSavesNothing) {
    struct Row {
        std::string disposition;
        bool type_shown;
        bool attachment;
        bool shown;
    };
    // The kind is the part before the first semicolon, with blanks trimmed and case ignored, so "
    // INLINE ; filename=..." reads as inline. It must match as a whole word, which makes "inlinex"
    // an unknown kind. An empty kind, from an empty header or from ";filename=x", counts as
    // inline.
    const std::vector<Row> rows{
        {"", true, false, true},
        {"inline", true, false, true},
        {"  INLINE ; filename=\"a.txt\"", true, false, true},
        {"attachment", true, true, false},
        {"attachment; filename=\"station-file.txt\"", true, true, false},
        {"Attachment;filename=x", true, true, false},
        {"\tattachment ", true, true, false},
        // An unknown kind is treated as an attachment, as the header's standard says.
        {"form-data; name=x", true, true, false},
        {"inlinex", true, true, false},
        {";filename=x", true, false, true},
        {"", false, false, false},
        {"inline", false, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(navigation::is_attachment(row.disposition), row.attachment)
            << '"' << row.disposition << '"';
        EXPECT_EQ(navigation::frame_may_show(row.disposition, row.type_shown), row.shown)
            << '"' << row.disposition << "\" type shown " << row.type_shown;
    }
}

} // namespace
} // namespace lumra
