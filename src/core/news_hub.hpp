#pragma once
// The player's news as the host hears it from the main window's page: each radio state snapshot
// and each song worth a notification. The command channel hands the news in; whatever acts on
// it (the media controls, the song notifications, the sleep inhibitor) subscribes itself, so a
// new consumer needs no new slot anywhere. UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/radio_state.hpp"
#include "core/song_notice.hpp"

namespace lumra::news {

class Listener {
public:
    virtual ~Listener() = default;
    // Each snapshot the main window's page relays, as read.
    virtual void radio_state(const radio::State& state) { (void)state; }
    // Each song the page announced, with its cover's encoded bytes (empty when it has none or
    // they could not be had), unless a newer song was announced while they were fetched.
    virtual void song(const song_notice::Notice& notice, std::string_view picture) {
        (void)notice;
        (void)picture;
    }
};

// Fetches the picture at `address` away from the UI thread and hands its bytes (empty when it
// cannot be had) to `done` back on the UI thread.
using CoverFetch =
    std::function<void(std::string address, std::function<void(std::string picture)> done)>;

class Hub;

// A listener's place on the hub: it hears the news until this ends. Outliving the hub is fine.
class Subscription {
public:
    Subscription() = default;
    ~Subscription();
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

private:
    friend class Hub;
    struct Shared;
    Subscription(std::weak_ptr<Shared> hub, Listener* listener);
    void end();

    std::weak_ptr<Shared> m_hub;
    Listener* m_listener = nullptr;
};

class Hub {
public:
    explicit Hub(CoverFetch fetch_cover);
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // Listeners hear each piece of news in the order they subscribed. A listener may end its own
    // or another's subscription, or subscribe another, while it hears the news.
    [[nodiscard]] Subscription subscribe(Listener& listener);

    // Handed in by the command channel.
    void radio_state(const radio::State& state);
    // The cover is fetched first when the notice names one (a hub made without a fetch hands
    // every song on without its cover). Only the newest song counts: a song whose cover arrives
    // after a newer song was announced is dropped.
    void song_announced(song_notice::Notice notice);

private:
    std::shared_ptr<Subscription::Shared> m_shared;
};

} // namespace lumra::news
