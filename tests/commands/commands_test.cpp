// The command table, argument decoding, relays and the mini player procedures, against a
// recording environment (no toolkit).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commands.hpp"
#include "core/mini_player.hpp"
#include "core/store.hpp"

namespace lumra::commands {
namespace {

// Drives host commands from a name, a window label and a JSON body to a Reply, against fakes that
// log what the host was asked to do. The CommandsTest fixture builds a Table over a
// RecordingEnvironment and a Dispatcher whose UI runner executes jobs inline; its call helper
// sends one command, waits for the reply, and the test then reads the logs. Where it matters on
// which thread or when a reply comes, a test supplies a UI queue that it drains itself. The
// TaskPool tests leave commands out and watch thread and queue counts directly. Fakes must outlive
// the pool, because its jobs call into them.
struct Emitted {
    std::string event;
    std::string payload_json;
};

// Fake window system holding the set of open labels. Each call is logged before its outcome is
// decided, so a step that fails is still the last entry in `calls`.
class RecordingSteps : public mini_player::WindowSteps {
public:
    // A label's presence means the window exists; the bool is not read by this class. Hiding and
    // showing leave the map alone.
    std::map<std::string, bool, std::less<>> windows{{"main", true}};
    // Keys are the bare step names "create", "focus", "show", "hide", "close" and "emit", not the
    // logged lines, which also carry the label, such as "create mini".
    std::map<std::string, std::string, std::less<>> failures; // step -> error text
    std::vector<std::string> calls;
    mutable std::mutex mutex;

    bool exists(std::string_view label) const override {
        std::lock_guard lock(mutex);
        // The interface makes this query const, yet it has to appear in the log because the tests
        // compare the whole order of steps, queries included.
        const_cast<RecordingSteps*>(this)->calls.push_back("exists " + std::string(label));
        return windows.count(label) != 0;
    }
    Status create_mini() override {
        std::lock_guard lock(mutex);
        calls.push_back("create mini");
        // The configured failure comes before the insertion, so a failed creation leaves no mini
        // window behind.
        if (auto f = failures.find("create"); f != failures.end())
            return Status::failure(f->second);
        // Check and insertion happen under one lock: when several creations race, one succeeds and
        // the others get this error.
        if (windows.count("mini") != 0)
            return Status::failure("a window with label `mini` already exists");
        windows["mini"] = true;
        return Status::success();
    }
    // Shared body of the label steps: log, then fail if configured, then apply the effect. The
    // name serves both as the log prefix and as the key into `failures`, so the two must match.
    Status step(const std::string& name, std::string_view label) {
        std::lock_guard lock(mutex);
        calls.push_back(name + " " + std::string(label));
        // Returning before the erase below means that a failing close leaves its window open,
        // which the failing-step test checks.
        if (auto f = failures.find(name); f != failures.end())
            return Status::failure(f->second);
        if (name == "close")
            windows.erase(std::string(label));
        return Status::success();
    }
    Status focus(std::string_view label) override { return step("focus", label); }
    Status show(std::string_view label) override { return step("show", label); }
    Status hide(std::string_view label) override { return step("hide", label); }
    Status close(std::string_view label) override { return step("close", label); }
    Status broadcast(std::string_view event, std::string_view payload_json) override {
        std::lock_guard lock(mutex);
        // Logs event and payload together, for example "emit radio-request-state null". The
        // matching failure key is "emit".
        calls.push_back("emit " + std::string(event) + " " + std::string(payload_json));
        if (auto f = failures.find("emit"); f != failures.end())
            return Status::failure(f->second);
        return Status::success();
    }
};

// Environment that keeps everything it is asked to do in public vectors. These vectors have no
// lock, so a test reads them after the reply has arrived.
class RecordingEnvironment : public Environment {
public:
    // The store is loaded from a path that need not exist yet: the fixture removes the directory
    // first, which gives each test an empty store.
    explicit RecordingEnvironment(std::filesystem::path file)
        : m_store(std::make_unique<Store>(Store::load(std::move(file)))) {}

    std::vector<Emitted> emitted;
    // Filled by the handler that the fixture registers for its facility operations, not by this
    // class.
    std::vector<std::string> facilities;
    RecordingSteps steps;

    void emit(std::string_view event, std::string_view payload_json) override {
        emitted.push_back({std::string(event), std::string(payload_json)});
    }
    Store* store() override { return m_store.get(); }
    mini_player::WindowSteps& window_steps() override { return steps; }
    // A fetch of ".../hang" waits until `release_hanging` is called, as a fetch from a server
    // that never answers waits for as long as the connection stays open.
    Result<std::string> fetch_json(std::string_view url) override {
        if (url == "http://127.0.0.1:1/hang") {
            std::unique_lock lock(m_hang_mutex);
            // Counted and announced under the mutex, so wait_hanging can't miss the change between
            // its check and its wait.
            ++hanging;
            m_hang_changed.notify_all();
            // Waiting gives up the mutex, so many fetches can be parked here at once. The flag is
            // never reset, so a hanging fetch that starts after the release returns without
            // waiting.
            m_hang_changed.wait(lock, [this] { return m_released; });
            --hanging;
            return Result<std::string>::failure("error sending request for url (hang)");
        }
        // One address succeeds with a small object; other addresses, such as ".../missing", get
        // the 404 text.
        if (url == "http://127.0.0.1:1/ok")
            return Result<std::string>::success(R"({"a":1})");
        return Result<std::string>::failure("HTTP 404 Not Found");
    }
    // Waits until exactly `count` fetches are parked, and returns false after 10 seconds. The
    // equality is reliable while nothing has been released, since a parked fetch then stays
    // parked.
    bool wait_hanging(int count) {
        std::unique_lock lock(m_hang_mutex);
        return m_hang_changed.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return hanging == count; });
    }
    // May be called more than once: a test may release its fetches itself and TearDown does so
    // again.
    void release_hanging() {
        std::lock_guard lock(m_hang_mutex);
        m_released = true;
        m_hang_changed.notify_all();
    }
    std::string_view platform() const override { return "linux"; }
    // Set by a test before the call; window_visibility hands it back as it stands.
    WindowVisibility visibility;
    WindowVisibility window_visibility() const override { return visibility; }
    // Snapshots that the relay command could read and chose to pass on, as opposed to `emitted`,
    // which holds what was broadcast.
    std::vector<radio::State> seen_states;
    void radio_state_seen(const radio::State& state) override { seen_states.push_back(state); }
    WindowFocus focus;
    WindowFocus window_focus() const override { return focus; }
    std::vector<song_notice::Notice> songs;
    void announce_song(song_notice::Notice notice) override { songs.push_back(std::move(notice)); }

