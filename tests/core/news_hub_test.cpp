// The hub that hands the main page's news to whoever subscribed: the order, the end of a
// subscription (also in the middle of the news), and the newest song winning over late covers.
#include "core/news_hub.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumra::news {
namespace {

// Writes what it hears into a shared log, under its name.
class Recorder : public Listener {
public:
    // The log is held by reference, so it must outlive the recorder. Recorders given the same log
    // write into one list, which is how a test sees the order between listeners.
    Recorder(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name)), m_log(log) {}
    // The line is logged before the hook runs, so a hook that ends this recorder's own
    // subscription still leaves the line for the news that set it off.
    void radio_state(const radio::State& state) override {
        m_log.push_back(m_name + (state.playing ? " playing" : " stopped"));
        if (on_state)
            on_state();
    }
    // An empty picture shows as "[]": notice("A", "") heard by a recorder named "l" gives "l song
    // A []".
    void song(const song_notice::Notice& notice, std::string_view picture) override {
        m_log.push_back(m_name + " song " + notice.summary + " [" + std::string(picture) + "]");
    }
    // Lets a test change subscriptions from inside the hub's own round; left empty, the recorder
    // just logs.
    std::function<void()> on_state;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// Cover fetches that wait until the test answers them, by address.
struct PendingCovers {
    // Fetches not answered yet, in the order they were asked for. A test that finds this empty at
    // the end knows that no fetch was left over or started without need.
    std::vector<std::pair<std::string, std::function<void(std::string)>>> waiting;
    // The returned function holds a pointer to this object, so the object must not move and must
    // outlive the hub that calls it. The tests therefore declare covers before the hub.
    CoverFetch fetch() {
        return [this](std::string address, std::function<void(std::string)> done) {
            waiting.emplace_back(std::move(address), std::move(done));
        };
    }
    void answer(const std::string& address, std::string picture) {
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (it->first == address) {
                // The callback is taken out and its entry erased before the call: a callback that
                // asked for another cover would grow the vector and leave the iterator dangling.
                auto done = std::move(it->second);
                waiting.erase(it);
                done(std::move(picture));
                return;
            }
        }
        // Reached when no entry has the address, so a fetch that was expected but not made fails
        // the test.
        ADD_FAILURE() << "no fetch waits for " << address;
    }
};

radio::State state(bool playing) {
    radio::State s;
    s.playing = playing;
    return s;
}

// The title comes back as the summary in the recorder's lines. The artist is fixed because no
// expectation here looks at it.
song_notice::Notice notice(std::string title, std::string cover) {
    return {std::move(title), "Artist", std::move(cover)};
}

TEST(NewsHub, EverySubscriberHearsEachStateInTheOrderItSubscribed) {
    std::vector<std::string> log;
    PendingCovers covers;
    Hub hub(covers.fetch());
    Recorder media("media", log), inhibitor("inhibitor", log);
    // The handle has to be kept in a variable; if it were dropped, the place would end at once.
    Subscription a = hub.subscribe(media);
    Subscription b = hub.subscribe(inhibitor);
    hub.radio_state(state(true));
    hub.radio_state(state(false));
    EXPECT_EQ(log, (std::vector<std::string>{"media playing", "inhibitor playing", "media stopped",
                                             "inhibitor stopped"}));
}

