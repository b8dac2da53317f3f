// What a server (or anything posing as one on the way) sends back to a JSON fetch, through
// the fetch's public function: the body's validation and the classification of what went
// wrong. The first input byte picks the shape: even, the rest is the body of a plain 200
// response; odd, the rest is the whole response as it comes off the socket.
//
// Every request goes to a loopback server of this process, named as the proxy, so redirects
// to any address come back here too and nothing is looked up or sent elsewhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/fetch_json.hpp"
#include "core/utf8.hpp"
#include "tests/core/canned_server.hpp"

namespace {

using json = nlohmann::json;

lumra::test::CannedServer& server() {
    // Never destroyed: its thread serves until the process ends.
    static auto* s = [] {
        auto* created = new lumra::test::CannedServer("");
        const std::string proxy = "http://127.0.0.1:" + std::to_string(created->port());
        for (const char* name :
             {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
            ::setenv(name, proxy.c_str(), 1);
        }
        for (const char* name : {"no_proxy", "NO_PROXY", "REQUEST_METHOD"}) {
            ::unsetenv(name);
        }
        return created;
    }();
    return *s;
}

std::size_t depth(const json& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const auto& member : value) {
            deepest = std::max(deepest, depth(member));
        }
        return deepest + 1;
    }
    return 0;
}

// A body any JSON reader takes, within the fetch's documented limits: it must be accepted.
bool acceptable(const std::string& body) {
    return body.size() <= 4096 && lumra::utf8::valid(body) && !body.starts_with("\xEF\xBB\xBF") &&
           json::accept(body) && depth(json::parse(body)) <= 128;
}

bool is_address_error(std::string_view error, std::string_view kind) {
    return error.starts_with(kind) && error.ends_with(")");
}

// A redirect to an address with a user name or password is refused; the text names that
// address without them.
bool is_credentials_error(std::string_view error) {
    constexpr std::string_view kind = "user name or password in address for url (";
    if (!is_address_error(error, kind))
        return false;
    std::string_view address = error.substr(kind.size());
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos)
        return false;
    address.remove_prefix(scheme_end + 3);
    return address.substr(0, address.find_first_of("/?#)")).find('@') == std::string_view::npos;
}

bool known_error(std::string_view error) {
    return error.starts_with("HTTP ") || error == "error decoding response body" ||
           is_address_error(error, "error sending request for url (") ||
           is_address_error(error, "error following redirect for url (") ||
           is_credentials_error(error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return -1;
    }
    lumra::test::CannedServer& s = server();
    const bool raw = (data[0] & 1) != 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (raw) {
        s.answer_with(rest);
    } else {
        s.answer_with("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(rest.size()) + "\r\n\r\n" + rest);
    }

    const auto result = lumra::fetch_json("http://station.invalid/api/nowplaying");
    if (!result.ok()) {
        if (!known_error(result.error()) ||
            (!raw && (result.error() != "error decoding response body" || acceptable(rest)))) {
            std::abort();
        }
        return 0;
    }
    // What the page receives is one JSON value, the body's own.
    if (!json::accept(result.value()) ||
        (!raw && json::parse(result.value()) != json::parse(rest))) {
        std::abort();
    }
    return 0;
}
