#pragma once
// The backend's own state: its windows with their web views, the web profile and the command
// table. Only the backend's files include this. The windows change only through
// Backend::Native's members; its other files read them and report what the toolkit tells them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/commands.hpp"
#include "core/identity.hpp"
#include "core/mini_player.hpp"
#include "core/navigation.hpp"
#include "core/news_hub.hpp"
#include "core/page_recovery.hpp"
#include "core/store.hpp"
#include "shell/gtk/app/gobject.hpp"
#include "shell/gtk/app/ui_thread.hpp"
#include "shell/gtk/backend/backend.hpp"
#include "shell/gtk/display/mini_place.hpp"
#include "shell/gtk/display/x11_display.hpp"

namespace lumra::shell::gtk {

template <> struct Release<WebKitUserScript> {
    static void release(WebKitUserScript* script) { webkit_user_script_unref(script); }
};

// The last primary-button press in a page, so a move drag can start from it.
struct PointerPress {
    guint button = 0; // 0: none yet
    double root_x = 0;
    double root_y = 0;
    guint32 time = 0;
};

struct WindowEntry {
    identity::WindowKind kind;
    std::string label;
    std::string url;
    GtkWindow* window = nullptr;   // owned by GTK (toplevel)
    WebKitWebView* view = nullptr; // child of window
    bool iconified = false;
    // While the window is hidden its web view lives in this window off the screen (see park()).
    Ref<GtkWidget> parking;
    bool fixed_size = false;
    // The size the view asks for in its own window: the page's minimum (or, for a fixed-size
    // window, its size); -1 for none. Parking overrides it and unparking puts it back.
    int min_width = -1;
    int min_height = -1;
    // The page died too often and the window shows a message instead (see page_recovery.cpp).
    bool page_gone = false;
    std::function<bool()> close_handler;
    PointerPress press;
    // How many listeners the current document holds per event: events go only where someone
    // listens, so a relay every frame costs nothing in a window that ignores it.
    std::map<std::string, int, std::less<>> listening;
    // The host's own load of the top document, the only navigation of the top frame admitted.
    navigation::TopDocument top;
};

// What the host commands need, carried out on the backend (command_environment.cpp).
class CommandEnvironment final : public commands::Environment {
public:
    explicit CommandEnvironment(Backend& backend) : m_backend(backend) {}
    void emit(std::string_view event, std::string_view payload_json) override;
    Store* store() override;
    mini_player::WindowSteps& window_steps() override;
    Result<std::string> fetch_json(std::string_view url) override; // worker thread
    std::string_view platform() const override { return "linux"; }
    commands::WindowVisibility window_visibility() const override;
    void radio_state_seen(const radio::State& state) override;
    commands::WindowFocus window_focus() const override;
    void announce_song(song_notice::Notice notice) override;

private:
    Backend& m_backend;
};

// The mini player procedures' steps, carried out on the backend's windows (mini_player_steps.cpp).
class MiniPlayerSteps final : public mini_player::WindowSteps {
public:
    explicit MiniPlayerSteps(Backend& backend) : m_backend(backend) {}
    bool exists(std::string_view label) const override;
    Status create_mini() override;
    Status focus(std::string_view label) override;
    Status show(std::string_view label) override;
    Status hide(std::string_view label) override;
    Status close(std::string_view label) override;
    Status broadcast(std::string_view event, std::string_view payload_json) override;

private:
    Backend& m_backend;
};

class Backend::Native : private news::Listener {
public:
    // The commands' handlers and the mini player's steps work through `owner`.
    Native(Backend& owner, GtkApplication* app, const std::optional<WebProfile>& profile);
    ~Native();
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    // --- Reading the windows (UI thread)
    const WindowEntry* find(std::string_view label) const;
    const WindowEntry* find_by_view(WebKitWebView* view) const;
    const std::map<std::string, WindowEntry, std::less<>>& windows() const { return m_windows; }
    WebKitSettings* settings() const { return m_settings.get(); }
    // The command channel, for the ipc scheme and the post channel.
    commands::Dispatcher& dispatcher() { return m_dispatcher; }

    // --- What the toolkit reports of a window (UI thread; window_factory.cpp connects them)
    // A close request: the window's close handler decides; false (let it close) without one.
    bool close_requested(GtkWindow* window);
    void iconified_changed(GtkWindow* window, bool iconified);
    void pointer_pressed(WebKitWebView* view, const PointerPress& press);
    // A new document starts with no listeners; the old one's went with it.
    void document_committed(WebKitWebView* view);
    void forget_window(GtkWindow* window);
    // Emits `window-visibility` when the map differs from the one last sent
    // (visibility_and_focus.cpp).
    void visibility_changed();
    // Emits `window-focus` when the focused window differs from the one last sent (ditto).
    void focus_changed();
    // The engine ended the web process behind `view` (see page_recovery.cpp).
    void page_died(WebKitWebView* view, page_recovery::Ending ending);
    // Loads the window's page in its top frame, the one way the top frame navigates.
    void load_page(WindowEntry& entry);
    // A foreign document got into the view's top frame: the page comes back in its place.
    void restore_page(WebKitWebView* view);

    // --- The page's listeners, per window (UI thread; facilities.cpp reports them,
    // page_events.cpp counts them)
    guint64 next_listener_id() { return m_next_listener++; }
    void listener_added(std::string_view window, std::string_view event);
    // A page that lets go of more than it took is only ever at zero.
    void listener_removed(std::string_view window, std::string_view event);

private:
    // Backend's members are this state's other side: they carry out the core's requests on it,
    // and the command environment the host commands' requests.
    friend class Backend;
    friend class CommandEnvironment;

