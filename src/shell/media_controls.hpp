#pragma once
// The desktop's media controls (media keys, the panel's player widget): the player published
// as an MPRIS 2 media player on the session bus. Create and use it on the UI thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/news_hub.hpp"
#include "core/result.hpp"

namespace lumra::shell {

struct MediaControlsSpec {
    // The bus name is org.mpris.MediaPlayer2.<bus_suffix>, or with ".instance<pid>" after it
    // when another process holds that.
    std::string bus_suffix;
    std::string identity;      // the name a desktop shows
    std::string desktop_entry; // the desktop entry's name without ".desktop"
    // Run after the caller has had its reply.
    std::function<void()> on_raise;
    std::function<void()> on_quit;
    // A command word for the main window's page: the desktop asked for something the player
    // as last shown can do.
    std::function<void(std::string_view word)> on_command;
};

// Shows the player as each radio state snapshot on the hub shows it; a desktop hears of a change
// of track, playback or volume, and of nothing else.
class MediaControls {
public:
    virtual ~MediaControls() = default;
    // The name the controls own on the session bus.
    virtual const std::string& bus_name() const = 0;
};

// Fails without a session bus or when no name can be had; the controls then never subscribe.
Result<std::unique_ptr<MediaControls>> publish_media_controls(MediaControlsSpec spec,
                                                              news::Hub& news);

} // namespace lumra::shell
