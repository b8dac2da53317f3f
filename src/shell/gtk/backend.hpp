#pragma once
// The GTK/WebKitGTK backend: windows with one web view each, the shared web profile, the
// page and command schemes, and the command environment.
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
#include "core/page_recovery.hpp"
#include "core/store.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/gtk/x11_display.hpp"
#include "shell/windows.hpp"

namespace lumra::shell::gtk {

template <> struct Release<WebKitUserScript> {
    static void release(WebKitUserScript* script) { webkit_user_script_unref(script); }
};

struct WindowEntry {
    std::string label;
    std::string url;
    GtkWindow* window = nullptr;   // owned by GTK (toplevel)
    WebKitWebView* view = nullptr; // child of window
    bool iconified = false;
    // While the window is hidden its web view lives in this window off the screen (see park()).
    Ref<GtkWidget> parking;
    bool fixed_size = false;
    // The page died too often and the window shows a message instead (see page_recovery.cpp).
    bool page_gone = false;
    std::function<bool()> close_handler;
    // The last primary-button press in the page, so a move drag can start from it.
    guint press_button = 0;
    double press_root_x = 0;
    double press_root_y = 0;
    guint32 press_time = 0;
    // How many listeners the current document holds per event: events go only where someone
    // listens, so a relay every frame costs nothing in a window that ignores it.
    std::map<std::string, int, std::less<>> listening;
};

// Where the web views keep local storage and cache.
struct WebProfile {
    std::string data_dir;
    std::string cache_dir;
};

class Backend final : public Windows,
                      public commands::Environment,
                      public mini_player::WindowSteps {
public:
    // Without a profile the web views keep nothing on disk.
    Backend(GtkApplication* app, const std::optional<WebProfile>& profile);
    ~Backend() override;

    // --- Windows (UI thread)
    bool exists(std::string_view label) const override;
    Status create(const identity::WindowDefinition& definition) override;
    Status show(std::string_view label) override;
    Status hide(std::string_view label) override;
    Status focus(std::string_view label) override;
    Status show_and_focus(std::string_view label) override;
    void on_close_request(std::string_view label, std::function<bool()> handler) override;
    void adopt_store(std::unique_ptr<Store> store) override;
    void open_mini_player_task() override;
    void quit(int code) override;
    void on_radio_state(std::function<void(const radio::State&)> listener) override;
    void send_radio_command(std::string_view word) override;
    void on_song_announced(std::function<void(const song_notice::Notice&, std::string_view picture)>
                               listener) override;

    // --- commands::Environment (UI thread unless noted)
    void emit(std::string_view event, std::string_view payload_json) override;
    Store* store() override { return m_store.get(); }
    mini_player::WindowSteps& window_steps() override { return *this; }
    Result<std::string> fetch_json(std::string_view url) override; // worker thread
    std::string_view platform() const override { return "linux"; }
    commands::WindowVisibility window_visibility() const override;
    void radio_state_seen(const radio::State& state) override;
    commands::WindowFocus window_focus() const override;
    void announce_song(song_notice::Notice notice) override;

    // --- mini_player::WindowSteps (the Windows members above also serve it)
    Status create_mini() override;
    Status close(std::string_view label) override;
    Status broadcast(std::string_view event, std::string_view payload_json) override;

    // The command channel, for the ipc scheme handler.
    commands::Dispatcher& dispatcher() { return m_dispatcher; }
    WindowEntry* find(std::string_view label);
    WindowEntry* find_by_view(WebKitWebView* view);
    const std::map<std::string, WindowEntry, std::less<>>& windows() const { return m_windows; }
    int exit_code() const { return m_exit_code; }
    WebKitWebContext* context() const { return m_context.get(); }
    WebKitSettings* settings() const { return m_settings.get(); }

    void forget_window(GtkWindow* window);
    // Emits `window-visibility` when the map differs from the one last sent (UI thread).
    void visibility_changed();
    // Emits `window-focus` when the focused window differs from the one last sent (UI thread).
    void focus_changed();
    guint64 next_listener_id() { return m_next_listener++; }
    // The window's page registered a listener for `event` (UI thread).
    void listener_added(std::string_view window, std::string_view event);
    // The window's page let one listener for `event` go (UI thread).
    void listener_removed(std::string_view window, std::string_view event);
    // The engine ended the web process behind `view` (UI thread; see page_recovery.cpp).
    void page_died(WebKitWebView* view, page_recovery::Ending ending);

private:
    // A hidden window's page keeps running off screen (parking.cpp).
    void park(WindowEntry& entry);
    void unpark(WindowEntry& entry);
    // A reloaded main page that was playing picks up again once it listens (page_recovery.cpp).
    void resume_playback_if_due(std::string_view window, std::string_view event);

    GtkApplication* m_app;
    Ref<WebKitWebContext> m_context;
    Ref<WebKitSettings> m_settings;
    std::map<std::string, WindowEntry, std::less<>> m_windows;
    std::unique_ptr<Store> m_store;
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
    std::function<void(const radio::State&)> m_radio_listener;
    std::optional<commands::WindowFocus> m_sent_focus;
    std::function<void(const song_notice::Notice&, std::string_view)> m_song_listener;
    // Counts announced songs, so a cover fetched late never shows over a newer song.
    std::uint64_t m_songs_announced = 0;
};

// The facility operations the page may call, for the calling window (the permission set
// decides which windows may).
Status add_facility_operations(commands::Table& table, Backend& backend);
// Loads a window's page again when its web process ends.
void watch_web_process(Backend& backend, WebKitWebView* view);
// The page scheme and the command scheme on the shared context.
void register_page_scheme(WebKitWebContext* context);
void register_ipc_scheme(WebKitWebContext* context, Backend& backend);
// Commands whose reply nobody reads, sent by the window's page as script messages (see
// post_channel.cpp); added to a window's content manager before its web view exists.
void attach_post_channel(Backend& backend, WebKitUserContentManager* content,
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
// Every garbage collection of the web processes' script engine a full one (script_collector.cpp).
// Before the engine starts a process, and while the host still runs on one thread.
void collect_scripts_in_full();
// Display server (display.cpp). Opens the toolkit's display, X11 first and Wayland where no X
// server is reachable (GDK_BACKEND, when set, still picks among these two), and tells the web
// processes to open the same kind. Before the application starts GLib's threads.
void open_display(int argc, char** argv);
bool is_x11_window(GdkWindow* window);
// Whether the window manager takes a client-side decoration's margin (_GTK_FRAME_EXTENTS) out of
// the window's bounds: on X11 only one that says so; on Wayland always.
bool frame_extents_understood(GdkScreen* screen);
// The X11 id of the window, 0 for a window of any other display.
std::uint64_t x11_window_id(GdkWindow* window);
// Once the toolkit's display is open: on any display but X11 the log says once which window
// properties the compositor will not honour.
void settle_display();

#ifdef LUMRA_TEST_HOOKS
void start_test_hook(Backend& backend);
// The process's other threads (their names) when open_display() told the web processes their
// display.
extern std::vector<std::string> threads_when_web_display_chosen;
// How many command requests the channel accepted for dispatch, by name, since start or the
// last reset (UI thread).
std::map<std::string, std::size_t, std::less<>> received_commands(bool reset);
#endif

} // namespace lumra::shell::gtk
