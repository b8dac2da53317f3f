#pragma once
// While the stream plays the desktop is asked not to suspend the machine for idleness, and let
// go as soon as playback stops: a listener of the hub's radio states. Create and use it on the
// UI thread only.
#include <memory>
#include <string>

#include "core/news_hub.hpp"

namespace lumra::shell {

class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
};

// `reason` is what the desktop shows beside the request. A desktop with neither a session
// manager nor an inhibit portal on the session bus refuses it; that is logged once.
std::unique_ptr<SleepInhibitor> inhibit_sleep_while_playing(std::string reason, news::Hub& news);

} // namespace lumra::shell
