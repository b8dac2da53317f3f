#pragma once
// Brotli at the highest quality, for the embedded asset table and the tests that build tables
// of their own. The player itself only ever decodes.
#include <string>
#include <string_view>

namespace lumra::tools {

// Throws std::runtime_error when the encoder fails.
std::string brotli_compress(std::string_view bytes);

} // namespace lumra::tools