TEST(NewsHub, AnEndedSubscriptionHearsNothingMore) {
    struct Case {
        std::string name;
        // Takes an optional so that one signature serves a reset, an assignment over the handle
        // and a move out of it.
        std::function<void(std::optional<Subscription>&)> end;
    };
    const std::vector<Case> cases{
        {"destroyed", [](std::optional<Subscription>& s) { s.reset(); }},
        {"replaced by an empty one", [](std::optional<Subscription>& s) { *s = Subscription(); }},
        {"moved into one that is destroyed",
         [](std::optional<Subscription>& s) { Subscription gone = std::move(*s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        Hub hub(nullptr);
        Recorder stays("stays", log), leaves("leaves", log);
        // The control: a listener that stays shows that the hub still delivers, so silence from
        // the other one comes from its ended place.
        Subscription kept = hub.subscribe(stays);
        std::optional<Subscription> ending = hub.subscribe(leaves);
        c.end(ending);
        hub.radio_state(state(true));
        hub.song_announced(notice("Song", ""));
        EXPECT_EQ(log, (std::vector<std::string>{"stays playing", "stays song Song []"}));
    }
}

TEST(NewsHub, ASubscriptionMayEndOrBeginWhileTheNewsGoesRound) {
    std::vector<std::string> log;
    Hub hub(nullptr);
    Recorder first("first", log), second("second", log), late("late", log);
    std::optional<Subscription> first_place = hub.subscribe(first);
    std::optional<Subscription> second_place = hub.subscribe(second);
    std::optional<Subscription> late_place;
    // The first listener, hearing the news, ends the second's place and makes one for a third.
    first.on_state = [&] {
        // The second was subscribed when this round began and its turn is still to come, yet it
        // must not hear the state.
        second_place.reset();
        if (!late_place)
            late_place = hub.subscribe(late);
    };
    hub.radio_state(state(true));
    // The late one joined during this round and must not hear it either; it starts with the next
    // news.
    EXPECT_EQ(log, (std::vector<std::string>{"first playing"}));
    log.clear();
    // Now the first ends its own place while its own call is running. "first stopped" is already
    // logged by then, and the next round goes to the late one alone.
    first.on_state = [&] { first_place.reset(); };
    hub.radio_state(state(false));
    hub.radio_state(state(true));
    EXPECT_EQ(log, (std::vector<std::string>{"first stopped", "late stopped", "late playing"}));
}

TEST(NewsHub, ASubscriptionThatOutlivesItsHubEndsQuietly) {
    std::vector<std::string> log;
    Recorder listener("listener", log);
    std::optional<Subscription> place;
    {
        Hub hub(nullptr);
        // The handle is declared outside the block, so the hub is destroyed while the place is
        // still held.
        place = hub.subscribe(listener);
    }
    // Ending the place here must not touch the hub, which no longer exists.
    place.reset();
    EXPECT_TRUE(log.empty());
}

// Songs and their covers arriving in every order that matters: only the newest song reaches
// the listeners, with its own cover or none.
TEST(NewsHub, TheNewestSongWinsOverCoversThatArriveLate) {
    struct Case {
        std::string name;
        std::function<void(Hub&, PendingCovers&)> run;
        // The full log expected, so a song told twice or a dropped one that slips through fails
        // the case.
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases{
        {"a cover, fetched first",
         [](Hub& hub, PendingCovers& covers) {
             hub.song_announced(notice("A", "http://s/a.png"));
             covers.answer("http://s/a.png", "png-a");
         },
         {"l song A [png-a]"}},
        {"no cover: at once",
         [](Hub& hub, PendingCovers&) { hub.song_announced(notice("A", "")); },
         {"l song A []"}},
        {"a cover that cannot be had: the station icon",
         [](Hub& hub, PendingCovers& covers) {
             hub.song_announced(notice("A", "http://s/a.png"));
             // An empty picture is the fetch's way of reporting failure; the song must still be
             // told.
             covers.answer("http://s/a.png", "");
         },
         {"l song A []"}},
        {"two covers answered newest first: the older is dropped",
         [](Hub& hub, PendingCovers& covers) {
             hub.song_announced(notice("A", "http://s/a.png"));
             hub.song_announced(notice("B", "http://s/b.png"));
             covers.answer("http://s/b.png", "png-b");
             // B has been told by now, so an answer that was still acted on would put the older
             // song last.
             covers.answer("http://s/a.png", "png-a");
         },
         {"l song B [png-b]"}},
        {"two covers answered in order: the older is dropped all the same",
         [](Hub& hub, PendingCovers& covers) {
             hub.song_announced(notice("A", "http://s/a.png"));
             hub.song_announced(notice("B", "http://s/b.png"));
             // B's cover is still awaited here and nothing has been told yet. The hub therefore
             // has to compare with the newest song announced, not with the newest one shown.
             covers.answer("http://s/a.png", "png-a");
             covers.answer("http://s/b.png", "png-b");
         },
         {"l song B [png-b]"}},
        {"a newer song without a cover: the older cover never shows over it",
         [](Hub& hub, PendingCovers& covers) {
             hub.song_announced(notice("A", "http://s/a.png"));
             hub.song_announced(notice("B", ""));
             covers.answer("http://s/a.png", "png-a");
         },
         {"l song B []"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        PendingCovers covers;
        Hub hub(covers.fetch());
        Recorder listener("l", log);
        Subscription place = hub.subscribe(listener);
        c.run(hub, covers);
        EXPECT_EQ(log, c.heard);
        // Also catches a fetch made for a song without a cover, as nobody would have answered it.
        EXPECT_TRUE(covers.waiting.empty());
    }
}

TEST(NewsHub, ACoverThatArrivesAfterTheHubHasGoneIsDropped) {
    std::vector<std::string> log;
    PendingCovers covers;
    Recorder listener("l", log);
    {
        Hub hub(covers.fetch());
        // Declared after the hub, so the place ends first and the hub follows, with the fetch
        // still waiting in covers.
        Subscription place = hub.subscribe(listener);
        hub.song_announced(notice("A", "http://s/a.png"));
    }
    // The callback outlived its hub and must find that out by itself before it does anything.
    covers.answer("http://s/a.png", "png-a");
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace lumra::news
