#pragma once
// The root certificates the JSON fetch trusts, compiled in at build time (PEM text).
#include <span>

namespace lumra::ca_bundle {

std::span<const unsigned char> pem();

} // namespace lumra::ca_bundle
