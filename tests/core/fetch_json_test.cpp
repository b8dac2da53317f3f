#include "core/fetch_json.hpp"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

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
const auto* const k_no_proxy_env = ::testing::AddGlobalTestEnvironment(new NoProxyFromOutside);

const std::string k_decoding = "error decoding response body";

std::string ok_response(std::string_view body, std::string_view extra_headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(extra_headers) + "\r\n" + std::string(body);
}

std::string fetch_text(const Result<std::string>& r) {
    return r ? r.value() : "ERR " + r.error();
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

TEST_P(FetchAddress, RefusesOrNormalisesBeforeAnyRequest) {
    const auto& c = GetParam();
    const auto r = fetch_json(c.url);
    ASSERT_FALSE(r.ok()) << r.value();
    EXPECT_EQ(r.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, FetchAddress,
    ::testing::Values(UrlCase{"", "builder error"}, UrlCase{"not a url", "builder error"},
                      UrlCase{"/desktop/config.json", "builder error"},
                      UrlCase{"127.0.0.1:8791/desktop/config.json", "builder error"},
                      UrlCase{"http://", "builder error"},
                      UrlCase{"http://127.0.0.1:1/a\r\nX-Injected: 1", "builder error"},
                      UrlCase{"http://127.0.0.1:1/a\nb", "builder error"},
                      UrlCase{std::string("http://127.0.0.1:1/a\0b", 22), "builder error"},
                      UrlCase{"ftp://127.0.0.1/x", "builder error for url (ftp://127.0.0.1/x)"},
                      UrlCase{"file:///etc/passwd", "builder error for url (file:///etc/passwd)"},
                      UrlCase{"http://127.0.0.1:1",
                              "error sending request for url (http://127.0.0.1:1/)"},
                      UrlCase{"HTTP://LOCALHOST:1/a/./b/../c?q=1",
                              "error sending request for url (http://localhost:1/a/c?q=1)"}));

// ---- responses from a canned loopback server ----------------------------------------------

TEST(FetchRequest, SendsOneGetWithOnlyHostAndAcceptAndANewConnectionEachTime) {
    CannedServer server(ok_response("{}"));
    const auto url = server.base() + "/doc.json";
    ASSERT_TRUE(fetch_json(url).ok());
    ASSERT_TRUE(fetch_json(url).ok());
    const auto heads = server.request_heads();
    ASSERT_EQ(heads.size(), 2u);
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

TEST_P(FetchBody, ParsesTheWholeBodyAsOneJsonValue) {
    const auto& c = GetParam();
    CannedServer server(c.response);
    std::string expected = c.expected;
    if (expected.ends_with("for url")) {
        expected += " (" + server.base() + "/x)"; // the port is chosen at run time
    }
    EXPECT_EQ(fetch_text(fetch_json(server.base() + "/x")), expected);
}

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
        BodyCase{"nesting_one_past_the_bound", ok_response(nested(129)), "ERR " + k_decoding},
        BodyCase{"objects_one_past_the_bound", ok_response(nested_objects(129)),
                 "ERR " + k_decoding},
        BodyCase{"objects_at_the_bound", ok_response(nested_objects(128)), nested_objects(128)},
        BodyCase{"largest_double", ok_response("1.7976931348623157e308"), "1.7976931348623157e308"},
        BodyCase{"negative_number_out_of_range", ok_response("-1e309"), "ERR " + k_decoding},
        BodyCase{"empty_204", "HTTP/1.1 204 No Content\r\n\r\n", "ERR " + k_decoding},
        BodyCase{"empty_200", ok_response(""), "ERR " + k_decoding},
        BodyCase{"trailing_text", ok_response("{} x"), "ERR " + k_decoding},
        BodyCase{"two_values", ok_response("{}{}"), "ERR " + k_decoding},
        BodyCase{"invalid_utf8", ok_response("\"\xFF\""), "ERR " + k_decoding},
        BodyCase{"byte_order_mark", ok_response("\xEF\xBB\xBF{}"), "ERR " + k_decoding},
        BodyCase{"number_out_of_range", ok_response("1e400"), "ERR " + k_decoding},
        BodyCase{"deep_nesting", ok_response(nested(100000)), "ERR " + k_decoding},
        BodyCase{"body_cut_short",
                 "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":", "ERR " + k_decoding},
        BodyCase{"unknown_status", "HTTP/1.1 999 Odd\r\nContent-Length: 2\r\n\r\n{}",
                 "ERR HTTP 999 <unknown status code>"},
        BodyCase{"teapot", "HTTP/1.1 418 Short\r\nContent-Length: 2\r\n\r\n{}",
                 "ERR HTTP 418 I'm a teapot"},
        BodyCase{"not_http", "SSH-2.0-OpenSSH\r\n", "ERR error sending request for url"},
        BodyCase{"closed_without_answer", "", "ERR error sending request for url"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FetchBodySize, ATenMegabyteDocumentArrivesWhole) {
    std::string body = "[";
    while (body.size() < 10 * 1024 * 1024) {
        body += "\"0123456789abcdef0123456789abcdef\",";
    }
    body += "1]";
    CannedServer server(ok_response(body));
    const auto r = fetch_json(server.base() + "/big");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), body);
}

TEST(FetchConcurrency, CallsInFlightTogetherEachGetTheirOwnAnswer) {
    CannedServer good(ok_response(R"({"n":1})"));
    CannedServer bad("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    std::vector<std::future<Result<std::string>>> calls;
    for (int i = 0; i < 12; ++i) {
        const std::string url = (i % 2 == 0 ? good.base() : bad.base()) + "/" + std::to_string(i);
        calls.push_back(std::async(std::launch::async, [url] { return fetch_json(url); }));
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(fetch_text(calls[i].get()),
                  i % 2 == 0 ? R"({"n":1})" : "ERR HTTP 500 Internal Server Error")
            << i;
    }
    EXPECT_EQ(good.connections() + bad.connections(), 12);
}

TEST(FetchRedirect, ToAnotherSchemeIsARedirectError) {
    CannedServer server("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: "
                        "0\r\n\r\n");
    EXPECT_EQ(fetch_text(fetch_json(server.base() + "/a")),
              "ERR error following redirect for url (ftp://127.0.0.1/x)");
}

// ---- proxies from the environment ---------------------------------------------------------

std::map<std::string, std::string>* g_env = nullptr;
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
    const auto s = fetch_detail::proxy_from_environment(c.scheme, &fake_getenv);
    g_env = nullptr;
    EXPECT_EQ(s.proxy, c.proxy);
    EXPECT_EQ(s.no_proxy, c.no_proxy);
}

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

    EXPECT_EQ(fetch_text(fetch_json("http://lumra.invalid/doc.json")), R"({"via":"proxy"})");
    ASSERT_EQ(proxy.request_heads().size(), 1u);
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

const std::string k_service = "http://127.0.0.1:8791";
const std::string k_service_tls = "https://127.0.0.1:8792";
const std::string k_config = k_service + "/desktop/config.json";

class Station : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("http_proxy");
        ::unsetenv("HTTP_PROXY");
        ::unsetenv("all_proxy");
        ::unsetenv("ALL_PROXY");
        ASSERT_EQ(test::http_post(k_service + "/__control/reset", "{}"), 200)
            << "the local station is not answering on " << k_service;
    }
    void TearDown() override { test::http_post(k_service + "/__control/reset", "{}"); }

    static void fault(const std::string& path, const json& f) {
        ASSERT_EQ(test::http_post(k_service + "/__control/fault",
                                  json{{"path", path}, {"fault", f}}.dump()),
                  200);
    }
};

