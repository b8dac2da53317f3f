/*
 * Builds the table of host commands and takes each call through it: the name is looked up, access
 * is checked, the body is decoded into strings, and the handler runs where its entry says.
 * Handlers keep a reference to the environment and reach windows, store and network only through
 * it, so it must outlive the table. The table has to be filled before calls for its names arrive,
 * and its entries must stay in place, because queued jobs hold plain pointers to them. A success
 * carries JSON text, a failure plain text.
 */
#include "core/commands.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/identity.hpp"
#include "core/mini_player.hpp"
#include "core/permissions.hpp"
#include "core/store.hpp"

namespace lumra::commands {
namespace {

// A call of `store_get` without its key gives: invalid args `key` for command `store_get`: missing
// required key.
std::string argument_error(std::string_view argument, std::string_view command,
                           std::string_view problem) {
    std::string text = "invalid args `";
    text += argument;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += problem;
    return text;
}

// A success must be JSON text, so a status with no value of its own becomes `null`; the error goes
// out unquoted.
Reply status_reply(const Status& status) {
    if (status.ok())
        return Reply::success("null");
    return Reply::failure(status.error());
}

// Store commands before the start-up step has loaded the store.
const Reply no_store = Reply::failure("the store is not loaded yet");

// The handler can index argument 0 unchecked: the entry declares one argument, and decoding fails
// before the handler runs if it is missing. Listeners receive the payload as one JSON string, even
// when the text is itself JSON, and have to parse it a second time.
Command relay(std::string name, std::string argument, std::string event, Environment& environment) {
    return {std::move(name),
            {std::move(argument)},
            Runs::ui,
            Access::any_window,
            [&environment, event = std::move(event)](const Call& call) {
                // The text goes out exactly as it came in.
                environment.emit(event, quote(call.arguments[0]));
                return Reply::success("null");
            }};
}

} // namespace

// A duplicate is refused before anything is stored, so the first entry stays as it was. The
// listing is worked out while `command` still owns its name, which the move below takes away.
Status Table::add(Command command) {
    if (m_index.find(command.name) != m_index.end())
        return Status::failure("the command `" + command.name + "` is already in the table");
    if (command.access == Access::granted)
        command.listing = permissions::operation_listing(command.name);
    // The index keys are views into the stored entry's own name. Appending to a deque leaves
    // existing elements where they are; in a container that moves them, both the keys and the
    // pointers would dangle.
    const Command& added = m_entries.emplace_back(std::move(command));
    m_index.emplace(added.name, &added);
    return Status::success();
}

const Command* Table::find(std::string_view name) const {
    auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : it->second;
}

// Values come back in the entry's order, not the body's, so handlers can use fixed positions:
// `{"value":"b","key":"a"}` for `store_set` yields a, b. Members the entry does not name are
// ignored, and the first bad argument ends decoding.
Result<std::vector<std::string>> decode_arguments(const Command& command, std::string_view body) {
    using R = Result<std::vector<std::string>>;
    // The last argument turns parse exceptions off; bad input yields a discarded value instead. An
    // empty body is bad input too, so a command without arguments still needs an object such as
    // `{}`.
    nlohmann::json parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return R::failure("invalid args for command `" + command.name +
                          "`: the body is not valid JSON");
    }
    if (!parsed.is_object()) {
        return R::failure("invalid args for command `" + command.name +
                          "`: the arguments must be a JSON object");
    }
    std::vector<std::string> values;
    values.reserve(command.arguments.size());
    for (const std::string& argument : command.arguments) {
        auto it = parsed.find(argument);
        if (it == parsed.end()) {
            return R::failure(argument_error(argument, command.name, "missing required key"));
        }
        if (!it->is_string()) {
            return R::failure(
                argument_error(argument, command.name,
                               std::string("expected a string, found ") + it->type_name()));
        }
        values.push_back(std::move(it->get_ref<std::string&>()));
    }
    return R::success(std::move(values));
}

// Bytes that are not valid UTF-8 are replaced rather than making `dump` throw, so text from
// outside cannot raise an exception here. Other non-ASCII characters stay unescaped.
std::string quote(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Starting from an explicit object makes an empty map come out as `{}`; a default JSON value would
// print `null`.
std::string visibility_json(const WindowVisibility& visibility) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [label, shown] : visibility)
        object[label] = shown;
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string focus_json(const WindowFocus& focus) {
    return focus ? quote(*focus) : "null";
}

