#pragma once
// Desktop facilities outside the windows: start at login, the default handler, folders.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace lumra::shell {

// Start at login: an autostart entry launching this executable with "--hidden": the path the
// program was installed under, not where a replaced executable once was.
Status autostart_enable();
Status autostart_disable();
Result<bool> autostart_is_enabled();
// At start: an enabled entry whose program is gone (an upgrade moved it, or an older player
// wrote the path of a replaced executable) is written again for this executable. True when it
// was.
Result<bool> autostart_refresh();

// Hands the address to the desktop's default handler without waiting for it. UI thread only
// (it asks GDK for a launch context). Refuses anything but http, https, mailto and tel.
Status open_external(std::string_view url);

// The per-user application data folder for the identifier (created if missing);
// failure means the system cannot name one.
Result<std::filesystem::path> app_data_dir();
// Per-user folders for the web view's profile (local storage, cache); the data lives in the
// application data folder (created if missing).
std::filesystem::path web_data_dir(const std::filesystem::path& app_data);
// The folder where the web view keeps the page's local storage (the listener's settings) under
// the profile's data folder; failure names it and says why it cannot be written.
Status web_storage_writable(const std::filesystem::path& web_data);
Result<std::filesystem::path> web_cache_dir();

} // namespace lumra::shell
