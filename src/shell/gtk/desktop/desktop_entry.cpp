#include "shell/gtk/desktop/desktop_entry.hpp"

#include <glib.h>

#include "shell/gtk/app/gobject.hpp"

namespace lumra::shell::gtk::desktop_entry {
namespace {

constexpr const char* group = "Desktop Entry";

} // namespace

std::string quote_exec_argument(std::string_view arg) {
    // The reserved characters of the Exec key; an empty argument also needs quotes to survive.
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    bool needs_quotes = arg.empty();
    for (char c : arg) {
        if (reserved.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20) {
            needs_quotes = true;
        }
    }
    std::string out;
    if (needs_quotes)
        out += '"';
    for (char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c;
    }
    if (needs_quotes)
        out += '"';
    return out;
}

std::string autostart_entry(std::string_view executable, std::string_view name,
                            std::string_view icon) {
    KeyFile kf(g_key_file_new());
    const std::string exec = quote_exec_argument(executable) + " --hidden";
    g_key_file_set_string(kf.get(), group, "Type", "Application");
    g_key_file_set_string(kf.get(), group, "Name", std::string(name).c_str());
    // set_string adds the key file's escapes (\\, \n, \s...) on top of the Exec quoting.
    g_key_file_set_string(kf.get(), group, "Exec", exec.c_str());
    g_key_file_set_string(kf.get(), group, "Icon", std::string(icon).c_str());
    g_key_file_set_boolean(kf.get(), group, "Terminal", FALSE);
    g_key_file_set_boolean(kf.get(), group, "X-GNOME-Autostart-enabled", TRUE);
    gsize length = 0;
    CString data(g_key_file_to_data(kf.get(), &length, nullptr));
    return std::string(data.get(), length);
}

bool autostart_entry_enabled(std::string_view text) {
    KeyFile kf(g_key_file_new());
    if (!g_key_file_load_from_data(kf.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
        return false;
    }
    if (!g_key_file_has_group(kf.get(), group))
        return false;
    auto flag = [&](const char* key, bool fallback) {
        GError* raw_error = nullptr;
        const gboolean v = g_key_file_get_boolean(kf.get(), group, key, &raw_error);
        if (Error error(raw_error); error)
            return fallback;
        return v != FALSE;
    };
    return !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
}

std::string autostart_entry_program(std::string_view text) {
    KeyFile kf(g_key_file_new());
    if (!g_key_file_load_from_data(kf.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        return {};
    CString exec(g_key_file_get_string(kf.get(), group, "Exec", nullptr));
    if (!exec)
        return {};
    // Field codes: "%%" is a literal percent sign; the rest splits by the shell-like rules.
    std::string expanded;
    for (const char* p = exec.get(); *p != '\0'; ++p) {
        expanded += *p;
        if (p[0] == '%' && p[1] == '%')
            ++p;
    }
    gint argc = 0;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr))
        return {};
    std::string program = argc > 0 ? argv[0] : "";
    g_strfreev(argv);
    return program;
}

Result<std::string>
login_executable(std::string_view running, std::string_view installed,
                 const std::function<std::string(const std::string& path)>& real_executable) {
    using R = Result<std::string>;
    constexpr std::string_view deleted = " (deleted)";
    std::string path(running);
    std::string real = real_executable(path);
    if (real.empty() && path.ends_with(deleted)) {
        // Replaced while running: a new program is at the same path, unless it was removed.
        path.resize(path.size() - deleted.size());
        real = real_executable(path);
    }
    if (real.empty())
        return R::failure("cannot name this executable: " + path + " is gone");
    if (!installed.empty() && real_executable(std::string(installed)) == real)
        return R::success(std::string(installed));
    return R::success(std::move(path));
}

} // namespace lumra::shell::gtk::desktop_entry
