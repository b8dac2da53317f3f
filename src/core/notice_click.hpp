#pragma once
// How a click on a song notification comes back from the desktop's notification service. The
// protocol's "default" action is what most services invoke when the bubble itself is clicked
// (GNOME Shell, KDE Plasma), and those draw no button for it. Some only close the bubble on
// that click, saying nothing but "dismissed by the user": there that closing is the click.
#include <string_view>

namespace lumra::notice_click {

// The protocol's reason for a notification closed by the listener.
inline constexpr unsigned dismissed_by_user = 2;

// Whether a notification of the service named `service_name` (the first text its
// GetServerInformation answers) closed for `reason` because the listener clicked it.
bool closing_is_click(std::string_view service_name, unsigned reason);

} // namespace lumra::notice_click
