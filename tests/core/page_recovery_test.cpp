/*
 * Checks when a Tracker still allows a dead page to be reloaded, using made-up times so that no
 * test waits. Each call to may_reload reports one death and gets the answer for it, so an answer
 * depends on the calls made before on the same tracker. The table covers one window, and the last
 * test interleaves two.
 */
#include "core/page_recovery.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumra::page_recovery {
namespace {

using namespace std::chrono_literals;
using Clock = Tracker::Clock;

struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> deaths; // since the start
    std::vector<bool> reload;                      // the answer to each
};

class PageRecovery : public ::testing::TestWithParam<Case> {};

TEST_P(PageRecovery, ReloadsUntilTheThirdDeathWithinAMinute) {
    Tracker tracker;
    // The extra hour keeps the deaths away from the epoch, which is also the value of a default
    // time_point.
    const auto start = Clock::time_point{} + 1h;
    const auto& c = GetParam();
    // The loop indexes both lists with i, so a shorter reload list would be read past its end.
    ASSERT_EQ(c.deaths.size(), c.reload.size());
    for (std::size_t i = 0; i < c.deaths.size(); ++i)
        EXPECT_EQ(tracker.may_reload("main", start + c.deaths[i]), c.reload[i]) << "death " << i;
}

// The minute is open at its far end: with deaths at 0, 30 and 60 s the first is exactly a minute
// old and no longer counts, while at 59.999 s it still does and the third is refused. The lambda
// turns name into part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Deaths, PageRecovery,
    ::testing::Values(
        Case{"one", {0ms}, {true}}, Case{"three_quickly", {0ms, 1s, 2s}, {true, true, false}},
        Case{"fourth_also_refused", {0ms, 1s, 2s, 3s}, {true, true, false, false}},
        Case{"three_spread_over_more_than_a_minute", {0ms, 30s, 60s}, {true, true, true}},
        Case{"just_inside_the_minute", {0ms, 30s, 59999ms}, {true, true, false}},
        Case{"the_count_clears_after_a_quiet_minute",
             {0ms, 1s, 2s, 200s, 201s},
             {true, true, false, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageRecoveryWindows, EachWindowCountsItsOwnDeaths) {
    Tracker tracker;
    const auto t = Clock::time_point{} + 1h;
    EXPECT_TRUE(tracker.may_reload("main", t));
    EXPECT_TRUE(tracker.may_reload("main", t + 1s));
    EXPECT_TRUE(tracker.may_reload("mini", t + 1s));
    // Main's third death within two seconds is refused, while mini, at the same moment, is only at
    // its second.
    EXPECT_FALSE(tracker.may_reload("main", t + 2s));
    EXPECT_TRUE(tracker.may_reload("mini", t + 2s));
}

} // namespace
} // namespace lumra::page_recovery
