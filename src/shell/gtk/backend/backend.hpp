#pragma once
// The GTK/WebKitGTK backend as the application sees it: the windows by label and the seams the
// start-up step is handed. The command environment of the pages and the mini player's window
// steps are the backend's own, as is its state (the windows with their web views, the web
// profile, the command table): backend_private.hpp, for the backend's files.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "core/identity.hpp"
#include "core/news_hub.hpp"
#include "shell/application.hpp"

namespace lumra::shell::gtk {

// Where the web views keep local storage and cache.
struct WebProfile {
    std::string data_dir;
    std::string cache_dir;
};

class Backend final : public Windows,
                      public Application,
                      public MiniPlayer,
                      public Radio,
                      public StoreSlot {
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
    // Destroys the window and its page; nothing intercepts this close.
    Status close(std::string_view label);

    // --- Application, MiniPlayer, Radio, StoreSlot (UI thread unless noted)
    void quit(int code) override;
    void open_mini_player_task() override; // any thread
    void send_radio_command(std::string_view word) override;
    void retry_stream_now(std::string_view cause) override;
    void adopt_store(std::unique_ptr<Store> store) override;
    // The main window's page's news, for whoever subscribes.
    news::Hub& news();
    // Hands the event to the windows whose page listens for it.
    void emit(std::string_view event, std::string_view payload_json);

    // The code the process exits with once the loop has ended.
    int exit_code() const;

    // The backend's state and the operations its own files call; defined in
    // backend_private.hpp, which nothing outside the backend includes.
    class Native;
    Native& native() { return *m_native; }

private:
    std::unique_ptr<Native> m_native;
};

// Before the application starts: every garbage collection of the web processes' script engine
// a full one (script_collector.cpp). Before the engine starts a process, and while the host
// still runs on one thread.
void collect_scripts_in_full();
// Display server (display.cpp). Opens the toolkit's display, X11 first and Wayland where no X
// server is reachable (GDK_BACKEND, when set, still picks among these two), and tells the web
// processes to open the same kind. Before the application starts GLib's threads.
void open_display(int argc, char** argv);
// Once the toolkit's display is open: on any display but X11 the log says once which window
// properties the compositor will not honour.
void settle_display();

#ifdef LUMRA_TEST_HOOKS
void start_test_hook(Backend& backend);
#endif

} // namespace lumra::shell::gtk
