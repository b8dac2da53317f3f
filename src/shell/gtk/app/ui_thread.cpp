#include "shell/gtk/app/ui_thread.hpp"

#include <condition_variable>
#include <mutex>

#include <glib.h>

namespace lumra::shell::gtk {
namespace {

GThread* ui_thread = nullptr;

gboolean run_job(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void drop_job(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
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
        done_cv.notify_one();
    });
    std::unique_lock lock(mutex);
    done_cv.wait(lock, [&] { return done; });
}

void post_to_ui(std::function<void()> job) {
    // A source of its own rather than g_main_context_invoke, which runs the job at once when
    // called on the UI thread: a window procedure must not run inside the engine's request
    // callback that asked for it, nor inside another job.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_job, new std::function<void()>(std::move(job)), drop_job);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

} // namespace lumra::shell::gtk