    // Guarded by m_hang_mutex although it is public, so read it through wait_hanging while fetches
    // are running.
    int hanging = 0;

private:
    std::unique_ptr<Store> m_store;
    std::mutex m_hang_mutex;
    std::condition_variable m_hang_changed;
    bool m_released = false;
};

// Fixture with the host commands and a few facility operations in one table. The members are
// destroyed in reverse order: dispatcher, pool, table, then environment, so jobs still ending find
// what they use.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test processes that run at the same time out of
        // each other's store file.
        m_dir = std::filesystem::temp_directory_path() /
                ("lumra-commands-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Must come before the environment is built, since its constructor loads the store and a
        // leftover file would bring old keys with it.
        std::filesystem::remove_all(m_dir);
        environment = std::make_unique<RecordingEnvironment>(m_dir / "lumrafm-storage.json");
        ASSERT_TRUE(add_host_commands(table, *environment).ok());
        // Two facility operations as a platform layer adds them.
        auto record = [this](const Call& call) {
            std::string line = call.window;
            for (const std::string& argument : call.arguments)
                line += " " + argument;
            environment->facilities.push_back(line);
            // Replies are JSON text, so this is the JSON value null that the page receives, not a
            // missing reply.
            return Reply::success("null");
        };
        ASSERT_TRUE(table.add({"window.minimize", {}, Runs::ui, Access::granted, record}).ok());
        ASSERT_TRUE(
            table.add({"opener.open_url", {"url"}, Runs::ui, Access::granted, record}).ok());
        // Exists in the permission set but is granted to no window.
        ASSERT_TRUE(
            table.add({"window.set_title", {"title"}, Runs::ui, Access::granted, record}).ok());
        // The UI runner executes a job at once on whichever thread hands it over. Replies can
        // therefore arrive on a pool thread, and tests that care about the UI thread build their
        // own Dispatcher.
        dispatcher =
            std::make_unique<Dispatcher>(table, pool, [](std::function<void()> job) { job(); });
    }
    void TearDown() override {
        // TearDown also runs when SetUp ended early, in which case there may be no environment.
        // The release must happen here, before the members are destroyed, because the pool waits
        // for its jobs and a parked fetch would hold it up.
        if (environment)
            environment->release_hanging();
        std::filesystem::remove_all(m_dir);
    }

    // Sends one command and blocks until its reply comes, whether within dispatch or from a pool
    // thread. The promise carries the reply across threads, and the callback can refer to it
    // because this function doesn't return before the reply is there.
    Reply call(std::string_view name, std::string_view body, std::string_view label = "main") {
        std::promise<Reply> promise;
        auto future = promise.get_future();
        dispatcher->dispatch(name, label, body,
                             [&promise](Reply reply) { promise.set_value(std::move(reply)); });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }

    std::filesystem::path m_dir;
    std::unique_ptr<RecordingEnvironment> environment;
    Table table;
    // Declared after what its jobs use, so that it ends (waiting for them) first.
    TaskPool pool;
    // Declared last so that it goes first: it was built on the table and the pool.
    std::unique_ptr<Dispatcher> dispatcher;
};

