#include "core/task_pool.hpp"

#include <utility>

namespace lumra::commands {

TaskPool::TaskPool(Limits limits) : m_limits(limits) {}

TaskPool::~TaskPool() {
    std::map<std::thread::id, std::thread> threads;
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_ready.clear();
        m_network_waiting.clear();
        threads.swap(m_threads);
        ended.swap(m_ended);
    }
    m_wake.notify_all();
    for (auto& [id, thread] : threads)
        thread.join();
    for (std::thread& thread : ended)
        thread.join();
}

void TaskPool::post(std::function<void()> job, Lane lane) {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        ended.swap(m_ended);
        if (lane == Lane::network &&
            m_network_running >= std::max<std::size_t>(1, m_limits.network_jobs)) {
            m_network_waiting.push_back({std::move(job), lane});
        } else {
            if (lane == Lane::network)
                ++m_network_running;
            ready_locked({std::move(job), lane});
        }
    }
    // They have left work() and need the lock no more.
    for (std::thread& thread : ended)
        thread.join();
}

void TaskPool::ready_locked(Job job) {
    m_ready.push_back(std::move(job));
    // Each idle thread takes one ready job; a job left over gets a thread of its own.
    if (m_idle >= m_ready.size()) {
        m_wake.notify_one();
    } else {
        std::thread thread([this] { work(); });
        const auto id = thread.get_id();
        m_threads.emplace(id, std::move(thread));
    }
}

std::size_t TaskPool::threads() const {
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

std::size_t TaskPool::idle_threads() const {
    std::lock_guard lock(m_mutex);
    return m_idle;
}

std::size_t TaskPool::waiting_network_jobs() const {
    std::lock_guard lock(m_mutex);
    return m_network_waiting.size();
}

void TaskPool::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woken = m_wake.wait_for(lock, m_limits.idle_timeout,
                                           [this] { return m_stopping || !m_ready.empty(); });
        --m_idle;
        if (m_stopping)
            return;
        if (!woken) {
            // Idle too long: the thread ends, and the next post (or the pool's end) joins it.
            auto self = m_threads.find(std::this_thread::get_id());
            m_ended.push_back(std::move(self->second));
            m_threads.erase(self);
            return;
        }
        const Lane lane = m_ready.front().lane;
        std::function<void()> job = std::move(m_ready.front().run);
        m_ready.pop_front();
        lock.unlock();
        job();
        job = nullptr; // what it holds goes before the lock is taken again
        lock.lock();
        if (lane == Lane::network) {
            --m_network_running;
            if (!m_network_waiting.empty()) {
                // This thread is about to count itself idle again, so the job has its thread.
                ++m_network_running;
                m_ready.push_back(std::move(m_network_waiting.front()));
                m_network_waiting.pop_front();
            }
        }
    }
}

} // namespace lumra::commands
