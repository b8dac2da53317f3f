#pragma once
// Opening and closing the mini player window, step by step; each step's failure ends the
// procedure with its text and leaves the earlier steps done.
#include "core/commands.hpp"
#include "core/result.hpp"

namespace lumra::mini_player {

inline constexpr std::string_view label = "mini";
inline constexpr std::string_view main_label = "main";

// Focuses an open mini player (nothing else), or creates it, hides the main window and
// asks the main page for its state once.
Status open(commands::WindowSteps& steps);
// Closes the mini player if open, then shows and focuses the main window.
Status close(commands::WindowSteps& steps);

} // namespace lumra::mini_player
