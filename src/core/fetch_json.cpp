/*
 * Checks an address, runs one blocking GET through libcurl and turns the outcome into checked JSON
 * text or an error text. The first address is parsed into a URL handle, which supplies the scheme,
 * the credentials test and the normalised text used for the request and most errors. While the
 * transfer runs, the header callback and the transfer record note why it was cut short. Those
 * notes are read before libcurl's result code, which says only that a callback stopped the
 * transfer.
 */
#include "core/fetch_json.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <curl/curl.h>
#include <limits>
#include <optional>

#include "core/curl_transport.hpp"
#include "core/http_status.hpp"
#include "core/json_limits.hpp"
#include "core/request_address.hpp"

namespace lumra {
namespace {

using request_address::has_credentials;
using request_address::normalise;
using request_address::normalise_text;
using request_address::part;
using request_address::without_credentials;

constexpr long max_redirects = 10;

std::string for_url(std::string_view kind, std::string_view url) {
    return std::string(kind) + " for url (" + std::string(url) + ")";
}

// The fetch sends no credentials, so an address that names them is refused.
const std::string credentials_refused = "user name or password in address";

struct RedirectCheck {
    CURL* handle;
    // A redirect to an address with a user name or password, never followed: that address,
    // without them.
    std::optional<std::string> credentials_in;
};

bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // char may be signed, and tolower is undefined for negative values other than EOF,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Reads each redirect's Location before libcurl follows it: one that names a user or a password
// ends the transfer here, before any request goes there.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<RedirectCheck*>(user);
    std::string_view line(data, size * count);
    long code = 0;
    // libcurl hands over the status line and the headers one at a time, so this is the status of
    // the response the line belongs to, also within a chain of redirects.
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
    if (code < 300 || code > 399 || code == 304 || !starts_with_any_case(line, "location:"))
        return size * count;
    // Nine is the length of "location:". "Location: /a\r\n" is down to "/a" once the loops below
    // have taken the white space off both ends.
    line.remove_prefix(9);
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!line.empty() && space(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && space(line.back()))
        line.remove_suffix(1);
    char* current = nullptr;
    curl_easy_getinfo(t->handle, CURLINFO_EFFECTIVE_URL, &current);
    CurlPtr<CURLU> next(curl_url());
    if (!next || current == nullptr ||
        curl_url_set(next.get(), CURLUPART_URL, current, 0) != CURLUE_OK ||
        curl_url_set(next.get(), CURLUPART_URL, std::string(line).c_str(),
                     CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        !has_credentials(next.get()))
        return size * count;
    t->credentials_in = without_credentials(next.get());
    // Any count other than the one received makes libcurl end the transfer with CURLE_WRITE_ERROR.
    // credentials_in must be set by then, as it alone tells fetch_json why.
    return 0;
}

std::string status_text(long code) {
    const auto phrase = http_status::reason_phrase(code);
    return "HTTP " + std::to_string(code) + " " +
           (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

} // namespace

Result<std::string> fetch_json(std::string_view url_text, const FetchLimits& limits) {
    init_curl();
    using R = Result<std::string>;

    // The address must be absolute and must not smuggle control characters (a line break
    // could otherwise end up in the request head).
    const std::string url_string(url_text);
    CurlPtr<CURLU> url(curl_url());
    if (!url) {
        return R::failure("builder error");
    }
    const unsigned int parse_flags = CURLU_NON_SUPPORT_SCHEME;
    // c_str() ends at the first NUL, so without this test libcurl would see only the part before
    // it and request a different address from the one given.
    if (url_string.find('\0') != std::string::npos ||
        curl_url_set(url.get(), CURLUPART_URL, url_string.c_str(), parse_flags) != CURLUE_OK) {
        return R::failure("builder error");
    }
    const auto normalised = normalise(url.get());
    if (!normalised) {
        return R::failure("builder error");
    }
    const auto scheme = part(url.get(), CURLUPART_SCHEME).value_or("");
    if (scheme != "http" && scheme != "https") {
        return R::failure(for_url("builder error", *normalised));
    }
    if (has_credentials(url.get())) {
        return R::failure(for_url(credentials_refused, without_credentials(url.get())));
    }

    CurlPtr<CURL> handle(curl_easy_init());
    // libcurl keeps the pointer to this list, not a copy, so the list has to stay owned here until
    // the transfer is over.
    CurlPtr<curl_slist> headers(curl_slist_append(nullptr, "accept: */*"));
    if (!handle || !headers) {
        return R::failure(for_url("builder error", *normalised));
    }
    CURL* h = handle.get();
    Transfer transfer;
    transfer.handle = h;
    transfer.max_bytes = limits.max_body_bytes;
    // on_header gets a pointer to this object, which therefore has to live until curl_easy_perform
    // returns.
    RedirectCheck redirects_check{h, std::nullopt};

    bool setup_ok = set_transport_options(h, scheme, max_redirects);
    // After the first refused option the rest are skipped and setup_ok stays false, so one test at
    // the end covers them all. The limits set below are raised to at least 1 because libcurl takes
    // 0 as its own default connect timeout or as no low-speed limit. The upper bounds keep the
    // casts from overflowing where long has 32 bits.
    const auto set = [&](CURLoption option, auto value) {
        setup_ok = setup_ok && curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, normalised->c_str());
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(
            limits.connect_timeout.count(), 1, std::numeric_limits<long>::max())));
    set(CURLOPT_LOW_SPEED_LIMIT, std::max(1L, limits.low_speed_bytes));
    set(CURLOPT_LOW_SPEED_TIME,
        static_cast<long>(std::clamp<std::chrono::seconds::rep>(limits.low_speed_time.count(), 1,
                                                                std::numeric_limits<long>::max())));
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, &redirects_check);
    setup_ok = setup_ok && receive_body(transfer);
    if (!setup_ok) {
        return R::failure(for_url("builder error", *normalised));
    }

