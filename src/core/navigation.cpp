/*
 * Decides from an address, or from a response's Content-Disposition, what the top frame and the
 * other frames may show. TopDocument holds the load the host has announced and the window's own
 * address. host_loads() has to run before that load is put to admits(); committed() then ends the
 * announcement but keeps the address for reloads.
 */
#include "core/navigation.hpp"

#include "core/identity.hpp"

namespace lumra::navigation {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so one shorter than the prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The base itself or anything under it; "http://127.0.0.1:8780" must not admit
// "http://127.0.0.1:87801".
bool under(std::string_view uri, std::string_view base) {
    return uri == base ||
           (starts_with(uri, base) && uri.size() > base.size() && uri[base.size()] == '/');
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

bool is_page_address(std::string_view uri) {
    return under(uri, identity::page_origin);
}

bool frame_may_load(std::string_view uri) {
    return starts_with(uri, "about:") || starts_with(uri, "blob:") ||
           under(uri, identity::station_base);
}

bool is_attachment(std::string_view content_disposition) {
    // Without a semicolon find() gives npos and the whole value is kept. "Attachment; filename=a"
    // leaves "Attachment", which is not "inline" and so counts; an empty value does not.
    std::string_view kind = content_disposition.substr(0, content_disposition.find(';'));
    while (!kind.empty() && is_blank(kind.front()))
        kind.remove_prefix(1);
    while (!kind.empty() && is_blank(kind.back()))
        kind.remove_suffix(1);
    return !kind.empty() && !equal_ignoring_case(kind, "inline");
}

void TopDocument::host_loads(std::string_view uri) {
    m_expected = std::string(uri);
    m_address = m_expected;
}

void TopDocument::committed() {
    m_expected.clear();
}

bool TopDocument::admits(std::string_view uri, bool reload) const {
    if (is_page_address(uri))
        return (!m_expected.empty() && uri == m_expected) ||
               (reload && !m_address.empty() && uri == m_address);
    return frame_may_load(uri);
}

bool TopDocument::may_show(std::string_view uri) {
    return is_page_address(uri);
}

bool strayed(std::string_view top_uri, std::string_view window_url) {
    // The whole text is compared, so a different fragment alone is enough; an address outside the
    // page origin is not reported here.
    return is_page_address(top_uri) && top_uri != window_url;
}

bool frame_may_show(std::string_view content_disposition, bool type_shown) {
    return type_shown && !is_attachment(content_disposition);
}

} // namespace lumra::navigation
