// The MPRIS media player on a private session bus, read and driven from a connection of the
// test's own as a desktop's media widget would.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "bus_kit.hpp"
#include "shell/media_controls.hpp"

namespace shell = lumra::shell;
namespace radio = lumra::radio;
using lumra::test::BusReply;
using lumra::test::call;
using lumra::test::drain;

namespace {

// Drives the published player from a second connection and compares what comes back with what was
// pushed in. A test calls publish() first, then hands radio snapshots to the hub or sends requests
// through call(), and looks at three recording vectors. The signal subscription fills one of them,
// and the handlers given to the player fill the other two. Signals cross the bus daemon, so a test
// that counts them calls settle() before it looks.
constexpr const char* path = "/org/mpris/MediaPlayer2";
constexpr const char* player_interface = "org.mpris.MediaPlayer2.Player";

class MprisOnBus : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_client = lumra::test::connect_private(error);
        ASSERT_NE(m_client, nullptr) << error;
        // No sender is given, as the player's bus name is not known until publish() has run; path
        // and member narrow the match instead. The callback runs when this thread's main context
        // is iterated.
        m_signal = g_dbus_connection_signal_subscribe(
            m_client, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", path,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* params, gpointer self) {
                // Child 1 holds the changed properties with their values. A property sent merely
                // as invalidated would leave no key here.
                GVariant* changed = g_variant_get_child_value(params, 1);
                std::string keys;
                GVariantIter iter;
                g_variant_iter_init(&iter, changed);
                const char* key = nullptr;
                while (g_variant_iter_next(&iter, "{&sv}", &key, nullptr))
                    keys += std::string(keys.empty() ? "" : " ") + key;
                g_variant_unref(changed);
                static_cast<MprisOnBus*>(self)->signals.push_back(keys);
            },
            this, nullptr);
    }

    void TearDown() override {
        // The player goes first: its handlers append to vectors declared after it, which the
        // destructor would destroy before it.
        m_player.reset();
        drain();
        // A failed connection in SetUp() still leads here, with m_client null.
        if (m_client) {
            g_dbus_connection_signal_unsubscribe(m_client, m_signal);
            g_object_unref(m_client);
        }
    }

    void publish(const std::string& suffix = "shelltest") {
        shell::MediaControlsSpec spec;
        spec.bus_suffix = suffix;
        spec.identity = "Lumra FM";
        spec.desktop_entry = "org.lumrafm.fm.desktop";
        spec.on_raise = [this] { handled.push_back("raise"); };
        spec.on_quit = [this] { handled.push_back("quit"); };
        spec.on_command = [this](std::string_view word) { words.emplace_back(word); };
        auto published = shell::publish_media_controls(std::move(spec), m_news);
        ASSERT_TRUE(published) << published.error();
        m_player = std::move(published.value());
    }

    // Signals travel through the bus daemon; a round trip to it after them brings them in.
    void settle() {
        call(m_client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "GetId", nullptr);
        // The bus keeps one sender's messages in order, so the reply to this Ping arrives behind
        // any signal the player had already sent, and drain() then runs the callback for those.
        call(m_client, m_player->bus_name(), path, "org.freedesktop.DBus.Peer", "Ping", nullptr);
        drain();
    }

    // A fresh GVariant has a floating reference, which g_variant_new() takes over, so a value
    // passed in serves for one call.
    std::unique_ptr<BusReply> set_volume(GVariant* value) {
        return call(m_client, m_player->bus_name(), path, "org.freedesktop.DBus.Properties", "Set",
                    g_variant_new("(ssv)", player_interface, "Volume", value));
    }

    std::unique_ptr<BusReply> player_call(const char* method) {
        return call(m_client, m_player->bus_name(), path, player_interface, method, nullptr);
    }

    // Returns the whole reply in GVariant text form, a one-element tuple around a variant: a
    // volume of 0.25 reads "(<0.25>,)". A failed read is recorded and gives an empty string.
    std::string property_text(const char* iface, const char* name) {
        auto r = call(m_client, m_player->bus_name(), path, "org.freedesktop.DBus.Properties",
                      "Get", g_variant_new("(ss)", iface, name));
        EXPECT_EQ(r->error, "") << name;
        if (!r->value)
            return {};
        gchar* text = g_variant_print(r->value, FALSE);
        std::string out(text);
        g_free(text);
        return out;
    }

    GDBusConnection* m_client = nullptr;
    guint m_signal = 0;
    // The snapshots reach the controls as the host hands them in: through the hub.
    lumra::news::Hub m_news{nullptr};
    std::unique_ptr<shell::MediaControls> m_player;
    // One entry per signal: the changed keys in message order, joined by spaces.
    std::vector<std::string> signals;
    std::vector<std::string> words;
    std::vector<std::string> handled;
};

