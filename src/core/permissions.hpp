#pragma once
// The facility operations the page may call, for which windows and origins.
#include <optional>
#include <string>
#include <string_view>

namespace lumra::permissions {

enum class Verdict { granted, not_allowed, not_found };

// `operation` is a facility operation name such as "window.minimize".
// local_origin: the request came from the page's own origin.
Verdict check(std::string_view operation, std::string_view window_label, bool local_origin);

// "Command X not allowed by ACL" / "Command X not found".
std::string refusal_text(Verdict verdict, std::string_view operation);

// Nothing when the opener accepts the address, otherwise the validation error text.
std::optional<std::string> validate_open_url(std::string_view url);

} // namespace lumra::permissions
