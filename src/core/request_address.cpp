/*
 * Reads and rewrites addresses through libcurl's URL handle. The normalised form is made by
 * lower-casing the host inside the handle and then having libcurl put the whole address together,
 * so the caller's handle is changed by it. The text helpers build on that form and fall back to
 * plainer text when it cannot be had.
 */
#include "core/request_address.hpp"

#include <algorithm>

#include "core/curl_transport.hpp"

namespace lumra::request_address {

std::optional<std::string> part(CURLU* u, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(u, which, &raw, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    // libcurl leaves freeing this text to the caller, so it gets an owner before the string copy,
    // which can throw.
    CurlPtr<char> text(raw);
    return std::string(text.get());
}

std::optional<std::string> normalise(CURLU* u) {
    if (auto host = part(u, CURLUPART_HOST)) {
        std::string lower = *host;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        curl_url_set(u, CURLUPART_HOST, lower.c_str(), 0);
    }
    char* raw = nullptr;
    unsigned int flags = CURLU_NO_DEFAULT_PORT;
#ifdef CURLU_PUNYCODE
    flags |= CURLU_PUNYCODE;
#endif
    if (curl_url_get(u, CURLUPART_URL, &raw, flags) != CURLUE_OK) {
        return std::nullopt;
    }
    CurlPtr<char> text(raw);
    return std::string(text.get());
}

bool has_credentials(CURLU* u) {
    return part(u, CURLUPART_USER).has_value() || part(u, CURLUPART_PASSWORD).has_value();
}

std::string without_credentials(CURLU* u) {
    // A null clears the part. Both go before any text is built, so the fallback below leaves them
    // out too.
    curl_url_set(u, CURLUPART_USER, nullptr, 0);
    curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
    if (auto normalised = normalise(u))
        return *normalised;
    // A host name with no international form (bytes that are no UTF-8) is named as it came.
    return part(u, CURLUPART_URL).value_or(std::string());
}

std::string normalise_text(const std::string& url) {
    CurlPtr<CURLU> u(curl_url());
    if (u && curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        if (auto n = normalise(u.get())) {
            return *n;
        }
    }
    return url;
}

} // namespace lumra::request_address
