#pragma once
// The XDG base folders as GLib names them, with one correction: the XDG rules say a relative
// path in $XDG_*_HOME is invalid and is ignored, which GLib does not do, so such a value falls
// back to the default under the home folder. Empty when no folder can be named at all.
#include <string>

#include <glib.h>

#include "shell/gtk/app/gobject.hpp"

namespace lumra::shell::gtk::xdg {

inline std::string base(const char* from_glib, const char* under_home) {
    if (from_glib != nullptr && g_path_is_absolute(from_glib))
        return from_glib;
    const char* home = g_get_home_dir();
    if (home == nullptr || !g_path_is_absolute(home))
        return {};
    CString joined(g_build_filename(home, under_home, nullptr));
    return joined.get();
}

inline std::string data_home() {
    return base(g_get_user_data_dir(), ".local/share");
}
inline std::string cache_home() {
    return base(g_get_user_cache_dir(), ".cache");
}
inline std::string config_home() {
    return base(g_get_user_config_dir(), ".config");
}

} // namespace lumra::shell::gtk::xdg
