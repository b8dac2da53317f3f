#pragma once
// The facility operations the page may call, for which windows and origins.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/identity.hpp"

namespace lumra::permissions {

enum class Verdict { granted, not_allowed, not_found };

// `operation` is a facility operation name such as "window.minimize".
// local_origin: the request came from the page's own origin.
Verdict check(std::string_view operation, std::string_view window_label, bool local_origin);
// The same check once the label has been looked up (nothing: no window of the player's).
Verdict check(std::string_view operation, std::optional<identity::WindowKind> window,
              bool local_origin);
// The same check for an operation whose name was looked up in the permission set before:
// `listed` is what operation_listing() said of it.
Verdict check(Verdict listed, std::optional<identity::WindowKind> window, bool local_origin);
// What the permission set says of the name alone: granted (to the windows below), withheld
// (not_allowed), or not there at all (not_found).
Verdict operation_listing(std::string_view operation);

// "Command X not allowed by ACL" / "Command X not found".
std::string refusal_text(Verdict verdict, std::string_view operation);

// The one rule for addresses handed to the desktop: http, https, mailto or tel (the scheme in
// any case), then a word character and one more; no control character or line separator
// anywhere; a mailto
// address with no fields but to, cc, subject and body. Nothing when the address passes,
// otherwise the validation error text the page is given. The page's copy, which the host's
// script is built from too, is renderer/src/bridge/openableAddress.ts.
std::optional<std::string> validate_open_url(std::string_view url);
bool openable_address(std::string_view url);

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
// The pattern the head of an address must match, without regard to case.
std::string_view open_url_pattern();

} // namespace lumra::permissions
