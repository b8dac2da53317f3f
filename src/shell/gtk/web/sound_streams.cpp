// The player's streams at the sound server carry its name and icon, so a volume mixer lists
// "Lumra FM" with the station's emblem rather than the program's file name (web_processes.hpp).
// The engine hands the host's application name to its web processes, whose sound sink names its
// client after it; the icon reaches the sound server's client library only through the
// environment (PULSE_PROP_<property>), which the web processes inherit. A value the user set
// stays.
#include "shell/gtk/web/web_processes.hpp"

#include "core/identity.hpp"

#include <string>

namespace lumra::shell::gtk {
namespace {

constexpr const char* kIconProperty = "PULSE_PROP_application.icon_name";
bool icon_set_here = false;

} // namespace

void name_the_sound_streams() {
    g_set_application_name(std::string(identity::product_name).c_str());
    if (g_getenv(kIconProperty) == nullptr) {
        g_setenv(kIconProperty, std::string(identity::identifier).c_str(), TRUE);
        icon_set_here = true;
    }
}

void restore_launched_programs_sound_streams(GAppLaunchContext* context) {
    if (icon_set_here && context != nullptr)
        g_app_launch_context_unsetenv(context, kIconProperty);
}

} // namespace lumra::shell::gtk
