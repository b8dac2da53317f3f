// Reading the main window's radio state snapshots, what a desktop sees change between two of
// them, and the words the host sends back for the desktop's requests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/radio_state.hpp"
#include "core/utf8.hpp"

namespace lumra::radio {
namespace {

// Adjacent literals are joined into one JSON text, and the opening quote of the artUrl value is
// the first character of the third piece. isLive, listeners and stationName have no counterpart in
// the Track expected below, so they must not disturb the parse.
constexpr const char* full_snapshot =
    R"({"isPlaying":true,"isLoading":false,"isBuffering":true,"volume":0.35,"isMuted":false,)"
    R"("nowPlaying":{"title":"Night Drive","artist":"Sola","album":"Lights","artUrl":)"
    R"("http://127.0.0.1:8780/art/1.jpg","isLive":true,"listeners":12,"stationName":"Lumra FM"}})";

TEST(ParseState, ReadsEveryMemberOfTheSnapshotThePageSends) {
    auto state = parse_state(full_snapshot);
    // ASSERT rather than EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->playing);
    EXPECT_FALSE(state->loading);
    EXPECT_TRUE(state->buffering);
    EXPECT_DOUBLE_EQ(state->volume, 0.35);
    EXPECT_FALSE(state->muted);
    ASSERT_TRUE(state->track);
    EXPECT_EQ(*state->track,
              (Track{"Night Drive", "Sola", "Lights", "http://127.0.0.1:8780/art/1.jpg"}));
}

TEST(ParseState, DropsWhatThePageDropsAndDefaultsWhatTheMiniWindowDefaults) {
    const State defaults;
    // Text that does not parse, and a JSON null, give no state at all, whereas valid JSON of
    // another shape gives the default one. A member of the wrong type is skipped by itself and
    // keeps its default, and a volume out of range is clamped: 7 becomes 1.0 and -0.5 becomes 0.0.
    const struct {
        const char* name;
        const char* json;
        std::optional<State> expected;
    } cases[] = {
        {"not JSON", "{", std::nullopt},
        {"empty text", "", std::nullopt},
        {"JSON null", "null", std::nullopt},
        {"a number", "42", defaults},
        {"a list", "[true]", defaults},
        {"an empty object", "{}", defaults},
        {"members of other types",
         R"({"isPlaying":"yes","isMuted":1,"volume":"0.2","nowPlaying":"Night Drive"})", defaults},
        {"nowPlaying null", R"({"isPlaying":true,"nowPlaying":null})", State{.playing = true}},
        {"volume above 1", R"({"volume":7})", State{.volume = 1.0}},
        {"volume below 0", R"({"volume":-0.5})", State{.volume = 0.0}},
        {"muted", R"({"isMuted":true,"volume":0.5})", State{.volume = 0.5, .muted = true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_state(c.json), c.expected) << c.name;
    }
}

TEST(ParseState, KeepsOnlyWebAddressesAsCoverArt) {
    const struct {
        const char* address;
        const char* kept;
    } cases[] = {
        {"https://cdn.example/a.jpg", "https://cdn.example/a.jpg"},
        {"HTTP://127.0.0.1/a.png", "HTTP://127.0.0.1/a.png"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"data:image/png;base64,AAAA", ""},
        {"http://", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The address is spliced in without escaping, which works as long as no row holds a quote
        // or a backslash.
        std::string json = std::string(R"({"nowPlaying":{"artUrl":")") + c.address + "\"}}";
        auto state = parse_state(json);
        // A refused address costs only the cover: the track is still there, with an empty art_url.
        ASSERT_TRUE(state && state->track) << c.address;
        EXPECT_EQ(state->track->art_url, c.kept) << c.address;
    }
}

TEST(ParseState, TextsAreBoundedValidUtf8WithoutNul) {
    // Far over the limit of 1024, which counts bytes and not characters. The 1022 letters and
    // four-byte note below come to 1026, so the cut falls inside the note and only the letters
    // remain.
    const std::string long_title(5000, 'x');
    // Cut in the middle of the four-byte note: the whole character goes.
    const std::string notes = std::string(1022, 'a') + "\xF0\x9F\x8E\xB5" + "tail";
    // Half of a surrogate pair becomes U+FFFD, the bytes EF BF BD. In high, high, low the first
    // half stands alone and the other two form U+10000, so a repair must look at the next escape
    // before replacing anything. An escaped backslash followed by "ud800" is plain text and has to
    // come through untouched.
    const struct {
        const char* name;
        std::string json;
        std::string title;
    } cases[] = {
        {"NUL removed", R"({"nowPlaying":{"title":"a\u0000b"}})", "ab"},
        {"lone high surrogate escape", R"({"nowPlaying":{"title":"x\ud800y"}})", "x\xEF\xBF\xBDy"},
        {"lone low surrogate escape", R"({"nowPlaying":{"title":"\udc00"}})", "\xEF\xBF\xBD"},
        {"high then another high", R"({"nowPlaying":{"title":"\ud800\ud800\udc00"}})",
         "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {"escaped backslash before u", R"({"nowPlaying":{"title":"\\ud800"}})", "\\ud800"},
        {"a pair kept", R"({"nowPlaying":{"title":"\ud83c\udfb5"}})", "\xF0\x9F\x8E\xB5"},
        {"long ASCII", R"({"nowPlaying":{"title":")" + long_title + "\"}}", std::string(1024, 'x')},
        {"cut at a character", R"({"nowPlaying":{"title":")" + notes + "\"}}",
         std::string(1022, 'a')},
        {"accents kept", R"({"nowPlaying":{"title":"Ñandú — 日本"}})", "Ñandú — 日本"},
    };
    for (const auto& c : cases) {
        auto state = parse_state(c.json);
        ASSERT_TRUE(state && state->track) << c.name;
        EXPECT_EQ(state->track->title, c.title) << c.name;
        EXPECT_TRUE(utf8::valid(state->track->title)) << c.name;
    }
}

TEST(Playback, AStartOnItsWayCountsAsPlayingAndMuteSilences) {
    EXPECT_EQ(playback(State{}), Playback::stopped);
    EXPECT_EQ(playback(State{.playing = true}), Playback::playing);
    EXPECT_EQ(playback(State{.loading = true}), Playback::playing);
    // Buffering alone does not count: it needs playing or loading beside it.
    EXPECT_EQ(playback(State{.buffering = true}), Playback::stopped);
    EXPECT_DOUBLE_EQ(audible_volume(State{.volume = 0.6}), 0.6);
    // Mute wins over the volume field, which keeps its 0.6.
    EXPECT_DOUBLE_EQ(audible_volume(State{.volume = 0.6, .muted = true}), 0.0);
}

TEST(Changes, NameOnlyWhatADesktopShows) {
    const State base{.playing = true, .volume = 0.5, .track = Track{"A", "B", "C", ""}};
    // Changes a copy, so each row differs from base only by its own edit.
    auto with = [&](auto change) {
        State s = base;
        change(s);
        return s;
    };
    // Playback and volume are compared as a desktop sees them, through playback() and
    // audible_volume(), and not field by field. Going from playing to loading is therefore no
    // change, while muting takes the audible volume from 0.5 to 0 and is one.
    const struct {
        const char* name;
        State after;
        bool track, playback, volume;
    } cases[] = {
        {"nothing", base, false, false, false},
        {"buffering only", with([](State& s) { s.buffering = true; }), false, false, false},
        {"playing to loading", with([](State& s) { s.playing = false, s.loading = true; }), false,
         false, false},
        {"stopped", with([](State& s) { s.playing = false; }), false, true, false},
        {"title", with([](State& s) { s.track->title = "Z"; }), true, false, false},
        {"cover", with([](State& s) { s.track->art_url = "http://x/y"; }), true, false, false},
        {"track gone", with([](State& s) { s.track.reset(); }), true, false, false},
        {"volume", with([](State& s) { s.volume = 0.6; }), false, false, true},
        {"muted", with([](State& s) { s.muted = true; }), false, false, true},
        {"volume while muted", with([](State& s) { s.muted = true, s.volume = 0.0; }), false, false,
         true},
    };
    for (const auto& c : cases) {
        Changes changed = changes(base, c.after);
        EXPECT_EQ(changed.track, c.track) << c.name;
        EXPECT_EQ(changed.playback, c.playback) << c.name;
        EXPECT_EQ(changed.volume, c.volume) << c.name;
        // any() has to follow the three flags exactly, since a caller may test it alone before
        // looking further.
        EXPECT_EQ(changed.any(), c.track || c.playback || c.volume) << c.name;
    }
    // A volume change while muted is not heard, so it is not news.
    State muted = with([](State& s) { s.muted = true; });
    EXPECT_FALSE(changes(muted, with([](State& s) { s.muted = true, s.volume = 0.9; })).any());
}

TEST(WordFor, TogglesOnlyWhenTheRequestChangesSomething) {
    const State stopped{};
    const State playing{.playing = true};
    // Loading without playing. playback() counts this as playing, yet a pause gets no word here
    // and does get one when playing is set, so word_for cannot decide by playback() alone.
    const State starting{.loading = true};
    // Play, pause and stop all share this one word, so a request that is already met must send
    // nothing: a toggle for "play" while playing would do the opposite of what was asked.
    const std::optional<std::string> toggle = "togglePlay";
    const std::optional<std::string> none;
    const struct {
        const char* name;
        Request request;
        State state;
        std::optional<std::string> word;
    } cases[] = {
        {"play-pause stopped", Request::play_pause, stopped, toggle},
        {"play-pause playing", Request::play_pause, playing, toggle},
        {"play stopped", Request::play, stopped, toggle},
        {"play playing", Request::play, playing, none},
        {"pause playing", Request::pause, playing, toggle},
        {"pause stopped", Request::pause, stopped, none},
        {"stop playing", Request::stop, playing, toggle},
        {"stop stopped", Request::stop, stopped, none},
        {"play-pause starting", Request::play_pause, starting, none},
        {"pause starting", Request::pause, starting, none},
        {"play starting", Request::play, starting, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(word_for(c.request, c.state), c.word) << c.name;
    }
}

TEST(VolumeWord, ClampsRoundsAndRefusesNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    // The value is clamped to 0..1 and written with at most four decimals and no trailing zeros:
    // 0.123456 gives 0.1235, and 0.1 + 0.2, which is slightly above 0.3 in binary, gives 0.3.
    // Negative zero loses its sign and 1e-9 becomes 0 instead of an exponent. Infinities clamp
    // like other numbers, but NaN compares false with both bounds and would pass through a plain
    // clamp, so it gives no word.
    const struct {
        double requested;
        std::optional<std::string> word;
    } cases[] = {
        {0.5, "setVolume:0.5"},       {0.0, "setVolume:0"},           {-0.0, "setVolume:0"},
        {1.0, "setVolume:1"},         {0.123456, "setVolume:0.1235"}, {1e-9, "setVolume:0"},
        {0.1 + 0.2, "setVolume:0.3"}, {-3.0, "setVolume:0"},          {-inf, "setVolume:0"},
        {1.5, "setVolume:1"},         {1e300, "setVolume:1"},         {inf, "setVolume:1"},
        {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(volume_word(c.requested), c.word) << c.requested;
    }
}

} // namespace
} // namespace lumra::radio
