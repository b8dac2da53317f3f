#include "core/notice_click.hpp"

#include <array>

namespace lumra::notice_click {
namespace {

// The services whose click on the bubble only closes it. Any other invokes the default action
// (the freedesktop protocol's "usually invoked by clicking the notification"), and treating its
// dismissals as clicks would bring the window back when the listener swipes a bubble away.
constexpr std::array<std::string_view, 2> click_closes{
    // xfce4-notifyd: the bubble has no close button, a click anywhere on it closes it, and the
    // default action is drawn as a button of its own.
    "Xfce Notify Daemon",
    // dunst: a left click closes the bubble (close_current); a middle click invokes the action.
    "dunst",
};

} // namespace

bool closing_is_click(std::string_view service_name, unsigned reason) {
    if (reason != dismissed_by_user)
        return false;
    for (std::string_view name : click_closes) {
        if (name == service_name)
            return true;
    }
    return false;
}

} // namespace lumra::notice_click
