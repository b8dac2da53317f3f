#include "core/fetch_json.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/commands.hpp"
#include "core/curl_transport.hpp"
#include "support.hpp"

namespace lumra {
namespace {

using test::CannedServer;
using json = nlohmann::json;

// The tests talk to loopback servers directly; a proxy set in the environment that runs them
// would stand in between. Tests that need one set it themselves.
class NoProxyFromOutside : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            ::unsetenv(name);
        }
    }
};
// googletest takes ownership of the object and deletes it. Initialising a namespace-scope constant
// registers it before the tests start.
const auto* const no_proxy_env = ::testing::AddGlobalTestEnvironment(new NoProxyFromOutside);

const std::string decoding_error = "error decoding response body";

// Each extra header must bring its own "\r\n", because the blank line that ends the head is
// appended straight after them. The length counts bytes, not characters.
std::string ok_response(std::string_view body, std::string_view extra_headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(extra_headers) + "\r\n" + std::string(body);
}

// No JSON text can start with "ERR ", so a success can't be mistaken for a failure in the
// comparisons.
std::string fetch_text(const Result<std::string>& r) {
    return r ? r.value() : "ERR " + r.error();
}

// Waits for what other threads do; the limit only bounds a failing test.
template <class Pred> bool wait_until(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// ---- the address: builder errors and the normalised form in texts --------------------------

struct UrlCase {
    std::string url;
    std::string error;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.url);
}

class FetchAddress : public ::testing::TestWithParam<UrlCase> {};

