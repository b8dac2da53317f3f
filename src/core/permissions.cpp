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

constexpr std::string_view refusal_head = "Scoped command argument at position 0 was found, but ";

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return p == lower_ascii(t); });
}

// C0, DEL, C1 (U+0080 to U+009F) and the line and paragraph separators (U+2028, U+2029), the
// last two in UTF-8: a line break inside an address reaches the handler's command line whole.
bool holds_control_character(std::string_view url) {
    const auto byte = [&](std::size_t i) {
        return i < url.size() ? static_cast<unsigned char>(url[i]) : 0;
    };
    for (std::size_t i = 0; i < url.size(); ++i) {
        const unsigned char c = byte(i);
        if (c < 0x20 || c == 0x7f)
            return true;
        if (c == 0xc2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9f)
            return true;
        if (c == 0xe2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xa8 || byte(i + 2) == 0xa9))
            return true;
    }
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower_ascii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A field's name may be written with escapes ("%61ttach") and in any case; the mail program
// reads it decoded.
std::string field_name(std::string_view raw) {
    std::string name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 &&
            hex_value(raw[i + 2]) >= 0) {
            name += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
            i += 2;
        } else {
            name += raw[i];
        }
    }
    std::transform(name.begin(), name.end(), name.begin(), lower_ascii);
    return name;
}

// The fields a mail link may fill in; `attach` and its kin would hand over local files.
bool mail_fields_allowed(std::string_view url) {
    constexpr std::string_view fields[] = {"to", "cc", "subject", "body"};
    const auto query = url.find('?');
    if (query == std::string_view::npos)
        return true;
    std::string_view rest = url.substr(query + 1);
    while (true) {
        const auto end = rest.find('&');
        const std::string_view field = rest.substr(0, end);
        if (!field.empty()) {
            const auto equals = field.find('=');
            if (equals == std::string_view::npos ||
                std::find(std::begin(fields), std::end(fields),
                          field_name(field.substr(0, equals))) == std::end(fields))
                return false;
        }
        if (end == std::string_view::npos)
            return true;
        rest.remove_prefix(end + 1);
    }
}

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
    if (!std::regex_search(head.begin(), head.end(), pattern))
        return std::string(refusal_head) + "failed regex validation " + std::string(open_pattern);
    if (holds_control_character(url))
        return std::string(refusal_head) + "holds a control character or line separator";
    if (starts_with_any_case(url, "mailto:") && !mail_fields_allowed(url))
        return std::string(refusal_head) +
               "a mailto address may carry only the fields to, cc, subject and body";
    return std::nullopt;
}

bool openable_address(std::string_view url) {
    return !validate_open_url(url).has_value();
}

} // namespace lumra::permissions
