#include "core/fetch_json.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <curl/curl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/curl_transport.hpp"
#include "core/utf8.hpp"

namespace lumra {
namespace fetch_detail {

std::string_view reason_phrase(long code) {
    switch (code) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 102:
        return "Processing";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non-Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 207:
        return "Multi-Status";
    case 208:
        return "Already Reported";
    case 226:
        return "IM Used";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 305:
        return "Use Proxy";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 418:
        return "I'm a teapot";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 424:
        return "Failed Dependency";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 506:
        return "Variant Also Negotiates";
    case 507:
        return "Insufficient Storage";
    case 508:
        return "Loop Detected";
    case 510:
        return "Not Extended";
    case 511:
        return "Network Authentication Required";
    default:
        return {};
    }
}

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

} // namespace fetch_detail

namespace {

using json = nlohmann::json;

constexpr long max_redirects = 10;
// Deeper documents are refused: nothing the page reads comes near it, and whatever reads the
// reply after us (the page's parser too) recurses once per level.
constexpr std::size_t max_depth = 128;

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(char* s) const { curl_free(s); }
};
template <class T> using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string for_url(std::string_view kind, std::string_view url) {
    return std::string(kind) + " for url (" + std::string(url) + ")";
}

std::optional<std::string> part(CURLU* u, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(u, which, &raw, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    CurlPtr<char> text(raw);
    return std::string(text.get());
}

// The address as the request will use it: scheme and host in lower case, a default port
// left out, an empty path written "/", dot segments resolved. Nothing on failure.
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

// A user name or a password in an address: libcurl would send them as an Authorization header,
// and the fetch sends none.
bool has_credentials(CURLU* u) {
    return part(u, CURLUPART_USER).has_value() || part(u, CURLUPART_PASSWORD).has_value();
}

// The address for an error text, its user name and password left out.
std::string without_credentials(CURLU* u) {
    curl_url_set(u, CURLUPART_USER, nullptr, 0);
    curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
    return normalise(u).value_or(std::string());
}

const std::string credentials_refused = "user name or password in address";

std::string normalise_text(const std::string& url) {
    CurlPtr<CURLU> u(curl_url());
    if (u && curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        if (auto n = normalise(u.get())) {
            return *n;
        }
    }
    return url;
}

// Checks that the body is one JSON value within the limits without building it: the page
// parses the reply itself, so a tree here was only ever built to be printed again.
class JsonLimits final : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t value, const string_t&) override {
        // Beyond a double's range the page would read a number that is not the one sent.
        return std::isfinite(value);
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return ++m_depth <= max_depth; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return ++m_depth <= max_depth; }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool leave() {
        --m_depth;
        return true;
    }
    std::size_t m_depth = 0;
};

bool json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::optional<std::string> decode_body(std::string body) {
    if (!utf8::valid(body) || body.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    JsonLimits limits;
    try {
        if (!json::sax_parse(body, &limits, json::input_format_t::json, true)) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The value's own text goes to the page as it came; only the white space around it goes.
    const auto first = std::find_if_not(body.begin(), body.end(), json_space);
    const auto last = std::find_if_not(body.rbegin(), body.rend(), json_space).base();
    body.erase(last, body.end());
    body.erase(body.begin(), first);
    return body;
}

struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    std::size_t max_body = 0;
    bool refused_status = false; // a non-2xx final response: its body is not read
    bool too_large = false;      // the body passed the cap: the rest is not read
    // A redirect to an address with a user name or password, never followed: that address,
    // without them.
    std::optional<std::string> credentials_in;
};

bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Reads each redirect's Location before libcurl follows it: one that names a user or a password
// ends the transfer here, before any request goes there.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    long code = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
    if (code < 300 || code > 399 || code == 304 || !starts_with_any_case(line, "location:"))
        return size * count;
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
    return 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    long code = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code > 299) {
        t->refused_status = true;
        return 0;
    }
    if (size * count > t->max_body - t->body.size()) {
        t->too_large = true;
        return 0;
    }
    try {
        t->body.append(data, size * count);
    } catch (const std::exception&) {
        return 0;
    }
    return size * count;
}

std::string status_text(long code) {
    const auto phrase = fetch_detail::reason_phrase(code);
    return "HTTP " + std::to_string(code) + " " +
           (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

} // namespace

Result<std::string> fetch_json(std::string_view url_text, const FetchLimits& limits) {
    global_init();
    using R = Result<std::string>;

    // The address must be absolute and must not smuggle control characters (a line break
    // could otherwise end up in the request head).
    const std::string url_string(url_text);
    CurlPtr<CURLU> url(curl_url());
    if (!url) {
        return R::failure("builder error");
    }
    const unsigned int parse_flags = CURLU_NON_SUPPORT_SCHEME;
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
    CurlPtr<curl_slist> headers(curl_slist_append(nullptr, "accept: */*"));
    if (!handle || !headers) {
        return R::failure(for_url("builder error", *normalised));
    }
    CURL* h = handle.get();
    Transfer transfer;
    transfer.handle = h;
    transfer.max_body = limits.max_body_bytes;

    bool setup_ok = set_transport_options(h, scheme, max_redirects);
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
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, &transfer);
    if (!setup_ok) {
        return R::failure(for_url("builder error", *normalised));
    }

    const CURLcode rc = curl_easy_perform(h);

    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    char* effective_raw = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective_raw);
    const std::string effective =
        effective_raw != nullptr ? normalise_text(effective_raw) : *normalised;
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    char* next_raw = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next_raw);
    const std::string next = next_raw != nullptr ? normalise_text(next_raw) : std::string();

    if (transfer.credentials_in) {
        return R::failure(for_url(credentials_refused, *transfer.credentials_in));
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
        if (code != 0 && next.empty()) {
            return R::failure(status_text(code));
        }
        return R::failure(for_url("error sending request", effective));
    default:
        return R::failure(for_url("error sending request", effective));
    }
    if (code < 200 || code > 299) {
        return R::failure(status_text(code));
    }
    if (auto text = fetch_detail::json_body(std::move(transfer.body))) {
        return R::success(std::move(*text));
    }
    return R::failure("error decoding response body");
}

namespace fetch_detail {

std::optional<std::string> json_body(std::string body) {
    return decode_body(std::move(body));
}

} // namespace fetch_detail

} // namespace lumra
