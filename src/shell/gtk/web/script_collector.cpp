// Every collection of the web processes' script engine is a full one: the page's heap is so
// small that a generational engine almost never runs a full pass, and what outlives a quick one
// piles up for hours (docs/performance.md, "The player against the floor", has the figures).
// The engine reads the option from the environment its processes inherit; a value the user has
// set is left alone.
#include "shell/gtk/backend/backend.hpp"

namespace lumra::shell::gtk {

void collect_scripts_in_full() {
    g_setenv("JSC_useGenerationalGC", "false", FALSE);
}

} // namespace lumra::shell::gtk