    const CURLcode rc = curl_easy_perform(h);

    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    char* effective_raw = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective_raw);
    // After redirects this is the last address requested, so an error names the server that
    // failed, not the one first asked.
    const std::string effective =
        effective_raw != nullptr ? normalise_text(effective_raw) : *normalised;
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    char* next_raw = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next_raw);
    // libcurl reports a redirect address here when it did not follow it, for instance because the
    // limit was reached. The errors below then name that target instead of the page that pointed
    // to it.
    const std::string next = next_raw != nullptr ? normalise_text(next_raw) : std::string();

    // Must come before the switch: a redirect stopped by on_header arrives there as
    // CURLE_WRITE_ERROR and would read as a bare status or a failed request.
    if (redirects_check.credentials_in) {
        return R::failure(for_url(credentials_refused, *redirects_check.credentials_in));
    }
    if (transfer.refused_status) {
        return R::failure(status_text(code));
    }
    if (transfer.too_large) {
        return R::failure(for_url("response body too large", effective));
    }
    switch (rc) {
    case CURLE_OK:
        break;
    case CURLE_OPERATION_TIMEDOUT: {
        // libcurl gives one code for both limits; a request that never got past the connection
        // (TLS included) to sending its head timed out connecting.
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        return R::failure(
            for_url(pretransfer == 0 ? "connection timed out" : "response stalled", effective));
    }
    case CURLE_TOO_MANY_REDIRECTS:
        return R::failure(for_url("error following redirect", next.empty() ? effective : next));
    case CURLE_UNSUPPORTED_PROTOCOL:
        // The first address's scheme was checked above, so this is a redirect to another
        // scheme, unless the server did not answer in HTTP at all.
        if (redirects > 0 || !next.empty()) {
            return R::failure(for_url("error following redirect", next.empty() ? effective : next));
        }
        return R::failure(for_url("error sending request", effective));
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_WRITE_ERROR:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_BAD_CONTENT_ENCODING:
        // Headers of a successful response were read; its body could not be.
        if (code >= 200 && code <= 299) {
            return R::failure("error decoding response body");
        }
        // A status with no redirect waiting is the server's final answer and says more than the
        // broken transfer does. A code of 0 means that no status was received at all.
        if (code != 0 && next.empty()) {
            return R::failure(status_text(code));
        }
        return R::failure(for_url("error sending request", effective));
    default:
        return R::failure(for_url("error sending request", effective));
    }
    // CURLE_OK tells only that the exchange was completed; unless set otherwise, libcurl returns
    // it for an error status too, so the status has the last word.
    if (code < 200 || code > 299) {
        return R::failure(status_text(code));
    }
    // The body is moved out and must not be read afterwards. An empty body is not a JSON value, so
    // it ends in the same error as a malformed one.
    if (auto text = json_limits::checked_body(std::move(transfer.body))) {
        return R::success(std::move(*text));
    }
    return R::failure("error decoding response body");
}

} // namespace lumra
