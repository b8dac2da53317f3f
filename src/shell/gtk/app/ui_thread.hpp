#pragma once
// The GLib main loop is the UI thread: every GTK and WebKit call is made there.
#include <functional>

namespace lumra::shell::gtk {

// Called once on the thread that runs the main loop, before any job is handed over.
void claim_ui_thread();
// Runs `job` on the UI thread and waits for it; on the UI thread itself it runs at once.
void run_on_ui(std::function<void()> job);
// Hands `job` to the UI thread without waiting, to run there as a job of its own after the
// current one (also when called on the UI thread).
void post_to_ui(std::function<void()> job);

} // namespace lumra::shell::gtk