TEST_F(MprisOnBus, TakesItsNameOrTheInstanceNameWhenAnotherHoldsIt) {
    // The test's own connection takes the name first, so the player has to fall back. With process
    // id 4321 its name ends in "shelltaken.instance4321".
    auto taken =
        call(m_client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "RequestName", g_variant_new("(su)", "org.mpris.MediaPlayer2.shelltaken", 4u));
    ASSERT_EQ(taken->error, "");
    publish("shelltaken");
    EXPECT_EQ(m_player->bus_name(),
              "org.mpris.MediaPlayer2.shelltaken.instance" + std::to_string(getpid()));
    EXPECT_EQ(property_text("org.mpris.MediaPlayer2", "Identity"), "(<'Lumra FM'>,)");
    // Without this the first player would still be serving while the second is published.
    m_player.reset();
    publish("shellfree");
    EXPECT_EQ(m_player->bus_name(), "org.mpris.MediaPlayer2.shellfree");
}

// The steps run in order, each judged against the one before. "playing" is silent because loading
// already changed the status, and buffering alters none of the three properties. The last step
// changes all three and must arrive as one signal.
TEST_F(MprisOnBus, AnnouncesOnlyTrackPlaybackAndVolumeChanges) {
    publish();
    const radio::Track song{"Night Drive", "Sola", "Lights", "http://127.0.0.1:8780/art/1.png"};
    const struct {
        const char* name;
        radio::State state;
        const char* announced; // nullptr: no signal
    } steps[] = {
        {"the defaults again", radio::State{}, nullptr},
        {"a track", radio::State{.track = song}, "Metadata"},
        {"the same snapshot", radio::State{.track = song}, nullptr},
        {"starting", radio::State{.loading = true, .track = song}, "PlaybackStatus"},
        {"playing", radio::State{.playing = true, .track = song}, nullptr},
        {"buffering", radio::State{.playing = true, .buffering = true, .track = song}, nullptr},
        {"muted", radio::State{.playing = true, .muted = true, .track = song}, "Volume"},
        {"stopped, unmuted, no track", radio::State{}, "PlaybackStatus Metadata Volume"},
    };
    for (const auto& step : steps) {
        signals.clear();
        m_news.radio_state(step.state);
        settle();
        if (step.announced == nullptr) {
            // signals.front() is evaluated only when the expectation fails, that is, when there is
            // an entry to show.
            EXPECT_TRUE(signals.empty()) << step.name << ": " << signals.front();
        } else {
            ASSERT_EQ(signals.size(), 1u) << step.name;
            EXPECT_EQ(signals[0], step.announced) << step.name;
        }
    }
}

// The number in the track path goes up with a new track: "T" is track/1 and "U" track/2. Empty
// fields drop their key, so the album appears only once it is "Al". No settle() is needed, as each
// read is itself a round trip to the player.
TEST_F(MprisOnBus, ReadsTheStateAsMprisSpellsIt) {
    publish();
    EXPECT_EQ(property_text(player_interface, "Metadata"),
              "(<{'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack'>}>,)");
    m_news.radio_state(
        radio::State{.playing = true, .volume = 0.25, .track = radio::Track{"T", "A", "", ""}});
    EXPECT_EQ(property_text(player_interface, "PlaybackStatus"), "(<'Playing'>,)");
    EXPECT_EQ(property_text(player_interface, "Volume"), "(<0.25>,)");
    EXPECT_EQ(property_text(player_interface, "Metadata"),
              "(<{'mpris:trackid': <objectpath '/org/lumrafm/fm/track/1'>, 'xesam:title': <'T'>, "
              "'xesam:artist': <['A']>}>,)");
    m_news.radio_state(radio::State{.volume = 0.25, .track = radio::Track{"U", "A", "Al", ""}});
    EXPECT_EQ(property_text(player_interface, "PlaybackStatus"), "(<'Stopped'>,)");
    EXPECT_EQ(property_text(player_interface, "Metadata"),
              "(<{'mpris:trackid': <objectpath '/org/lumrafm/fm/track/2'>, 'xesam:title': <'U'>, "
              "'xesam:artist': <['A']>, 'xesam:album': <'Al'>}>,)");
}

