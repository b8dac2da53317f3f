#pragma once
// The content security policy sent with every HTML document of the page's origin.
#include <span>
#include <string>
#include <string_view>

#include "core/assets.hpp"

namespace lumra::csp {

// The compiled-in policy text, built from the station and service base addresses.
std::string_view policy_text();

// Splits the policy into directives, ensures 'self' and appends the hashes to script-src and
// style-src, and writes it back joined by "; " without a final ";".
std::string compose(std::string_view policy, std::span<const assets::CspHash> hashes);

} // namespace lumra::csp
