// The facility operations the page calls, as entries of the command table. The dispatcher has
// checked the permission set and decoded the arguments by the time a handler runs.
#include "core/permissions.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk/backend/backend_private.hpp"

#include <string_view>

namespace lumra::shell::gtk {
namespace {

using commands::Access;
using commands::Call;
using commands::Command;
using commands::Reply;
using commands::Runs;

Reply from_status(const Status& status) {
    return status.ok() ? Reply::success("null") : Reply::failure(status.error());
}

Reply from_flag(bool flag) {
    return Reply::success(flag ? "true" : "false");
}

Command operation(std::string name, std::vector<std::string> arguments,
                  std::function<Reply(const Call&)> handler) {
    return {std::move(name), std::move(arguments), Runs::ui, Access::granted, std::move(handler)};
}

// An operation on the calling window.
Command window_operation(Backend& backend, std::string name,
                         std::function<Reply(const WindowEntry&)> act) {
    return operation(std::move(name), {}, [&backend, act = std::move(act)](const Call& call) {
        const WindowEntry* entry = backend.native().find(call.window);
        if (entry == nullptr)
            return Reply::failure("window not found: " + call.window);
        return act(*entry);
    });
}

void maximize(GtkWindow* window) {
    // A fixed-size window (the mini player) never fills the screen, whatever asks: a double
    // click in its drag strip included.
    if (gtk_window_get_resizable(window))
        gtk_window_maximize(window);
}

// The engine derives the colour scheme its pages prefer from the toolkit's settings: dark when
// the application asks for the dark variant or the theme's name says dark. The light scheme
// therefore also needs a theme name without that suffix.
Reply set_color_scheme(std::string_view theme) {
    bool dark = false;
    if (theme == "dark")
        dark = true;
    else if (theme != "light")
        return Reply::failure("unknown theme: " + std::string(theme));
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr)
        return Reply::failure("no toolkit settings");
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    if (!dark) {
        char* raw = nullptr;
        g_object_get(settings, "gtk-theme-name", &raw, nullptr);
        CString name(raw);
        std::string_view current = name ? name.get() : "";
        for (std::string_view suffix : {"-dark", "-Dark", ":dark"}) {
            if (current.ends_with(suffix)) {
                std::string light(current.substr(0, current.size() - suffix.size()));
                g_object_set(settings, "gtk-theme-name", light.c_str(), nullptr);
                break;
            }
        }
    }
    return Reply::success("null");
}

} // namespace

Status add_facility_operations(commands::Table& table, Backend& backend) {
    std::vector<Command> operations;
    auto on_window = [&](std::string name, std::function<Reply(const WindowEntry&)> act) {
        operations.push_back(window_operation(backend, std::move(name), std::move(act)));
    };
    on_window("window.minimize", [](const WindowEntry& entry) {
        gtk_window_iconify(entry.window);
        return from_status(Status::success());
    });
    on_window("window.maximize", [](const WindowEntry& entry) {
        maximize(entry.window);
        return from_status(Status::success());
    });
    on_window("window.unmaximize", [](const WindowEntry& entry) {
        gtk_window_unmaximize(entry.window);
        return from_status(Status::success());
    });
    on_window("window.toggle_maximize", [](const WindowEntry& entry) {
        if (gtk_window_is_maximized(entry.window))
            gtk_window_unmaximize(entry.window);
        else
            maximize(entry.window);
        return from_status(Status::success());
    });
    on_window("window.is_maximized", [](const WindowEntry& entry) {
        return from_flag(gtk_window_is_maximized(entry.window));
    });
    on_window("window.close", [](const WindowEntry& entry) {
        // A close request like the system's own: the window's close handler decides.
        gtk_window_close(entry.window);
        return from_status(Status::success());
    });
    on_window("window.hide", [&backend](const WindowEntry& entry) {
        return from_status(backend.hide(entry.label));
    });
    on_window("window.show", [&backend](const WindowEntry& entry) {
        return from_status(backend.show(entry.label));
    });
    on_window("window.set_focus", [](const WindowEntry& entry) {
        gtk_window_present_with_time(entry.window, gtk_get_current_event_time());
        return from_status(Status::success());
    });
    on_window("window.start_dragging", [](const WindowEntry& entry) {
        // The command arrives after the press; the move starts from that press, which the
        // window manager still sees as the held button.
        const PointerPress& press = entry.press;
        if (press.button == 0)
            return Reply::failure("no pointer press to drag from");
        gtk_window_begin_move_drag(entry.window, static_cast<gint>(press.button),
                                   static_cast<gint>(press.root_x), static_cast<gint>(press.root_y),
                                   press.time);
        return from_status(Status::success());
    });
    operations.push_back(operation("event.listen", {"event"}, [&backend](const Call& call) {
        auto id = backend.native().next_listener_id();
        backend.native().listener_added(call.window, call.arguments[0]);
        return Reply::success(std::to_string(id));
    }));
    // Handlers live in the page's script; the host counts them per event, so that it sends an
    // event only to the windows that listen for it.
    operations.push_back(operation("event.unlisten", {"event"}, [&backend](const Call& call) {
        backend.native().listener_removed(call.window, call.arguments[0]);
        return Reply::success("null");
    }));
    operations.push_back(operation("autostart.enable", {},
                                   [](const Call&) { return from_status(autostart_enable()); }));
    operations.push_back(operation("autostart.disable", {},
                                   [](const Call&) { return from_status(autostart_disable()); }));
    operations.push_back(operation("autostart.is_enabled", {}, [](const Call&) {
        auto enabled = autostart_is_enabled();
        return enabled.ok() ? from_flag(enabled.value()) : Reply::failure(enabled.error());
    }));
    operations.push_back(operation("opener.open_url", {"url"}, [](const Call& call) {
        const std::string& url = call.arguments[0];
        if (auto invalid = permissions::validate_open_url(url))
            return Reply::failure(*invalid);
        return from_status(open_external(url));
    }));
    operations.push_back(operation("app.set_app_theme", {"theme"}, [](const Call& call) {
        return set_color_scheme(call.arguments[0]);
    }));
    for (Command& command : operations) {
        if (Status added = table.add(std::move(command)); !added)
            return added;
    }
    return Status::success();
}

} // namespace lumra::shell::gtk
