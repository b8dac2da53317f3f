#pragma once
// The facility operations the page may call, for which windows and origins.
#include <optional>
#include <span>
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

// The compiled set (config/permissions.def), for inspection.
struct Grant {
    std::string_view group; // facility group, e.g. "window_query"
    std::string_view name;  // operation name, e.g. "window.is_maximized"
};
std::span<const Grant> granted();
// Operations the host has but does not grant.
std::span<const std::string_view> not_granted();
// The window labels every grant applies to.
std::span<const std::string_view> granted_windows();
// The pattern the opener checks addresses against.
std::string_view open_url_pattern();

} // namespace lumra::permissions
