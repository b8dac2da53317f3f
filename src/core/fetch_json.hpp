#pragma once
// One GET of a JSON document for the page; blocking, call it from a worker thread.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace lumra {

// Success: the body re-serialised as compact JSON text (the parsed value).
// Failure: the error text ("HTTP 404 Not Found", "error sending request for url (...)", ...).
Result<std::string> fetch_json(std::string_view url);

} // namespace lumra
