#pragma once
// One GET of a picture (a song's cover for its notification); blocking, call it from a worker
// thread. Its bounds in size and time are tighter than the page's JSON fetch's: a cover is a
// nicety, and a server that never answers or never stops must not keep a thread or fill memory.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace lumra {

struct PictureLimits {
    std::size_t max_bytes = 4 * 1024 * 1024;
    std::chrono::milliseconds connect_timeout{10000};
    std::chrono::milliseconds total_timeout{20000}; // connecting included
    long max_redirects = 5;
};

// Success: the body's bytes of a 2xx answer, as sent (nobody here decodes them).
// Failure: a short text ("HTTP 404 Not Found", "the picture is larger than 4194304 bytes",
// "timed out", "not an http or https address", ...).
Result<std::string> fetch_picture(std::string_view url, const PictureLimits& limits = {});

} // namespace lumra
