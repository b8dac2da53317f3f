#pragma once
// Signs that a dropped stream is worth trying again at once rather than at the end of its
// back-off: the desktop's network monitor says the network is reachable (again), or the machine
// woke from sleep. A listener of the hub's radio states: a sign is passed on only while the main
// page plays or tries to (a reconnect waiting counts), so a stopped player is not woken for it.
// Create and use it on the UI thread only.
#include <functional>
#include <memory>
#include <string_view>

#include "core/news_hub.hpp"

namespace lumra::shell {

enum class NetworkSign { network, wake };

// The sign's word in the `network-restored` event: "network" or "wake".
std::string_view sign_word(NetworkSign sign);

class NetworkWatch {
public:
    virtual ~NetworkWatch() = default;
};

// Watches GIO's network monitor, and logind's PrepareForSleep on the system bus where there is
// one (without it, only the network).
std::unique_ptr<NetworkWatch> watch_network(news::Hub& news,
                                            std::function<void(NetworkSign)> on_sign);

} // namespace lumra::shell
