// The host's script in every window's top frame, added at document start before any of
// the page's own scripts: the command and event channel, link handling and drag regions
// (renderer/host/injected.ts).
#include "core/commands.hpp"
#include "core/identity.hpp"
#include "shell/gtk/backend/backend_private.hpp"
#include "shell/gtk/web/host_scripts.hpp"

namespace lumra::shell::gtk {

std::string injected_script(std::string_view label) {
    // The window's settings in a block of their own around the script: its functions see them,
    // the page's globals never do.
    std::string script = "{\nconst hostSettings = { label: " + commands::quote(label) +
                         ", ipcOrigin: " + commands::quote(identity::ipc_origin) + " };\n";
    script += host_scripts::text(host_scripts::injected());
    script += "}\n";
    return script;
}

} // namespace lumra::shell::gtk
