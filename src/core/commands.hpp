#pragma once
// The command table and its dispatcher. Every name the page may call is one entry: its
// arguments, where its handler runs and the handler. The host commands are added here; the
// platform layer adds its facility operations to the same table. Toolkit-free: whatever the
// host commands need from windows, the store or the network comes through `Environment`.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/identity.hpp"
#include "core/permissions.hpp"
#include "core/radio_state.hpp"
#include "core/result.hpp"
#include "core/song_notice.hpp"
#include "core/task_pool.hpp"

namespace lumra {
class Store;
}
namespace lumra::mini_player {
class WindowSteps;
}

namespace lumra::commands {

// A reply: JSON text on success, the rejection text otherwise.
using Reply = Result<std::string>;
using Completion = std::function<void(Reply)>;

// The decoded arguments of one call, in the entry's order, and the calling window: its label
// and, looked up once, which of the player's windows it is.
struct Call {
    std::string window;
    std::optional<identity::WindowKind> window_kind;
    std::vector<std::string> arguments;
};

enum class Runs {
    ui,      // at once, on the UI thread, replying before dispatch returns
    ui_job,  // as one job of the UI thread after the current one, replying from there
    network, // on the task pool, waiting its turn among the network jobs; the reply follows
             // on the UI thread
};

enum class Access {
    any_window,  // a host command: any window of the page's origin
    main_window, // a host command of the main window's page alone (it plays; the others mirror)
    granted,     // a facility operation: only where the permission set grants it
};

struct Command {
    std::string name;
    std::vector<std::string> arguments; // decoded in this order; every one a JSON string
    Runs runs = Runs::ui;
    Access access = Access::any_window;
    std::function<Reply(const Call&)> handler;
    // For `Access::granted`: what the permission set says of the name, read once by Table::add.
    permissions::Verdict listing = permissions::Verdict::not_found;
};

class Table {
public:
    // A name is added once; a second entry of the same name is a programming error and
    // fails.
    Status add(Command command);
    const Command* find(std::string_view name) const;
    // In the order they were added.
    const std::deque<Command>& entries() const { return m_entries; }

private:
    std::deque<Command> m_entries; // stable addresses for the index
    std::map<std::string_view, const Command*, std::less<>> m_index;
};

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

// The label of the window that has the desktop's focus (GTK's "is-active"), or nothing when
// none of the player's windows has it.
using WindowFocus = std::optional<std::string>;
inline constexpr std::string_view window_focus_event = "window-focus";
// The payload of `window-focus`: the label as a JSON string, or null.
std::string focus_json(const WindowFocus& focus);

class Environment {
public:
    virtual ~Environment() = default;
    // UI thread: hands the event to the windows; failures are dropped by the caller.
    virtual void emit(std::string_view event, std::string_view payload_json) = 0;
    // Nothing until the start-up step has loaded it.
    virtual Store* store() = 0;
    virtual mini_player::WindowSteps& window_steps() = 0;
    // Any thread; may wait on its server until the fetch's own limits end it.
    virtual Result<std::string> fetch_json(std::string_view url) = 0;
    // The value of get_platform.
    virtual std::string_view platform() const = 0;
    // UI thread: the value of get_window_visibility.
    virtual WindowVisibility window_visibility() const = 0;
    // UI thread: each snapshot the main window relays, as read (the relay goes out anyway).
    virtual void radio_state_seen(const radio::State& state) { (void)state; }
    // UI thread: the value of get_window_focus.
    virtual WindowFocus window_focus() const = 0;
    // UI thread: the main window's page says a new song is worth a notification.
    virtual void announce_song(song_notice::Notice notice) = 0;
};

// The host commands, in their documented order, with handlers on `environment`.
Status add_host_commands(Table& table, Environment& environment);

class Dispatcher {
public:
    // `to_ui` hands a closure to the UI thread, to run there as a job of its own after the
    // current one (the `ui_job` entries and the background replies go through it).
    Dispatcher(const Table& table, TaskPool& pool,
               std::function<void(std::function<void()>)> to_ui);

    // UI thread. The caller has already established that the request comes from the page's
    // own origin and one of the host's windows. `done` is called exactly once, on the UI
    // thread: before dispatch returns for the `ui` entries and for rejections.
    void dispatch(std::string_view name, std::string_view window_label, std::string_view body,
                  Completion done);

private:
    const Table& m_table;
    TaskPool& m_pool;
    std::function<void(std::function<void()>)> m_to_ui;
};

} // namespace lumra::commands
