// The window operations the core asks for by label, carried out on the backend's windows on the
// UI thread.
#include "shell/gtk/backend/backend_private.hpp"

#include "core/mini_player.hpp"
#include "shell/desktop.hpp"

namespace lumra::shell::gtk {
namespace {

// Carries out window operations given by label. Each one moves to the UI thread through run_on_ui,
// works on the native window table there and brings its outcome back in a local captured by
// reference, which relies on the lambda having finished when run_on_ui returns. An unknown label
// gives a failure with the text built here, except that exists answers false and on_close_request
// does nothing. hide and show mirror each other around the parking of a window's page.
std::string not_found(std::string_view label) {
    return "window not found: " + std::string(label);
}

} // namespace

bool Backend::exists(std::string_view label) const {
    bool found = false;
    run_on_ui([&] { found = m_native->find(label) != nullptr; });
    return found;
}

Status Backend::create(const identity::WindowDefinition& definition) {
    Status result = Status::success();
    run_on_ui([&] {
        Native& native = *m_native;
        if (definition.label != mini_player::label) {
            result = native.create(definition);
            return;
        }
        // The flag is set before the attempt, so the data folder is asked for once. If that fails,
        // the keeper stays null and later mini windows are left to the window manager too.
        if (!native.m_mini_place_tried) {
            native.m_mini_place_tried = true;
            if (auto folder = app_data_dir()) {
                native.m_mini_place = std::make_unique<MiniPlaceKeeper>(
                    folder.value() / std::string(mini_place::file_name));
            }
        }
        // Where the listener left it; the first time where the window manager places it.
        result = native.create(definition, [&native](GtkWindow* window) {
            if (native.m_mini_place)
                native.m_mini_place->place_and_follow(window);
        });
    });
    return result;
}

Status Backend::show(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        if (WindowEntry* entry = m_native->entry(label)) {
            // The page returns to its window before the window appears; hide goes the other way
            // round, hiding first and parking after.
            m_native->unpark(*entry);
            gtk_widget_show(GTK_WIDGET(entry->window));
        } else {
            result = Status::failure(not_found(label));
        }
    });
    return result;
}

Status Backend::hide(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        if (WindowEntry* entry = m_native->entry(label)) {
            // Hiding a hidden window succeeds without parking its page a second time.
            if (!gtk_widget_get_visible(GTK_WIDGET(entry->window)))
                return;
            gtk_widget_hide(GTK_WIDGET(entry->window));
            m_native->park(*entry);
        } else {
            result = Status::failure(not_found(label));
        }
    });
    return result;
}

Status Backend::focus(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        const WindowEntry* entry = m_native->find(label);
        if (entry == nullptr) {
            result = Status::failure(not_found(label));
            return;
        }
        // Presenting a minimized window would restore it; a minimized window stays as it is.
        if (entry->iconified)
            return;
        gtk_window_present_with_time(entry->window, gtk_get_current_event_time());
    });
    return result;
}

Status Backend::show_and_focus(std::string_view label) {
    // A failed show ends here with its own error. A minimized window passes both steps and still
    // stays minimized, because focus leaves it alone.
    if (Status shown = show(label); !shown)
        return shown;
    return focus(label);
}

void Backend::on_close_request(std::string_view label, std::function<bool()> handler) {
    run_on_ui([&] {
        // The handler replaces an earlier one and lives in the window's entry, so a window created
        // again needs it set again.
        if (WindowEntry* entry = m_native->entry(label))
            entry->close_handler = std::move(handler);
    });
}

Status Backend::close(std::string_view label) {
    Status result = Status::success();
    run_on_ui([&] {
        if (const WindowEntry* entry = m_native->find(label)) {
            // Nothing intercepts this close: the window and its page go away.
            gtk_widget_destroy(GTK_WIDGET(entry->window));
        } else {
            result = Status::failure(not_found(label));
        }
    });
    return result;
}

} // namespace lumra::shell::gtk