// Each host command called as the page calls it, from either window: it answers, a call that
// lacks one of its arguments is refused naming that argument, and the slow ones (the window
// procedures and fetches) reply later rather than within the call.
TEST_F(CommandsTest, HostCommandsAnswerThePagesCallsAndRunTheSlowOnesOffTheUiThread) {
    struct Row {
        std::string name;
        std::string body; // the page's arguments
        // True when the reply must come before dispatch returns, false when it must arrive through
        // the UI queue afterwards.
        bool replies_in_call;
        bool main_window_only = false; // refused elsewhere: a case of its own below
    };
    // The members of each body double as the list of required arguments: the loop below removes
    // them one at a time and expects a refusal. An optional member in a body would break that
    // pass.
    const std::vector<Row> rows{
        {"store_set", R"({"key":"k","value":"v"})", true},
        {"store_get", R"({"key":"k"})", true},
        {"store_remove", R"({"key":"k"})", true},
        {"get_platform", "{}", true},
        {"relay_radio_state", R"({"json":"{}"})", true},
        {"relay_freq_data", R"({"json":"[1,2]"})", true},
        {"relay_radio_command", R"({"cmd":"togglePlay"})", true},
        {"request_radio_state", "{}", true},
        {"create_mini_player", "{}", false},
        {"close_mini_player", "{}", false},
        {"fetch_json", R"({"url":"http://127.0.0.1:1/ok"})", false},
        {"get_window_visibility", "{}", true},
        {"get_window_focus", "{}", true},
        {"notify_song", R"({"title":"t","artist":"a","album":"","cover":""})", true, true},
    };
    // A table of its own, without the fixture's facility operations, so that its size can be
    // compared with the number of rows.
    Table host;
    RecordingEnvironment env(m_dir / "host.json");
    ASSERT_TRUE(add_host_commands(host, env).ok());
    // The test covers the whole table: a command added without a row here fails it.
    EXPECT_EQ(host.entries().size(), rows.size());

    // Replies handed back to the UI thread wait in this queue until the test runs them.
    std::mutex mutex;
    std::condition_variable queued;
    std::vector<std::function<void()>> to_ui;
    // Unlike the fixture's runner this one only queues, which makes a reply sent through the UI
    // thread visibly later than the call.
    Dispatcher queueing(host, pool, [&](std::function<void()> job) {
        std::lock_guard lock(mutex);
        to_ui.push_back(std::move(job));
        queued.notify_all();
    });
    // Dispatches one call and returns whether the reply came within dispatch, together with the
    // reply. If none came, it waits for queued UI jobs and runs one batch of them on this thread.
    const auto call_on = [&](const Row& row, std::string_view body, std::string_view window) {
        std::optional<Reply> reply;
        // The callback writes a local without a lock: it runs either inside dispatch or in a job
        // drained below, both on this thread.
        queueing.dispatch(row.name, window, body, [&](Reply r) { reply = std::move(r); });
        const bool in_call = reply.has_value();
        if (!in_call) {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(queued.wait_for(lock, std::chrono::seconds(10), [&] {
                return !to_ui.empty();
            })) << row.name;
            // The jobs are taken out and the lock released before any of them runs, because a job
            // that hands over another one would lock the same mutex and block forever.
            auto jobs = std::move(to_ui);
            to_ui.clear();
            lock.unlock();
            for (auto& job : jobs)
                job();
        }
        EXPECT_TRUE(reply.has_value()) << row.name;
        // A missing reply becomes an ordinary failure, so the caller's checks report it instead of
        // reading an empty optional.
        return std::pair{in_call, reply.value_or(Reply::failure("no reply"))};
    };

    for (const std::string window : {"main", "mini"}) {
        // Both passes start with just the main window, whatever the previous pass opened or
        // closed.
        env.steps.windows = {{"main", true}};
        for (const Row& row : rows) {
            if (row.main_window_only && window != "main")
                continue;
            const auto [in_call, reply] = call_on(row, row.body, window);
            EXPECT_TRUE(reply.ok()) << row.name << " from " << window << ": " << reply.error();
            EXPECT_EQ(in_call, row.replies_in_call) << row.name;
            const auto arguments = nlohmann::json::parse(row.body);
            // For store_set this makes two calls, one without `key` and one without `value`; a row
            // whose body is {} makes none.
            for (const auto& [missing, value] : arguments.items()) {
                auto without = arguments;
                without.erase(missing);
                const auto [refused_in_call, refused] = call_on(row, without.dump(), window);
                // Holds for the slow commands too: fetch_json without `url` is refused within
                // dispatch, so arguments are checked before any work is handed to the pool.
                EXPECT_TRUE(refused_in_call) << row.name << " without " << missing;
                ASSERT_FALSE(refused.ok()) << row.name << " without " << missing;
                EXPECT_NE(refused.error().find("`" + missing + "` for command `" + row.name + "`"),
                          std::string::npos)
                    << refused.error();
            }
        }
    }
    // Looking up an unknown name gives null, which callers must check before using the entry.
    EXPECT_EQ(host.find("nope"), nullptr);
    // A name is added once.
    EXPECT_FALSE(host.add({"store_get", {}, Runs::ui, Access::any_window, nullptr}).ok());
    // The refused duplicate must leave the table as it was.
    EXPECT_EQ(host.entries().size(), rows.size());
}

// Decodes bodies without a dispatcher or handler. The error names the first bad argument in the
// order the command declares them, not the order of the body.
TEST(DecodeArguments, AcceptsStringsAndNamesTheFirstBadArgument) {
    // The handler can be null because decoding needs just the command's name and its argument
    // names.
    const Command store_set{"store_set", {"key", "value"}, Runs::ui, Access::any_window, nullptr};
    struct Case {
        std::string body;
        bool ok;
        // Part of the expected error text; not looked at when `ok` is true.
        std::string contains;
    };
    // In the fifth case both values are numbers and `key` is named, being declared first. Null and
    // objects are refused like numbers, with no conversion to text. An unknown member such as
    // `extra` is ignored whatever its type.
    const std::vector<Case> cases{
        {R"({"key":"k","value":"v"})", true, ""},
        {R"({"value":"v","key":"k","extra":[1]})", true, ""},
        {R"({"key":"k"})", false, "`value` for command `store_set`"},
        {R"({"value":"v"})", false, "`key` for command `store_set`"},
        {R"({"key":1,"value":2})", false, "`key` for command `store_set`"},
        {R"({"key":"k","value":null})", false, "`value` for command `store_set`"},
        {R"({"key":"k","value":{"a":"b"}})", false, "`value` for command `store_set`"},
        {R"([["key","k"]])", false, "must be a JSON object"},
        {R"("text")", false, "must be a JSON object"},
        {"", false, "not valid JSON"},
        {R"({"key":"k",)", false, "not valid JSON"},
        {R"({"key":"k","value":"v"} trailing)", false, "not valid JSON"},
    };
    for (const Case& c : cases) {
        auto decoded = decode_arguments(store_set, c.body);
        EXPECT_EQ(decoded.ok(), c.ok) << c.body;
        if (c.ok) {
            // Both accepted bodies give {"k", "v"}, although the second lists `value` first: the
            // handler receives arguments by declared position.
            EXPECT_EQ(decoded.value(), (std::vector<std::string>{"k", "v"})) << c.body;
        } else {
            EXPECT_NE(decoded.error().find(c.contains), std::string::npos)
                << c.body << " -> " << decoded.error();
        }
    }
}

// Relayed text travels as a JSON string even if it looks like JSON itself, so "[1,2,3]" reaches
// the listeners as text and not as an array.
TEST_F(CommandsTest, RelaysEmitTheVeryTextAsAJsonString) {
    // Chosen for what escaping can damage: nested quotes, runs of backslashes, characters outside
    // ASCII, the empty text, control characters, and one text of 1,048,576 characters.
    const std::vector<std::string> texts{
        R"({"isPlaying":true,"nowPlaying":{"title":"Say \"hi\""}})",
        "a\\b\\\\c \"d\"",
        "Ñandú — 日本語 🎵 \u2028",
        "",
        "[1,2,3]",
        "line\nbreak\ttab\x01",
        std::string(1 << 20, 'x')};
    // Command, argument name and event. The command relay names its argument `cmd` where the other
    // two use `json`.
    const std::vector<std::tuple<std::string, std::string, std::string>> relays{
        {"relay_radio_state", "json", "radio-state"},
        {"relay_freq_data", "json", "radio-freq-data"},
        {"relay_radio_command", "cmd", "radio-execute"}};
    for (const auto& [command, argument, event] : relays) {
        for (const std::string& text : texts) {
            environment->emitted.clear();
            // A list holding one pair of string and value becomes an object, here {"json": text}
            // or {"cmd": text}, with the text escaped by the library.
            nlohmann::json body{{argument, text}};
            Reply reply = call(command, body.dump());
            ASSERT_TRUE(reply.ok()) << command << ": " << reply.error();
            EXPECT_EQ(reply.value(), "null");
            ASSERT_EQ(environment->emitted.size(), 1u);
            EXPECT_EQ(environment->emitted[0].event, event);
            // Parsing the payload back compares the text itself, so the test accepts any valid way
            // of escaping it.
            auto payload = nlohmann::json::parse(environment->emitted[0].payload_json);
            ASSERT_TRUE(payload.is_string()) << command;
            EXPECT_EQ(payload.get<std::string>(), text) << command;
        }
    }
}

