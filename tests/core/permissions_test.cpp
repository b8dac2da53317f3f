/*
 * Checks which operations a window may call and which addresses may be opened. Operation names
 * come from the document, from the permission lists themselves and from a list written out here,
 * so a name lost from one shows up against another. The CheckCase rows run through two ways of
 * asking, by name and with the lookups done beforehand, which have to agree. The UrlCase rows,
 * read from a JSON file and topped up with very long addresses, test both the refusal texts and
 * the plain yes or no.
 */
#include "core/permissions.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/identity.hpp"
#include "support.hpp"

namespace lumra {
namespace {

using permissions::Verdict;

// The operations the page calls are the ones docs/ipc.md lists (read here, not restated):
// each is granted to both windows of the page's origin, refused to another origin and window.
TEST(PermissionSet, EveryOperationThePageUsesIsGrantedToItsWindows) {
    const std::string doc = lumra::test::read_file(LUMRA_IPC_DOC);
    const auto from = doc.find("## Facility operations");
    ASSERT_NE(from, std::string::npos);
    // If no section follows, to is npos; npos - from is then at least the length left, and substr
    // takes the rest of the text.
    const auto to = doc.find("\n## ", from + 1);
    const std::string section = doc.substr(from, to - from);
    // Takes names in backticks with a dot between lower-case words: `window.set_focus` matches,
    // `store_set` does not.
    const std::regex operation("`([a-z]+\\.[a-z_]+)`");
    // A set, so a name mentioned twice counts once towards the minimum of 16 below. That minimum
    // keeps a changed layout from leaving the loop with nothing to check.
    std::set<std::string> used;
    for (std::sregex_iterator it(section.begin(), section.end(), operation), end; it != end; ++it) {
        used.insert((*it)[1].str());
    }
    // The table's rows as the page uses them: window controls, events, autostart, the opener.
    ASSERT_GE(used.size(), 16u) << section;
    for (const auto& name : used) {
        EXPECT_EQ(permissions::check(name, "main", true), Verdict::granted) << name;
        EXPECT_EQ(permissions::check(name, "mini", true), Verdict::granted) << name;
        EXPECT_EQ(permissions::check(name, "main", false), Verdict::not_allowed) << name;
        EXPECT_EQ(permissions::check(name, "other", true), Verdict::not_allowed) << name;
    }
}

TEST(PermissionSet, NamesAreUniqueWellFormedAndEitherGrantedOrNot) {
    const std::regex shape("^[a-z]+\\.[a-z][a-z_]*$");
    // Shared by both loops, so the second one finds a name that stands in both lists as well as
    // one listed twice.
    std::set<std::string_view> seen;
    for (const auto& g : permissions::granted()) {
        EXPECT_TRUE(std::regex_match(std::string(g.name), shape)) << g.name;
        EXPECT_TRUE(seen.insert(g.name).second) << "granted twice: " << g.name;
        // The group's facility is the name's prefix (both window groups are "window.").
        const auto facility = g.name.substr(0, g.name.find('.'));
        EXPECT_TRUE(g.group.starts_with(facility)) << g.group << " / " << g.name;
    }
    for (const auto name : permissions::not_granted()) {
        EXPECT_TRUE(std::regex_match(std::string(name), shape)) << name;
        EXPECT_TRUE(seen.insert(name).second) << "both granted and not granted: " << name;
    }
}

struct CheckCase {
    std::string operation;
    std::string window;
    bool local;
    Verdict verdict;
};

// Found by googletest through the argument's namespace, so it must stay in the same namespace as
// CheckCase to be used in failure messages.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.operation << " from " << c.window << (c.local ? " (local)" : " (remote)");
}

class PermissionCheck : public ::testing::TestWithParam<CheckCase> {};

// The operation is judged first: "unknown" from the window "other" of a remote origin is
// not_found, although window and origin would be refused too.
TEST_P(PermissionCheck, LooksUpTheOperationThenTheWindowAndOrigin) {
    const auto& c = GetParam();
    EXPECT_EQ(permissions::check(c.operation, c.window, c.local), c.verdict);
}

// The command channel looks the operation and the window up once, then checks what it found.
TEST_P(PermissionCheck, GivesTheSameVerdictOnceOperationAndWindowAreLookedUp) {
    // The table also holds unknown operations and windows, so both lookups must give a result for
    // these that check still turns into the right verdict.
    const auto& c = GetParam();
    EXPECT_EQ(permissions::check(permissions::operation_listing(c.operation),
                                 identity::window_kind(c.window), c.local),
              c.verdict);
}

// Gives 81 rows: 16 operations with four rows each, and 17 single ones.
std::vector<CheckCase> check_cases() {
    std::vector<CheckCase> cases;
    // Every operation the page calls (docs/ipc.md), from both windows of the local origin.
    for (const char* op :
         {"window.minimize", "window.maximize", "window.unmaximize", "window.toggle_maximize",
          "window.close", "window.hide", "window.show", "window.set_focus", "window.start_dragging",
          "window.is_maximized", "event.listen", "event.unlisten", "autostart.enable",
          "autostart.disable", "autostart.is_enabled", "opener.open_url"}) {
        cases.push_back({op, "main", true, Verdict::granted});
        cases.push_back({op, "mini", true, Verdict::granted});
        // This row and the next get one thing wrong at a time, first the origin, then the window,
        // so each condition is seen to refuse by itself.
        cases.push_back({op, "main", false, Verdict::not_allowed});
        cases.push_back({op, "other", true, Verdict::not_allowed});
    }
    // Names are compared exactly: another case, a trailing space or a "*" does not match. An
    // operation that is known but not granted gives not_allowed, an unknown one not_found.
    const std::vector<CheckCase> more = {
        {"window.set_title", "main", true, Verdict::not_allowed},
        {"window.set_size", "mini", true, Verdict::not_allowed},
        {"window.center", "main", true, Verdict::not_allowed},
        {"webview.clear_all_browsing_data", "main", true, Verdict::not_allowed},
        {"process.kill", "main", true, Verdict::not_allowed},
        {"os.hostname", "main", true, Verdict::not_allowed},
        {"menu.new", "mini", true, Verdict::granted},
        {"resources.close", "main", true, Verdict::granted},
        {"window.minimize", "Main", true, Verdict::not_allowed},
        {"window.minimize", "", true, Verdict::not_allowed},
        {"window.minimize", "main*", true, Verdict::not_allowed},
        {"window.frobnicate", "main", true, Verdict::not_found},
        {"Window.Minimize", "main", true, Verdict::not_found},
        {"store_set", "main", true, Verdict::not_found},
        {"", "main", true, Verdict::not_found},
        {"window.minimize ", "main", true, Verdict::not_found},
        {"unknown", "other", false, Verdict::not_found},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, PermissionCheck, ::testing::ValuesIn(check_cases()));

TEST(PermissionCheckAll, EveryGrantCoversExactlyMainAndMiniOfTheLocalOrigin) {
    // The two ends come from separate calls, which works only as long as both calls return the
    // same sequence.
    EXPECT_EQ(std::vector<std::string_view>(permissions::granted_windows().begin(),
                                            permissions::granted_windows().end()),
              (std::vector<std::string_view>{"main", "mini"}));
    // Walks the list itself, so a grant added later is checked here without a change to the test.
    for (const auto& g : permissions::granted()) {
        EXPECT_EQ(permissions::check(g.name, "main", true), Verdict::granted) << g.name;
        EXPECT_EQ(permissions::check(g.name, "mini", true), Verdict::granted) << g.name;
        EXPECT_EQ(permissions::check(g.name, "mini", false), Verdict::not_allowed) << g.name;
        EXPECT_EQ(permissions::check(g.name, "settings", true), Verdict::not_allowed) << g.name;
    }
    // These names are known, which is why the verdict is not_allowed and not not_found.
    for (const auto name : permissions::not_granted()) {
        EXPECT_EQ(permissions::check(name, "main", true), Verdict::not_allowed) << name;
    }
}

TEST(PermissionRefusal, TextsNameTheOperation) {
    EXPECT_EQ(permissions::refusal_text(Verdict::not_allowed, "window.set_title"),
              "Command window.set_title not allowed by ACL");
    EXPECT_EQ(permissions::refusal_text(Verdict::not_found, "window.frobnicate"),
              "Command window.frobnicate not found");
}

struct UrlCase {
    std::string url;
    bool accepted;
    // Why a refused address is refused: "" (the pattern), "control" or "mail field".
    std::string refused_for;
};

// Cut short because some addresses are over a million characters long.
void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.url.substr(0, 40));
}

class OpenUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenUrl, AcceptsOnlyAddressesOfThePattern) {
    const auto& c = GetParam();
    // Empty when the address is accepted, otherwise the reason for the refusal.
    const auto refusal = permissions::validate_open_url(c.url);
    EXPECT_EQ(!refusal.has_value(), c.accepted) << c.url.substr(0, 80);
    if (!refusal)
        return;
    // Maps the short reason in the table to the end of the message. The start, with the argument's
    // position, is the same for the three of them.
    const std::map<std::string, std::string> texts{
        {"", "failed regex validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+"},
        {"control", "holds a control character or line separator"},
        {"mail field", "a mailto address may carry only the fields to, cc, subject and body"},
    };
    // Stops at a reason misspelt in the table, for which texts.at below would throw.
    ASSERT_TRUE(texts.count(c.refused_for)) << c.refused_for;
    EXPECT_EQ(*refusal,
              "Scoped command argument at position 0 was found, but " + texts.at(c.refused_for));
}

// The named cases live in one table with the page's rule tests; the long addresses are made here.
std::vector<UrlCase> url_cases() {
    // The folder and the file name are joined as adjacent literals, so LUMRA_TESTS_DIR must be
    // defined as a quoted string.
    std::ifstream file(LUMRA_TESTS_DIR "/open_url_cases.json");
    const auto table = nlohmann::json::parse(file);
    std::vector<UrlCase> cases;
    // A row must have url and openable, or at() throws; refused_for may be left out and then means
    // the pattern.
    for (const auto& row : table.at("cases"))
        cases.push_back({row.at("url").get<std::string>(), row.at("openable").get<bool>(),
                         row.value("refused_for", std::string())});
    // 1 << 20 is 1,048,576 characters, enough to exhaust the stack of a matcher that recurses once
    // per character.
    cases.push_back({"https://a" + std::string(1 << 20, 'b'), true});
    cases.push_back({"https://" + std::string(1 << 20, '-'), false});
    // Past the head the pattern reads, the address is still read whole.
    cases.push_back({"https://a" + std::string(1 << 20, 'b') + "\n", false, "control"});
    // The forbidden field comes after a million empty ones, so the check of the fields has to
    // reach the end too.
    cases.push_back(
        {"mailto:a@b.org?" + std::string(1 << 20, '&') + "attach=/x", false, "mail field"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Addresses, OpenUrl, ::testing::ValuesIn(url_cases()));

TEST(OpenUrlTable, IsReadWhole) {
    // A table that failed to load would instantiate no cases and pass silently.
    EXPECT_GE(url_cases().size(), 60u);
}

// Runs the same rows as the refusal test, so the yes-or-no rule and the validation cannot drift
// apart unnoticed.
TEST(OpenableAddress, IsTheValidationRule) {
    for (const auto& c : url_cases())
        EXPECT_EQ(permissions::openable_address(c.url), c.accepted) << c.url.substr(0, 80);
}

} // namespace
} // namespace lumra
