// The facility operations the page uses, for the calling window. The permission set has
// already granted the operation by the time it gets here.
#include <nlohmann/json.hpp>

#include "core/permissions.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk/backend.hpp"

namespace lumra::shell::gtk {
namespace {

using commands::Reply;

Reply from_status(const Status& status) {
    return status.ok() ? Reply::success("null") : Reply::failure(status.error());
}

Reply window_operation(Backend& backend, WindowEntry& entry, std::string_view operation) {
    GtkWindow* window = entry.window;
    // A fixed-size window (the mini player) never fills the screen, whatever asks: a double
    // click in its drag strip included.
    const bool can_maximize = gtk_window_get_resizable(window) != FALSE;
    if (operation == "window.minimize") {
        gtk_window_iconify(window);
    } else if (operation == "window.maximize") {
        if (can_maximize)
            gtk_window_maximize(window);
    } else if (operation == "window.unmaximize") {
        gtk_window_unmaximize(window);
    } else if (operation == "window.toggle_maximize") {
        if (gtk_window_is_maximized(window)) {
            gtk_window_unmaximize(window);
        } else if (can_maximize) {
            gtk_window_maximize(window);
        }
    } else if (operation == "window.is_maximized") {
        return Reply::success(gtk_window_is_maximized(window) ? "true" : "false");
    } else if (operation == "window.close") {
        // A close request like the system's own: the window's close handler decides.
        gtk_window_close(window);
    } else if (operation == "window.hide") {
        return from_status(backend.hide(entry.label));
    } else if (operation == "window.show") {
        return from_status(backend.show(entry.label));
    } else if (operation == "window.set_focus") {
        gtk_window_present_with_time(window, gtk_get_current_event_time());
    } else if (operation == "window.start_dragging") {
        // The command arrives after the press; the move starts from that press, which the
        // window manager still sees as the held button.
        if (entry.press_button == 0)
            return Reply::failure("no pointer press to drag from");
        gtk_window_begin_move_drag(window, static_cast<gint>(entry.press_button),
                                   static_cast<gint>(entry.press_root_x),
                                   static_cast<gint>(entry.press_root_y), entry.press_time);
    } else {
        return Reply::failure(std::string(operation) + " is not available on this platform");
    }
    return Reply::success("null");
}

} // namespace

void Backend::run_facility(std::string_view operation, std::string_view window_label,
                           std::string_view body, commands::Completion done) {
    nlohmann::json args = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
        done(Reply::failure("invalid args for command `" + std::string(operation) +
                            "`: the arguments must be a JSON object"));
        return;
    }
    auto string_arg = [&](const char* key) -> const std::string* {
        auto it = args.find(key);
        return it != args.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };

    if (operation.substr(0, 7) == "window.") {
        WindowEntry* entry = find(window_label);
        if (entry == nullptr) {
            done(Reply::failure("window not found: " + std::string(window_label)));
            return;
        }
        done(window_operation(*this, *entry, operation));
        return;
    }
    if (operation == "event.listen") {
        if (string_arg("event") == nullptr) {
            done(Reply::failure("invalid args `event` for command `event.listen`: expected a "
                                "string"));
            return;
        }
        done(Reply::success(std::to_string(next_listener_id())));
        return;
    }
    if (operation == "event.unlisten") {
        // Listeners live in the page's script; the host only hands out their ids.
        done(Reply::success("null"));
        return;
    }
    if (operation == "autostart.enable") {
        done(from_status(autostart_enable()));
        return;
    }
    if (operation == "autostart.disable") {
        done(from_status(autostart_disable()));
        return;
    }
    if (operation == "autostart.is_enabled") {
        auto enabled = autostart_is_enabled();
        done(enabled.ok() ? Reply::success(enabled.value() ? "true" : "false")
                          : Reply::failure(enabled.error()));
        return;
    }
    if (operation == "opener.open_url") {
        const std::string* url = string_arg("url");
        if (url == nullptr) {
            done(Reply::failure("invalid args `url` for command `opener.open_url`: expected a "
                                "string"));
            return;
        }
        if (auto invalid = permissions::validate_open_url(*url)) {
            done(Reply::failure(*invalid));
            return;
        }
        done(from_status(open_external(*url)));
        return;
    }
    done(Reply::failure(std::string(operation) + " is not available on this platform"));
}

} // namespace lumra::shell::gtk
