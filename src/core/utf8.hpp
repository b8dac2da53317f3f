#pragma once
// UTF-8 checks and repair shared by the store, the asset paths and the JSON fetch.
#include <string>
#include <string_view>

namespace lumra::utf8 {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid(std::string_view text);

// Each maximal ill-formed subsequence becomes U+FFFD.
std::string repair(std::string_view bytes);

} // namespace lumra::utf8
