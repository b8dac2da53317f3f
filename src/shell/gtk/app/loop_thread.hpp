#pragma once
// A thread of its own that runs a GLib main loop on a context of its own, pushed as the thread's
// default before any job runs. A library whose calls wait on the bus is used there only: its
// waits never hold up the UI thread, and what it subscribes to (a proxy's signals) is dispatched
// there too.
#include <functional>
#include <memory>

namespace lumra::shell::gtk {

class LoopThread {
public:
    explicit LoopThread(const char* name);
    // Quits once the jobs posted so far have run, without waiting for them: a job caught in a
    // wait on the bus must not hold up the caller, and the thread lets go of its loop itself.
    ~LoopThread();
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // Runs `job` on the thread, in the order posted, without waiting for it.
    void post(std::function<void()> job);

    // The loop and its context, held by the thread itself for as long as it runs.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace lumra::shell::gtk
