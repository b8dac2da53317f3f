#pragma once
// The application as main.cpp sees it: its loop, and the seams the start-up step is handed,
// each named after what it holds. Everything here is used on the UI thread only, unless a
// member says otherwise.
#include <filesystem>
#include <functional>

#include "core/news_hub.hpp"
#include "core/result.hpp"
#include "shell/mini_player.hpp"
#include "shell/radio.hpp"
#include "shell/store_slot.hpp"
#include "shell/windows.hpp"

namespace lumra::shell {

class Application {
public:
    virtual ~Application() = default;
    // Ends the event loop; the process exits with `code`.
    virtual void quit(int code) = 0;
};

// What the start-up step works with; it lives as long as the process, so what the step makes
// may hold on to it.
struct Host {
    Windows& windows;
    Application& application;
    MiniPlayer& mini_player;
    Radio& radio;
    StoreSlot& store;
    // The main window's page's radio state snapshots and announced songs, for whoever
    // subscribes.
    news::Hub& news;
};

struct ApplicationHooks {
    // Runs once, after the windows created at start exist and before any page message or
    // input is handled, with the application data folder as resolved once at start (or why
    // it could not be). A failure ends the process with the start-up error.
    std::function<Status(Host&, const Result<std::filesystem::path>& data_folder)> startup;
};

// Builds the single-instance application and runs its loop; returns the exit code. A second
// launch hands its arguments and working directory to the running instance and returns 0.
int run_application(int argc, char** argv, ApplicationHooks hooks);

} // namespace lumra::shell
