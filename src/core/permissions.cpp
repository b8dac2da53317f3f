#include "core/permissions.hpp"

#include <algorithm>
#include <array>
#include <locale>
#include <regex>

namespace lumra::permissions {
namespace {

constexpr Grant grants[] = {
#define LUMRA_GRANT(group, name) Grant{#group, name},
#define LUMRA_EXISTS(name)
#include "permissions.def"
#undef LUMRA_GRANT
#undef LUMRA_EXISTS
};

constexpr std::string_view withheld[] = {
#define LUMRA_GRANT(group, name)
#define LUMRA_EXISTS(name) std::string_view{name},
#include "permissions.def"
#undef LUMRA_GRANT
#undef LUMRA_EXISTS
};

// The windows every grant applies to: their labels, and the same windows as looked up.
constexpr std::array<std::string_view, 2> windows{"main", "mini"};
constexpr std::array<identity::WindowKind, 2> window_kinds{identity::WindowKind::main,
                                                           identity::WindowKind::mini};

constexpr std::string_view open_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

bool is_granted_name(std::string_view operation) {
    return std::any_of(std::begin(grants), std::end(grants),
                       [&](const Grant& g) { return g.name == operation; });
}

bool is_known_name(std::string_view operation) {
    return std::find(std::begin(withheld), std::end(withheld), operation) != std::end(withheld);
}

} // namespace

std::span<const Grant> granted() {
    return grants;
}
std::span<const std::string_view> not_granted() {
    return withheld;
}
std::span<const std::string_view> granted_windows() {
    return windows;
}
std::string_view open_url_pattern() {
    return open_pattern;
}

Verdict operation_listing(std::string_view operation) {
    if (is_granted_name(operation))
        return Verdict::granted;
    return is_known_name(operation) ? Verdict::not_allowed : Verdict::not_found;
}

Verdict check(Verdict listed, std::optional<identity::WindowKind> window, bool local_origin) {
    if (listed != Verdict::granted)
        return listed;
    const bool window_ok = window && std::find(window_kinds.begin(), window_kinds.end(), *window) !=
                                         window_kinds.end();
    return window_ok && local_origin ? Verdict::granted : Verdict::not_allowed;
}

Verdict check(std::string_view operation, std::optional<identity::WindowKind> window,
              bool local_origin) {
    return check(operation_listing(operation), window, local_origin);
}

Verdict check(std::string_view operation, std::string_view window_label, bool local_origin) {
    const auto label = std::find(windows.begin(), windows.end(), window_label);
    std::optional<identity::WindowKind> window;
    if (label != windows.end())
        window = window_kinds[static_cast<std::size_t>(label - windows.begin())];
    return check(operation, window, local_origin);
}

std::string refusal_text(Verdict verdict, std::string_view operation) {
    switch (verdict) {
    case Verdict::granted:
        return {};
    case Verdict::not_allowed:
        return "Command " + std::string(operation) + " not allowed by ACL";
    case Verdict::not_found:
        break;
    }
    return "Command " + std::string(operation) + " not found";
}

std::optional<std::string> validate_open_url(std::string_view url) {
    // ECMAScript \w is ASCII-only ([A-Za-z0-9_]); the address is matched byte for byte.
    // Whether the pattern matches depends only on the address's first ten bytes (the longest
    // scheme, one word character, one more character), and the backtracking matcher recurses
    // once per character, so a long address is matched by its head alone.
    static const std::regex pattern = [] {
        // The classic locale keeps \w at [A-Za-z0-9_] whatever locale the toolkit sets.
        std::regex re;
        re.imbue(std::locale::classic());
        // A scheme has no case (RFC 3986), so "HTTPS://" opens as "https://" does.
        re.assign(std::string(open_pattern), std::regex::ECMAScript | std::regex::icase);
        return re;
    }();
    const std::string_view head = url.substr(0, 32);
    if (std::regex_search(head.begin(), head.end(), pattern)) {
        return std::nullopt;
    }
    return "Scoped command argument at position 0 was found, but failed regex validation " +
           std::string(open_pattern);
}

bool openable_address(std::string_view url) {
    return !validate_open_url(url).has_value();
}

} // namespace lumra::permissions