// The playback word is a toggle, so a request for the state the radio is already in must send
// nothing, or it would flip it. Play therefore sends togglePlay from stopped and nothing from
// playing; Pause and Stop do the reverse. Next, Previous and Seek are accepted without an error
// but send nothing.
TEST_F(MprisOnBus, SendsAWordOnlyWhenARequestChangesSomething) {
    publish();
    const struct {
        radio::State state;
        const char* method;
        std::vector<std::string> words;
    } cases[] = {
        {radio::State{}, "Play", {"togglePlay"}},
        {radio::State{}, "Pause", {}},
        {radio::State{}, "Stop", {}},
        {radio::State{}, "PlayPause", {"togglePlay"}},
        {radio::State{.playing = true}, "Play", {}},
        {radio::State{.playing = true}, "Pause", {"togglePlay"}},
        {radio::State{.playing = true}, "Stop", {"togglePlay"}},
        {radio::State{.loading = true}, "PlayPause", {}},
        {radio::State{.playing = true}, "Next", {}},
        {radio::State{.playing = true}, "Previous", {}},
    };
    for (const auto& c : cases) {
        words.clear();
        m_news.radio_state(c.state);
        auto r = player_call(c.method);
        EXPECT_EQ(r->error, "") << c.method;
        EXPECT_EQ(words, c.words) << c.method;
    }
    // g_variant_new() is variadic and reads 64 bits for x, so the argument has to be a gint64 and
    // not a plain int.
    auto seek = call(m_client, m_player->bus_name(), path, player_interface, "Seek",
                     g_variant_new("(x)", gint64{5000000}));
    EXPECT_EQ(seek->error, "");
    EXPECT_TRUE(words.empty());
}

// Numbers are pulled into 0 to 1: 5.0 gives "setVolume:1" and -0.2 gives "setVolume:0". NaN has no
// nearest bound and is refused, as is a value of another type.
TEST_F(MprisOnBus, VolumeFromOutsideIsClampedOrRefusedNeverPassedThrough) {
    publish();
    const struct {
        const char* name;
        GVariant* value;
        const char* word; // nullptr: refused
    } cases[] = {
        {"in range", g_variant_new_double(0.3), "setVolume:0.3"},
        {"above 1", g_variant_new_double(5.0), "setVolume:1"},
        {"huge", g_variant_new_double(1e308), "setVolume:1"},
        {"negative", g_variant_new_double(-0.2), "setVolume:0"},
        {"NaN", g_variant_new_double(NAN), nullptr},
        {"a string", g_variant_new_string("0.5"), nullptr},
        {"an integer", g_variant_new_int32(1), nullptr},
    };
    for (const auto& c : cases) {
        words.clear();
        auto r = set_volume(c.value);
        if (c.word == nullptr) {
            EXPECT_NE(r->error, "") << c.name;
            EXPECT_TRUE(words.empty()) << c.name;
        } else {
            EXPECT_EQ(r->error, "") << c.name;
            EXPECT_EQ(words, std::vector<std::string>{c.word}) << c.name;
        }
    }
    // Read-only properties stay so.
    auto r =
        call(m_client, m_player->bus_name(), path, "org.freedesktop.DBus.Properties", "Set",
             g_variant_new("(ssv)", player_interface, "PlaybackStatus", g_variant_new_string("x")));
    EXPECT_NE(r->error, "");
}

TEST_F(MprisOnBus, RaiseAndQuitReachTheirHandlers) {
    publish();
    for (const char* method : {"Raise", "Quit"}) {
        auto r =
            call(m_client, m_player->bus_name(), path, "org.mpris.MediaPlayer2", method, nullptr);
        EXPECT_EQ(r->error, "") << method;
    }
    // Handlers may run from the main loop after the reply has gone out, so they get a turn before
    // the order is checked.
    drain();
    EXPECT_EQ(handled, (std::vector<std::string>{"raise", "quit"}));
}

} // namespace
