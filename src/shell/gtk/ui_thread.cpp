/*
 * Runs work on the thread that claimed the UI: run_on_ui waits for the job to finish, while
 * post_to_ui hands a heap copy to the default main context, where run_job calls and frees it.
 * Before claim_ui_thread, run_on_ui simply runs the job on its caller.
 */
#include "shell/gtk/ui_thread.hpp"

#include <condition_variable>
#include <mutex>

#include <glib.h>

namespace lumra::shell::gtk {
namespace {

GThread* ui_thread = nullptr;

gboolean run_job(gpointer data) {
    auto* job = static_cast<std::function<void()>*>(data);
    (*job)();
    delete job;
    return G_SOURCE_REMOVE;
}

} // namespace

void claim_ui_thread() {
    ui_thread = g_thread_self();
}

void run_on_ui(std::function<void()> job) {
    if (ui_thread == nullptr || g_thread_self() == ui_thread) {
        job();
        return;
    }
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    post_to_ui([&] {
        job();
        std::lock_guard lock(mutex);
        done = true;
        // Notified under the lock, so the waiter cannot return and destroy the condition variable
        // mid-call.
        done_cv.notify_one();
    });
    std::unique_lock lock(mutex);
    done_cv.wait(lock, [&] { return done; });
}

void post_to_ui(std::function<void()> job) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_job,
                               new std::function<void()>(std::move(job)), nullptr);
}

} // namespace lumra::shell::gtk
