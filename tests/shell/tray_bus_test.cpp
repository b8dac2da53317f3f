// The StatusNotifierItem and its menu on a private session bus, with a stand-in watcher
// serving from its own thread, as a panel would from its own process.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "bus_kit.hpp"
#include "shell/tray.hpp"
#include "sni_watcher.hpp"

namespace shell = lumra::shell;
using lumra::test::call;
using lumra::test::drain;
using lumra::test::WatcherRecord;

namespace {

// Creates a tray icon on the test's thread and plays the panel against it. A watcher with a thread
// and connection of its own receives the registration, and the service name it records is the
// address for the client's calls to the icon and its menu. Menu choices and double clicks come
// back through the handlers in the spec, which write to the fixture, so tests drain() the main
// context before they look. The watcher has to be serving before create() runs.
constexpr const char* tooltip = "Corvelana FM — Velasondra - Memorial Radio Station";
// An empty list for the ^as format, which reads strings up to the terminating null.
const char* const no_names[] = {nullptr};

// Serves the watcher from a thread of its own until stopped.
class WatcherThread {
public:
    // Filled on the watcher's thread and read from the test's through all(), which returns a copy.
    WatcherRecord record;

    // The lock is taken before the thread exists, so run() can publish its state only once wait()
    // has released it. The predicate keeps a spurious wakeup from ending the wait. False means the
    // watcher could not be exported.
    bool start() {
        std::unique_lock lock(m_mutex);
        m_thread = std::thread([this] { run(); });
        m_cv.wait(lock, [this] { return m_state != State::starting; });
        return m_state == State::serving;
    }

    void stop() {
        // A test may stop the watcher itself; TearDown() and the destructor then come here again
        // and find nothing to join.
        if (!m_thread.joinable())
            return;
        // The quit is queued on the watcher's own context because its loop may not be running yet:
        // a direct quit would then be lost, as g_main_loop_run() sets the running flag afresh,
        // while a queued callback waits for the loop.
        g_main_context_invoke(
            m_context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
        m_thread.join();
    }

    // Destroying a std::thread that is still joinable terminates the process, so a test left early
    // by a failed assertion has to join here.
    ~WatcherThread() { stop(); }

private:
    enum class State { starting, serving, failed };

    void run() {
        GMainContext* context = g_main_context_new();
        // export_watcher() dispatches on the thread-default context, so this comes before it;
        // calls to the watcher are then served by this thread's loop and not by the test's.
        g_main_context_push_thread_default(context);
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        std::string unreachable;
        GDBusConnection* bus = lumra::test::connect_private(unreachable);
        EXPECT_NE(bus, nullptr) << unreachable;
        GError* error = nullptr;
        const guint id = bus ? lumra::test::export_watcher(bus, &record, &error) : 0;
        {
            // Context, loop and state are published together under the lock, so once start() has
            // returned true, stop() has the pointers it needs.
            std::lock_guard lock(m_mutex);
            m_context = context;
            m_loop = loop;
            m_state = id != 0 ? State::serving : State::failed;
            if (error)
                ADD_FAILURE() << error->message;
            g_clear_error(&error);
        }
        m_cv.notify_all();
        if (id != 0) {
            g_main_loop_run(loop);
            g_dbus_connection_unregister_object(bus, id);
        }
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr); // drops the name at once
            g_object_unref(bus);
        }
        g_main_loop_unref(loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    State m_state = State::starting;
    std::thread m_thread;
    // Owned by run(), which releases the context and the loop at its end; stop() only borrows
    // them.
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
};

// Returns the value taken out of its variant, with a reference the caller must release, or null
// after a failed call. That reference keeps it valid once the reply is gone.
GVariant* get_property(GDBusConnection* c, const std::string& dest, const char* path,
                       const char* iface, const char* name) {
    auto r = call(c, dest, path, "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", iface, name));
    EXPECT_EQ(r->error, "") << name;
    if (!r->value)
        return nullptr;
    GVariant* v = nullptr;
    g_variant_get(r->value, "(v)", &v);
    return v;
}

// Waits for something another thread does; the limit only bounds a failing test.
template <class Pred> bool eventually(Pred pred) {
    const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!pred()) {
        if (g_get_monotonic_time() > until)
            return false;
        // A non-blocking turn of the default context, so that callbacks due on the test's thread,
        // which the condition may depend on, can run.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

bool name_has_owner(GDBusConnection* c, const std::string& name) {
    auto r = call(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "NameHasOwner", g_variant_new("(s)", name.c_str()));
    // The b format writes a gboolean, which is an int, so a bool would be too small. A failed call
    // leaves FALSE.
    gboolean has = FALSE;
    if (r->value)
        g_variant_get(r->value, "(b)", &has);
    return has;
}

class TrayOnBus : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_client = lumra::test::connect_private(error);
        ASSERT_NE(m_client, nullptr) << error;
        ASSERT_TRUE(m_watcher.start());
    }
    void TearDown() override {
        // The tray's handlers write to this fixture, so it goes first, before the watcher and the
        // client connection are taken down.
        m_tray.reset();
        drain();
        m_watcher.stop();
        if (m_client)
            g_object_unref(m_client);
    }

