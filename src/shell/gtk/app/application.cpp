// The single-instance application: the first launch builds the windows and runs the start-up
// step; a later launch hands its command line to the first over the session bus and ends.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/identity.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk/app/gobject.hpp"
#include "shell/gtk/backend/backend.hpp"
#include "shell/gtk/web/web_processes.hpp"

namespace lumra::shell::gtk {
namespace {

struct Running {
    ApplicationHooks hooks;
    // Deliberately never freed: worker threads may be waiting on the UI thread when the
    // loop ends, and the process ends right after anyway.
    Backend* backend = nullptr;
    // The seams the start-up step is handed; what it makes (the tray's menu) holds on to them.
    std::unique_ptr<Host> host;
};

[[noreturn]] void fatal(const std::string& error) {
    std::fprintf(stderr, "error while running Lumra FM: %s\n", error.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

Status start_first_instance(GtkApplication* app, Running& running) {
    // Resolved once; without it the start-up step ends the process with its own text, before
    // the page could store anything, so the web profile meanwhile keeps nothing on disk.
    auto data_folder = app_data_dir();
    auto cache_dir = web_cache_dir();
    std::optional<WebProfile> profile;
    if (data_folder && cache_dir) {
        profile =
            WebProfile{web_data_dir(data_folder.value()).string(), cache_dir.value().string()};
        // The listener's settings live there, not in the host's store file: say so once, where
        // they live, and the page keeps its changes for the session.
        if (Status writable = web_storage_writable(profile->data_dir); !writable) {
            std::fprintf(stderr,
                         "settings cannot be kept: %s; the page keeps changes until the player "
                         "quits\n",
                         writable.error().c_str());
        }
    }

    settle_display();
    name_the_sound_streams();
    keep_web_processes_off_the_session_bus();
    running.backend = new Backend(app, profile);
    if (Status created = running.backend->create(identity::main_window); !created) {
        return created;
    }
#ifdef LUMRA_TEST_HOOKS
    start_test_hook(*running.backend);
#endif
    if (running.hooks.startup) {
        Backend& backend = *running.backend;
        running.host.reset(new Host{backend, backend, backend, backend, backend, backend.news()});
        return running.hooks.startup(*running.host, data_folder);
    }
    return Status::success();
}

// A launch can meet a first instance on its way out: the bus still names it the owner, but it
// is gone before it answers. Such a launch tries again once the bus has let the name go, and
// becomes the first instance itself, instead of ending with nothing shown.
constexpr int kLaunchAttempts = 20;

bool first_instance_went_away(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

void wait_for_the_name_to_go() {
    g_usleep(100 * G_TIME_SPAN_MILLISECOND);
}

int on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                    gpointer data) {
    auto& running = *static_cast<Running*>(data);
    if (g_application_command_line_get_is_remote(command_line)) {
        // A later launch: its arguments ("--hidden" included) and working directory change
        // nothing; the main window comes back.
        if (running.backend != nullptr && running.backend->exists("main")) {
            (void)running.backend->show_and_focus("main");
        }
        return 0;
    }
    if (running.backend != nullptr)
        return 0;
    g_application_hold(application);
    if (Status started = start_first_instance(GTK_APPLICATION(application), running); !started) {
        fatal(started.error());
    }
    return 0;
}

} // namespace
} // namespace lumra::shell::gtk

namespace lumra {

int shell::run_application(int argc, char** argv, ApplicationHooks hooks) {
    std::string id(identity::identifier);
    gtk::collect_scripts_in_full();
    gtk::open_display(argc, argv);
    auto* running = new gtk::Running{std::move(hooks)};

    int status = 1;
    for (int attempt = 1;; ++attempt) {
        gtk::Ref<GtkApplication> app = gtk::Ref<GtkApplication>::adopt(
            gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
        g_signal_connect(app.get(), "command-line", G_CALLBACK(gtk::on_command_line), running);
        const bool last_attempt = attempt == gtk::kLaunchAttempts;

        GError* raw_error = nullptr;
        if (!g_application_register(G_APPLICATION(app.get()), nullptr, &raw_error)) {
            gtk::Error error(raw_error);
            if (!last_attempt && error && gtk::first_instance_went_away(error.get())) {
                gtk::wait_for_the_name_to_go();
                continue;
            }
            gtk::fatal(error ? error->message : "the application could not be registered");
        }
        const bool hands_over = g_application_get_is_remote(G_APPLICATION(app.get()));
        status = g_application_run(G_APPLICATION(app.get()), argc, argv);
        // The first instance answers a hand-over with 0; anything else means it ended before
        // it answered.
        if (hands_over && status != 0 && !last_attempt) {
            gtk::wait_for_the_name_to_go();
            continue;
        }
        break;
    }
    if (running->backend != nullptr)
        status = running->backend->exit_code();
    std::fflush(stdout);
    std::fflush(stderr);
    // Ends here without unwinding: see Running::backend.
    std::_Exit(status);
}

} // namespace lumra
