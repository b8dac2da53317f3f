#pragma once
// Pure helpers of the desktop facilities: the start-at-login entry's text and the addresses the
// opener hands on. Testable without a desktop.
#include <string>
#include <string_view>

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

// http, https, mailto and tel addresses (scheme compared without regard to case).
bool openable_address(std::string_view url);

} // namespace lumra::shell::gtk::desktop_entry
