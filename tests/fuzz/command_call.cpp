// One command call as the page's channel delivers it: the calling window, the command name
// from the request path and the body, all chosen by the page. Input: window, "\n", name, "\n",
// body. Dispatched through the host's own table (plus two facility operations, as the
// platform layer adds them); the environment answers without windows, files or network.
#include <cctype>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands.hpp"
#include "core/mini_player.hpp"
#include "core/permissions.hpp"
#include "core/song_notice.hpp"
#include "core/utf8.hpp"

namespace {

using namespace lumra;
using namespace lumra::commands;

class Steps : public mini_player::WindowSteps {
public:
    bool exists(std::string_view label) const override { return label == "main"; }
    Status create_mini() override { return Status::success(); }
    Status focus(std::string_view) override { return Status::success(); }
    Status show(std::string_view) override { return Status::success(); }
    Status hide(std::string_view) override { return Status::success(); }
    Status close(std::string_view) override { return Status::success(); }
    Status broadcast(std::string_view, std::string_view) override { return Status::success(); }
};

bool web_address(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.starts_with("http://") || text.starts_with("https://");
}

class Quiet : public Environment {
public:
    void emit(std::string_view, std::string_view payload_json) override {
        // Relayed texts go out as JSON strings whatever bytes came in.
        if (!nlohmann::json::accept(payload_json)) {
            std::abort();
        }
    }
    // Store commands decode their arguments before they find no store.
    Store* store() override { return nullptr; }
    mini_player::WindowSteps& window_steps() override { return m_steps; }
    Result<std::string> fetch_json(std::string_view) override {
        return Result<std::string>::failure("HTTP 404 Not Found");
    }
    std::string_view platform() const override { return "linux"; }
    WindowVisibility window_visibility() const override { return {{"main", true}}; }
    WindowFocus window_focus() const override { return "main"; }
    // Whatever the texts, a notice is short, well-formed plain text with a title, and its
    // cover is an http(s) address or nothing.
    void announce_song(song_notice::Notice notice) override {
        const auto bounded = [](const std::string& text, bool lines) {
            if (text.size() > 2 * song_notice::max_text_bytes + 1 || !utf8::valid(text))
                return false;
            for (unsigned char c : text) {
                if ((c < 0x20 && !(lines && c == '\n')) || c == 0x7F)
                    return false;
            }
            return true;
        };
        if (notice.summary.empty() || !bounded(notice.summary, false) ||
            !bounded(notice.body, true) || !(notice.cover.empty() || web_address(notice.cover))) {
            std::abort();
        }
    }

private:
    Steps m_steps;
};

struct Host {
    Quiet environment;
    Table table;
    TaskPool pool;
    Dispatcher dispatcher{table, pool, [](std::function<void()> job) { job(); }};

    Host() {
        if (!add_host_commands(table, environment)) {
            std::abort();
        }
        const Status minimize =
            table.add({"window.minimize", {}, Runs::ui, Access::granted, [](const Call&) {
                           return Reply::success("null");
                       }});
        const Status open_url =
            table.add({"opener.open_url", {"url"}, Runs::ui, Access::granted, [](const Call& call) {
                           if (auto refusal = permissions::validate_open_url(call.arguments[0])) {
                               return Reply::failure(*refusal);
                           }
                           return Reply::success("null");
                       }});
        if (!minimize || !open_url) {
            std::abort();
        }
    }
};

// Whether a body carries every argument of `command` as a string, read independently.
bool arguments_fit(const Command& command, std::string_view body) {
    const auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return false;
    }
    for (const std::string& argument : command.arguments) {
        const auto it = parsed.find(argument);
        if (it == parsed.end() || !it->is_string()) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Host host;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\n');
    const std::size_t second =
        first == std::string_view::npos ? first : input.find('\n', first + 1);
    if (second == std::string_view::npos) {
        return -1;
    }
    const std::string_view window = input.substr(0, first);
    const std::string_view name = input.substr(first + 1, second - first - 1);
    const std::string_view body = input.substr(second + 1);

    std::mutex mutex;
    std::condition_variable replied;
    int replies = 0;
    std::optional<Reply> reply;
    host.dispatcher.dispatch(name, window, body, [&](Reply r) {
        std::lock_guard lock(mutex);
        ++replies;
        reply.emplace(std::move(r));
        replied.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        replied.wait(lock, [&] { return replies > 0; });
    }

    const Command* command = host.table.find(name);
    const bool reachable =
        command != nullptr &&
        (command->access == Access::any_window ||
         (command->access == Access::main_window && window == "main") ||
         (command->access == Access::granted &&
          permissions::check(name, window, true) == permissions::Verdict::granted));
    if (!reachable) {
        if (reply->ok()) {
            std::abort();
        }
        return 0;
    }
    const bool refused_arguments = !reply->ok() && reply->error().starts_with("invalid args");
    if (refused_arguments == arguments_fit(*command, body)) {
        std::abort();
    }
    // A reply is JSON text; every successful host reply is one value.
    if (reply->ok() && !nlohmann::json::accept(reply->value())) {
        std::abort();
    }
    return 0;
}
