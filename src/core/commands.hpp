#pragma once
// The page's command table, argument decoding and relays. Toolkit-free: whatever the
// commands need from windows, the store or the network comes through `Environment`.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/result.hpp"

namespace lumra {
class Store;
}

namespace lumra::commands {

struct Command {
    std::string_view name;
    std::span<const std::string_view> arguments; // in decoding order
    bool task;                                   // runs on the worker pool
};

// The host commands, in table order.
std::span<const Command> table();
const Command* find(std::string_view name);

// Decodes the request body for `command`: a JSON object whose named members must all be
// strings. Fails with a text naming the first bad argument and the command, or with a text
// for a body that is not a JSON object.
Result<std::vector<std::string>> decode_arguments(const Command& command, std::string_view body);

// Any JSON value's text as a JSON string literal (for events whose payload is a text).
std::string quote(std::string_view text);

// Whether each existing window is in front of the listener right now: shown by the host and
// not minimized. A window that does not exist has no entry.
using WindowVisibility = std::map<std::string, bool, std::less<>>;
inline constexpr std::string_view window_visibility_event = "window-visibility";
// The JSON object of a visibility map, the payload of `window-visibility`.
std::string visibility_json(const WindowVisibility& visibility);

// A reply: JSON text on success, the rejection text otherwise.
using Reply = Result<std::string>;
using Completion = std::function<void(Reply)>;

// The mini player's window steps, each carried out on the UI thread by the backend; callable
// from any thread, blocking until the step is done.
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

class Environment {
public:
    virtual ~Environment() = default;
    // UI thread: hands the event to every window; failures are dropped by the caller.
    virtual void emit(std::string_view event, std::string_view payload_json) = 0;
    // Nothing until the start-up step has loaded it.
    virtual Store* store() = 0;
    virtual WindowSteps& window_steps() = 0;
    virtual Result<std::string> fetch_json(std::string_view url) = 0;
    // A granted facility operation (already permission-checked), for the calling window.
    // May complete later; `done` must be called exactly once, on the UI thread.
    virtual void run_facility(std::string_view operation, std::string_view window_label,
                              std::string_view body, Completion done) = 0;
    // The value of get_platform.
    virtual std::string_view platform() const = 0;
    // UI thread: the value of get_window_visibility.
    virtual WindowVisibility window_visibility() const = 0;
};

// A few worker threads for the task commands. Destruction waits for running jobs and drops
// the queued ones.
class TaskPool {
public:
    explicit TaskPool(std::size_t threads);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    void post(std::function<void()> job);

private:
    void work();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

class Dispatcher {
public:
    // `to_ui` hands a closure to the UI thread (task completions are delivered through it).
    Dispatcher(Environment& environment, TaskPool& pool,
               std::function<void(std::function<void()>)> to_ui);

    // UI thread. The caller has already established that the request comes from the page's
    // own origin and one of the host's windows. `done` is called exactly once, on the UI
    // thread: before dispatch returns for the synchronous commands and for rejections.
    void dispatch(std::string_view name, std::string_view window_label, std::string_view body,
                  Completion done);

private:
    Environment& m_environment;
    TaskPool& m_pool;
    std::function<void(std::function<void()>)> m_to_ui;
};

} // namespace lumra::commands
