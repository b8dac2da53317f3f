#pragma once
// The standard reason phrases of HTTP status codes, for the fetches' error texts.
#include <string_view>

namespace lumra::http_status {

// The standard reason phrase of an HTTP status code, empty when the code has none.
std::string_view reason_phrase(long code);

} // namespace lumra::http_status
