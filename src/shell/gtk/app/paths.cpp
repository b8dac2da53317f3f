// Per-user folders, named the XDG way through GLib so $XDG_DATA_HOME / $XDG_CACHE_HOME and the
// home-folder fallbacks behave as in every other GLib program on the desktop.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <glib.h>
#include <unistd.h>

#include "core/durable_file.hpp"
#include "core/identity.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk/app/xdg_dirs.hpp"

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

Status shell::web_storage_writable(const std::filesystem::path& web_data) {
    // The engine's own folder name for local storage under its base data folder.
    const std::filesystem::path dir = web_data / "localstorage";
    std::error_code created;
    std::filesystem::create_directories(dir, created);
    // access() also refuses a write on a read-only file system, whoever asks.
    if (created || ::access(dir.c_str(), W_OK) != 0) {
        const std::string why = created ? created.message() : std::strerror(errno);
        return Status::failure(dir.string() + " cannot be written (" + why + ")");
    }
    return Status::success();
}

Result<std::filesystem::path> shell::web_cache_dir() {
    return gtk::folder_under(gtk::xdg::cache_home(), "cache", "");
}

} // namespace lumra