    shell::TraySpec spec() {
        shell::TraySpec s;
        s.id = "org.lumrafm.fm.desktop";
        s.tooltip = tooltip;
        // No pixels, as the host passes it: the tray falls back to the compiled-in emblem.
        s.icon.icon_name = "org.lumrafm.fm.desktop";
        // Positions count from 0, separators included: show is 0, mini 2 and quit 4. The menu ids
        // on the bus are one higher, 1, 3 and 5, as 0 is the root.
        s.items = {{"show", "Show Lumra FM"},
                   {"", ""},
                   {"mini", "Mini Player"},
                   {"", ""},
                   {"quit", "Quit"}};
        // The tray reports a position, which is turned back into an id with the lambda's own copy
        // of the list, since `s` itself is handed away. at() throws for a position outside the
        // list.
        s.on_menu_item = [this, items = s.items](std::size_t item) {
            const std::string& id = items.at(item).id;
            // Recorded before m_on_item runs, as that may release the tray.
            m_chosen.emplace_back(id);
            if (m_on_item)
                m_on_item(id);
        };
        s.on_double_click = [this] { ++m_double_clicks; };
        return s;
    }

    void create() {
        auto t = shell::create_tray(spec());
        ASSERT_TRUE(t.ok()) << t.error();
        m_tray = std::move(t.value());
        // There is no wait here: the registration must have reached the watcher by the time
        // create_tray() returns, and exactly once.
        ASSERT_EQ(m_watcher.record.all().size(), 1u);
        m_item_name = m_watcher.record.all()[0].service;
    }

    GDBusConnection* m_client = nullptr;
    WatcherThread m_watcher;
    std::unique_ptr<shell::Tray> m_tray;
    std::string m_item_name;
    std::vector<std::string> m_chosen;
    // Empty unless a test wants to act from inside the menu handler.
    std::function<void(std::string_view)> m_on_item;
    int m_double_clicks = 0;
};

} // namespace

