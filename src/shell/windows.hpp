#pragma once
// The windows and the application loop as main.cpp sees them. Everything here is used on
// the UI thread only, unless a member says otherwise.
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "core/identity.hpp"
#include "core/news_hub.hpp"
#include "core/result.hpp"

namespace lumra {
class Store;
}

namespace lumra::shell {

class Windows {
public:
    virtual ~Windows() = default;

    virtual bool exists(std::string_view label) const = 0;
    virtual Status create(const identity::WindowDefinition& definition) = 0;
    virtual Status show(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    // Keyboard focus without restoring a minimized window.
    virtual Status focus(std::string_view label) = 0;
    // Shows and focuses the window as a second launch or the tray does.
    virtual Status show_and_focus(std::string_view label) = 0;
    // Every close request of that window goes to `handler`; returning true refuses it.
    virtual void on_close_request(std::string_view label, std::function<bool()> handler) = 0;
    // Gives the command channel its store (the start-up step loads it).
    virtual void adopt_store(std::unique_ptr<Store> store) = 0;
    // Any thread: opens the mini player as the page's command does, dropping the result.
    virtual void open_mini_player_task() = 0;
    // Ends the event loop; the process exits with `code`.
    virtual void quit(int code) = 0;
    // The main window's page's radio state snapshots and announced songs, for whoever
    // subscribes.
    virtual news::Hub& news() = 0;
    // Hands a command word to the pages as the mini player's relayed words arrive.
    virtual void send_radio_command(std::string_view word) = 0;
    // Tells the main window's player that a reconnect waiting out its back-off should try now,
    // and why ("network", "wake").
    virtual void retry_stream_now(std::string_view cause) = 0;
};

struct ApplicationHooks {
    // Runs once, after the windows created at start exist and before any page message or
    // input is handled, with the application data folder as resolved once at start (or why
    // it could not be). A failure ends the process with the start-up error.
    std::function<Status(Windows&, const Result<std::filesystem::path>& data_folder)> startup;
};

// Builds the single-instance application and runs its loop; returns the exit code. A second
// launch hands its arguments and working directory to the running instance and returns 0.
int run_application(int argc, char** argv, ApplicationHooks hooks);

} // namespace lumra::shell
