#pragma once
// Opening and closing the mini player window, step by step; each step's failure ends the
// procedure with its text and leaves the earlier steps done. Every step is a window
// operation, so a procedure runs whole as one job of the UI thread: an open and a close
// never interleave (create, close, show main, hide main would leave no window shown).
#include <string_view>

#include "core/result.hpp"

namespace lumra::mini_player {

inline constexpr std::string_view label = "mini";
inline constexpr std::string_view main_label = "main";

// The window steps the procedures take, each carried out on the UI thread by the platform
// layer; callable from any thread, blocking until the step is done.
class WindowSteps {
public:
    virtual ~WindowSteps() = default;
    virtual bool exists(std::string_view label) const = 0;
    virtual Status create_mini() = 0;
    virtual Status focus(std::string_view label) = 0;
    virtual Status show(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    virtual Status close(std::string_view label) = 0;
    // Emits to every window; `payload_json` is the payload's JSON text.
    virtual Status broadcast(std::string_view event, std::string_view payload_json) = 0;
};

// Focuses an open mini player (nothing else), or creates it, hides the main window and
// asks the main page for its state once. UI thread.
Status open(WindowSteps& steps);
// Closes the mini player if open, then shows and focuses the main window; also what a close
// request of the mini window (the window manager's, Alt+F4) does. UI thread.
Status close(WindowSteps& steps);

} // namespace lumra::mini_player