// Every row must fail. Those on port 1 get as far as connecting and count on nothing listening
// there; their error text then shows the address in its normalised form.
TEST_P(FetchAddress, RefusesOrNormalisesBeforeAnyRequest) {
    const auto& c = GetParam();
    const auto r = fetch_json(c.url);
    ASSERT_FALSE(r.ok()) << r.value();
    EXPECT_EQ(r.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, FetchAddress,
    ::testing::Values(
        UrlCase{"", "builder error"}, UrlCase{"not a url", "builder error"},
        UrlCase{"/desktop/config.json", "builder error"},
        UrlCase{"127.0.0.1:8791/desktop/config.json", "builder error"},
        UrlCase{"http://", "builder error"},
        UrlCase{"http://127.0.0.1:1/a\r\nX-Injected: 1", "builder error"},
        UrlCase{"http://127.0.0.1:1/a\nb", "builder error"},
        UrlCase{std::string("http://127.0.0.1:1/a\0b", 22), "builder error"},
        UrlCase{"ftp://127.0.0.1/x", "builder error for url (ftp://127.0.0.1/x)"},
        UrlCase{"file:///etc/passwd", "builder error for url (file:///etc/passwd)"},
        UrlCase{"http://127.0.0.1:1", "error sending request for url (http://127.0.0.1:1/)"},
        UrlCase{"HTTP://LOCALHOST:1/a/./b/../c?q=1",
                "error sending request for url (http://localhost:1/a/c?q=1)"},
        UrlCase{"http://user:secret@127.0.0.1:1/a",
                "user name or password in address for url (http://127.0.0.1:1/a)"},
        UrlCase{"https://user@127.0.0.1:1/a?q=1", "user name or password in address for url "
                                                  "(https://127.0.0.1:1/a?q=1)"},
        UrlCase{"http://:secret@LOCALHOST:1",
                "user name or password in address for url (http://localhost:1/)"},
        UrlCase{"http://@127.0.0.1:1/a",
                "user name or password in address for url (http://127.0.0.1:1/a)"}));

// ---- responses from a canned loopback server ----------------------------------------------

TEST(FetchRequest, SendsOneGetWithOnlyHostAndAcceptAndANewConnectionEachTime) {
    CannedServer server(ok_response("{}"));
    const auto url = server.base() + "/doc.json";
    ASSERT_TRUE(fetch_json(url).ok());
    ASSERT_TRUE(fetch_json(url).ok());
    const auto heads = server.request_heads();
    ASSERT_EQ(heads.size(), 2u);
    // The whole head is compared, so an added header, another order or another letter case fails
    // the test.
    const std::string expected =
        "GET /doc.json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
        "\r\naccept: */*\r\n\r\n";
    EXPECT_EQ(heads[0], expected);
    EXPECT_EQ(heads[1], expected);
    EXPECT_EQ(server.connections(), 2);
}

struct BodyCase {
    const char* name;
    std::string response; // the whole HTTP response
    std::string expected; // the compact JSON text, or "ERR " + error
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

class FetchBody : public ::testing::TestWithParam<BodyCase> {};

// Success is compared as text, not as parsed JSON, so a change of inner spacing, key order or
// escapes would fail.
TEST_P(FetchBody, ParsesTheWholeBodyAsOneJsonValue) {
    const auto& c = GetParam();
    CannedServer server(c.response);
    std::string expected = c.expected;
    if (expected.ends_with("for url")) {
        expected += " (" + server.base() + "/x)"; // the port is chosen at run time
    }
    EXPECT_EQ(fetch_text(fetch_json(server.base() + "/x")), expected);
}

// nested(3) gives "[[[]]]".
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// {"a":{"a":...{}...}}, `depth` objects deep.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 1; i < depth; ++i)
        text += R"({"a":)";
    text += "{}";
    text += std::string(depth - 1, '}');
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FetchBody,
    ::testing::Values(
        BodyCase{"object_as_sent", ok_response(R"({ "a" : [1, 2.5, "\u00e9"] })"),
                 R"({ "a" : [1, 2.5, "\u00e9"] })"},
        BodyCase{"keys_in_their_order", ok_response(R"({"b":1,"a":{"d":2,"c":3}})"),
                 R"({"b":1,"a":{"d":2,"c":3}})"},
        BodyCase{"null_is_a_value", ok_response("null"), "null"},
        BodyCase{"string", ok_response(R"("text")"), R"("text")"},
        BodyCase{"number", ok_response(" 42 \n"), "42"},
        BodyCase{"white_space_around", ok_response("\r\n\t [] \r\n\t"), "[]"},
        BodyCase{"content_type_plays_no_part", ok_response("{}", "Content-Type: text/html\r\n"),
                 "{}"},
        BodyCase{"not_decompressed", ok_response("[1]", "Content-Encoding: gzip\r\n"), "[1]"},
        BodyCase{
            "chunked",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n[1,\r\n2\r\n2]\r\n0\r\n\r\n",
            "[1,2]"},
        BodyCase{"until_close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"a\":1}",
                 R"({"a":1})"},
        BodyCase{"other_2xx", "HTTP/1.1 299 Whatever\r\nContent-Length: 2\r\n\r\n{}", "{}"},
        BodyCase{"nesting_within_bound", ok_response(nested(100)), nested(100)},
        BodyCase{"nesting_at_the_bound", ok_response(nested(128)), nested(128)},
        BodyCase{"nesting_one_past_the_bound", ok_response(nested(129)), "ERR " + decoding_error},
        BodyCase{"objects_one_past_the_bound", ok_response(nested_objects(129)),
                 "ERR " + decoding_error},
        BodyCase{"objects_at_the_bound", ok_response(nested_objects(128)), nested_objects(128)},
        BodyCase{"largest_double", ok_response("1.7976931348623157e308"), "1.7976931348623157e308"},
        BodyCase{"negative_number_out_of_range", ok_response("-1e309"), "ERR " + decoding_error},
        BodyCase{"empty_204", "HTTP/1.1 204 No Content\r\n\r\n", "ERR " + decoding_error},
        BodyCase{"empty_200", ok_response(""), "ERR " + decoding_error},
        BodyCase{"trailing_text", ok_response("{} x"), "ERR " + decoding_error},
        BodyCase{"two_values", ok_response("{}{}"), "ERR " + decoding_error},
        BodyCase{"invalid_utf8", ok_response("\"\xFF\""), "ERR " + decoding_error},
        BodyCase{"byte_order_mark", ok_response("\xEF\xBB\xBF{}"), "ERR " + decoding_error},
        BodyCase{"number_out_of_range", ok_response("1e400"), "ERR " + decoding_error},
        BodyCase{"deep_nesting", ok_response(nested(100000)), "ERR " + decoding_error},
        BodyCase{"body_cut_short",
                 "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":", "ERR " + decoding_error},
        BodyCase{"unknown_status", "HTTP/1.1 999 Odd\r\nContent-Length: 2\r\n\r\n{}",
                 "ERR HTTP 999 <unknown status code>"},
        BodyCase{"teapot", "HTTP/1.1 418 Short\r\nContent-Length: 2\r\n\r\n{}",
                 "ERR HTTP 418 I'm a teapot"},
        BodyCase{"not_http", "SSH-2.0-OpenSSH\r\n", "ERR error sending request for url"},
        BodyCase{"closed_without_answer", "", "ERR error sending request for url"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FetchBodySize, ADocumentAtTheCapArrivesWholeAndOneByteMoreIsRefused) {
    // The cap is read from the default limits, so the test follows a change of that value. The two
    // quotes take two of its bytes.
    const std::size_t cap = FetchLimits{}.max_body_bytes;
    // One JSON string exactly as long as the cap; then the same with a space after it.
    const std::string at_cap = "\"" + std::string(cap - 2, 'a') + "\"";
    CannedServer whole(ok_response(at_cap));
    const auto r = fetch_json(whole.base() + "/big");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), at_cap);

    // The extra space would be trimmed from an accepted document, so the refusal shows that the
    // cap counts bytes as received, before any trimming.
    CannedServer over(ok_response(at_cap + " "));
    EXPECT_EQ(fetch_text(fetch_json(over.base() + "/big")),
              "ERR response body too large for url (" + over.base() + "/big)");
}

// ---- limits: connection, stalled replies and the body's size ------------------------------

// A listener whose queue of connections is full and that never accepts: the kernel drops
// further handshakes, so a connection to it never comes up.
class FullListener {
public:
    FullListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(m_fd, 0) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("cannot open a loopback listener");
        }
        m_port = ntohs(addr.sin_port);
        // Fill the queue: a backlog of 0 still holds one connection.
        for (int i = 0; i < 2; ++i) {
            // Non-blocking, so that connect() returns at once even for the filler whose handshake
            // cannot finish; its result is ignored for that reason.
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            (void)::connect(c, reinterpret_cast<sockaddr*>(&addr), len);
            m_fillers.push_back(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the handshakes settle
    }
    ~FullListener() {
        for (int c : m_fillers)
            ::close(c);
        ::close(m_fd);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

// Limits small enough for the timeout tests to end in about a second and for the cap to be passed
// with a short body. Fields not set here keep their defaults.
FetchLimits short_limits() {
    FetchLimits limits;
    limits.connect_timeout = std::chrono::milliseconds(500);
    limits.low_speed_bytes = 1000;
    limits.low_speed_time = std::chrono::seconds(1);
    limits.max_body_bytes = 1000;
    return limits;
}

TEST(FetchLimits, AConnectionThatNeverComesUpTimesOut) {
    FullListener listener;
    EXPECT_EQ(fetch_text(fetch_json(listener.base() + "/x", short_limits())),
              "ERR connection timed out for url (" + listener.base() + "/x)");
}

// The connection comes up and the request is read, so the connect timeout does not apply and the
// low-speed limit has to end the call. In hold mode the server returns before it uses its
// response, so the empty text plays no part.
TEST(FetchLimits, AServerThatAcceptsAndNeverAnswersStalls) {
    CannedServer server("", CannedServer::Mode::hold);
    EXPECT_EQ(fetch_text(fetch_json(server.base() + "/x", short_limits())),
              "ERR response stalled for url (" + server.base() + "/x)");
}

TEST(FetchLimits, TheCapCountsTheBodyAsItArrives) {
    // 998 letters and two quotes make 1000 bytes, exactly the cap in short_limits().
    const std::string at_cap = "\"" + std::string(998, 'a') + "\"";
    // The chunk size 3e8 is hexadecimal for 1000: the first chunk fills the cap and the second, of
    // one byte, passes it. The row that ends by closing sends 1002 bytes with no length given, so
    // there too only counting on arrival can refuse it. The 404 body is five times the cap, yet
    // the status must win.
    const std::pair<std::string, std::string> rows[] = {
        {ok_response(at_cap), at_cap},
        {ok_response(at_cap + " "), "ERR response body too large for url"},
        // No length announced: the chunks are counted as they come.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + at_cap +
             "\r\n1\r\n \r\n0\r\n\r\n",
         "ERR response body too large for url"},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + at_cap + "  ",
         "ERR response body too large for url"},
        // A refused status says so, however long its body.
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x'),
         "ERR HTTP 404 Not Found"},
    };
    for (const auto& [response, expected] : rows) {
        CannedServer server(response);
        std::string want = expected;
        if (want.ends_with("for url"))
            want += " (" + server.base() + "/x)";
        EXPECT_EQ(fetch_text(fetch_json(server.base() + "/x", short_limits())), want)
            << response.substr(0, 60);
    }
}

TEST(FetchConcurrency, CallsInFlightTogetherEachGetTheirOwnAnswer) {
    CannedServer good(ok_response(R"({"n":1})"));
    CannedServer bad("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    std::vector<std::future<Result<std::string>>> calls;
    // Even numbers go to the good server and odd ones to the bad, six each, so an answer handed to
    // the wrong call shows up as a mismatch. The async policy forces a thread per call; the
    // default one may defer the work until get() and run the calls one by one.
    for (int i = 0; i < 12; ++i) {
        const std::string url = (i % 2 == 0 ? good.base() : bad.base()) + "/" + std::to_string(i);
        calls.push_back(std::async(std::launch::async, [url] { return fetch_json(url); }));
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(fetch_text(calls[i].get()),
                  i % 2 == 0 ? R"({"n":1})" : "ERR HTTP 500 Internal Server Error")
            << i;
    }
    // One connection per call: a retry would raise the sum and a shared connection would lower it.
    EXPECT_EQ(good.connections() + bad.connections(), 12);
}

TEST(FetchRedirect, ToAnotherSchemeIsARedirectError) {
    CannedServer server("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: "
                        "0\r\n\r\n");
    // The error quotes the redirect's target, not the address first asked for.
    EXPECT_EQ(fetch_text(fetch_json(server.base() + "/a")),
              "ERR error following redirect for url (ftp://127.0.0.1/x)");
}

TEST(FetchRedirect, ToAnAddressWithAUserNameOrPasswordIsRefusedBeforeAnyRequestGoesThere) {
    struct Case {
        std::string location, expected;
    };
    const std::vector<Case> cases{
        {"http://u:p@Loop.Invalid/a/../b", "http://loop.invalid/b"},
        {"https://u@127.0.0.1:1/x?q=1", "https://127.0.0.1:1/x?q=1"},
        {"//:p@loop.invalid", "http://loop.invalid/"},
        // A host with no international form is named as it came.
        {"//u@loop\xFF.invalid/", "http://loop\xFF.invalid/"},
    };
    for (const Case& c : cases) {
        CannedServer server("HTTP/1.1 301 Moved Permanently\r\nlocation: " + c.location +
                            "\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(fetch_text(fetch_json(server.base() + "/a")),
                  "ERR user name or password in address for url (" + c.expected + ")")
            << c.location;
        EXPECT_EQ(server.connections(), 1) << c.location;
    }
}

// ---- proxies from the environment ---------------------------------------------------------

std::map<std::string, std::string>* g_env = nullptr;
// Handed over as a plain function pointer, which cannot capture, so the map travels through g_env,
// which must be set before the call. Like getenv it returns null for an unset name; the returned
// text belongs to the map and lasts while its entry is unchanged.
const char* fake_getenv(const char* name) {
    const auto it = g_env->find(name);
    return it == g_env->end() ? nullptr : it->second.c_str();
}

struct ProxyCase {
    std::map<std::string, std::string> env;
    std::string scheme;
    std::string proxy;
    std::string no_proxy;
};

void PrintTo(const ProxyCase& c, std::ostream* os) {
    *os << c.scheme;
    for (const auto& [k, v] : c.env) {
        *os << " " << k << "=" << v;
    }
}

class FetchProxyChoice : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(FetchProxyChoice, FollowsTheUsualVariables) {
    auto c = GetParam();
    g_env = &c.env;
    const auto s = proxy_from_environment(c.scheme, &fake_getenv);
    g_env = nullptr;
    EXPECT_EQ(s.proxy, c.proxy);
    EXPECT_EQ(s.no_proxy, c.no_proxy);
}

// The variable for the request's own scheme beats the ALL_PROXY pair: with ALL_PROXY p:6 and
// http_proxy p:1, http gets p:1. REQUEST_METHOD marks a CGI process, where a client's "Proxy"
// header arrives as HTTP_PROXY, so the upper-case name is then ignored and the choice falls
// through to ALL_PROXY (p:9) or to none. The lower-case name and both https names are not
// affected. The exclusion list is reported even when no proxy is found.
INSTANTIATE_TEST_SUITE_P(
    Environments, FetchProxyChoice,
    ::testing::Values(
        ProxyCase{{}, "http", "", ""}, ProxyCase{{{"http_proxy", "p:1"}}, "http", "p:1", ""},
        ProxyCase{{{"HTTP_PROXY", "p:2"}}, "http", "p:2", ""},
        ProxyCase{{{"HTTP_PROXY", "p:2"}, {"REQUEST_METHOD", "GET"}}, "http", "", ""},
        ProxyCase{{{"http_proxy", "p:1"}, {"REQUEST_METHOD", "GET"}}, "http", "p:1", ""},
        ProxyCase{{{"HTTP_PROXY", "p:2"}, {"REQUEST_METHOD", "GET"}, {"ALL_PROXY", "p:9"}},
                  "http",
                  "p:9",
                  ""},
        ProxyCase{{{"http_proxy", "p:1"}}, "https", "", ""},
        ProxyCase{{{"HTTPS_PROXY", "p:3"}}, "https", "p:3", ""},
        ProxyCase{{{"https_proxy", "p:4"}, {"REQUEST_METHOD", "GET"}}, "https", "p:4", ""},
        ProxyCase{{{"HTTPS_PROXY", "p:3"}}, "http", "", ""},
        ProxyCase{{{"all_proxy", "p:5"}}, "https", "p:5", ""},
        ProxyCase{{{"ALL_PROXY", "p:6"}, {"http_proxy", "p:1"}}, "http", "p:1", ""},
        ProxyCase{{{"http_proxy", "p:1"}, {"NO_PROXY", "a.b"}}, "http", "p:1", "a.b"},
        ProxyCase{{{"no_proxy", "*"}}, "http", "", "*"}));

TEST(FetchProxyLive, RequestsGoThroughTheProxyUnlessTheHostIsExcluded) {
    CannedServer proxy(ok_response(R"({"via":"proxy"})"));
    CannedServer direct(ok_response(R"({"via":"direct"})"));
    ::setenv("http_proxy", proxy.base().c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");

    // Names under .invalid never resolve, so this answer can only have come through the proxy,
    // which is given the host name unresolved.
    EXPECT_EQ(fetch_text(fetch_json("http://lumra.invalid/doc.json")), R"({"via":"proxy"})");
    ASSERT_EQ(proxy.request_heads().size(), 1u);
    // A request to a proxy carries the full address in its first line, where a direct one has only
    // the path.
    EXPECT_TRUE(
        proxy.request_heads()[0].starts_with("GET http://lumra.invalid/doc.json HTTP/1.1\r\n"))
        << proxy.request_heads()[0];

    ::setenv("no_proxy", "127.0.0.1", 1);
    EXPECT_EQ(fetch_text(fetch_json(direct.base() + "/doc.json")), R"({"via":"direct"})");
    EXPECT_EQ(proxy.request_heads().size(), 1u);
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
}

// ---- against the local station (fixture lumra_station) -----------------------------------

const std::string service = "http://127.0.0.1:8791";
const std::string service_tls = "https://127.0.0.1:8792";
// Built from service, which has to stay above it: constants in one source file are initialised in
// the order they are written.
const std::string config_url = service + "/desktop/config.json";

class Station : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("http_proxy");
        ::unsetenv("HTTP_PROXY");
        ::unsetenv("all_proxy");
        ::unsetenv("ALL_PROXY");
        // Clears faults that an earlier test may have left behind. A fatal failure in SetUp makes
        // googletest skip the test body, so a station that is not running gives this one message
        // rather than a string of mismatches.
        ASSERT_EQ(test::http_post(service + "/__control/reset", "{}"), 200)
            << "the local station is not answering on " << service;
    }
    void TearDown() override { test::http_post(service + "/__control/reset", "{}"); }

    // Makes the station misbehave for one path until the next reset. A failed assertion here
    // leaves only this function; the calling test runs on. ASSERT macros also need a function
    // returning void.
    static void fault(const std::string& path, const json& f) {
        ASSERT_EQ(test::http_post(service + "/__control/fault",
                                  json{{"path", path}, {"fault", f}}.dump()),
                  200);
    }
};

TEST_F(Station, FetchesTheRemoteConfiguration) {
    const auto r = fetch_json(config_url);
    ASSERT_TRUE(r.ok()) << r.error();
    const auto value = json::parse(r.value());
    EXPECT_TRUE(value.is_object());
    EXPECT_FALSE(value.empty());
    // Parsing above shows the reply is a filled object; this compares the raw text with a fetch
    // through the test helper, which a re-serialised document would not match.
    EXPECT_EQ(r.value(), test::http_get(config_url)) << "the reply is the text the server sent";
}

TEST_F(Station, SendsOnlyTheAcceptHeader) {
    const auto r = fetch_json(service + "/__test/headers");
    ASSERT_TRUE(r.ok()) << r.error();
    // Comparing the whole object means that a further header, such as a user agent, fails the
    // test.
    EXPECT_EQ(json::parse(r.value()), (json{{"host", "127.0.0.1:8791"}, {"accept", "*/*"}}));
}

// How many requests for `path` the service has logged.
std::size_t requests_for(const std::string& path) {
    const auto log = json::parse(test::http_get(service + "/__control/requests?path=" + path));
    return log.at("requests").size();
}

TEST_F(Station, AddressesWithAUserNameOrPasswordAreRefusedAndNeverRequested) {
    const std::string refused =
        "ERR user name or password in address for url (" + service + "/__test/headers)";
    for (const std::string credentials : {"listener:secret@", "listener@", ":secret@"}) {
        EXPECT_EQ(fetch_text(fetch_json("http://" + credentials + "127.0.0.1:8791/__test/headers")),
                  refused)
            << credentials;
    }
    for (const std::string location : {"http://listener:secret@127.0.0.1:8791/__test/headers",
                                       "//listener@127.0.0.1:8791/__test/headers"}) {
        CannedServer hop("HTTP/1.1 302 Found\r\nLocation: " + location +
                         "\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(fetch_text(fetch_json(hop.base() + "/a")), refused) << location;
        EXPECT_EQ(hop.request_heads().size(), 1u);
    }
    EXPECT_EQ(requests_for("/__test/headers"), 0u);
    // The same redirect without them is followed, and still no Authorization goes out.
    CannedServer plain("HTTP/1.1 302 Found\r\nLocation: " + service +
                       "/__test/headers\r\nContent-Length: 0\r\n\r\n");
    const auto r = fetch_json(plain.base() + "/a");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(json::parse(r.value()), (json{{"host", "127.0.0.1:8791"}, {"accept", "*/*"}}));
}

TEST_F(Station, ReadsADocumentAsLongAsTheCapAndRefusesALongerOne) {
    const std::size_t cap = FetchLimits{}.max_body_bytes;
    const auto r = fetch_json(service + "/__test/json?bytes=" + std::to_string(cap));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().size(), cap);
    EXPECT_TRUE(json::accept(r.value()));

    const std::string longer = service + "/__test/json?bytes=" + std::to_string(cap + 1);
    EXPECT_EQ(fetch_text(fetch_json(longer)),
              "ERR response body too large for url (" + longer + ")");
}

TEST_F(Station, TextBodiesAreParsedWhateverTheirType) {
    // The bodies are percent-encoded into the query: the second row decodes to " [1, 2] " and
    // comes back without its outer blanks, the third to a valid object followed by " x", and the
    // last is empty.
    const std::pair<std::string, std::string> rows[] = {
        {"null", "null"},
        {"%20%5B1%2C%202%5D%20", "[1, 2]"},
        {"%7B%22a%22%3A1%7D%20x", "ERR " + decoding_error},
        {"", "ERR " + decoding_error},
    };
    for (const auto& [query, expected] : rows) {
        EXPECT_EQ(fetch_text(fetch_json(service + "/__test/text?body=" + query)), expected)
            << query;
    }
}

struct FaultCase {
    const char* name;
    json fault;
    std::string expected; // "OK" for the configuration document, else "ERR " + text
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// Station already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class StationFaults : public Station, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(StationFaults, EndWithTheirErrorText) {
    const auto& c = GetParam();
    // Fetched before the fault is set, as the reference for the "OK" rows: a followed redirect has
    // to end at the very same text.
    const auto plain = fetch_json(config_url);
    ASSERT_TRUE(plain.ok()) << plain.error();
    fault("/desktop/config.json", c.fault);

    const auto r = fetch_json(config_url);
    if (c.expected == "OK") {
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value(), plain.value());
    } else {
        EXPECT_EQ(fetch_text(r), c.expected);
    }
}

