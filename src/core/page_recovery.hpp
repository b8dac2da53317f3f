#pragma once
// When a window's page loses its web process (the out-of-memory killer, a crashing decoder, a
// driver fault), the host loads the page again; a page that keeps dying is given up on, so
// the listener sees a message instead of a window that flickers forever.
#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace lumra::page_recovery {

// The third death of one window's page within this span ends the reloads for that window.
inline constexpr int deaths_tolerated = 2;
inline constexpr std::chrono::seconds span{60};

// The text the host shows in a window whose page it has given up on.
extern const std::string_view given_up_message;

class Tracker {
public:
    using Clock = std::chrono::steady_clock;

    // Records one death of the window's page at `now`: true when the page may be loaded
    // again, false once it has died too often within the span.
    bool may_reload(std::string_view label, Clock::time_point now);

private:
    std::map<std::string, std::deque<Clock::time_point>, std::less<>> m_deaths;
};

// Why the engine ended a web process, for the log.
enum class Ending { crashed, out_of_memory, ended_by_host };
std::string_view describe(Ending ending);

} // namespace lumra::page_recovery
