// The address the page asks the opener to open. The check is a regular expression matched on
// the address's head only; this compares it with the rule written out by hand, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
bool expected(std::string_view url) {
    for (const std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
        if (starts_with_any_case(url, prefix) && url.size() >= prefix.size() + 2 &&
            word(url[prefix.size()]) && url[prefix.size() + 1] != '\n' &&
            url[prefix.size() + 1] != '\r') {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const auto refusal = lumra::permissions::validate_open_url(url);
    if (refusal.has_value() == expected(url)) {
        std::abort();
    }
    if (refusal && refusal->find(lumra::permissions::open_url_pattern()) == std::string::npos) {
        std::abort();
    }
    return 0;
}
