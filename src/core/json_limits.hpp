#pragma once
// Whether a fetched body is one JSON value within the player's limits, checked in one pass
// without building it (the page parses the reply itself).
#include <optional>
#include <string>

namespace lumra::json_limits {

// The reply made of a 2xx response's body, or nothing when the body is not one JSON value
// within the limits (UTF-8 without a byte order mark, nesting at most 128 deep, every number
// within a double's range, only white space after it). The value's own text is kept as sent;
// only the white space around it goes.
std::optional<std::string> checked_body(std::string body);

} // namespace lumra::json_limits
