// Lumra FM: the desktop host. Builds the single-instance application; the start-up step
// loads the store, puts up the tray icon and takes over the main window's close request.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/identity.hpp"
#include "core/store.hpp"
#include "shell/application.hpp"
#include "shell/desktop.hpp"
#include "shell/media_controls.hpp"
#include "shell/network_watch.hpp"
#include "shell/notifications.hpp"
#include "shell/sleep_inhibitor.hpp"
#include "shell/tray.hpp"

namespace {

using namespace lumra;

constexpr std::string_view store_file_name = "lumrafm-storage.json";

// The tray lives until the process ends.
std::unique_ptr<shell::Tray> tray;
// So do the desktop's media controls, when the session bus has them.
std::unique_ptr<shell::MediaControls> media_controls;
// And the song notifications.
std::unique_ptr<shell::Notifier> notifier;
// And the request that keeps the machine awake while the stream plays.
std::unique_ptr<shell::SleepInhibitor> sleep_inhibitor;
// And the watch for the network coming back, which cuts a reconnect's wait short.
std::unique_ptr<shell::NetworkWatch> network_watch;

shell::TraySpec tray_spec(shell::Host& host) {
    shell::TraySpec spec;
    spec.id = std::string(identity::identifier);
    spec.tooltip = std::string(identity::tray_tooltip);
    if (auto icon = shell::default_tray_icon(std::string(identity::identifier))) {
        spec.icon = std::move(icon.value());
    } else {
        spec.icon.icon_name = std::string(identity::identifier);
    }
    // The menu in one table: the tray hands back the chosen entry's place in it.
    struct MenuEntry {
        shell::TrayMenuItem item;
        std::function<void(shell::Host&)> action;
    };
    static const std::vector<MenuEntry> menu = {
        {{"show", "Show Lumra FM"}, [](shell::Host& h) { (void)h.windows.show_and_focus("main"); }},
        {{"", ""}, nullptr},
        {{"mini", "Mini Player"}, [](shell::Host& h) { h.mini_player.open_mini_player_task(); }},
        {{"", ""}, nullptr},
        {{"quit", "Quit"}, [](shell::Host& h) { h.application.quit(0); }},
    };
    for (const MenuEntry& entry : menu)
        spec.items.push_back(entry.item);
    spec.on_menu_item = [&host](std::size_t item) {
        if (item < menu.size() && menu[item].action)
            menu[item].action(host);
    };
    spec.on_double_click = [&windows = host.windows] { (void)windows.show_and_focus("main"); };
    return spec;
}

shell::MediaControlsSpec media_controls_spec(shell::Host& host) {
    shell::MediaControlsSpec spec;
    // The identifier's distinctive part: org.mpris.MediaPlayer2.lumrafm.
    spec.bus_suffix = "lumrafm";
    spec.identity = "Lumra FM";
    spec.desktop_entry = std::string(identity::identifier);
    // As the tray's "Show Lumra FM" and "Quit".
    spec.on_raise = [&windows = host.windows] { (void)windows.show_and_focus("main"); };
    spec.on_quit = [&application = host.application] { application.quit(0); };
    spec.on_command = [&radio = host.radio](std::string_view word) {
        radio.send_radio_command(word);
    };
    return spec;
}

Status startup(shell::Host& host, const Result<std::filesystem::path>& data_dir) {
    shell::Windows& windows = host.windows;
    if (!data_dir) {
        std::fputs("failed to resolve app data dir\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    host.store.adopt_store(
        std::make_unique<Store>(Store::load(data_dir.value() / std::string(store_file_name))));

    if (auto refreshed = shell::autostart_refresh(); !refreshed) {
        std::fprintf(stderr, "start at login: cannot renew the entry: %s\n",
                     refreshed.error().c_str());
    } else if (refreshed.value()) {
        std::fputs("start at login: the entry named a program that is gone; it now starts this "
                   "one\n",
                   stderr);
    }

    auto created = shell::create_tray(tray_spec(host));
    if (!created)
        return Status::failure(created.error());
    tray = std::move(created.value());

    // The player works without them: a session without a bus has no desktop to show them.
    if (auto published = shell::publish_media_controls(media_controls_spec(host), host.news)) {
        media_controls = std::move(published.value());
    } else {
        std::fprintf(stderr, "media controls unavailable: %s\n", published.error().c_str());
    }

    shell::NotifierSpec notices;
    notices.app_name = std::string(identity::product_name);
    notices.app_icon = std::string(identity::identifier);
    // As the tray's "Show Lumra FM".
    notices.on_activate = [&windows] { (void)windows.show_and_focus("main"); };
    notices.click_label = "Show Lumra FM";
    notifier = shell::create_notifier(std::move(notices), host.news);
    sleep_inhibitor = shell::inhibit_sleep_while_playing(
        "Playing " + std::string(identity::product_name), host.news);
    network_watch = shell::watch_network(host.news, [&radio = host.radio](shell::NetworkSign sign) {
        radio.retry_stream_now(shell::sign_word(sign));
    });

    if (!windows.exists("main"))
        return Status::failure("no window labelled \"main\"");
    windows.on_close_request("main", [&windows, &application = host.application] {
        // The player lives on in the tray: the close is refused and the window only hidden.
        // On a desktop with no tray at all nothing could bring it back or quit, so there the
        // close ends the player.
        if (!tray->shown()) {
            application.quit(0);
            return true;
        }
        (void)windows.hide("main");
        return true;
    });
    return Status::success();
}

} // namespace

int main(int argc, char** argv) {
    return lumra::shell::run_application(argc, argv, {.startup = startup});
}
