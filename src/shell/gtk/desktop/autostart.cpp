// Start at login through an XDG autostart entry in $XDG_CONFIG_HOME/autostart/, which every
// freedesktop session (GNOME, KDE, Xfce, LXQt...) runs at login.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <glib.h>
#include <glib/gstdio.h>

#include "core/identity.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk/app/gobject.hpp"
#include "shell/gtk/app/xdg_dirs.hpp"
#include "shell/gtk/desktop/desktop_entry.hpp"

// The path the package installs the program under (a build setting).
#ifndef LUMRA_INSTALLED_EXECUTABLE
#define LUMRA_INSTALLED_EXECUTABLE ""
#endif

namespace lumra::shell::gtk {
namespace {

Result<std::filesystem::path> entry_path() {
    const std::string config = xdg::config_home();
    if (config.empty())
        return Result<std::filesystem::path>::failure("no per-user configuration folder");
    return Result<std::filesystem::path>::success(std::filesystem::path(config) / "autostart" /
                                                  (std::string(identity::identifier) + ".desktop"));
}

// The real path of an executable file, or empty.
std::string real_executable(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    std::string out = resolved != nullptr ? resolved : "";
    std::free(resolved);
    if (out.empty() || !g_file_test(out.c_str(), G_FILE_TEST_IS_REGULAR) ||
        !g_file_test(out.c_str(), G_FILE_TEST_IS_EXECUTABLE))
        return {};
    return out;
}

Result<std::string> executable_path() {
    GError* error = nullptr;
    CString target(g_file_read_link("/proc/self/exe", &error));
    if (!target) {
        std::string text = error ? error->message : "unreadable";
        g_clear_error(&error);
        return Result<std::string>::failure("cannot name this executable: " + text);
    }
    return desktop_entry::login_executable(target.get(), LUMRA_INSTALLED_EXECUTABLE,
                                           real_executable);
}

Result<std::string> read_entry(const std::filesystem::path& path) {
    gchar* raw_data = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(path.c_str(), &raw_data, &length, &error)) {
        const bool absent = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        std::string message = error ? error->message : "read failed";
        g_clear_error(&error);
        return Result<std::string>::failure(absent ? std::string() : message);
    }
    CString data(raw_data);
    return Result<std::string>::success(std::string(data.get(), length));
}

} // namespace
} // namespace lumra::shell::gtk

namespace lumra {

Status shell::autostart_enable() {
    const auto where = gtk::entry_path();
    if (!where)
        return Status::failure(where.error());
    const auto& path = where.value();
    auto exe = gtk::executable_path();
    if (!exe)
        return Status::failure(exe.error());
    if (g_mkdir_with_parents(path.parent_path().c_str(), 0700) != 0) {
        return Status::failure("cannot create " + path.parent_path().string() + ": " +
                               std::strerror(errno));
    }
    const std::string text = gtk::desktop_entry::autostart_entry(
        exe.value(), identity::product_name, identity::identifier);
    // Written to a temporary file renamed over the entry, so a session starting meanwhile sees
    // the old entry or the new one, never half of one. Others may read it but never change it,
    // whatever the umask: what it names runs at the next login.
    GError* error = nullptr;
    if (!g_file_set_contents_full(
            path.c_str(), text.data(), static_cast<gssize>(text.size()),
            static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                               G_FILE_SET_CONTENTS_ONLY_EXISTING),
            0644, &error)) {
        std::string message = error ? error->message : "write failed";
        g_clear_error(&error);
        return Status::failure(message);
    }
    return Status::success();
}

Status shell::autostart_disable() {
    const auto where = gtk::entry_path();
    if (!where)
        return Status::failure(where.error());
    const auto& path = where.value();
    if (g_unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Status::failure("cannot remove " + path.string() + ": " + std::strerror(errno));
    }
    return Status::success();
}

Result<bool> shell::autostart_is_enabled() {
    const auto where = gtk::entry_path();
    if (!where)
        return Result<bool>::failure(where.error());
    const auto text = gtk::read_entry(where.value());
    if (!text) {
        if (text.error().empty())
            return Result<bool>::success(false);
        return Result<bool>::failure(text.error());
    }
    return Result<bool>::success(gtk::desktop_entry::autostart_entry_enabled(text.value()));
}

Result<bool> shell::autostart_refresh() {
    const auto where = gtk::entry_path();
    if (!where)
        return Result<bool>::failure(where.error());
    const auto text = gtk::read_entry(where.value());
    if (!text) {
        if (text.error().empty())
            return Result<bool>::success(false); // no entry: start at login is off
        return Result<bool>::failure(text.error());
    }
    if (!gtk::desktop_entry::autostart_entry_enabled(text.value()))
        return Result<bool>::success(false);
    const std::string program = gtk::desktop_entry::autostart_entry_program(text.value());
    if (!program.empty() && !gtk::real_executable(program).empty())
        return Result<bool>::success(false);
    if (Status written = autostart_enable(); !written)
        return Result<bool>::failure(written.error());
    return Result<bool>::success(true);
}

} // namespace lumra
