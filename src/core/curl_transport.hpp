#pragma once
// What every request of the player's shares, whatever it fetches: libcurl's start, its handles'
// owners, the transport options, the proxies from the environment and the body as it arrives.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <curl/curl.h>

namespace lumra {

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(char* s) const { curl_free(s); }
};
template <class T> using CurlPtr = std::unique_ptr<T, CurlDeleter>;

// Starts libcurl once for the whole process; every fetch calls it first.
void init_curl();

// Sets on `handle` the transport the player's requests all use: http and https only (redirects
// too, at most `max_redirects`), TLS 1.2 or later checked against the compiled-in roots and
// nothing on disk, proxies from the usual environment variables for `scheme`, no signals.
// False when libcurl refused one of the options.
bool set_transport_options(CURL* handle, std::string_view scheme, long max_redirects);

// The proxy for a request of `scheme` ("http" or "https") and the hosts that bypass it, from
// the usual environment variables read through `getenv` (upper or lower case; HTTP_PROXY
// is ignored when REQUEST_METHOD is set, since a CGI request header can set it).
struct ProxySettings {
    std::string proxy;    // empty: none
    std::string no_proxy; // empty: none
};
ProxySettings proxy_from_environment(std::string_view scheme,
                                     const char* (*getenv)(const char* name));

// The body of a request's final answer as it arrives: a 2xx answer's only, and no more than
// `max_bytes` of it; either refusal ends the transfer there.
struct Transfer {
    CURL* handle = nullptr;
    std::size_t max_bytes = 0;
    std::string body;
    bool refused_status = false; // a non-2xx final response: its body is not read
    bool too_large = false;      // the body passed the cap: the rest is not read
};

// Hands the body of `transfer.handle`'s answer to `transfer`. False when libcurl refused an
// option.
bool receive_body(Transfer& transfer);

} // namespace lumra