TEST_F(TrayOnBus, RegistersUnderItsOwnNameWithTheWatcher) {
    create();
    const auto reg = m_watcher.record.all().at(0);
    // The last part is copied from the name under test, so only the prefix and the process id are
    // really checked: with id 321 and a final 1, the expected name is
    // "org.kde.StatusNotifierItem-321-1".
    EXPECT_EQ(reg.service, "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                               reg.service.substr(reg.service.rfind('-') + 1));
    EXPECT_TRUE(g_str_has_prefix(reg.sender.c_str(), ":"));
    EXPECT_TRUE(name_has_owner(m_client, reg.service));
    m_tray.reset();
    EXPECT_FALSE(name_has_owner(m_client, reg.service)) << "the name goes with the icon";
}

TEST_F(TrayOnBus, ItemPropertiesOverTheBus) {
    create();
    const char* iface = "org.kde.StatusNotifierItem";
    const std::vector<std::pair<const char*, const char*>> strings = {
        {"Category", "ApplicationStatus"},
        {"Status", "Active"},
        {"Id", "org.lumrafm.fm.desktop"},
        {"Title", tooltip}};
    for (const auto& [name, expected] : strings) {
        GVariant* v = get_property(m_client, m_item_name, "/StatusNotifierItem", iface, name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_STREQ(g_variant_get_string(v, nullptr), expected) << name;
        g_variant_unref(v);
    }
    GVariant* tip = get_property(m_client, m_item_name, "/StatusNotifierItem", iface, "ToolTip");
    ASSERT_NE(tip, nullptr);
    const char* title = nullptr;
    // The nulls skip the fields not needed. The & lends a pointer into `tip`, so the title is
    // compared before `tip` is released.
    g_variant_get(tip, "(&sa(iiay)&ss)", nullptr, nullptr, &title, nullptr);
    EXPECT_STREQ(title, tooltip);
    g_variant_unref(tip);

    GVariant* is_menu =
        get_property(m_client, m_item_name, "/StatusNotifierItem", iface, "ItemIsMenu");
    ASSERT_NE(is_menu, nullptr);
    EXPECT_FALSE(g_variant_get_boolean(is_menu));
    g_variant_unref(is_menu);

    // The picture is the compiled-in 32 px emblem: opaque in the middle, clear in the corner.
    GVariant* pix = get_property(m_client, m_item_name, "/StatusNotifierItem", iface, "IconPixmap");
    ASSERT_NE(pix, nullptr);
    ASSERT_EQ(g_variant_n_children(pix), 1u);
    gint32 w = 0;
    gint32 h = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pix, 0, "(ii@ay)", &w, &h, &bytes);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    gsize n = 0;
    const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &n, 1));
    ASSERT_EQ(n, 32u * 32u * 4u);
    // Pixels are four bytes with alpha first. Row 16, column 16 is pixel 528, so its alpha is byte
    // 2112 of the 4096.
    EXPECT_EQ(argb[(16 * 32 + 16) * 4], 255) << "alpha of the centre";
    EXPECT_EQ(argb[0], 0) << "alpha of the corner";
    g_variant_unref(bytes);
    g_variant_unref(pix);

    GVariant* version =
        get_property(m_client, m_item_name, "/MenuBar", "com.canonical.dbusmenu", "Version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(g_variant_get_uint32(version), 3u);
    g_variant_unref(version);
}

TEST_F(TrayOnBus, LayoutOverTheBus) {
    create();
    auto r = call(m_client, m_item_name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                  g_variant_new("(ii^as)", 0, -1, no_names));
    ASSERT_EQ(r->error, "");
    GVariant* children = nullptr;
    // Skips the leading number and the root's own id and properties; the @ yields the children as
    // one array with a reference to release.
    g_variant_get(r->value, "(u(ia{sv}@av))", nullptr, nullptr, nullptr, &children);
    std::vector<std::string> seen;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        // Each child is boxed in a variant. Unboxing gives a reference of its own, so the box can
        // go at once.
        GVariant* child = g_variant_get_variant(boxed);
        g_variant_unref(boxed);
        GVariant* props = g_variant_get_child_value(child, 1);
        const char* label = nullptr;
        const char* type = nullptr;
        // A separator is recognised by its type, as it has no label. Both strings are borrowed
        // from `props` and copied into `seen` before it is released.
        if (g_variant_lookup(props, "label", "&s", &label))
            seen.emplace_back(label);
        else if (g_variant_lookup(props, "type", "&s", &type))
            seen.emplace_back(type);
        g_variant_unref(props);
        g_variant_unref(child);
    }
    g_variant_unref(children);
    EXPECT_EQ(seen, (std::vector<std::string>{"Show Lumra FM", "separator", "Mini Player",
                                              "separator", "Quit"}));

    // No item has the id 42, so the call must fail instead of returning an empty layout.
    auto bad = call(m_client, m_item_name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                    g_variant_new("(ii^as)", 42, -1, no_names));
    EXPECT_NE(bad->error, "");
}

