#include "core/commands.hpp"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/mini_player.hpp"
#include "core/permissions.hpp"
#include "core/store.hpp"

namespace lumra::commands {
namespace {

using namespace std::string_view_literals;

constexpr std::array<std::string_view, 0> no_arguments{};
constexpr std::array key_value{"key"sv, "value"sv};
constexpr std::array key_only{"key"sv};
constexpr std::array json_only{"json"sv};
constexpr std::array cmd_only{"cmd"sv};
constexpr std::array url_only{"url"sv};

const std::array<Command, 12> commands_table{{
    {"store_set", key_value, false},
    {"store_get", key_only, false},
    {"store_remove", key_only, false},
    {"get_platform", no_arguments, false},
    {"relay_radio_state", json_only, false},
    {"relay_freq_data", json_only, false},
    {"relay_radio_command", cmd_only, false},
    {"request_radio_state", no_arguments, false},
    {"create_mini_player", no_arguments, true},
    {"close_mini_player", no_arguments, true},
    {"fetch_json", url_only, true},
    {"get_window_visibility", no_arguments, false},
}};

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

std::string_view relay_event(std::string_view command) {
    if (command == "relay_radio_state")
        return "radio-state";
    if (command == "relay_freq_data")
        return "radio-freq-data";
    if (command == "relay_radio_command")
        return "radio-execute";
    return {};
}

Reply status_reply(const Status& status) {
    if (status.ok())
        return Reply::success("null");
    return Reply::failure(status.error());
}

} // namespace

std::span<const Command> table() {
    return commands_table;
}

const Command* find(std::string_view name) {
    for (const Command& command : commands_table)
        if (command.name == name)
            return &command;
    return nullptr;
}

Result<std::vector<std::string>> decode_arguments(const Command& command, std::string_view body) {
    using R = Result<std::vector<std::string>>;
    nlohmann::json parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return R::failure("invalid args for command `" + std::string(command.name) +
                          "`: the body is not valid JSON");
    }
    if (!parsed.is_object()) {
        return R::failure("invalid args for command `" + std::string(command.name) +
                          "`: the arguments must be a JSON object");
    }
    std::vector<std::string> values;
    values.reserve(command.arguments.size());
    for (std::string_view argument : command.arguments) {
        auto it = parsed.find(argument);
        if (it == parsed.end()) {
            return R::failure(argument_error(argument, command.name, "missing required key"));
        }
        if (!it->is_string()) {
            return R::failure(
                argument_error(argument, command.name,
                               std::string("expected a string, found ") + it->type_name()));
        }
        values.push_back(it->get<std::string>());
    }
    return R::success(std::move(values));
}

std::string quote(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string visibility_json(const WindowVisibility& visibility) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [label, shown] : visibility)
        object[label] = shown;
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TaskPool::TaskPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void TaskPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void TaskPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

Dispatcher::Dispatcher(Environment& environment, TaskPool& pool,
                       std::function<void(std::function<void()>)> to_ui)
    : m_environment(environment), m_pool(pool), m_to_ui(std::move(to_ui)) {}

void Dispatcher::dispatch(std::string_view name, std::string_view window_label,
                          std::string_view body, Completion done) {
    const Command* command = find(name);
    if (command == nullptr) {
        // Not a host command: a facility operation, if the permission set knows and grants it.
        // Callers reach this only from the page's own origin.
        auto verdict = permissions::check(name, window_label, true);
        if (verdict != permissions::Verdict::granted) {
            done(Reply::failure(permissions::refusal_text(verdict, name)));
            return;
        }
        m_environment.run_facility(name, window_label, body, std::move(done));
        return;
    }

    auto decoded = decode_arguments(*command, body);
    if (!decoded) {
        done(Reply::failure(decoded.error()));
        return;
    }
    std::vector<std::string>& args = decoded.value();

    if (command->task) {
        Environment& environment = m_environment;
        auto to_ui = m_to_ui;
        std::string command_name(command->name);
        m_pool.post([&environment, to_ui, command_name, args = std::move(args),
                     done = std::move(done)]() mutable {
            Reply reply = Reply::failure("unreachable");
            if (command_name == "create_mini_player") {
                reply = status_reply(mini_player::open(environment.window_steps()));
            } else if (command_name == "close_mini_player") {
                reply = status_reply(mini_player::close(environment.window_steps()));
            } else {
                reply = environment.fetch_json(args[0]);
            }
            to_ui([done = std::move(done), reply = std::move(reply)]() mutable {
                done(std::move(reply));
            });
        });
        return;
    }

    if (name == "store_set" || name == "store_get" || name == "store_remove") {
        Store* store = m_environment.store();
        if (store == nullptr) {
            done(Reply::failure("the store is not loaded yet"));
            return;
        }
        if (name == "store_set") {
            store->set(args[0], args[1]);
            done(Reply::success("null"));
        } else if (name == "store_remove") {
            store->remove(args[0]);
            done(Reply::success("null"));
        } else {
            auto value = store->get(args[0]);
            done(Reply::success(value ? quote(*value) : "null"));
        }
        return;
    }
    if (name == "get_platform") {
        done(Reply::success(quote(m_environment.platform())));
        return;
    }
    if (name == "get_window_visibility") {
        done(Reply::success(visibility_json(m_environment.window_visibility())));
        return;
    }
    if (name == "request_radio_state") {
        m_environment.emit("radio-request-state", "null");
        done(Reply::success("null"));
        return;
    }
    // The three relays: the text goes out exactly as it came in.
    m_environment.emit(relay_event(name), quote(args[0]));
    done(Reply::success("null"));
}

} // namespace lumra::commands
