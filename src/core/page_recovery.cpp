/*
 * Keeps the recent death times of each window's page under its label and answers from their count
 * whether to reload.
 */
#include "core/page_recovery.hpp"

namespace lumra::page_recovery {

const std::string_view given_up_message =
    "Lumra FM cannot show this window: its page stopped working several times in a row.\n"
    "Quit Lumra FM from its tray icon and start it again.";

bool Tracker::may_reload(std::string_view label, Clock::time_point now) {
    auto found = m_deaths.find(label);
    if (found == m_deaths.end())
        found = m_deaths.emplace(std::string(label), std::deque<Clock::time_point>{}).first;
    auto& deaths = found->second;
    // Times must arrive in order, oldest in front. Deaths at 0, 20 and 59 s make three and refuse
    // the reload; at 0, 20 and 60 s the first has expired and two remain.
    while (!deaths.empty() && now - deaths.front() >= span)
        deaths.pop_front();
    deaths.push_back(now);
    return static_cast<int>(deaths.size()) <= deaths_tolerated;
}

std::string_view describe(Ending ending) {
    switch (ending) {
    case Ending::crashed:
        return "it crashed";
    case Ending::out_of_memory:
        return "it went over its memory limit";
    case Ending::ended_by_host:
        return "the host ended it";
    }
    return "for an unknown reason";
}

} // namespace lumra::page_recovery
