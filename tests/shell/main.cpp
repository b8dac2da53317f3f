// Runs the shell's unit tests against a private D-Bus session and fresh per-user folders, so
// nothing of the machine's own desktop is read or written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "core/identity.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk/app/xdg_dirs.hpp"
#include "test_env.hpp"

// The shell reads these from the core; the tests use their own identity so that the folders
// are seen to follow it.
namespace lumra::identity {
const std::string_view identifier = "org.example.ShellTest";
const std::string_view product_name = "Shell Test";
} // namespace lumra::identity

namespace lumra::test {
std::string g_home;
std::string g_bus_address;
} // namespace lumra::test

namespace {

// Run as a child by the folder tests: GLib reads the environment once per process, so each
// environment is tried in a fresh one.
int print_folders() {
    auto line = [](const char* what, const lumra::Result<std::filesystem::path>& r) {
        std::printf("%s %s\n", what, r ? r.value().c_str() : ("error: " + r.error()).c_str());
    };
    auto data = lumra::shell::app_data_dir();
    line("data", data);
    line("web", data ? lumra::Result<std::filesystem::path>::success(
                           lumra::shell::web_data_dir(data.value()))
                     : data);
    line("cache", lumra::shell::web_cache_dir());
    std::printf("config %s\n", lumra::shell::gtk::xdg::config_home().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--print-folders")
        return print_folders();
    testing::InitGoogleTest(&argc, argv);
    gchar* home = g_dir_make_tmp("lumra-shell-test-XXXXXX", nullptr);
    if (home == nullptr)
        return 2;
    lumra::test::g_home = home;
    g_free(home);
    // GLib reads these once, on first use, so they are set before anything asks.
    g_setenv("XDG_CONFIG_HOME", (lumra::test::g_home + "/config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (lumra::test::g_home + "/data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (lumra::test::g_home + "/cache").c_str(), TRUE);

    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    lumra::test::g_bus_address = g_test_dbus_get_bus_address(bus);
    const int rc = RUN_ALL_TESTS();
    // Stop the private daemon without waiting for every reference to the shared connection
    // to go (that wait is for leak hunting); it must not take the process down with it.
    if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(session, FALSE);
        g_object_unref(session);
    }
    g_test_dbus_stop(bus);
    std::string cleanup = "rm -rf '" + lumra::test::g_home + "'";
    if (std::system(cleanup.c_str()) != 0)
        return rc == 0 ? 3 : rc;
    return rc;
}
