// How the web processes' script engine collects garbage.
//
// By default it collects in generations: frequent quick passes over what was made since the
// last one, and a full pass only once the heap has grown a good deal past its size after the
// previous full pass. The pages' heap is small (about 4 MB live while playing), so the full
// pass comes very rarely. No full pass ran in 27 minutes of play with the mini window open.
// Meanwhile, what outlived one quick pass piles up unseen: the relays' per-frame events,
// messages and texts, caught in flight, with the native memory behind them. The heap kept
// after each pass climbed from 6 to 15 MB, and the web process grew by about 75 MB an hour.
// With every pass a full one, the kept heap stays at 4-5 MB and the process grew by about 9 MB
// an hour in an hour's soak. The passes cost about the same (under 0.1 s a minute either
// way), because the whole heap is that small.
//
// The engine reads its options from the environment of the processes it starts, which
// inherit the host's. A value the user has set is left alone.
#include "shell/gtk/backend.hpp"

namespace lumra::shell::gtk {

void collect_scripts_in_full() {
    g_setenv("JSC_useGenerationalGC", "false", FALSE);
}

} // namespace lumra::shell::gtk
