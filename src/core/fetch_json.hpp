#pragma once
// One GET of a JSON document for the page; blocking, call it from a worker thread.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace lumra {

// How long a request may wait and how much it may read. The defaults are the player's; tests
// shorten them.
struct FetchLimits {
    // Until the connection (TLS included) is up.
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    // Fails once fewer than `low_speed_bytes` a second arrived for `low_speed_time`: a server
    // that accepts and never answers, or a connection a suspended laptop left half open.
    long low_speed_bytes = 1;
    std::chrono::seconds low_speed_time{30};
    // Far above any document the player reads; an address that never ends (the stream itself)
    // is refused here rather than read until memory runs out.
    std::size_t max_body_bytes = std::size_t{8} * 1024 * 1024;
};

// Success: the body's JSON text as the server sent it, without the white space around it (the
// page parses it; nothing here builds the value).
// Failure: the error text ("HTTP 404 Not Found", "error sending request for url (...)",
// "connection timed out for url (...)", "response stalled for url (...)", "response body too
// large for url (...)", "user name or password in address for url (...)", ...). An address
// that names a user or a password, first or after a redirect, is never requested.
Result<std::string> fetch_json(std::string_view url, const FetchLimits& limits = {});

} // namespace lumra
