#pragma once
// The pool of worker threads that the command table's background and network entries run on.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace lumra::commands {

// Background work. A window job never waits for another to end: a fetch may wait on its
// server for as long as its limits allow, and the mini player's window steps must not queue
// behind it. So a window job takes an idle thread or starts another; network jobs run at most
// `network_jobs` at once and the rest wait their turn, which bounds the threads that hung
// servers can hold. A thread idle for `idle_timeout` ends. Destruction drops queued jobs and
// waits for running ones.
class TaskPool {
public:
    enum class Lane { window, network };
    struct Limits {
        std::size_t network_jobs = 8;
        std::chrono::milliseconds idle_timeout{std::chrono::seconds(30)};
    };
    TaskPool() : TaskPool(Limits{}) {}
    explicit TaskPool(Limits limits);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    void post(std::function<void()> job, Lane lane = Lane::window);
    // How many threads the pool has now, how many of them wait for work, and how many network
    // jobs wait for their turn.
    std::size_t threads() const;
    std::size_t idle_threads() const;
    std::size_t waiting_network_jobs() const;

private:
    struct Job {
        std::function<void()> run;
        Lane lane;
    };
    void ready_locked(Job job);
    void work();
    const Limits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_ready;           // each has an idle thread or a new one to run it
    std::deque<Job> m_network_waiting; // beyond the bound, in the order they came
    std::size_t m_network_running = 0; // in m_ready or running
    std::size_t m_idle = 0;
    bool m_stopping = false;
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread> m_ended; // returned from work(); joined by the next post or the end
};

} // namespace lumra::commands
