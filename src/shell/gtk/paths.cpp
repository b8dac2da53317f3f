// Per-user folders, named the XDG way through GLib so $XDG_DATA_HOME / $XDG_CACHE_HOME and the
// home-folder fallbacks behave as in every other GLib program on the desktop.
#include <filesystem>
#include <string>

#include <glib.h>

#include "core/durable_file.hpp"
#include "core/identity.hpp"
#include "shell/desktop.hpp"
#include "xdg_dirs.hpp"

namespace lumra::shell::gtk {
namespace {

// Failure only when neither the variable nor a home folder names a place.
Result<std::filesystem::path> folder_under(const std::string& base, std::string_view what,
                                           std::string_view leaf) {
    if (base.empty()) {
        return Result<std::filesystem::path>::failure("no per-user " + std::string(what) +
                                                      " folder can be named");
    }
    std::filesystem::path dir(base);
    dir /= std::string(identity::identifier);
    if (!leaf.empty())
        dir /= std::string(leaf);
    // The user's alone, whatever the umask. Creating it is a convenience; whoever writes there
    // reports the real error.
    (void)durable_file::make_private_folder(dir);
    return Result<std::filesystem::path>::success(std::move(dir));
}

} // namespace
} // namespace lumra::shell::gtk

namespace lumra {

Result<std::filesystem::path> shell::app_data_dir() {
    return gtk::folder_under(gtk::xdg::data_home(), "data", "");
}

std::filesystem::path shell::web_data_dir(const std::filesystem::path& app_data) {
    std::filesystem::path dir = app_data / "webkit";
    (void)durable_file::make_private_folder(dir);
    return dir;
}

Result<std::filesystem::path> shell::web_cache_dir() {
    return gtk::folder_under(gtk::xdg::cache_home(), "cache", "");
}

} // namespace lumra
