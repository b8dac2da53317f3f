#pragma once
// What every request of the player's shares, whatever it fetches.
#include <string_view>

#include <curl/curl.h>

namespace lumra {

// Sets on `handle` the transport the player's requests all use: http and https only (redirects
// too, at most `max_redirects`), TLS 1.2 or later checked against the compiled-in roots and
// nothing on disk, proxies from the usual environment variables for `scheme`, no signals.
// False when libcurl refused one of the options.
bool set_transport_options(CURL* handle, std::string_view scheme, long max_redirects);

} // namespace lumra
