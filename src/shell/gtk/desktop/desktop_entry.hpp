#pragma once
// Pure helpers of the desktop facilities: the start-at-login entry's text and the addresses the
// opener hands on. Testable without a desktop.
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace lumra::shell::gtk::desktop_entry {

// One argument of a desktop entry's Exec line: quoted when it holds a reserved character,
// with '"', '`', '$' and '\' escaped inside the quotes and '%' doubled (field codes). The result
// still gets the key file's own string escaping when written.
std::string quote_exec_argument(std::string_view arg);

// The whole autostart entry launching `executable` with "--hidden".
std::string autostart_entry(std::string_view executable, std::string_view name,
                            std::string_view icon);

// Whether an entry's text asks the session to start it: a [Desktop Entry] group, neither
// Hidden=true nor X-GNOME-Autostart-enabled=false. Unreadable text counts as not enabled.
bool autostart_entry_enabled(std::string_view text);

// The program an entry's Exec line starts (its first argument as a session reads it), or
// empty when the text has none.
std::string autostart_entry_program(std::string_view text);

// The path a login entry should start, from what /proc/self/exe reads (`running`: the path, with
// " (deleted)" after it once the file was replaced or removed while the program runs, as a
// package upgrade does) and the path the package installs the program under (`installed`,
// empty when unknown). `real_executable` gives a path's real path when it names an executable
// file, else empty. The installed path when the program runs from there; never a deleted one.
Result<std::string>
login_executable(std::string_view running, std::string_view installed,
                 const std::function<std::string(const std::string& path)>& real_executable);

} // namespace lumra::shell::gtk::desktop_entry
