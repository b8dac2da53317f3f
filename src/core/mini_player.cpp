#include "core/mini_player.hpp"

namespace lumra::mini_player {

Status open(WindowSteps& steps) {
    if (steps.exists(label))
        return steps.focus(label);

    // Should two opens ever get here, the window system refuses the second window with the
    // same label, so exactly one mini player results.
    if (Status created = steps.create_mini(); !created)
        return created;

    if (steps.exists(main_label)) {
        if (Status hidden = steps.hide(main_label); !hidden)
            return hidden;
    }
    // The new page also asks by itself once it listens; this reaches the main page, which
    // answers with its current state.
    return steps.broadcast("radio-request-state", "null");
}

Status close(WindowSteps& steps) {
    if (steps.exists(label)) {
        if (Status closed = steps.close(label); !closed)
            return closed;
    }
    if (steps.exists(main_label)) {
        if (Status shown = steps.show(main_label); !shown)
            return shown;
        if (Status focused = steps.focus(main_label); !focused)
            return focused;
    }
    return Status::success();
}

} // namespace lumra::mini_player