// Entries are added one by one and the first failure returns at once, leaving those before it in
// the table.
Status add_host_commands(Table& table, Environment& environment) {
    Environment& env = environment;
    std::vector<Command> commands;
    commands.push_back(
        {"store_set", {"key", "value"}, Runs::ui, Access::any_window, [&env](const Call& call) {
             // Asked for on each call, since the pointer is null until the store is loaded; one
             // fetched at registration could stay null for good.
             Store* store = env.store();
             if (store == nullptr)
                 return no_store;
             store->set(call.arguments[0], call.arguments[1]);
             return Reply::success("null");
         }});
    commands.push_back(
        {"store_get", {"key"}, Runs::ui, Access::any_window, [&env](const Call& call) {
             Store* store = env.store();
             if (store == nullptr)
                 return no_store;
             auto value = store->get(call.arguments[0]);
             // A missing key answers a bare `null`, while a stored text "null" answers with
             // quotes, so the page can tell them apart.
             return Reply::success(value ? quote(*value) : "null");
         }});
    commands.push_back(
        {"store_remove", {"key"}, Runs::ui, Access::any_window, [&env](const Call& call) {
             Store* store = env.store();
             if (store == nullptr)
                 return no_store;
             store->remove(call.arguments[0]);
             return Reply::success("null");
         }});
    commands.push_back({"get_platform", {}, Runs::ui, Access::any_window, [&env](const Call&) {
                            return Reply::success(quote(env.platform()));
                        }});
    {
        Command state = relay("relay_radio_state", "json", "radio-state", env);
        // Wraps the plain relay: its handler is moved into the closure before the closure takes
        // its place. A snapshot that does not parse is not reported to the environment but is
        // still relayed.
        state.handler = [&env, emit = std::move(state.handler)](const Call& call) {
            // Only the main window plays; a snapshot from elsewhere is relayed but not believed.
            if (call.window_kind == identity::WindowKind::main) {
                if (auto seen = radio::parse_state(call.arguments[0]))
                    env.radio_state_seen(*seen);
            }
            return emit(call);
        };
        commands.push_back(std::move(state));
    }
    commands.push_back(relay("relay_freq_data", "json", "radio-freq-data", env));
    commands.push_back(relay("relay_radio_command", "cmd", std::string(radio::command_event), env));
    commands.push_back(
        {"request_radio_state", {}, Runs::ui, Access::any_window, [&env](const Call&) {
             env.emit("radio-request-state", "null");
             return Reply::success("null");
         }});
    // Opening and closing the mini player run as jobs of their own, so the window steps start only
    // after the current UI job has ended.
    commands.push_back(
        {"create_mini_player", {}, Runs::ui_job, Access::any_window, [&env](const Call&) {
             return status_reply(mini_player::open(env.window_steps()));
         }});
    commands.push_back(
        {"close_mini_player", {}, Runs::ui_job, Access::any_window, [&env](const Call&) {
             return status_reply(mini_player::close(env.window_steps()));
         }});
    // This handler runs on a pool thread, so it may call only what the environment allows from any
    // thread.
    commands.push_back(
        {"fetch_json", {"url"}, Runs::network, Access::any_window, [&env](const Call& call) {
             return env.fetch_json(call.arguments[0]);
         }});
    commands.push_back(
        {"get_window_visibility", {}, Runs::ui, Access::any_window, [&env](const Call&) {
             return Reply::success(visibility_json(env.window_visibility()));
         }});
    commands.push_back({"get_window_focus", {}, Runs::ui, Access::any_window, [&env](const Call&) {
                            return Reply::success(focus_json(env.window_focus()));
                        }});
    commands.push_back({"notify_song",
                        {"title", "artist", "album", "cover"},
                        Runs::ui,
                        Access::main_window,
                        [&env](const Call& call) {
                            // Positions follow the argument list above: title, artist, album,
                            // cover. Reordering one means reordering the other.
                            const auto& a = call.arguments;
                            env.announce_song(
                                song_notice::make(a[0], a[1], a[2], a[3], identity::product_name));
                            return Reply::success("null");
                        }});
    for (Command& command : commands) {
        if (Status added = table.add(std::move(command)); !added)
            return added;
    }
    return Status::success();
}

Dispatcher::Dispatcher(const Table& table, TaskPool& pool,
                       std::function<void(std::function<void()>)> to_ui)
    : m_table(table), m_pool(pool), m_to_ui(std::move(to_ui)) {}

// Access is settled before the body is decoded, so a refused call gets the refusal text even when
// its arguments are malformed. Each path either calls `done` and returns or moves it into exactly
// one job.
void Dispatcher::dispatch(std::string_view name, std::string_view window_label,
                          std::string_view body, Completion done) {
    const Command* command = m_table.find(name);
    const std::optional<identity::WindowKind> window_kind = identity::window_kind(window_label);
    // An unknown label gives an empty optional, which compares unequal to `main` and is refused as
    // well.
    if (command != nullptr && command->access == Access::main_window &&
        window_kind != identity::WindowKind::main) {
        done(Reply::failure(permissions::refusal_text(permissions::Verdict::not_allowed, name)));
        return;
    }
    // Unknown names go through the permission check too, so their refusal tells why. One that is
    // granted but has no entry stops at the null test below, before `command` is dereferenced.
    if (command == nullptr || command->access == Access::granted) {
        // Callers reach this only from the page's own origin.
        auto verdict = command != nullptr ? permissions::check(command->listing, window_kind, true)
                                          : permissions::check(name, window_kind, true);
        if (verdict != permissions::Verdict::granted) {
            done(Reply::failure(permissions::refusal_text(verdict, name)));
            return;
        }
        if (command == nullptr) {
            done(Reply::failure(std::string(name) + " is not available on this platform"));
            return;
        }
    }

    auto decoded = decode_arguments(*command, body);
    if (!decoded) {
        done(Reply::failure(decoded.error()));
        return;
    }
    // Owns its strings, because a queued job can run after the caller's views have expired.
    Call call{std::string(window_label), window_kind, std::move(decoded.value())};

    if (command->runs == Runs::ui) {
        done(command->handler(call));
        return;
    }
    if (command->runs == Runs::ui_job) {
        m_to_ui([command, call = std::move(call), done = std::move(done)]() mutable {
            done(command->handler(call));
        });
        return;
    }
    // The table outlives the pool's jobs: both belong to the backend, which lives until exit.
    m_pool.post(
        [command, to_ui = m_to_ui, call = std::move(call), done = std::move(done)]() mutable {
            // Only the handler runs on the pool; its reply travels back so that `done` runs on the
            // UI thread. The job carries its own copy of `to_ui` and does not touch the
            // dispatcher.
            Reply reply = command->handler(call);
            to_ui([done = std::move(done), reply = std::move(reply)]() mutable {
                done(std::move(reply));
            });
        },
        TaskPool::Lane::network);
}

} // namespace lumra::commands
