/*
 * Puts the shared transport settings on a libcurl easy handle owned by the caller, who adds its
 * own address, limits and callbacks before performing the request. The proxy is looked up first
 * from the environment and handed over explicitly, and the same compiled-in roots serve both the
 * server's certificate and an HTTPS proxy's.
 */
#include "core/curl_transport.hpp"

#include <cstdlib>

#include "core/ca_bundle.hpp"
#include "core/fetch_json.hpp"

namespace lumra {

bool set_transport_options(CURL* handle, std::string_view scheme, long max_redirects) {
    const auto proxy = fetch_detail::proxy_from_environment(
        scheme, [](const char* name) -> const char* { return std::getenv(name); });
    // libcurl copies the blob's description; NOCOPY keeps it pointing at the bundle, which
    // lives as long as the program.
    curl_blob ca{const_cast<unsigned char*>(ca_bundle::pem().data()), ca_bundle::pem().size(),
                 CURL_BLOB_NOCOPY};
    bool ok = true;
    // After one refusal ok stays false and the remaining options are skipped, so a handle that got
    // false is only partly configured and must not be used for a request.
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

} // namespace lumra