// Relaying and reading a snapshot are separate: the text is broadcast in all four cases, but
// radio_state_seen is reached just for a readable one from main.
TEST_F(CommandsTest, OnlyTheMainWindowsReadableSnapshotsAreSeenAndEveryOneIsRelayed) {
    const std::string snapshot = R"({"isPlaying":true,"volume":0.4,"nowPlaying":{"title":"T"}})";
    const struct {
        std::string window;
        std::string json;
        bool seen;
    } cases[] = {
        {"main", snapshot, true},
        {"mini", snapshot, false},
        {"main", "not json", false},
        {"main", "null", false},
    };
    for (const auto& c : cases) {
        environment->emitted.clear();
        environment->seen_states.clear();
        ASSERT_TRUE(call("relay_radio_state", nlohmann::json{{"json", c.json}}.dump(), c.window));
        ASSERT_EQ(environment->emitted.size(), 1u) << c.window << " " << c.json;
        EXPECT_EQ(nlohmann::json::parse(environment->emitted[0].payload_json), c.json);
        // Asserted rather than expected, because the checks below index the first element.
        ASSERT_EQ(environment->seen_states.size(), c.seen ? 1u : 0u) << c.window << " " << c.json;
        if (c.seen) {
            // `isPlaying` becomes `playing`, and `nowPlaying` becomes the optional `track`, which
            // has to be present before its title is read.
            EXPECT_TRUE(environment->seen_states[0].playing);
            EXPECT_DOUBLE_EQ(environment->seen_states[0].volume, 0.4);
            ASSERT_TRUE(environment->seen_states[0].track);
            EXPECT_EQ(environment->seen_states[0].track->title, "T");
        }
    }
}

// A refused call must have no effect at all, whether the cause is a wrong type, a missing
// argument, an unknown name or a missing grant.
TEST_F(CommandsTest, RejectedCallsEmitAndStoreNothing) {
    // The two store_set rows name the key "k", so a handler run with half-decoded arguments would
    // show up in the store check below.
    const std::vector<std::pair<std::string, std::string>> calls{
        {"relay_freq_data", R"({"json":{"bands":[1,2]}})"},
        {"relay_radio_state", R"({"json":42})"},
        {"relay_radio_command", R"({})"},
        {"store_set", R"({"key":"k"})"},
        {"store_set", R"({"key":"k","value":7})"},
        {"store_remove", R"({"key":false})"},
        {"fetch_json", R"({"url":null})"},
        {"nope", R"({})"},
        {"window.set_title", R"({"title":"x"})"},
    };
    for (const auto& [name, body] : calls) {
        Reply reply = call(name, body);
        EXPECT_FALSE(reply.ok()) << name << " " << body;
    }
    EXPECT_TRUE(environment->emitted.empty());
    // The window.set_title row has a handler that would log here, so an empty list shows that the
    // grant is checked before the handler runs.
    EXPECT_TRUE(environment->facilities.empty());
    EXPECT_FALSE(environment->store()->get("k").has_value());
    // Loading the store creates no file, so a file here would mean that one of the refused calls
    // had saved something.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "lumrafm-storage.json"));
}

