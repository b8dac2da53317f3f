#pragma once
// The main window's player as the host's desktop side reaches it: the words it carries out and
// the sign that a waiting reconnect should try now. UI thread only.
#include <string_view>

namespace lumra::shell {

class Radio {
public:
    virtual ~Radio() = default;
    // Hands a command word to the pages as the mini player's relayed words arrive.
    virtual void send_radio_command(std::string_view word) = 0;
    // Tells the main window's player that a reconnect waiting out its back-off should try now,
    // and why ("network", "wake").
    virtual void retry_stream_now(std::string_view cause) = 0;
};

} // namespace lumra::shell