    // The entries to change, for the members alone.
    WindowEntry* entry(std::string_view label);
    WindowEntry* entry_by_view(WebKitWebView* view);
    WindowEntry* entry_by_window(GtkWindow* window);
    // Builds the window and its view (window_factory.cpp); `before_shown`, when given, sees the
    // window before it is first shown.
    Status create(const identity::WindowDefinition& definition,
                  const std::function<void(GtkWindow*)>& before_shown = {});
    // Hands the event to the windows whose page listens for it (page_events.cpp).
    void emit(std::string_view event, std::string_view payload_json);
    commands::WindowVisibility window_visibility() const;
    commands::WindowFocus window_focus() const;
    // A hidden window's page keeps running off screen (parking.cpp).
    void park(WindowEntry& entry);
    void unpark(WindowEntry& entry);
    // A reloaded main page that was playing picks up again once it listens (page_recovery.cpp).
    void resume_playback_if_due(const WindowEntry& entry, std::string_view event);
    // In place of a page given up on, a message (page_recovery.cpp).
    void show_message(WindowEntry& entry);
    // A song's cover, fetched on the task pool and handed back on the UI thread (cover_fetch.cpp).
    void fetch_cover(std::string address, std::function<void(std::string picture)> done);
    // What the main page says of playback, for a reloaded page to pick up.
    void radio_state(const radio::State& state) override;

    GtkApplication* m_app;
    Ref<WebKitWebContext> m_context;
    Ref<WebKitSettings> m_settings;
    std::map<std::string, WindowEntry, std::less<>> m_windows;
    std::unique_ptr<Store> m_store;
    // Made at the mini player's first opening; none when the data folder cannot be named.
    std::unique_ptr<MiniPlaceKeeper> m_mini_place;
    bool m_mini_place_tried = false;
    CommandEnvironment m_environment;
    MiniPlayerSteps m_steps;
    commands::TaskPool m_pool;
    commands::Table m_table;
    commands::Dispatcher m_dispatcher{
        m_table, m_pool, [](std::function<void()> job) { post_to_ui(std::move(job)); }};
    int m_exit_code = 0;
    std::optional<commands::WindowVisibility> m_sent_visibility;
    guint64 m_next_listener = 1;
    page_recovery::Tracker m_recovery;
    // What the main page last said of playback, and whether its reloaded page should resume.
    bool m_main_playing = false;
    bool m_resume_playback = false;
    std::optional<commands::WindowFocus> m_sent_focus;
    // The main page's news, for whoever subscribed; covers are fetched on the task pool.
    news::Hub m_news{[this](std::string address, std::function<void(std::string)> done) {
        fetch_cover(std::move(address), std::move(done));
    }};
    news::Subscription m_playback_heard = m_news.subscribe(*this);
};

// The facility operations the page may call, for the calling window (the permission set
// decides which windows may).
Status add_facility_operations(commands::Table& table, Backend& backend);
// The one web context every window's view is made in: its data where `profile` keeps them (in
// memory without one), the engine's memory and cache held down (web_context.cpp).
Ref<WebKitWebContext> make_web_context(const std::optional<WebProfile>& profile);
// The settings every window's view shares (web_context.cpp).
Ref<WebKitSettings> make_web_settings();
// Loads a window's page again when its web process ends.
void watch_web_process(Backend::Native& native, WebKitWebView* view);
// Every download the engine starts is cancelled before it has a destination
// (engine_defaults.cpp).
void refuse_downloads(WebKitWebContext* context);
// No script dialog, print window or engine context menu from the view's page or its frames.
void hold_engine_defaults(WebKitWebView* view);
// The page scheme and the command scheme on the shared context.
void register_page_scheme(WebKitWebContext* context);
void register_ipc_scheme(WebKitWebContext* context, Backend::Native& native);
// Commands whose reply nobody reads, sent by the window's page as script messages (see
// post_channel.cpp); added to a window's content manager before its web view exists.
void attach_post_channel(Backend::Native& native, WebKitUserContentManager* content,
                         std::string_view label);
// Both channels count here: commands refused for their origin or web view, and (with the
// test hook) commands accepted for dispatch (UI thread).
void note_refused_command();
void note_received_command(std::string_view name);
// How many commands were refused for their origin or web view (UI thread).
std::size_t refused_ipc_requests();
// The script every window's top frame gets at document start.
std::string injected_script(std::string_view label);
// Gives a frameless window a shadow drawn by GTK where a compositor runs (window_shadow.cpp);
// false, and the window untouched, where none does. Before the window is shown.
bool add_window_shadow(GtkWindow* window);
// Whether the web views should composite on the GPU (false for software GL or none).
bool gpu_rendering_available();
// Whether the window manager takes a client-side decoration's margin (_GTK_FRAME_EXTENTS) out of
// the window's bounds: on X11 only one that says so; on Wayland always (display.cpp).
bool frame_extents_understood(GdkScreen* screen);
// The X11 id of the window, 0 for a window of any other display (display.cpp).
std::uint64_t x11_window_id(GdkWindow* window);

#ifdef LUMRA_TEST_HOOKS
// The process's other threads (their names) when open_display() told the web processes their
// display.
extern std::vector<std::string> threads_when_web_display_chosen;
// How many command requests the channel accepted for dispatch, by name, since start or the
// last reset (UI thread).
std::map<std::string, std::size_t, std::less<>> received_commands(bool reset);
#endif

} // namespace lumra::shell::gtk