// Covers the refusal texts a page can see and checks that accepted operations reach their handler
// with plain, decoded strings.
TEST_F(CommandsTest, OperationsRunOnlyWhereGrantedWithTheirArgumentsDecodedOnce) {
    struct Case {
        std::string name, body, window;
        bool ok;
        std::string reply; // the rejection text when !ok
    };
    // window.set_title is in the table but not granted, while window.inner_size is not in the
    // table and still gets a different text from "nope". An array body is refused even for
    // window.minimize, which declares no arguments.
    const std::vector<Case> cases{
        {"nope", "{}", "main", false, "Command nope not found"},
        {"window.set_title", R"({"title":"x"})", "main", false,
         "Command window.set_title not allowed by ACL"},
        {"window.inner_size", "{}", "main", false,
         "window.inner_size is not available on this platform"},
        {"window.minimize", "[]", "mini", false,
         "invalid args for command `window.minimize`: the arguments must be a JSON object"},
        {"opener.open_url", R"({"url":5})", "main", false,
         "invalid args `url` for command `opener.open_url`: expected a string, found number"},
        {"opener.open_url", "{}", "main", false,
         "invalid args `url` for command `opener.open_url`: missing required key"},
        {"window.minimize", R"({"extra":1})", "mini", true, "null"},
        {"opener.open_url", R"({"url":"https://example.com/"})", "main", true, "null"},
    };
    for (const Case& c : cases) {
        Reply reply = call(c.name, c.body, c.window);
        ASSERT_EQ(reply.ok(), c.ok) << c.name << " " << c.body;
        EXPECT_EQ(c.ok ? reply.value() : reply.error(), c.reply) << c.name << " " << c.body;
    }
    // Eight calls leave two lines, one for each accepted row, in order. The address appears
    // without JSON quotes because it was decoded before the handler saw it.
    EXPECT_EQ(environment->facilities,
              (std::vector<std::string>{"mini", "main https://example.com/"}));
}

TEST_F(CommandsTest, StoreCommandsAndPlatform) {
    struct Step {
        std::string name, body, reply;
    };
    // The steps share one store and depend on their order. A missing key replies null while a
    // stored empty text replies \"\", so the page can tell the two apart; after the removal the
    // key replies null again.
    const std::vector<Step> steps{
        {"store_get", R"({"key":"k"})", "null"},
        {"store_set", R"({"key":"k","value":""})", "null"},
        {"store_get", R"({"key":"k"})", R"("")"},
        {"store_set", R"({"key":"k","value":"Ñ \"q\""})", "null"},
        {"store_get", R"({"key":"k"})", R"("Ñ \"q\"")"},
        {"store_remove", R"({"key":"k"})", "null"},
        {"store_get", R"({"key":"k"})", "null"},
        {"get_platform", "{}", R"("linux")"},
    };
    for (const Step& s : steps) {
        Reply reply = call(s.name, s.body);
        ASSERT_TRUE(reply.ok()) << s.name;
        EXPECT_EQ(reply.value(), s.reply) << s.name << " " << s.body;
    }
}

TEST_F(CommandsTest, WindowVisibilityRepliesTheMapOfExistingWindows) {
    struct Case {
        std::string name;
        WindowVisibility visibility;
        std::string reply;
    };
    // The last case lists mini before main and still expects main first: the reply orders its
    // members by label, not by insertion.
    const std::vector<Case> cases{
        {"no windows", {}, "{}"},
        {"main shown", {{"main", true}}, R"({"main":true})"},
        {"main hidden, mini shown",
         {{"main", false}, {"mini", true}},
         R"({"main":false,"mini":true})"},
        {"both minimized", {{"mini", false}, {"main", false}}, R"({"main":false,"mini":false})"},
    };
    for (const Case& c : cases) {
        environment->visibility = c.visibility;
        // Extra members are ignored, as for every command.
        for (const char* body : {"{}", R"({"label":"mini"})"}) {
            // Asked from the mini window, and the answer covers all windows in the map, not just
            // the one asking.
            Reply reply = call("get_window_visibility", body, "mini");
            ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error();
            EXPECT_EQ(reply.value(), c.reply) << c.name;
        }
        // The conversion function is checked directly against the same text, so a difference
        // between it and the command would show.
        EXPECT_EQ(visibility_json(c.visibility), c.reply) << c.name;
    }
    EXPECT_TRUE(environment->emitted.empty());
    // An array is refused although the command takes no arguments; extra members are tolerated,
    // but the body has to be an object.
    EXPECT_FALSE(call("get_window_visibility", "[]").ok());
}

TEST_F(CommandsTest, WindowFocusRepliesTheFocusedLabelOrNull) {
    // No focused window is the bare JSON null; a focused one is its label as a quoted JSON string.
    const std::vector<std::pair<WindowFocus, std::string>> cases{
        {std::nullopt, "null"}, {"main", R"("main")"}, {"mini", R"("mini")"}};
    for (const auto& [focus, reply] : cases) {
        environment->focus = focus;
        // The answer doesn't depend on who asks: main gets "mini" when mini has the focus, and the
        // other way round.
        for (const char* window : {"main", "mini"}) {
            Reply answer = call("get_window_focus", "{}", window);
            ASSERT_TRUE(answer.ok()) << answer.error();
            EXPECT_EQ(answer.value(), reply);
        }
        EXPECT_EQ(focus_json(focus), reply);
    }
    EXPECT_TRUE(environment->emitted.empty());
}

// The window is part of the permission here: a complete, valid song is still refused from any
// label but main.
TEST_F(CommandsTest, OnlyTheMainWindowAnnouncesSongsAndEveryArgumentMustBeText) {
    const std::string song =
        R"({"title":"T","artist":"A","album":"B","cover":"https://example.com/a.png"})";
    struct Case {
        std::string window, body;
        bool ok;
        std::string reply; // the rejection text when !ok
    };
    // The first three rows carry valid arguments, so their refusal can come from the window label
    // alone. The empty label is refused like an unknown one.
    const std::vector<Case> cases{
        {"mini", song, false, "Command notify_song not allowed by ACL"},
        {"other", song, false, "Command notify_song not allowed by ACL"},
        {"", song, false, "Command notify_song not allowed by ACL"},
        {"main", R"({"title":"T","artist":"A","album":"B"})", false,
         "invalid args `cover` for command `notify_song`: missing required key"},
        {"main", R"({"title":1,"artist":"A","album":"B","cover":""})", false,
         "invalid args `title` for command `notify_song`: expected a string, found number"},
        {"main", song, true, "null"},
    };
    for (const Case& c : cases) {
        Reply reply = call("notify_song", c.body, c.window);
        ASSERT_EQ(reply.ok(), c.ok) << c.window << " " << c.body;
        EXPECT_EQ(c.ok ? reply.value() : reply.error(), c.reply) << c.window << " " << c.body;
    }
    // Of the six calls the last alone may reach announce_song.
    ASSERT_EQ(environment->songs.size(), 1u);
    EXPECT_EQ(environment->songs[0].summary, "T");
    // Artist and album are joined by a line break, while the title goes into the summary by
    // itself.
    EXPECT_EQ(environment->songs[0].body, "A\nB");
    EXPECT_EQ(environment->songs[0].cover, "https://example.com/a.png");
    EXPECT_TRUE(environment->emitted.empty());
}