// Ten redirects are still followed; the test for eleven below covers the other side of that bound.
// A 302 without a location and a 304 cannot be followed, so both are reported as plain statuses. A
// 204 passes the status check but has no body, and therefore fails in decoding.
INSTANTIATE_TEST_SUITE_P(
    StationFaults, StationFaults,
    ::testing::Values(
        FaultCase{"not_found", {{"kind", "status"}, {"status", 404}}, "ERR HTTP 404 Not Found"},
        FaultCase{"unavailable",
                  {{"kind", "status"}, {"status", 503}},
                  "ERR HTTP 503 Service Unavailable"},
        FaultCase{"unknown_code",
                  {{"kind", "status"}, {"status", 599}},
                  "ERR HTTP 599 <unknown status code>"},
        FaultCase{"no_content", {{"kind", "status"}, {"status", 204}}, "ERR " + decoding_error},
        FaultCase{
            "not_modified", {{"kind", "status"}, {"status", 304}}, "ERR HTTP 304 Not Modified"},
        FaultCase{"moved_then_found", {{"kind", "redirect"}, {"count", 1}, {"code", 301}}, "OK"},
        FaultCase{"ten_redirects", {{"kind", "redirect"}, {"count", 10}, {"code", 302}}, "OK"},
        FaultCase{"redirect_without_location",
                  {{"kind", "redirect-no-location"}, {"code", 302}},
                  "ERR HTTP 302 Found"},
        FaultCase{"bad_json", {{"kind", "bad-json"}}, "ERR " + decoding_error},
        FaultCase{"trailing_text", {{"kind", "trailing-text"}}, "ERR " + decoding_error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Station, MoreThanTenRedirectsIsARedirectError) {
    fault("/desktop/config.json", {{"kind", "redirect"}, {"count", 11}, {"code", 302}});
    const auto r = fetch_json(config_url);
    ASSERT_FALSE(r.ok());
    // The error names an address along the redirect chain whose tail is not fixed here, so only
    // the start and the closing bracket are checked.
    EXPECT_TRUE(
        r.error().starts_with("error following redirect for url (" + service + "/__redirect/"))
        << r.error();
    EXPECT_TRUE(r.error().ends_with(")"));
}

TEST_F(Station, UntrustedCertificateIsASendingError) {
    // A certificate that fails verification gives the same text as a refused connection, with no
    // detail about TLS.
    EXPECT_EQ(fetch_text(fetch_json(service_tls + "/desktop/config.json")),
              "ERR error sending request for url (" + service_tls + "/desktop/config.json)");
}

TEST_F(Station, HangingServerKeepsTheCallPendingUntilTheConnectionCloses) {
    fault("/desktop/config.json", {{"kind", "hang"}});
    auto pending = std::async(std::launch::async, [] { return fetch_json(config_url); });

    // With the default limits a silent server must not end the call within three seconds; the
    // short limits of other tests would.
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(3)), std::future_status::timeout);

    // The station's reset closes the connections it holds.
    ASSERT_EQ(test::http_post(service + "/__control/reset", "{}"), 200);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The connection closed before any status line arrived, which counts as a failure to send and
    // not as a decoding error.
    EXPECT_EQ(fetch_text(pending.get()), "ERR error sending request for url (" + config_url + ")");
}

