// Per-user folders, named the XDG way through GLib so $XDG_DATA_HOME / $XDG_CACHE_HOME and the
// home-folder fallbacks behave exactly as every other GLib program on the desktop.
#include <filesystem>
#include <string>
#include <system_error>

#include <glib.h>

#include "core/identity.hpp"
#include "shell/desktop.hpp"

namespace lumra::shell {
namespace {

// GLib returns "" (or a relative nonsense path) only when neither the variable nor a home
// folder exists; that is the one case we report as failure.
Result<std::filesystem::path> folder_under(const char* base, std::string_view what,
                                           std::string_view leaf) {
    if (base == nullptr || *base == '\0') {
        return Result<std::filesystem::path>::failure("no per-user " + std::string(what) +
                                                      " folder can be named");
    }
    std::filesystem::path dir(base);
    if (!dir.is_absolute()) {
        return Result<std::filesystem::path>::failure("the per-user " + std::string(what) +
                                                      " folder is not absolute: " + dir.string());
    }
    dir /= std::string(identity::identifier);
    if (!leaf.empty())
        dir /= std::string(leaf);
    // Creating it is a convenience; whoever writes there reports the real error.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return Result<std::filesystem::path>::success(std::move(dir));
}

} // namespace

Result<std::filesystem::path> app_data_dir() {
    return folder_under(g_get_user_data_dir(), "data", "");
}

Result<std::filesystem::path> web_data_dir() {
    return folder_under(g_get_user_data_dir(), "data", "webkit");
}

Result<std::filesystem::path> web_cache_dir() {
    return folder_under(g_get_user_cache_dir(), "cache", "");
}

} // namespace lumra::shell
