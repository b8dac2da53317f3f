/*
 * Runs fetch_picture against loopback servers that send back fixed text, and checks what it
 * returns. Each test builds a raw HTTP answer, usually with response(), gives it to a CannedServer
 * and fetches an address made from that server's base(). outcome() flattens the result to one
 * string, so sizes and error texts fit in the same table. The environment registered at namespace
 * scope clears the proxy variables before the tests start, which keeps the requests on the
 * loopback interface.
 */
#include "core/fetch_picture.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support.hpp"

namespace lumra {
namespace {

using namespace std::chrono_literals;
using test::CannedServer;

class NoProxyFromOutside : public ::testing::Environment {
public:
    void SetUp() override {
        // Both spellings go, since a library may read either one, and a proxy left set would be
        // handed the loopback requests.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            ::unsetenv(name);
        }
    }
};
// GoogleTest wants environments registered before RUN_ALL_TESTS, and initialising a
// namespace-scope constant does that without a main() here. The framework takes ownership of the
// object, so nothing deletes it.
const auto* const no_proxy_env = ::testing::AddGlobalTestEnvironment(new NoProxyFromOutside);

// Eight bytes of a PNG signature and then some: nobody here decodes them.
const std::string png_picture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');

std::string response(std::string_view status, std::string_view body, bool length = true) {
    std::string text = "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: image/png\r\n";
    // Without this header only the closed connection ends the body, so the client has to count
    // bytes as they arrive to notice that there are too many.
    if (length)
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text + std::string(body);
}

// Success shows the size and not the content: the picture's 8 signature bytes and 100 zeros read
// as "bytes 108".
std::string outcome(const Result<std::string>& r) {
    return r ? "bytes " + std::to_string(r.value().size()) : "ERR " + r.error();
}

TEST(FetchPicture, AnswersAndRefusalsFromALoopbackServer) {
    PictureLimits small;
    // The bound is inclusive: 1000 bytes pass and 1001 fail, with the same text whether or not the
    // length was announced.
    small.max_bytes = 1000;
    struct Case {
        std::string name, canned, path;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a picture", response("200 OK", png_picture), "/a.png", "bytes 108"},
        {"at the size bound", response("200 OK", std::string(1000, 'x')), "/a.png", "bytes 1000"},
        {"one byte past the bound, length announced", response("200 OK", std::string(1001, 'x')),
         "/a.png", "ERR the picture is larger than 1000 bytes"},
        {"one byte past the bound, length unknown",
         response("200 OK", std::string(1001, 'x'), false), "/a.png",
         "ERR the picture is larger than 1000 bytes"},
        {"not found", response("404 Not Found", "nope"), "/a.png", "ERR HTTP 404 Not Found"},
        {"server error", response("500 Internal Server Error", ""), "/a.png",
         "ERR HTTP 500 Internal Server Error"},
        {"empty", response("200 OK", ""), "/a.png", "ERR the answer is empty"},
    };
    for (const Case& c : cases) {
        CannedServer server(c.canned);
        EXPECT_EQ(outcome(fetch_picture(server.base() + c.path, small)), c.expected) << c.name;
    }
}

TEST(FetchPicture, AddressesOtherThanHttpAreNotRequested) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "/art/a.png", "",
                            "data:image/png;base64,AAAA"}) {
        const auto r = fetch_picture(url);
        EXPECT_FALSE(r.ok()) << url;
    }
}

TEST(FetchPicture, AServerThatNeverAnswersTimesOut) {
    CannedServer server("", CannedServer::Mode::hold);
    PictureLimits quick;
    // Half a second against the 10 s checked below leaves a slow machine plenty of slack.
    quick.total_timeout = 500ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(fetch_picture(server.base() + "/a.png", quick)), "ERR timed out");
    // Bounded by the limit, not by the server: far less than the default 20 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // A second connection would mean the fetch tried again after its time ran out.
    EXPECT_EQ(server.connections(), 1);
}

TEST(FetchPicture, RedirectsAreFollowedWithinTheBound) {
    // The target has to exist first, because its address is written into the redirect that hop
    // sends.
    CannedServer target(response("200 OK", png_picture));
    CannedServer hop("HTTP/1.1 302 Found\r\nLocation: " + target.base() +
                     "/a.png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(outcome(fetch_picture(hop.base() + "/x")), "bytes 108");
    PictureLimits none;
    // With no redirects allowed, the same 302 has to end as a failure.
    none.max_redirects = 0;
    EXPECT_FALSE(fetch_picture(hop.base() + "/x", none).ok());
}

} // namespace
} // namespace lumra