// The low-speed floor of 100 bytes lies well above the trickling row's 10 bytes per second, and
// the 64 KiB cap lets an endless stream be refused soon.
FetchLimits quick_limits() {
    FetchLimits limits;
    limits.connect_timeout = std::chrono::seconds(2);
    limits.low_speed_bytes = 100;
    limits.low_speed_time = std::chrono::seconds(2);
    limits.max_body_bytes = 64 * 1024;
    return limits;
}

TEST_F(Station, SilentTricklingAndEndlessRepliesEndWithTheirText) {
    const std::string stream = "http://127.0.0.1:8790/listen/lumra-fm/radio.mp3";
    struct Row {
        const char* name;
        json fault; // on the configuration document; null for none
        std::string url;
        std::string expected;
    };
    // A trickle does deliver bytes, yet too few, so it ends with the same text as silence. The
    // endless stream is not JSON either, but it must fail on size: the cap strikes during the
    // transfer, before there is a whole body to parse.
    const Row rows[] = {
        {"silent",
         {{"kind", "hang"}},
         config_url,
         "ERR response stalled for url (" + config_url + ")"},
        {"trickling",
         {{"kind", "slow"}, {"bytesPerSecond", 10}},
         config_url,
         "ERR response stalled for url (" + config_url + ")"},
        {"endless", nullptr, stream, "ERR response body too large for url (" + stream + ")"},
    };
    for (const Row& row : rows) {
        if (!row.fault.is_null())
            fault("/desktop/config.json", row.fault);
        EXPECT_EQ(fetch_text(fetch_json(row.url, quick_limits())), row.expected) << row.name;
        // Resets after each row, or the hang would still be in force on the same path for the next
        // one.
        ASSERT_EQ(test::http_post(service + "/__control/reset", "{}"), 200);
    }
}

