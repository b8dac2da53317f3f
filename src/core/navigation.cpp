/*
 * Decides by plain text comparison whether an address belongs to the page or may load in a frame.
 * The case of letters counts, and a base must be given without a trailing slash.
 */
#include "core/navigation.hpp"

#include <string>

#include "core/identity.hpp"

namespace lumra::navigation {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The base itself or anything under it; "http://127.0.0.1:8780" must not admit
// "http://127.0.0.1:87801".
bool under(std::string_view uri, std::string_view base) {
    return uri == base ||
           (starts_with(uri, base) && uri.size() > base.size() && uri[base.size()] == '/');
}

} // namespace

bool is_page_address(std::string_view uri) {
    return under(uri, identity::page_origin);
}

bool frame_may_load(std::string_view uri) {
    return is_page_address(uri) || starts_with(uri, "about:") || starts_with(uri, "blob:") ||
           under(uri, identity::station_base);
}

} // namespace lumra::navigation
