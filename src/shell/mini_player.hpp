#pragma once
// The mini player as the tray reaches it.
namespace lumra::shell {

class MiniPlayer {
public:
    virtual ~MiniPlayer() = default;
    // Any thread: opens the mini player as the page's command does, dropping the result.
    virtual void open_mini_player_task() = 0;
};

} // namespace lumra::shell
