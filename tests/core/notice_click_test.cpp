/*
 * Runs a table of service names and closing reasons through closing_is_click, where a click needs
 * both an exact name, case included, and reason 2.
 */
#include "core/notice_click.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lumra::notice_click {
namespace {

TEST(NoticeClick, ClosingCountsAsAClickOnlyWhereTheServiceClosesOnAClick) {
    struct Case {
        std::string name, service;
        // The number reported with the closing. The two services that close on a click get other
        // reasons too, so the table shows that neither the name nor the number is enough alone.
        unsigned reason;
        bool click;
    };
    const std::vector<Case> cases{
        {"xfce4-notifyd, closed by the listener", "Xfce Notify Daemon", 2, true},
        {"dunst, closed by the listener", "dunst", 2, true},
        {"xfce4-notifyd, expired", "Xfce Notify Daemon", 1, false},
        {"dunst, closed by the player", "dunst", 3, false},
        {"xfce4-notifyd, reason undefined", "Xfce Notify Daemon", 4, false},
        // These invoke the default action on a click; a dismissal is a dismissal.
        {"GNOME Shell, closed by the listener", "gnome-shell", 2, false},
        {"KDE Plasma, closed by the listener", "Plasma", 2, false},
        {"a name that only starts alike", "dunst-ng", 2, false},
        {"a name in other letters' case", "DUNST", 2, false},
        {"no service name", "", 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(closing_is_click(c.service, c.reason), c.click) << c.name;
}

} // namespace
} // namespace lumra::notice_click
