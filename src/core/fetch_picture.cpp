/*
 * Downloads one picture over http or https into memory and returns its bytes, or a short reason
 * why not. The address is parsed into a URL handle whose scheme is tested and which then goes to
 * the request itself, so both use the same parse. Afterwards the outcomes are tested in order:
 * status, size, timeout, other libcurl failures and last an empty body.
 */
#include "core/fetch_picture.hpp"

#include <curl/curl.h>

#include "core/curl_transport.hpp"
#include "core/http_status.hpp"
#include "core/request_address.hpp"

namespace lumra {

Result<std::string> fetch_picture(std::string_view url_text, const PictureLimits& limits) {
    using R = Result<std::string>;
    init_curl();

    const std::string url_string(url_text);
    CurlPtr<CURLU> url(curl_url());
    if (!url || url_string.find('\0') != std::string::npos ||
        curl_url_set(url.get(), CURLUPART_URL, url_string.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
        return R::failure("not an address");
    }
    const std::string scheme = request_address::part(url.get(), CURLUPART_SCHEME).value_or("");
    if (scheme != "http" && scheme != "https")
        return R::failure("not an http or https address");

    CurlPtr<CURL> handle(curl_easy_init());
    if (!handle)
        return R::failure("no request could be made");
    CURL* h = handle.get();
    Transfer transfer;
    transfer.handle = h;
    transfer.max_bytes = limits.max_bytes;

    bool setup_ok = set_transport_options(h, scheme, limits.max_redirects);
    // Stops at the first refused option. CURLOPT_CURLU only borrows the URL handle, so `url` has
    // to outlive the transfer.
    const auto set = [&](CURLoption option, auto value) {
        setup_ok = setup_ok && curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_CURLU, url.get());
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
    // A server that says up front that the picture is too large is not read at all.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    setup_ok = setup_ok && receive_body(transfer);
    if (!setup_ok)
        return R::failure("no request could be made");

    const CURLcode rc = curl_easy_perform(h);
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    if (transfer.refused_status || (rc == CURLE_OK && (code < 200 || code > 299)))
        return R::failure("HTTP " + std::to_string(code) + " " +
                          std::string(http_status::reason_phrase(code)));
    // An announced length over the limit gives CURLE_FILESIZE_EXCEEDED; too_large is the
    // transfer's own flag, needed when no length is announced.
    if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED)
        return R::failure("the picture is larger than " + std::to_string(limits.max_bytes) +
                          " bytes");
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return R::failure("timed out");
    if (rc != CURLE_OK)
        return R::failure(curl_easy_strerror(rc));
    // A 2xx answer may have no body, as with 204; a success therefore holds at least one byte.
    if (transfer.body.empty())
        return R::failure("the answer is empty");
    return R::success(std::move(transfer.body));
}

} // namespace lumra
