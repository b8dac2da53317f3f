#pragma once
// A request's address as libcurl parses it: its parts, the normalised form the error texts name,
// and whether it carries a user name or a password.
#include <optional>
#include <string>

#include <curl/curl.h>

namespace lumra::request_address {

// One part of the parsed address, or nothing when it has none.
std::optional<std::string> part(CURLU* u, CURLUPart which);

// The address as the request will use it: scheme and host in lower case, a default port
// left out, an empty path written "/", dot segments resolved. Nothing on failure.
std::optional<std::string> normalise(CURLU* u);

// The normalised form of an address text, or the text as it is when it does not parse.
std::string normalise_text(const std::string& url);

// A user name or a password in the address: libcurl would send them as an Authorization header.
bool has_credentials(CURLU* u);

// The normalised address for an error text, its user name and password taken out of `u`.
std::string without_credentials(CURLU* u);

} // namespace lumra::request_address
