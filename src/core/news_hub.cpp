/*
 * Passes each piece of news to the subscribed listeners in turn, through one shared block that the
 * hub owns. Subscriptions and cover fetches under way hold only weak pointers to that block, so
 * neither keeps it alive once the hub is gone. Deliveries run through tell, and its count of those
 * in progress decides whether end may shrink the list or must leave a null.
 */
#include "core/news_hub.hpp"

#include <algorithm>
#include <utility>

namespace lumra::news {

struct Subscription::Shared {
    CoverFetch fetch_cover;
    // A listener that leaves while the news goes round leaves a hole, closed once it has.
    std::vector<Listener*> listeners;
    // A depth rather than a flag: a listener may set off another delivery from inside its own, and
    // closing holes before the outermost one ends would shift entries under its index.
    int delivering = 0;
    // Counts announced songs, so a cover fetched late never shows over a newer song.
    std::uint64_t songs_announced = 0;

    template <typename Tell> void tell(Tell tell_one) {
        ++delivering;
        // Counted up front: a listener subscribed meanwhile hears from the next piece on.
        const std::size_t count = listeners.size();
        // Goes by index because a listener that subscribes another may make the vector reallocate,
        // which would invalidate iterators.
        for (std::size_t i = 0; i < count; ++i) {
            if (Listener* listener = listeners[i])
                tell_one(*listener);
        }
        if (--delivering == 0)
            std::erase(listeners, nullptr);
    }
};

Subscription::Subscription(std::weak_ptr<Shared> hub, Listener* listener)
    : m_hub(std::move(hub)), m_listener(listener) {}

Subscription::~Subscription() {
    end();
}

Subscription::Subscription(Subscription&& other) noexcept
    : m_hub(std::move(other.m_hub)), m_listener(std::exchange(other.m_listener, nullptr)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // The old place must end before it is overwritten, or its listener would stay listed with
        // nothing left to remove it.
        end();
        m_hub = std::move(other.m_hub);
        m_listener = std::exchange(other.m_listener, nullptr);
    }
    return *this;
}

void Subscription::end() {
    Listener* listener = std::exchange(m_listener, nullptr);
    std::shared_ptr<Shared> hub = m_hub.lock();
    m_hub.reset();
    if (!hub || listener == nullptr)
        return;
    // Takes the first match, so a listener subscribed twice loses one entry per ending: A, B, A
    // becomes B, A.
    auto it = std::find(hub->listeners.begin(), hub->listeners.end(), listener);
    if (it == hub->listeners.end())
        return;
    if (hub->delivering > 0)
        *it = nullptr;
    else
        hub->listeners.erase(it);
}

Hub::Hub(CoverFetch fetch_cover) : m_shared(std::make_shared<Subscription::Shared>()) {
    m_shared->fetch_cover = std::move(fetch_cover);
}

Hub::~Hub() = default;

Subscription Hub::subscribe(Listener& listener) {
    m_shared->listeners.push_back(&listener);
    return Subscription(m_shared, &listener);
}

void Hub::radio_state(const radio::State& state) {
    m_shared->tell([&state](Listener& listener) { listener.radio_state(state); });
}

void Hub::song_announced(song_notice::Notice notice) {
    Subscription::Shared& shared = *m_shared;
    // Songs without a cover count too. If song 2 is announced while song 1's cover is being
    // fetched, serial 1 no longer equals the count of 2 and song 1 is dropped.
    const std::uint64_t serial = ++shared.songs_announced;
    auto tell = [](Subscription::Shared& hub, const song_notice::Notice& song,
                   std::string_view picture) {
        hub.tell([&](Listener& listener) { listener.song(song, picture); });
    };
    if (notice.cover.empty() || !shared.fetch_cover) {
        tell(shared, notice, {});
        return;
    }
    // A cover that cannot be had leaves the station icon.
    std::string address = notice.cover;
    shared.fetch_cover(std::move(address),
                       [hub = std::weak_ptr(m_shared), serial, notice = std::move(notice),
                        tell](const std::string& picture) {
                           auto shared = hub.lock();
                           if (shared && serial == shared->songs_announced)
                               tell(*shared, notice, picture);
                       });
}

} // namespace lumra::news
