#pragma once
// The two ways of showing the tray icon; tray.cpp picks one.
#include <memory>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "core/result.hpp"
#include "shell/gtk/app/gobject.hpp"
#include "shell/tray.hpp"

namespace lumra::shell::gtk {

// Whether an org.kde.StatusNotifierWatcher owns its name on this bus right now.
bool status_notifier_watcher_present(GDBusConnection* bus);

// A StatusNotifierItem with a dbusmenu, registered with the watcher.
Result<std::unique_ptr<Tray>> create_sni_tray(GDBusConnection* bus, const TraySpec& spec);

// The names of the methods and properties the StatusNotifierItem's menu answers, one row each
// in its table, for the check against the menu's introspection text.
std::vector<std::string_view> dbusmenu_method_names();
std::vector<std::string_view> dbusmenu_property_names();

// A GtkStatusIcon (XEmbed system tray protocol). Needs an X11 display.
Result<std::unique_ptr<Tray>> create_xembed_tray(const TraySpec& spec);

} // namespace lumra::shell::gtk
