// The address the page asks the opener to open. The check is a regular expression matched on
// the address's head only, then a scan for control characters and a mailto address's fields;
// this compares it with the rule written out by hand, on any bytes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/permissions.hpp"

namespace {

bool word(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// A scheme prefix in any case, a word character, then at least one character that is no line
// terminator.
bool head_passes(std::string_view url) {
    for (const std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
        if (starts_with_any_case(url, prefix) && url.size() >= prefix.size() + 2 &&
            word(url[prefix.size()]) && url[prefix.size() + 1] != '\n' &&
            url[prefix.size() + 1] != '\r') {
            return true;
        }
    }
    return false;
}

// No byte below 0x20, no 0x7f, and no UTF-8 sequence of U+0080 to U+009F, U+2028 or U+2029.
bool free_of_controls(std::string_view url) {
    const std::string text(url);
    for (const std::string_view sequence : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        if (text.find(sequence) != std::string::npos)
            return false;
    }
    for (std::size_t i = 0; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        const unsigned char next = i + 1 < url.size() ? static_cast<unsigned char>(url[i + 1]) : 0;
        if (c < 0x20 || c == 0x7f || (c == 0xc2 && next >= 0x80 && next < 0xa0))
            return false;
    }
    return true;
}

// Every non-empty piece between '&' after the first '?' is NAME=VALUE, NAME (escapes decoded,
// letters in any case) one of to, cc, subject, body.
bool mail_fields_pass(std::string_view url) {
    const std::size_t query = url.find('?');
    if (!starts_with_any_case(url, "mailto:") || query == std::string_view::npos)
        return true;
    std::string piece;
    const std::string rest(url.substr(query + 1));
    for (std::size_t at = 0; at <= rest.size(); ++at) {
        if (at < rest.size() && rest[at] != '&') {
            piece += rest[at];
            continue;
        }
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            if (equals == std::string::npos)
                return false;
            std::string name;
            for (std::size_t k = 0; k < equals; ++k) {
                const bool escape = piece[k] == '%' && k + 2 < piece.size() &&
                                    std::isxdigit(static_cast<unsigned char>(piece[k + 1])) &&
                                    std::isxdigit(static_cast<unsigned char>(piece[k + 2]));
                char c = piece[k];
                if (escape) {
                    c = static_cast<char>(std::stoi(piece.substr(k + 1, 2), nullptr, 16));
                    k += 2;
                }
                name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            }
            if (name != "to" && name != "cc" && name != "subject" && name != "body")
                return false;
        }
        piece.clear();
    }
    return true;
}

bool expected(std::string_view url) {
    return head_passes(url) && free_of_controls(url) && mail_fields_pass(url);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const auto refusal = lumra::permissions::validate_open_url(url);
    if (refusal.has_value() == expected(url)) {
        std::abort();
    }
    // A refusal for the head names the pattern.
    if (refusal && !head_passes(url) &&
        refusal->find(lumra::permissions::open_url_pattern()) == std::string::npos) {
        std::abort();
    }
    return 0;
}