// Linux lists one directory per live thread under /proc/self/task, so this also counts threads
// started inside libraries, which the pool's own count would miss.
std::size_t process_threads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST_F(Station, FiftyHungFetchesHoldNoMoreThreadsThanThePoolsBound) {
    fault("/desktop/config.json", {{"kind", "hang"}});
    // Taken before the pool exists, as the base for the comparisons below.
    const std::size_t before = process_threads();
    constexpr std::size_t bound = 4;
    // The short idle timeout lets the check for ended threads at the bottom finish quickly.
    commands::TaskPool pool(
        {.network_jobs = bound, .idle_timeout = std::chrono::milliseconds(200)});
    std::mutex mutex;
    std::vector<std::string> results;
    for (int i = 0; i < 50; ++i) {
        pool.post(
            [&] {
                auto r = fetch_json(config_url);
                // Locked only after the fetch has returned; taking the lock earlier would make the
                // jobs wait for one another.
                std::lock_guard lock(mutex);
                results.push_back(fetch_text(r));
            },
            commands::TaskPool::Lane::network);
    }
    // A window job still runs at once beside them.
    std::promise<void> window_job;
    // Posted without a lane, so it does not queue behind the network jobs, all of which hang at
    // this point.
    pool.post([&] { window_job.set_value(); });
    ASSERT_EQ(window_job.get_future().wait_for(std::chrono::seconds(10)),
              std::future_status::ready);
    // Four jobs hang in their fetches and the other 46 wait.
    EXPECT_EQ(pool.waiting_network_jobs(), 50 - bound);
    // Four network threads and one for the window job. The process-wide count next to it would
    // also reveal a helper thread started per fetch.
    EXPECT_LE(pool.threads(), bound + 1);
    EXPECT_LE(process_threads(), before + bound + 1);

    // The held connections close; the rest take their turn and find the document.
    ASSERT_EQ(test::http_post(service + "/__control/reset", "{}"), 200);
    // Only the number of results is checked, since the fetches that were hanging end in an error
    // while later ones get the document.
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(mutex);
        return results.size() == 50;
    }));
    EXPECT_LE(process_threads(), before + bound + 1);
    // Idle, they end.
    EXPECT_TRUE(wait_until([&] { return pool.threads() == 0; }));
    // Polled, because a thread can leave the pool's count shortly before the kernel removes its
    // entry. It is <= since threads counted at the start may have ended meanwhile.
    EXPECT_TRUE(wait_until([&] { return process_threads() <= before; }));
}

} // namespace
} // namespace lumra
