// The mini player procedures' steps on the backend's windows.
#include "shell/gtk/backend/backend_private.hpp"

namespace lumra::shell::gtk {

bool MiniPlayerSteps::exists(std::string_view label) const {
    return m_backend.exists(label);
}

Status MiniPlayerSteps::create_mini() {
    Status created = m_backend.create(identity::mini_window);
    if (!created)
        return created;
    // The window manager's close (Alt+F4, _NET_CLOSE_WINDOW) is the Close button's procedure:
    // left to GTK, the window went alone and the hidden main window stayed hidden.
    m_backend.on_close_request(mini_player::label, [this] {
        (void)mini_player::close(*this);
        return true;
    });
    return created;
}

Status MiniPlayerSteps::focus(std::string_view label) {
    return m_backend.focus(label);
}

Status MiniPlayerSteps::show(std::string_view label) {
    return m_backend.show(label);
}

Status MiniPlayerSteps::hide(std::string_view label) {
    return m_backend.hide(label);
}

Status MiniPlayerSteps::close(std::string_view label) {
    return m_backend.close(label);
}

Status MiniPlayerSteps::broadcast(std::string_view event, std::string_view payload_json) {
    run_on_ui([&] { m_backend.emit(event, payload_json); });
    return Status::success();
}

} // namespace lumra::shell::gtk
