// Which windows the listener sees and which one has the focus, told to the pages whenever
// either changes (UI thread).
#include "shell/gtk/backend/backend_private.hpp"

namespace lumra::shell::gtk {

commands::WindowVisibility Backend::Native::window_visibility() const {
    commands::WindowVisibility visibility;
    for (const auto& [label, entry] : m_windows) {
        // A hidden window's page lives on in its parking window, which the listener never sees.
        visibility.emplace(label,
                           gtk_widget_get_visible(GTK_WIDGET(entry.window)) && !entry.iconified);
    }
    return visibility;
}

void Backend::Native::visibility_changed() {
    commands::WindowVisibility now = window_visibility();
    if (m_sent_visibility == now)
        return;
    m_sent_visibility = now;
    emit(commands::window_visibility_event, commands::visibility_json(now));
}

commands::WindowFocus Backend::Native::window_focus() const {
    for (const auto& [label, entry] : m_windows) {
        if (gtk_window_is_active(entry.window))
            return label;
    }
    return std::nullopt;
}

void Backend::Native::focus_changed() {
    commands::WindowFocus now = window_focus();
    if (m_sent_focus == now)
        return;
    m_sent_focus = now;
    emit(commands::window_focus_event, commands::focus_json(now));
}

} // namespace lumra::shell::gtk