TEST_F(TrayOnBus, ClickedEventsReachTheMenuHandlerWithTheItemIds) {
    create();
    struct Case {
        gint32 id;
        const char* event;
        bool accepted;
        std::vector<std::string> chosen;
    };
    // An event with nothing to do is accepted and ignored, as for the separator 2, the root 0 or
    // "hovered". The ids 9 and -1 name no item, so those calls fail. Neither kind reaches the
    // handler.
    const std::vector<Case> cases = {
        {1, "clicked", true, {"show"}}, {3, "clicked", true, {"mini"}},
        {5, "clicked", true, {"quit"}}, {2, "clicked", true, {}}, // a separator does nothing
        {0, "opened", true, {}},        {5, "hovered", true, {}},
        {9, "clicked", false, {}},      {-1, "clicked", false, {}},
    };
    for (const auto& c : cases) {
        m_chosen.clear();
        auto r = call(m_client, m_item_name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                      g_variant_new("(isvu)", c.id, c.event, g_variant_new_string(""), 0u));
        drain();
        EXPECT_EQ(r->error.empty(), c.accepted) << c.id << " " << c.event << ": " << r->error;
        EXPECT_EQ(m_chosen, c.chosen) << c.id << " " << c.event;
    }

    m_chosen.clear();
    GVariantBuilder events;
    g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
    // One unknown id does not fail the group: of 3, 77 and 1 the reply lists 77, while the other
    // two reach the handler in the order sent.
    g_variant_builder_add(&events, "(isvu)", 3, "clicked", g_variant_new_int32(0), 0u);
    g_variant_builder_add(&events, "(isvu)", 77, "clicked", g_variant_new_int32(0), 0u);
    g_variant_builder_add(&events, "(isvu)", 1, "clicked", g_variant_new_int32(0), 0u);
    auto group = call(m_client, m_item_name, "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
                      g_variant_new("(a(isvu))", &events));
    drain();
    ASSERT_EQ(group->error, "");
    GVariant* errors = g_variant_get_child_value(group->value, 0);
    gsize n = 0;
    const auto* ids =
        static_cast<const gint32*>(g_variant_get_fixed_array(errors, &n, sizeof(gint32)));
    EXPECT_EQ(std::vector<gint32>(ids, ids + n), std::vector<gint32>{77});
    g_variant_unref(errors);
    EXPECT_EQ(m_chosen, (std::vector<std::string>{"mini", "show"}));
}

// No opening of the menu comes before the Activate here, which is what sets it apart from the
// double click in the next test.
TEST_F(TrayOnBus, ClicksOnTheIconItselfDoNothingWhenSingle) {
    create();
    for (const char* method : {"Activate", "SecondaryActivate", "ContextMenu"}) {
        auto r = call(m_client, m_item_name, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                      method, g_variant_new("(ii)", 10, 10));
        drain();
        EXPECT_EQ(r->error, "") << method;
    }
    EXPECT_TRUE(m_chosen.empty());
    EXPECT_EQ(m_double_clicks, 0);
}

TEST_F(TrayOnBus, AnActivateRightAfterTheHostOpenedTheMenuIsADoubleClick) {
    // As GNOME's AppIndicator extension does: the menu at the first click, Activate at the
    // second. Each way the protocol lets a host say it opens the menu.
    struct Case {
        const char* what;
        const char* method;
        // A function and not a ready value, so that the arguments are built just before the call
        // that takes over their floating reference.
        GVariant* (*params)();
    };
    const std::vector<Case> cases{
        {"AboutToShow", "AboutToShow", [] { return g_variant_new("(i)", 0); }},
        {"AboutToShowGroup", "AboutToShowGroup",
         [] {
             const gint32 root = 0;
             return g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, &root, 1,
                                                                     sizeof(gint32)));
         }},
        {"the opened event", "Event",
         [] { return g_variant_new("(isvu)", 0, "opened", g_variant_new_int32(0), 0u); }},
    };
    create();
    int expected = 0;
    for (const Case& c : cases) {
        auto opened =
            call(m_client, m_item_name, "/MenuBar", "com.canonical.dbusmenu", c.method, c.params());
        auto r = call(m_client, m_item_name, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                      "Activate", g_variant_new("(ii)", 10, 10));
        drain();
        EXPECT_EQ(opened->error, "") << c.what;
        EXPECT_EQ(r->error, "") << c.what;
        // The count runs on across the cases, 1, 2, 3, so each way of opening must add exactly one
        // double click.
        EXPECT_EQ(m_double_clicks, ++expected) << c.what;
    }
    EXPECT_TRUE(m_chosen.empty());
}

TEST_F(TrayOnBus, ARestartedWatcherLearnsAboutTheIconAgain) {
    create();
    // The first watcher has to give up the name before the second asks for it. The tray is left
    // alone meanwhile and must register again by itself, under the bus name it already had.
    m_watcher.stop();
    WatcherThread second;
    ASSERT_TRUE(second.start());
    EXPECT_TRUE(eventually([&] { return !second.record.all().empty(); }));
    ASSERT_FALSE(second.record.all().empty());
    EXPECT_EQ(second.record.all()[0].service, m_item_name);
    // `second` is a local and would be gone before TearDown(), so the tray is released here, while
    // that watcher still serves.
    m_tray.reset();
    drain();
    second.stop();
}

