#include "shell/gtk/app/loop_thread.hpp"

#include <glib.h>

namespace lumra::shell::gtk {

struct LoopThread::Shared {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);

    ~Shared() {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
};

namespace {

gboolean run_job(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

gpointer run_loop(gpointer data) {
    const std::shared_ptr<LoopThread::Shared> shared =
        std::move(*static_cast<std::shared_ptr<LoopThread::Shared>*>(data));
    delete static_cast<std::shared_ptr<LoopThread::Shared>*>(data);
    g_main_context_push_thread_default(shared->context);
    g_main_loop_run(shared->loop);
    // What the last jobs left behind (their sources, a proxy's subscriptions) is let go here, on
    // the thread it belongs to.
    while (g_main_context_iteration(shared->context, FALSE)) {
    }
    g_main_context_pop_thread_default(shared->context);
    return nullptr;
}

} // namespace

LoopThread::LoopThread(const char* name) : m_shared(std::make_shared<Shared>()) {
    // Detached at once: the thread holds the shared state for as long as it runs.
    g_thread_unref(g_thread_new(name, run_loop, new std::shared_ptr<Shared>(m_shared)));
}

LoopThread::~LoopThread() {
    // Queued behind the jobs already posted, so those run first.
    post([loop = m_shared->loop] { g_main_loop_quit(loop); });
}

void LoopThread::post(std::function<void()> job) {
    g_main_context_invoke_full(m_shared->context, G_PRIORITY_DEFAULT, run_job,
                               new std::function<void()>(std::move(job)), delete_job);
}

} // namespace lumra::shell::gtk
