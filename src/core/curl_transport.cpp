/*
 * Prepares a libcurl handle for a request: process-wide start, transport options with proxies
 * taken from the environment, and a callback that gathers the body under a size cap. The callers
 * perform the transfer themselves. When it fails, the flags in `Transfer` tell a refused status or
 * an oversized body from other errors.
 */
#include "core/curl_transport.hpp"

#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <mutex>

#include "core/ca_bundle.hpp"

namespace lumra {
namespace {

// Returning fewer bytes than were offered makes libcurl abort the transfer, which is how each
// refusal below ends it.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    long code = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code > 299) {
        t->refused_status = true;
        return 0;
    }
    // Compared with the room left, so no sum can overflow; the body never exceeds the cap, so the
    // subtraction cannot wrap. With a cap of 10 and 8 bytes held, 2 more fit and 3 are refused.
    if (size * count > t->max_bytes - t->body.size()) {
        t->too_large = true;
        return 0;
    }
    // An exception must not travel through libcurl's C frames, so a failed allocation becomes an
    // aborted transfer.
    try {
        t->body.append(data, size * count);
    } catch (const std::exception&) {
        return 0;
    }
    return size * count;
}

} // namespace

void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool set_transport_options(CURL* handle, std::string_view scheme, long max_redirects) {
    const auto proxy = proxy_from_environment(
        scheme, [](const char* name) -> const char* { return std::getenv(name); });
    // libcurl copies the blob's description; NOCOPY keeps it pointing at the bundle, which
    // lives as long as the program.
    curl_blob ca{const_cast<unsigned char*>(ca_bundle::pem().data()), ca_bundle::pem().size(),
                 CURL_BLOB_NOCOPY};
    bool ok = true;
    // After the first refusal `ok` stays false and the remaining options are skipped, leaving the
    // handle only partly configured.
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(handle, option, value) == CURLE_OK;
    };
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, max_redirects);
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_CAINFO_BLOB, &ca);
    set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_PROXY_CAINFO_BLOB, &ca);
    set(CURLOPT_PROXY, proxy.proxy.c_str()); // "" turns libcurl's own lookup off
    set(CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    return ok;
}

// An empty variable counts as unset and the next name is tried. For https the order is
// `https_proxy`, `HTTPS_PROXY`, `all_proxy`, `ALL_PROXY`.
ProxySettings proxy_from_environment(std::string_view scheme,
                                     const char* (*getenv)(const char* name)) {
    const auto value = [&](const char* name) -> std::string {
        const char* v = getenv(name);
        return v != nullptr ? std::string(v) : std::string();
    };
    const auto first = [&](std::initializer_list<const char*> names) -> std::string {
        for (const char* n : names) {
            if (auto v = value(n); !v.empty()) {
                return v;
            }
        }
        return {};
    };
    ProxySettings s;
    if (scheme == "http") {
        // Presence alone counts here, even with an empty value.
        const bool cgi = getenv("REQUEST_METHOD") != nullptr;
        s.proxy = cgi ? first({"http_proxy"}) : first({"http_proxy", "HTTP_PROXY"});
    } else if (scheme == "https") {
        s.proxy = first({"https_proxy", "HTTPS_PROXY"});
    }
    if (s.proxy.empty()) {
        s.proxy = first({"all_proxy", "ALL_PROXY"});
    }
    s.no_proxy = first({"no_proxy", "NO_PROXY"});
    return s;
}

// libcurl keeps the address, so `transfer` must stay alive and in place until the transfer ends.
bool receive_body(Transfer& transfer) {
    return curl_easy_setopt(transfer.handle, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
           curl_easy_setopt(transfer.handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
}

} // namespace lumra