TEST_F(TrayOnBus, ShownFollowsTheWatcherComingAndGoingWithoutAskingTheBus) {
    create();
    // Whether the icon is shown is asked on the UI thread: counted here, nothing may go out.
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    // GDBus runs filters on its worker thread, while the test reads the count on its own.
    std::atomic<int> sent{0};
    const guint filter = g_dbus_connection_add_filter(
        session,
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming,
           gpointer count) -> GDBusMessage* {
            // Only outgoing messages count. Returning the message lets it travel on; a null would
            // drop it.
            if (!incoming)
                ++*static_cast<std::atomic<int>*>(count);
            return message;
        },
        &sent, nullptr);
    auto shown = [&] {
        sent = 0;
        const bool answer = m_tray->shown();
        EXPECT_EQ(sent.load(), 0) << "shown() sent a message";
        return answer;
    };

    EXPECT_TRUE(shown());
    m_watcher.stop();
    // The watcher's loss has to be dispatched on the main context before the answer can change, so
    // it is polled. Each poll also checks again that asking sends nothing.
    EXPECT_TRUE(eventually([&] { return !shown(); })) << "the watcher went away";
    WatcherThread second;
    ASSERT_TRUE(second.start());
    EXPECT_TRUE(eventually([&] { return shown() && !second.record.all().empty(); }))
        << "a watcher came back and the icon registered with it";

    // The filter was given the address of the local `sent`, so it is removed before the test
    // returns.
    g_dbus_connection_remove_filter(session, filter);
    g_object_unref(session);
    m_tray.reset();
    drain();
    second.stop();
}

TEST_F(TrayOnBus, EventsQueuedBehindQuitAreDroppedOnceTheIconIsGone) {
    create();
    // The host's quit handler tears the icon down; later events of the same group must not
    // reach a handler whose tray no longer exists.
    m_on_item = [this](std::string_view id) {
        if (id == "quit")
            m_tray.reset();
    };
    GVariantBuilder events;
    g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
    // Id 5 is quit, whose handler releases the tray; the click on 1, show, must then have no
    // effect. The group as a whole is still answered without an error.
    g_variant_builder_add(&events, "(isvu)", 5, "clicked", g_variant_new_int32(0), 0u);
    g_variant_builder_add(&events, "(isvu)", 1, "clicked", g_variant_new_int32(0), 0u);
    auto group = call(m_client, m_item_name, "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
                      g_variant_new("(a(isvu))", &events));
    drain();
    ASSERT_EQ(group->error, "");
    EXPECT_EQ(m_chosen, std::vector<std::string>{"quit"});
    EXPECT_EQ(m_tray, nullptr);
}

TEST(TrayWithoutWatcher, FailsWhenNeitherTrayCanBeMade) {
    // No watcher on the private bus and no display in this process: nothing can show an icon.
    shell::TraySpec s;
    s.id = "org.lumrafm.fm.desktop";
    s.tooltip = tooltip;
    s.icon.width = 1;
    s.icon.height = 1;
    s.icon.rgba = {1, 2, 3, 4};
    s.items = {{"quit", "Quit"}};
    auto t = shell::create_tray(std::move(s));
    ASSERT_FALSE(t.ok());
    // Both ways of showing an icon were tried, so the message has to name what each one lacked.
    EXPECT_NE(t.error().find("StatusNotifierWatcher"), std::string::npos) << t.error();
    EXPECT_NE(t.error().find("display"), std::string::npos) << t.error();
}

TEST(TrayIcon, TheCompiledInEmblemDecodesTo32By32Rgba) {
    auto icon = shell::default_tray_icon("org.example.name");
    ASSERT_TRUE(icon.ok()) << icon.error();
    EXPECT_EQ(icon.value().width, 32);
    EXPECT_EQ(icon.value().height, 32);
    // 32 * 32 pixels of four bytes each make 4096.
    EXPECT_EQ(icon.value().rgba.size(), 4096u);
    EXPECT_EQ(icon.value().icon_name, "org.example.name");
}
