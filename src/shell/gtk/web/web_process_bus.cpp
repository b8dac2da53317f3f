// The web processes are kept off the session bus, where the engine would register a second media
// player beside the host's own (web_processes.hpp). The host's connection is the process's one
// shared session bus connection, made before this runs (the application registers on it), so the
// host's tray, media controls and notifications keep it; nothing in a web process or the network
// process needs the session bus otherwise (the accessibility bus address is handed over by the
// engine).
#include "shell/gtk/web/web_processes.hpp"

#include "shell/gtk/app/gobject.hpp"

#include <optional>
#include <string>

namespace lumra::shell::gtk {
namespace {

// An address GLib refuses at once ("unknown transport"), so a web process neither waits nor
// starts a bus of its own through autolaunch.
constexpr const char* kNoBus = "disabled:";

// The host's hold on the shared connection, for the process's life: a later g_bus_get() in the
// host then always returns it and never reads the variable set below.
Ref<GDBusConnection> host_bus;
// DBUS_SESSION_BUS_ADDRESS as the player found it, once replaced.
std::optional<std::string> found_address;
bool replaced = false;

} // namespace

void keep_web_processes_off_the_session_bus() {
    if (replaced)
        return;
    GError* raw_error = nullptr;
    // Without a bus the host runs without media controls, and so do the web processes.
    host_bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    Error error(raw_error);
    if (!host_bus)
        return;
    if (const char* given = g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        found_address = given;
    g_setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, TRUE);
    replaced = true;
}

void restore_launched_programs_session_bus(GAppLaunchContext* context) {
    if (!replaced || context == nullptr)
        return;
    if (found_address)
        g_app_launch_context_setenv(context, "DBUS_SESSION_BUS_ADDRESS", found_address->c_str());
    else
        g_app_launch_context_unsetenv(context, "DBUS_SESSION_BUS_ADDRESS");
}

} // namespace lumra::shell::gtk
