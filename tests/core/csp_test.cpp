#include "core/csp.hpp"

#include <gtest/gtest.h>
#include <vector>

#include "core/identity.hpp"

namespace lumra {
namespace {

using assets::CspHash;

CspHash script(std::string_view s) {
    return {CspHash::Kind::script, s};
}
CspHash style(std::string_view s) {
    return {CspHash::Kind::style, s};
}

// The product's policy shape with example addresses, as configured (final ";" included).
constexpr std::string_view expected_policy =
    "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval'; style-src 'self' "
    "'unsafe-inline'; img-src 'self' data: https: blob: lumra: http://lumra.localhost; media-src "
    "'self' https: blob: http:; font-src 'self' data:; connect-src 'self' https://st.example "
    "http://st.example https://svc.example ipc: http://ipc.localhost; frame-src 'self' "
    "https://st.example blob:;";

struct ComposeCase {
    const char* name;
    std::string_view policy;
    std::vector<CspHash> hashes;
    std::string expected;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of a dump of the struct.
void PrintTo(const ComposeCase& c, std::ostream* os) {
    *os << c.name;
}

class CspCompose : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(CspCompose, WritesDirectivesBackWithHashesInPlace) {
    const auto& c = GetParam();
    EXPECT_EQ(csp::compose(c.policy, c.hashes), c.expected);
}

// The rows fix these rules: a hash goes to the directive of its kind, after the sources already
// there; 'self' is put before the hashes if the directive lacks it; a missing script-src is added
// at the end. For example "script-src 'unsafe-eval'" with hashes A and B becomes "script-src
// 'unsafe-eval' 'self' 'sha256-A' 'sha256-B'". Directives that receive no hash keep their sources,
// runs of blanks, tabs or newlines become one space, and empty directives vanish along with the
// final semicolon.
INSTANTIATE_TEST_SUITE_P(
    Cases, CspCompose,
    ::testing::Values(
        ComposeCase{
            "product_policy_with_its_script_hash",
            expected_policy,
            {script("'sha256-AAAA'")},
            "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval' 'sha256-AAAA'; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: https: blob: lumra: "
            "http://lumra.localhost; media-src 'self' https: blob: http:; font-src 'self' data:; "
            "connect-src 'self' https://st.example http://st.example https://svc.example ipc: "
            "http://ipc.localhost; frame-src 'self' https://st.example blob:"},
        ComposeCase{"no_hashes_only_drops_the_final_semicolon",
                    "default-src 'self'; script-src 'self';",
                    {},
                    "default-src 'self'; script-src 'self'"},
        ComposeCase{"self_added_before_hashes_when_missing",
                    "script-src 'unsafe-eval'; style-src 'unsafe-inline';",
                    {script("'sha256-A'"), script("'sha256-B'")},
                    "script-src 'unsafe-eval' 'self' 'sha256-A' 'sha256-B'; style-src "
                    "'unsafe-inline'"},
        ComposeCase{"style_hash_goes_to_style_src",
                    "script-src 'self'; style-src 'unsafe-inline'",
                    {style("'sha256-S'"), script("'sha256-J'")},
                    "script-src 'self' 'sha256-J'; style-src 'unsafe-inline' 'self' 'sha256-S'"},
        ComposeCase{"missing_script_src_is_added",
                    "default-src 'self'; img-src data:;",
                    {script("'sha256-A'")},
                    "default-src 'self'; img-src data:; script-src 'self' 'sha256-A'"},
        ComposeCase{"blanks_and_empty_directives_are_tidied",
                    "  default-src\t 'self'  ;; ;script-src   'self'\n'unsafe-eval' ;  ",
                    {},
                    "default-src 'self'; script-src 'self' 'unsafe-eval'"},
        ComposeCase{"directive_without_sources",
                    "upgrade-insecure-requests; default-src 'self'",
                    {},
                    "upgrade-insecure-requests; default-src 'self'"},
        ComposeCase{"empty_policy", "", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

std::string authority(std::string_view base) {
    const auto pos = base.find("://");
    return std::string(pos == std::string_view::npos ? base : base.substr(pos + 3));
}

// Empty parts are kept: "a;b;" gives "a", "b" and "", and an empty text gives one empty part.
// Callers therefore have to expect a blank piece after the policy's final semicolon.
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The comparison is <= so that a separator in last place still yields its empty final part.
    while (start <= text.size()) {
        const auto end = text.find(sep, start);
        parts.emplace_back(
            text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

// The sources of one directive of the compiled policy.
std::vector<std::string> sources(std::string_view name) {
    for (const auto& d : split(csp::policy_text(), ';')) {
        // The pieces after the first begin with the space of "; ", which would otherwise become an
        // empty first word and hide the name. An all-blank piece has no such start and is split
        // from 0, giving an empty word that matches no directive name.
        auto words = split(
            d.substr(d.find_first_not_of(' ') == std::string::npos ? 0 : d.find_first_not_of(' ')),
            ' ');
        if (!words.empty() && words.front() == name) {
            words.erase(words.begin());
            return words;
        }
    }
    // A missing directive and one without sources both give an empty list, so callers that index
    // into the result check its size first.
    return {};
}

bool has(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

TEST(CspPolicy, CompiledTextHasTheEightDirectivesInOrderAndEndsWithASemicolon) {
    const auto text = csp::policy_text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), ';');
    EXPECT_EQ(text.find("\n"), std::string_view::npos);
    std::vector<std::string> names;
    for (const auto& d : split(text, ';')) {
        const auto first = d.find_first_not_of(' ');
        // Skips the empty piece that follows the final semicolon.
        if (first == std::string::npos) {
            continue;
        }
        names.push_back(split(d.substr(first), ' ').front());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"default-src", "script-src", "style-src", "img-src",
                                        "media-src", "font-src", "connect-src", "frame-src"}));
    EXPECT_NE(text.find("; script-src "), std::string_view::npos) << "directives joined by \"; \"";
}

TEST(CspPolicy, CompiledSourcesComeFromTheBuildsAddressesAndTheHostsSchemes) {
    const std::string station = authority(identity::station_base);
    const std::string service = authority(identity::service_base);
    const std::string page = std::string(identity::page_scheme);
    const std::string ipc = std::string(identity::ipc_scheme);

    EXPECT_EQ(sources("default-src"), std::vector<std::string>{"'self'"});
    // No script of the page evaluates text as code.
    EXPECT_EQ(sources("script-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
    // The faces come with the page: no font service is named.
    EXPECT_EQ(sources("style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
    // The schemes' plain-http forms (http://<scheme>.localhost) belong to another platform;
    // here the engine would send them to port 80 of the machine.
    std::vector<std::string> images{"'self'", "data:", "https:", "blob:", page + ":"};
    // A loopback build's plain-http station and service also serve pictures.
    if (identity::station_base.starts_with("http:"))
        images.push_back("http://" + station);
    if (identity::service_base.starts_with("http:") && service != station)
        images.push_back("http://" + service);
    EXPECT_EQ(sources("img-src"), images);
    EXPECT_EQ(sources("media-src"),
              (std::vector<std::string>{"'self'", "https:", "blob:", "http:"}));
    EXPECT_EQ(sources("font-src"), (std::vector<std::string>{"'self'", "data:"}));

    const auto connect = sources("connect-src");
    ASSERT_GE(connect.size(), 6u);
    EXPECT_EQ(connect.front(), "'self'");
    EXPECT_EQ(connect[1], "https://" + station);
    EXPECT_EQ(connect[2], "http://" + station);
    EXPECT_EQ(connect[3], "https://" + service);
    // The page opens no web socket, and a scheme source ws: (wss:) would also match every
    // http: (https:) address, letting the page's own fetch() reach any server.
    for (const char* scheme : {"ws:", "wss:", "http:", "https:"})
        EXPECT_FALSE(has(connect, scheme)) << scheme;
    EXPECT_EQ(connect.back(), ipc + ":");
    for (const auto& source : connect)
        EXPECT_EQ(source.find(".localhost"), std::string::npos) << source;
    // A plain-http service base (the local station) is named as it is, or the page could
    // not reach it; an https base is named over https only.
    EXPECT_EQ(has(connect, "http://" + service), identity::service_base.starts_with("http:"));

    const auto frame = sources("frame-src");
    ASSERT_GE(frame.size(), 3u);
    EXPECT_EQ(frame.front(), "'self'");
    EXPECT_EQ(frame[1], "https://" + station);
    EXPECT_EQ(frame.back(), "blob:");
    EXPECT_EQ(has(frame, "http://" + station), identity::station_base.starts_with("http:"));
}

TEST(CspPolicy, IdentityOriginsMatchTheSchemesThePolicyNames) {
    EXPECT_EQ(identity::page_origin, std::string(identity::page_scheme) + "://localhost");
    EXPECT_EQ(identity::ipc_origin, std::string(identity::ipc_scheme) + "://localhost");
    EXPECT_TRUE(identity::main_window.url.starts_with(identity::page_origin));
    EXPECT_EQ(identity::mini_window.url, std::string(identity::main_window.url) + "#/mini");
    // authority() keeps everything after "://", so a slash at the end of a base would turn up
    // inside the expected sources above.
    EXPECT_FALSE(identity::station_base.ends_with('/'));
    EXPECT_FALSE(identity::service_base.ends_with('/'));
}

} // namespace
} // namespace lumra
