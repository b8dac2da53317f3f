// Hands addresses to the desktop's default handler (the browser, the mail program, the phone
// application) through GIO, which also goes through the desktop portal inside a sandbox.
#include <memory>
#include <string>

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "core/permissions.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk/app/gobject.hpp"
#include "shell/gtk/display/child_display.hpp"
#include "shell/gtk/web/web_processes.hpp"

namespace lumra::shell::gtk {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::string> url(static_cast<std::string*>(data));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
        g_warning("open %s: %s", url->c_str(), error ? error->message : "failed");
        g_clear_error(&error);
    }
}

} // namespace
} // namespace lumra::shell::gtk

namespace lumra {

Status shell::open_external(std::string_view url) {
    // The page's permission layer has already checked the address; this is the last line.
    if (!permissions::openable_address(url)) {
        return Status::failure("refused to open an address that is not http, https, mailto or tel");
    }
    auto* text = new std::string(url);
    gtk::Ref<GAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default()) {
        context = gtk::Ref<GAppLaunchContext>::adopt(
            G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
        gtk::restore_launched_programs_backend(context.get());
        gtk::restore_launched_programs_session_bus(context.get());
        gtk::restore_launched_programs_sound_streams(context.get());
    }
    g_app_info_launch_default_for_uri_async(text->c_str(), context.get(), nullptr, gtk::on_launched,
                                            text);
    return Status::success();
}

} // namespace lumra