TEST_F(CommandsTest, RequestRadioStateEmitsNull) {
    ASSERT_TRUE(call("request_radio_state", "{}").ok());
    ASSERT_EQ(environment->emitted.size(), 1u);
    EXPECT_EQ(environment->emitted[0].event, "radio-request-state");
    // Listeners receive the JSON value null as payload, since the request has nothing to pass
    // along.
    EXPECT_EQ(environment->emitted[0].payload_json, "null");
}

TEST_F(CommandsTest, FetchJsonRunsAsATaskAndPassesItsResult) {
    Reply ok = call("fetch_json", R"({"url":"http://127.0.0.1:1/ok"})");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value(), R"({"a":1})");
    // The environment's error text must reach the page unchanged, with nothing added by the
    // dispatcher.
    EXPECT_EQ(call("fetch_json", R"({"url":"http://127.0.0.1:1/missing"})").error(),
              "HTTP 404 Not Found");
}

TEST_F(CommandsTest, OpeningCreatesHidesMainAndAsksForStateOnce) {
    Reply reply = call("create_mini_player", "{}");
    ASSERT_TRUE(reply.ok()) << reply.error();
    // The whole order is fixed: main is hidden after mini has been created, so a failed creation
    // leaves main untouched, and the request for state comes once the window it is meant for
    // exists.
    EXPECT_EQ(environment->steps.calls,
              (std::vector<std::string>{"exists mini", "create mini", "exists main", "hide main",
                                        "emit radio-request-state null"}));
    environment->steps.calls.clear();
    ASSERT_TRUE(call("create_mini_player", "{}").ok());
    // With mini already open the first query leads straight to focusing it: no second window, no
    // hiding of main and no second request for state.
    EXPECT_EQ(environment->steps.calls, (std::vector<std::string>{"exists mini", "focus mini"}));
}

TEST_F(CommandsTest, ClosingClosesThenShowsAndFocusesMain) {
    environment->steps.windows["mini"] = true;
    ASSERT_TRUE(call("close_mini_player", "{}").ok());
    // Here mini is open, so it is closed before main is brought back.
    EXPECT_EQ(environment->steps.calls,
              (std::vector<std::string>{"exists mini", "close mini", "exists main", "show main",
                                        "focus main"}));
    environment->steps.calls.clear();
    ASSERT_TRUE(call("close_mini_player", "{}").ok());
    // With mini already gone the close step is skipped, but main is still shown and focused, so a
    // repeated close ends with main in front.
    EXPECT_EQ(environment->steps.calls,
              (std::vector<std::string>{"exists mini", "exists main", "show main", "focus main"}));
}

// The procedures don't undo anything: the first failing step ends them, its text becomes the
// reply, and the effects of earlier steps stay.
TEST_F(CommandsTest, AFailingStepEndsTheProcedureWithItsTextAndKeepsEarlierSteps) {
    struct Case {
        std::string command;
        std::string failing;
        bool mini_open_before;
        std::string last_call;
        bool mini_open_after;
    };
    // If hiding main fails, mini has been created and stays open; if showing main fails, mini has
    // been closed and stays closed. Focus fails in two places: on mini when opening with mini
    // already open, and on main at the end of a close.
    const std::vector<Case> cases{
        {"create_mini_player", "create", false, "create mini", false},
        {"create_mini_player", "hide", false, "hide main", true},
        {"create_mini_player", "emit", false, "emit radio-request-state null", true},
        {"create_mini_player", "focus", true, "focus mini", true},
        {"close_mini_player", "close", true, "close mini", true},
        {"close_mini_player", "show", true, "show main", false},
        {"close_mini_player", "focus", false, "focus main", false},
    };
    for (const Case& c : cases) {
        RecordingSteps& steps = environment->steps;
        steps.calls.clear();
        steps.windows = {{"main", true}};
        if (c.mini_open_before)
            steps.windows["mini"] = true;
        // Replaces the map of the previous case, so exactly one step fails each time.
        steps.failures = {{c.failing, "boom " + c.failing}};
        Reply reply = call(c.command, "{}");
        ASSERT_FALSE(reply.ok()) << c.command << " " << c.failing;
        EXPECT_EQ(reply.error(), "boom " + c.failing);
        // The failing step has to be the last one logged, which shows that nothing ran after it.
        EXPECT_EQ(steps.calls.back(), c.last_call) << c.command << " " << c.failing;
        EXPECT_EQ(steps.windows.count("mini") != 0, c.mini_open_after) << c.command;
    }
}

// Slow servers must not hold up the window commands or other fetches, so everything here runs
// while five fetches are parked.
TEST_F(CommandsTest, WindowTasksAndFetchesNeverWaitBehindHangingFetches) {
    // Sized once and never grown, because the callbacks hold references to its elements.
    std::vector<std::promise<Reply>> hanging(5);
    for (auto& p : hanging) {
        dispatcher->dispatch("fetch_json", "main", R"({"url":"http://127.0.0.1:1/hang"})",
                             [&p](Reply reply) { p.set_value(std::move(reply)); });
    }
    // All five are in flight at once: none waits for another.
    ASSERT_TRUE(environment->wait_hanging(5));

    // The call helper expects an answer within 10 seconds, so a command queued behind the parked
    // fetches would fail here.
    for (const char* command : {"create_mini_player", "close_mini_player"}) {
        Reply reply = call(command, "{}");
        EXPECT_TRUE(reply.ok()) << command << ": " << reply.error();
    }
    EXPECT_TRUE(call("fetch_json", R"({"url":"http://127.0.0.1:1/ok"})").ok());

    // Needed before the replies are collected: until then none of the five can finish.
    environment->release_hanging();
    for (auto& p : hanging) {
        auto future = p.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(future.get().error(), "error sending request for url (hang)");
    }
}

// Sequential jobs should share one thread, and jobs that overlap should each get their own.
TEST(TaskPool, ReusesIdleThreadsAndStartsOneOnlyWhenNoneIsIdle) {
    TaskPool pool;
    // Polls for up to about ten seconds. A job's promise is fulfilled inside the job, before its
    // thread counts as idle again; posting at that moment could start a second thread and spoil
    // the count below.
    auto wait_idle = [&pool](std::size_t idle) {
        for (int i = 0; i < 10000 && pool.idle_threads() != idle; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return pool.idle_threads() == idle;
    };
    for (int round = 0; round < 3; ++round) {
        std::promise<void> done;
        pool.post([&done] { done.set_value(); });
        done.get_future().wait();
        ASSERT_TRUE(wait_idle(1));
    }
    // Three rounds, one thread: each job ran on the thread that the one before had left idle.
    EXPECT_EQ(pool.threads(), 1u);

    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool release = false;
    for (int i = 0; i < 4; ++i) {
        pool.post([&] {
            std::unique_lock lock(mutex);
            ++running;
            changed.notify_all();
            // Each job keeps its thread until the release, so `running` can reach 4 only if four
            // threads exist at the same time.
            changed.wait(lock, [&] { return release; });
        });
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == 4; }));
        release = true;
        changed.notify_all();
    }
    // The idle thread from the rounds above takes one job and three more are started: 1 + 3 = 4.
    EXPECT_EQ(pool.threads(), 4u);
}

// The bound applies to the network lane alone. Jobs over it wait in a queue without using a
// thread, while jobs on the default lane always get one.
TEST(TaskPool, NetworkJobsBeyondTheBoundWaitTheirTurnWindowJobsNeverWaitIdleThreadsEnd) {
    constexpr std::size_t bound = 3;
    // The short idle timeout lets the test see threads end; with a long one the wait for zero
    // threads below would run out.
    TaskPool pool({.network_jobs = bound, .idle_timeout = std::chrono::milliseconds(100)});
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
    std::size_t finished = 0;
    bool release = false;
    // One body posted many times; the counters it refers to are changed under the mutex, and each
    // change is announced so the test can wait for it.
    auto hanging = [&] {
        std::unique_lock lock(mutex);
        ++running;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        --running;
        ++finished;
        changed.notify_all();
    };
    for (int i = 0; i < 50; ++i)
        pool.post(hanging, TaskPool::Lane::network);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == bound; }));
    }
    // Three of the 50 jobs run, so 47 have to be waiting.
    EXPECT_EQ(pool.waiting_network_jobs(), 50 - bound);

    // Window jobs, one after another, run while the fetches hang, each on the thread the one
    // before it left idle.
    for (int round = 0; round < 3; ++round) {
        std::promise<void> done;
        pool.post([&done] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // Waits until the thread is idle again, so that the next round can reuse it instead of
        // starting another.
        for (int i = 0; i < 10000 && pool.idle_threads() != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Three parked network threads and one for the window jobs make four at most. It is an upper
    // bound because the idle thread may already have ended after its 100 ms.
    EXPECT_LE(pool.threads(), bound + 1);
    {
        std::unique_lock lock(mutex);
        EXPECT_EQ(running, bound) << "no more network jobs ran beside the bound";
        release = true;
        changed.notify_all();
        // The 47 waiting jobs must all get their turn once the first three end, without a further
        // post to wake them.
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return finished == 50; }));
    }
    // Draining the queue must reuse the threads at hand, not start one for each waiting job.
    EXPECT_LE(pool.threads(), bound + 1);
    for (int i = 0; i < 10000 && pool.threads() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pool.threads(), 0u) << "idle threads end";

    // And the pool starts again after its threads ended.
    std::promise<void> again;
    // Posted to the network lane on purpose: it also shows that the finished jobs gave their
    // places under the bound back.
    pool.post([&again] { again.set_value(); }, TaskPool::Lane::network);
    EXPECT_EQ(again.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Six opens are sent without waiting for one another. Whatever order they run in, one window may
// exist at the end and the state may be requested once.
TEST_F(CommandsTest, OpensAtOnceLeaveOneMiniPlayer) {
    std::vector<std::future<Reply>> replies;
    std::vector<std::promise<Reply>> promises(6);
    // The futures are taken before the first dispatch, and the promises are never moved
    // afterwards, since the callbacks refer to them.
    for (auto& p : promises)
        replies.push_back(p.get_future());
    for (auto& p : promises) {
        dispatcher->dispatch("create_mini_player", "main", "{}",
                             [&p](Reply reply) { p.set_value(std::move(reply)); });
    }
    int ok = 0;
    for (auto& r : replies) {
        ASSERT_EQ(r.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        Reply reply = r.get();
        // An open that finds mini already there focuses it and succeeds; one that loses the race
        // between query and creation fails with "already exists". Both are accepted, so the number
        // of successes isn't fixed.
        if (reply.ok()) {
            ++ok;
        } else {
            EXPECT_NE(reply.error().find("already exists"), std::string::npos) << reply.error();
        }
    }
    EXPECT_GE(ok, 1);
    EXPECT_EQ(environment->steps.windows.count("mini"), 1u);
    std::size_t creations = 0;
    // Attempts are logged even when they are refused, so this may exceed one although a single
    // window was made.
    for (const auto& call : environment->steps.calls)
        creations += call == "create mini";
    std::size_t emits = 0;
    for (const auto& call : environment->steps.calls)
        emits += call == "emit radio-request-state null";
    // The request follows a successful creation, and one creation can succeed, so exactly one is
    // expected however many attempts there were.
    EXPECT_EQ(emits, 1u);
    EXPECT_GE(creations, 1u);
}

// The UI thread of these tests: the test's own thread running the jobs handed to it.
class UiQueue {
public:
    // Can be called from any thread. The job is just stored here; it runs when the test's thread
    // is in run_until.
    void post(std::function<void()> job) {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ++m_posted;
        m_changed.notify_all();
    }
    // Counts the jobs ever handed over, not those waiting. The number never goes down, so a caller
    // can note it and later ask whether more have come.
    std::size_t posted() const {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    // Waits (bounded) until more than `count` jobs have been handed over, whoever runs them.
    bool wait_posted_beyond(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_posted > count; });
    }
    // Runs the jobs in order on this thread until `finished` holds; false after 10 s without.
    bool run_until(const std::function<bool()>& finished) {
        // One deadline for the whole run, not one per job, so a steady stream of jobs can't push
        // it back while the queue is being waited on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Checked between jobs without the lock, on the thread that runs them, so the condition
        // may read what the jobs themselves write.
        while (!finished()) {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_until(lock, deadline, [&] { return !m_jobs.empty(); }))
                return false;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // The lock must be released before the job runs, because the job may call post, posted
            // or wait_posted_beyond, which lock the same mutex.
            lock.unlock();
            job();
        }
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_posted = 0;
};

// Windows by label and whether each is shown; records the thread of every step.
class ShownWindows : public mini_player::WindowSteps {
public:
    // The key tells whether the window exists and the value whether it is visible; the final
    // comparison in the test below depends on both.
    std::map<std::string, bool, std::less<>> shown{{"main", true}};
    std::vector<std::thread::id> threads;
    // Hook that lets a test act in the middle of an open, when the window exists and the later
    // steps have not run.
    std::function<void()> on_create;
    mutable std::mutex mutex;

    bool exists(std::string_view label) const override {
        std::lock_guard lock(mutex);
        const_cast<ShownWindows*>(this)->threads.push_back(std::this_thread::get_id());
        return shown.count(label) != 0;
    }
    // Runs `on_create` once, after the window exists.
    Status create_mini() override {
        if (Status made = set("mini", true); !made)
            return made;
        // The hook is cleared before it is called, so a creation triggered from inside it wouldn't
        // call it again. The lock taken by `set` is free by now, so steps on other threads can go
        // on while the hook waits.
        if (auto once = std::exchange(on_create, nullptr))
            once();
        return Status::success();
    }
    // The empty label makes `set` record the thread and change no window; the flag passed along is
    // then ignored.
    Status focus(std::string_view) override { return set("", false); }
    Status show(std::string_view label) override { return set(label, true); }
    Status hide(std::string_view label) override { return set(label, false); }
    // Removes the entry instead of marking it hidden, so a closed window no longer exists for the
    // queries.
    Status close(std::string_view label) override {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        shown.erase(std::string(label));
        return Status::success();
    }
    Status broadcast(std::string_view, std::string_view) override { return set("", false); }

private:
    // Records the calling thread and, for a label that isn't empty, stores the visibility, adding
    // the window if it is new. Showing or hiding an absent window would therefore create it here.
    Status set(std::string_view label, bool visible) {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        if (!label.empty())
            shown[std::string(label)] = visible;
        return Status::success();
    }
};

// Swaps in ShownWindows for the procedures and inherits the rest; the inherited `steps` then stays
// unused.
class ShownWindowsEnvironment : public RecordingEnvironment {
public:
    using RecordingEnvironment::RecordingEnvironment;
    ShownWindows windows;
    mini_player::WindowSteps& window_steps() override { return windows; }
};

// A close from the mini page arrives while an open from the main page is under way, just after
// the open has created the window. Run step by step from other threads, the close went in
// between (close mini, show main) and the open went on to hide the main window: nothing shown.
TEST(MiniPlayerProcedures, RunWholeOnTheUiThreadSoAnOpenAndACloseNeverInterleave) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("lumra-commands-interleave-" + std::to_string(::getpid()));
    ShownWindowsEnvironment environment(dir / "lumrafm-storage.json");
    Table table;
    ASSERT_TRUE(add_host_commands(table, environment).ok());
    // Declared before the pool and the dispatcher so that it outlives them, as their jobs post
    // into it.
    UiQueue ui;
    TaskPool pool;
    Dispatcher dispatcher(table, pool,
                          [&ui](std::function<void()> job) { ui.post(std::move(job)); });

    // Written by the reply callbacks and read by the condition given to run_until; both stay empty
    // until their command has answered.
    std::optional<Reply> opened;
    std::optional<Reply> closed;
    // Runs inside the open procedure, right after mini was created, and holds the open there until
    // the close has been handed over.
    environment.windows.on_create = [&] {
        // Taken before the close is dispatched, so that a job posted while dispatch is still
        // running counts as new.
        const std::size_t before = ui.posted();
        dispatcher.dispatch("close_mini_player", "mini", "{}",
                            [&closed](Reply reply) { closed = std::move(reply); });
        // The close is under way: its procedure queued on the UI thread, or already done
        // elsewhere and its reply queued.
        EXPECT_TRUE(ui.wait_posted_beyond(before));
    };
    dispatcher.dispatch("create_mini_player", "main", "{}",
                        [&opened](Reply reply) { opened = std::move(reply); });
    // Waits for both replies, since the close is queued while the open is still running and is
    // answered after it.
    ASSERT_TRUE(ui.run_until([&] { return opened && closed; }));

    ASSERT_TRUE(opened->ok()) << opened->error();
    ASSERT_TRUE(closed->ok()) << closed->error();
    // The close came last: the mini window gone and the main window back.
    EXPECT_EQ(environment.windows.shown,
              (std::map<std::string, bool, std::less<>>{{"main", true}}));
    // run_until executes the jobs on the test's own thread, so that thread is the UI thread here
    // and a step recorded with another id ran directly on the pool.
    for (std::thread::id thread : environment.windows.threads)
        EXPECT_EQ(thread, std::this_thread::get_id()) << "a window step off the UI thread";
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace lumra::commands
