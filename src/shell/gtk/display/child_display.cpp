// The web processes inherit the host's environment, and GDK_BACKEND is the only way to tell
// them which display to open; programs the player launches for the listener must not inherit
// that choice.
#include "shell/gtk/display/child_display.hpp"

#include <optional>
#include <string>

namespace lumra::shell::gtk {
namespace {

// GDK_BACKEND as the player found it, once web_processes_open() has replaced it.
std::optional<std::string> found_backend;
bool replaced = false;

} // namespace

void web_processes_open(const char* backend) {
    if (!replaced) {
        if (const char* given = g_getenv("GDK_BACKEND"))
            found_backend = given;
        replaced = true;
    }
    g_setenv("GDK_BACKEND", backend, TRUE);
}

void restore_backend() {
    if (!replaced)
        return;
    if (found_backend)
        g_setenv("GDK_BACKEND", found_backend->c_str(), TRUE);
    else
        g_unsetenv("GDK_BACKEND");
    replaced = false;
    found_backend.reset();
}

void restore_launched_programs_backend(GAppLaunchContext* context) {
    if (!replaced || context == nullptr)
        return;
    if (found_backend)
        g_app_launch_context_setenv(context, "GDK_BACKEND", found_backend->c_str());
    else
        g_app_launch_context_unsetenv(context, "GDK_BACKEND");
}

} // namespace lumra::shell::gtk