TEST_F(Station, FetchesTheRemoteConfiguration) {
    const auto r = fetch_json(k_config);
    ASSERT_TRUE(r.ok()) << r.error();
    const auto value = json::parse(r.value());
    EXPECT_TRUE(value.is_object());
    EXPECT_FALSE(value.empty());
    EXPECT_EQ(r.value(), test::http_get(k_config)) << "the reply is the text the server sent";
}

TEST_F(Station, SendsOnlyTheAcceptHeader) {
    const auto r = fetch_json(k_service + "/__test/headers");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(json::parse(r.value()), (json{{"host", "127.0.0.1:8791"}, {"accept", "*/*"}}));
}

TEST_F(Station, ReadsATenMegabyteDocument) {
    const auto r = fetch_json(k_service + "/__test/json?bytes=10000000");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_GE(r.value().size(), 9'000'000u);
    EXPECT_TRUE(json::accept(r.value()));
}

TEST_F(Station, TextBodiesAreParsedWhateverTheirType) {
    const std::pair<std::string, std::string> rows[] = {
        {"null", "null"},
        {"%20%5B1%2C%202%5D%20", "[1, 2]"},
        {"%7B%22a%22%3A1%7D%20x", "ERR " + k_decoding},
        {"", "ERR " + k_decoding},
    };
    for (const auto& [query, expected] : rows) {
        EXPECT_EQ(fetch_text(fetch_json(k_service + "/__test/text?body=" + query)), expected)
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

class StationFaults : public Station, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(StationFaults, EndWithTheirErrorText) {
    const auto& c = GetParam();
    const auto plain = fetch_json(k_config);
    ASSERT_TRUE(plain.ok()) << plain.error();
    fault("/desktop/config.json", c.fault);

    const auto r = fetch_json(k_config);
    if (c.expected == "OK") {
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value(), plain.value());
    } else {
        EXPECT_EQ(fetch_text(r), c.expected);
    }
}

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
        FaultCase{"no_content", {{"kind", "status"}, {"status", 204}}, "ERR " + k_decoding},
        FaultCase{
            "not_modified", {{"kind", "status"}, {"status", 304}}, "ERR HTTP 304 Not Modified"},
        FaultCase{"moved_then_found", {{"kind", "redirect"}, {"count", 1}, {"code", 301}}, "OK"},
        FaultCase{"ten_redirects", {{"kind", "redirect"}, {"count", 10}, {"code", 302}}, "OK"},
        FaultCase{"redirect_without_location",
                  {{"kind", "redirect-no-location"}, {"code", 302}},
                  "ERR HTTP 302 Found"},
        FaultCase{"bad_json", {{"kind", "bad-json"}}, "ERR " + k_decoding},
        FaultCase{"trailing_text", {{"kind", "trailing-text"}}, "ERR " + k_decoding}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Station, MoreThanTenRedirectsIsARedirectError) {
    fault("/desktop/config.json", {{"kind", "redirect"}, {"count", 11}, {"code", 302}});
    const auto r = fetch_json(k_config);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(
        r.error().starts_with("error following redirect for url (" + k_service + "/__redirect/"))
        << r.error();
    EXPECT_TRUE(r.error().ends_with(")"));
}

TEST_F(Station, UntrustedCertificateIsASendingError) {
    EXPECT_EQ(fetch_text(fetch_json(k_service_tls + "/desktop/config.json")),
              "ERR error sending request for url (" + k_service_tls + "/desktop/config.json)");
}

TEST_F(Station, HangingServerKeepsTheCallPendingUntilTheConnectionCloses) {
    fault("/desktop/config.json", {{"kind", "hang"}});
    auto pending = std::async(std::launch::async, [] { return fetch_json(k_config); });

    EXPECT_EQ(pending.wait_for(std::chrono::seconds(3)), std::future_status::timeout);

    // The station's reset closes the connections it holds.
    ASSERT_EQ(test::http_post(k_service + "/__control/reset", "{}"), 200);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(fetch_text(pending.get()), "ERR error sending request for url (" + k_config + ")");
}

} // namespace
} // namespace lumra
