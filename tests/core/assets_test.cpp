/*
 * Checks how packed page files are looked up, decompressed and served, and which headers go with
 * them. The first half runs against small tables built here, where the plain bytes, the paths and
 * the hash lists are known, so whole responses can be compared. The second half takes the table
 * embedded from the page build and checks it against what its own document names and against the
 * build folder on disk. Both halves read responses through the same header helper, and the
 * build-folder checks take their expected hashes and decoded bytes from the test support code
 * instead of from the assets code.
 */
#include "core/assets.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "core/csp.hpp"
#include "support.hpp"
#include "tools/brotli_pack.hpp"

namespace lumra {
namespace {

using assets::CspHash;
using assets::Response;

// The length 8 is the PNG signature, which holds a byte above 0x7F and both CR LF and a lone LF,
// so a round trip that treats the content as text would show up as a changed body.
const std::string png_bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";

// A small table built here: plain bytes, their Brotli form, and hash lists.
class TestTable {
public:
    // Packing is finished before any entry is made. Each entry is given a pointer and length into
    // a string in m_packed, and a later push_back could reallocate the vector and leave those
    // pointers dangling.
    explicit TestTable(std::map<std::string, std::string> files) : m_files(std::move(files)) {
        for (const auto& [path, bytes] : m_files) {
            m_packed.push_back(tools::brotli_compress(bytes));
        }
        // Both loops walk the same sorted map, so the i-th packed string belongs to the i-th path.
        std::size_t i = 0;
        for (const auto& [path, bytes] : m_files) {
            const auto& packed = m_packed[i++];
            m_entries.push_back(
                {path, {reinterpret_cast<const unsigned char*>(packed.data()), packed.size()}});
        }
        // The table refers to this object's vectors, so the object has to outlive each use of
        // table() and its vectors must not change afterwards.
        m_table = {m_entries, m_all, m_per_document};
    }
    const assets::Table& table() const { return m_table; }
    // Throws std::out_of_range for a key that was not given to the constructor, so a mistyped key
    // in a test row fails loudly.
    const std::string& bytes(const std::string& key) const { return m_files.at(key); }

private:
    std::map<std::string, std::string> m_files;
    std::vector<std::string> m_packed;
    std::vector<assets::Entry> m_entries;
    std::vector<CspHash> m_all = {{CspHash::Kind::script, "'sha256-ALL'"}};
    // Has to be declared before m_per_document, whose initializer reads it; members are
    // initialized in declaration order.
    std::vector<CspHash> m_about = {{CspHash::Kind::style, "'sha256-ABOUT'"}};
    // Covers three situations: index.html has a row with no hashes, about.html has one hash, and
    // docs/index.html has no row at all although it is served as a document.
    std::vector<assets::DocumentHashes> m_per_document = {{"/index.html", {}},
                                                          {"/about.html", m_about}};
    assets::Table m_table;
};

// Built and compressed once, on first use, then shared by the tests. Being static, it stays at one
// address for the whole run, which the pointers inside it rely on.
const TestTable& site() {
    static const TestTable t({
        {"/index.html", "<!doctype html><title>index</title>"},
        {"/about.html", "<!doctype html><title>about</title>"},
        {"/docs/index.html", "<!doctype html><title>docs</title>"},
        {"/assets/app.js", "console.log('app');"},
        {"/assets/style.css", "body{margin:0}"},
        {"/assets/icon.png", png_bytes},
        {"/assets/logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
        {"/assets/face.woff2", "wOF2"},
        {"/data.json", R"({"version":1})"},
        {"/notes.txt", "plain"},
        {"/odd name \xC3\xA9.json", "[]"},
    });
    return t;
}

// Matches the name exactly, including case, and returns the first hit. A missing header gives
// nullopt, which differs from a header that is present with an empty value.
std::optional<std::string> header(const Response& r, std::string_view name) {
    for (const auto& [k, v] : r.headers) {
        if (k == name) {
            return v;
        }
    }
    return std::nullopt;
}

struct ServeCase {
    std::string request;
    std::string key; // the table entry whose bytes are served
    // Expected content type. It need not match the entry in key: "/missing.css" is answered with
    // the bytes of /index.html under text/css.
    std::string type;
    // Whether a Content-Security-Policy header is expected. In the rows this follows the served
    // entry and not the content type: /notes.txt goes out as text/html without a policy, while
    // "/missing.css" goes out as text/css with one.
    bool policy;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter,
// so a failing row is named by its request.
void PrintTo(const ServeCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.request);
}

class ServeTestTable : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServeTestTable, FindsTheEntryTypeAndHeaders) {
    const auto& c = GetParam();
    const std::string origin = "lumra://localhost";
    const Response r = assets::serve(site().table(), c.request, origin);

    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, site().bytes(c.key));
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), origin);
    const auto policy = header(r, "Content-Security-Policy");
    // Fatal on a mismatch in either direction, so the block below runs only for rows that expect a
    // policy.
    ASSERT_EQ(policy.has_value(), c.policy);
    if (policy) {
        // The hashes are looked up by the entry served, not by the request: "/about" must carry
        // the hashes listed for /about.html.
        EXPECT_EQ(*policy,
                  csp::compose(csp::policy_text(), assets::hashes_for(site().table(), c.key)));
        EXPECT_NE(policy->find("'sha256-ALL'"), std::string::npos);
        // The about hash must be present for its own document and absent from each other one, so
        // hashes cannot leak between documents.
        EXPECT_EQ(policy->find("'sha256-ABOUT'") != std::string::npos, c.key == "/about.html");
    }
}

// The rows go from exact paths to looser ones. Percent escapes are decoded before the path is
// split, so "%2F" and "%5C" separate segments too. A path without an entry of its own may match
// with ".html" added ("/about") or "/index.html" added ("/docs"). What still matches nothing,
// including undecodable input such as "/%FF%FE" and "/%zz", ends at /index.html with status 200.
INSTANTIATE_TEST_SUITE_P(
    Paths, ServeTestTable,
    ::testing::Values(
        ServeCase{"/", "/index.html", "text/html", true},
        ServeCase{"", "/index.html", "text/html", true},
        ServeCase{"/index.html", "/index.html", "text/html", true},
        ServeCase{"/assets/style.css", "/assets/style.css", "text/css", false},
        ServeCase{"/assets/app.js", "/assets/app.js", "text/javascript", false},
        ServeCase{"/assets/icon.png", "/assets/icon.png", "image/png", false},
        ServeCase{"/assets/icon%2Epng", "/assets/icon.png", "image/png", false},
        ServeCase{"/assets%2Ficon.png", "/assets/icon.png", "image/png", false},
        ServeCase{"/assets/icon.png/", "/assets/icon.png", "image/png", false},
        ServeCase{"/assets/logo.svg", "/assets/logo.svg", "image/svg+xml", false},
        ServeCase{"/assets/face.woff2", "/assets/face.woff2", "font/woff2", false},
        ServeCase{"/data.json", "/data.json", "application/json", false},
        ServeCase{"/notes.txt", "/notes.txt", "text/html", false},
        ServeCase{"/odd%20name%20%C3%A9.json", "/odd name \xC3\xA9.json", "application/json",
                  false},
        ServeCase{"/about", "/about.html", "text/html", true},
        ServeCase{"/about.html", "/about.html", "text/html", true},
        ServeCase{"/docs", "/docs/index.html", "text/html", true},
        ServeCase{"/docs/", "/docs/index.html", "text/html", true},
        ServeCase{"//assets//style.css", "/assets/style.css", "text/css", false},
        ServeCase{"/assets\\style.css", "/assets/style.css", "text/css", false},
        ServeCase{"/assets%5Cstyle.css", "/assets/style.css", "text/css", false},
        ServeCase{"/./assets/./style.css", "/assets/style.css", "text/css", false},
        ServeCase{"/assets/../index.html", "/index.html", "text/html", true}, // ".." stays
        ServeCase{"/schedule", "/index.html", "text/html", true},
        ServeCase{"/missing.png", "/index.html", "text/html", true},
        // The type follows the requested name even when the document stands in for it.
        ServeCase{"/missing.css", "/index.html", "text/css", true},
        ServeCase{"/%FF%FE", "/index.html", "text/html", true},
        ServeCase{"/%zz", "/index.html", "text/html", true}));

TEST(ServeOrigin, EchoesTheRequestingOrigin) {
    // The empty origin must still produce the header, with an empty value; had it been left out,
    // header() would return nullopt and the comparison would fail.
    for (const std::string origin : {"lumra://localhost", "http://lumra.localhost", ""}) {
        const auto r = assets::serve(site().table(), "/data.json", origin);
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), origin);
    }
}

TEST(ServeMissingDocument, AnswersNotFoundWithTheDecodedPath) {
    // With no /index.html there is nothing to fall back on, which is the one way these tests reach
    // a 404.
    const TestTable bare(std::map<std::string, std::string>{{"/only.json", "{}"}});
    struct Row {
        std::string request;
        std::string text;
    };
    // The text shows the path after decoding and without its trailing slash, so "/" leaves nothing
    // after the colon and "/a/" becomes "/a". The byte FF is not valid UTF-8 and appears as EF BF
    // BD, the encoding of the replacement character U+FFFD.
    for (const Row& row :
         {Row{"/", "asset not found: "}, Row{"/x%41", "asset not found: /xA"},
          Row{"/a/", "asset not found: /a"}, Row{"/%FF", "asset not found: /\xEF\xBF\xBD"}}) {
        const auto r = assets::serve(bare.table(), row.request, "lumra://localhost");
        EXPECT_EQ(r.status, 404) << row.request;
        EXPECT_EQ(r.body, row.text);
        EXPECT_FALSE(header(r, "Content-Security-Policy").has_value());
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "lumra://localhost");
    }
    // An entry that exists is still served when the table has no document.
    EXPECT_EQ(assets::serve(bare.table(), "/only.json", "o").status, 200);
}

TEST(Lookup, DecompressesAfreshAndRefusesCorruptEntries) {
    const auto first = assets::lookup(site().table(), "/assets/app.js");
    auto second = assets::lookup(site().table(), "/assets/app.js");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, site().bytes("/assets/app.js"));
    // Overwriting one result must not affect the next lookup, which shows that callers get bytes
    // of their own.
    second->assign("changed");
    EXPECT_EQ(assets::lookup(site().table(), "/assets/app.js"), site().bytes("/assets/app.js"));
    EXPECT_FALSE(assets::lookup(site().table(), "/assets/none.js").has_value());
    // Keys match as a whole, including the leading slash; lookup does not add it.
    EXPECT_FALSE(assets::lookup(site().table(), "assets/app.js").has_value());

    const std::string packed = tools::brotli_compress(std::string(5000, 'x'));
    // Half of a valid stream begins correctly and then ends early. The lookup must give no value
    // instead of the part decoded so far.
    const std::string cut = packed.substr(0, packed.size() / 2);
    const std::string junk = "not brotli at all";
    // These entries point into cut and junk, so both strings have to stay alive and unchanged
    // while the table is in use.
    const assets::Entry entries[] = {
        {"/cut", {reinterpret_cast<const unsigned char*>(cut.data()), cut.size()}},
        {"/junk", {reinterpret_cast<const unsigned char*>(junk.data()), junk.size()}}};
    const assets::Table broken{entries, {}, {}};
    EXPECT_FALSE(assets::lookup(broken, "/cut").has_value());
    EXPECT_FALSE(assets::lookup(broken, "/junk").has_value());
}

TEST(HashesFor, AllDocumentsFirstThenTheDocumentsOwn) {
    const auto about = assets::hashes_for(site().table(), "/about.html");
    ASSERT_EQ(about.size(), 2u);
    EXPECT_EQ(about[0].source, "'sha256-ALL'");
    EXPECT_EQ(about[1].source, "'sha256-ABOUT'");
    EXPECT_EQ(about[1].kind, CspHash::Kind::style);
    // One hash in both cases, the shared one: the first path has an empty list of its own, the
    // second has no list at all.
    EXPECT_EQ(assets::hashes_for(site().table(), "/index.html").size(), 1u);
    EXPECT_EQ(assets::hashes_for(site().table(), "/nowhere.html").size(), 1u);
}

TEST(TableKey, SplitsAtBothSlashesDropsEmptyAndDotKeepsDotDot) {
    // For example, "a\\.\b" splits into "a", an empty segment, "." and "b"; the middle two are
    // dropped, giving "/a/b". An empty name gives "/", while ".." is kept as an ordinary segment
    // and never removes the one before it.
    const std::pair<std::string, std::string> rows[] = {{"index.html", "/index.html"},
                                                        {"a/b.js", "/a/b.js"},
                                                        {"a//b.js", "/a/b.js"},
                                                        {"a\\b.js", "/a/b.js"},
                                                        {"./a/./b.js", "/a/b.js"},
                                                        {"a/../b.js", "/a/../b.js"},
                                                        {"/a/", "/a"},
                                                        {"", "/"},
                                                        {"..", "/.."},
                                                        {"a\\\\.\\b", "/a/b"}};
    for (const auto& [name, key] : rows) {
        EXPECT_EQ(assets::table_key(name), key) << name;
    }
}

// ---- the table generated from the page build ----------------------------------------------

std::string served_name(const std::string& document, const std::string& ext) {
    // The closing quote is part of the pattern, so the extension must end the name: with "js", a
    // reference ending in ".js.map" does not match. Group 1 is the bare file name, so
    // "./assets/index-Ab1.js" followed by a quote gives "/assets/index-Ab1.js". Only the first
    // match counts, and no match gives an empty string, which callers should check for. The
    // extension goes into the pattern unescaped.
    const std::regex re("\\./assets/(index-[A-Za-z0-9_-]+\\." + ext + ")\"");
    std::smatch m;
    return std::regex_search(document, m, re) ? "/assets/" + m[1].str() : std::string();
}

class EmbeddedPage : public ::testing::Test {
protected:
    const assets::Table& table = assets::embedded();
};

TEST_F(EmbeddedPage, HoldsThePagesSixFilesAndItsFonts) {
    const auto doc = assets::lookup(table, "/index.html");
    ASSERT_TRUE(doc.has_value());
    const std::string script = served_name(*doc, "js");
    const std::string style = served_name(*doc, "css");
    // Checked here because an empty name would otherwise end up in the expected key set below and
    // make its failure hard to read.
    ASSERT_FALSE(script.empty()) << "the document names its module script";
    ASSERT_FALSE(style.empty()) << "the document names its style sheet";

    std::set<std::string> keys;
    std::size_t fonts = 0;
    for (const auto& e : table.entries) {
        if (e.path.ends_with(".woff2")) {
            // The style sheet's faces: served with their own type, never as a document.
            const auto r = assets::serve(table, e.path, "lumra://localhost");
            EXPECT_EQ(r.content_type, "font/woff2") << e.path;
            EXPECT_TRUE(r.body.starts_with("wOF2")) << e.path;
            ++fonts;
            // Fonts are counted apart because their names and number are not fixed here; the
            // remaining keys must equal the expected set exactly, so an extra file fails as well
            // as a missing one.
            continue;
        }
        keys.insert(std::string(e.path));
    }
    EXPECT_EQ(keys, (std::set<std::string>{"/index.html", "/ads.json", "/config.json",
                                           "/assets/icon.png", script, style}));
    EXPECT_GT(fonts, 0u) << "the page carries its type faces";
}

TEST_F(EmbeddedPage, ServesTheDocumentWithThePolicyHashOfTheServedScript) {
    const auto root = assets::serve(table, "/", "lumra://localhost");
    const auto index = assets::serve(table, "/index.html", "lumra://localhost");
    ASSERT_EQ(root.status, 200);
    EXPECT_EQ(root.body, index.body);
    EXPECT_EQ(root.content_type, "text/html");
    const auto policy = header(root, "Content-Security-Policy");
    ASSERT_TRUE(policy.has_value());
    // Compares two optionals; the assertion above rules out a match where both are missing.
    EXPECT_EQ(policy, header(index, "Content-Security-Policy"));

    // The script path is taken from the served document, so the hash checked below belongs to the
    // script that the page actually loads.
    const std::string script_path = served_name(root.body, "js");
    const auto script = assets::serve(table, script_path, "lumra://localhost");
    ASSERT_EQ(script.status, 200);
    EXPECT_EQ(script.content_type, "text/javascript");
    EXPECT_FALSE(header(script, "Content-Security-Policy").has_value());

    // The directive must start the policy or follow "; ", so a longer name that merely ends in
    // "script-src" cannot match. Group 2 runs up to the next semicolon or the end.
    const std::regex script_src("(^|; )script-src ([^;]*)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*policy, m, script_src));
    // Compares the complete source list, so a second or stale hash fails too, not just a missing
    // one.
    EXPECT_EQ(m[2].str(), "'self' 'unsafe-inline' " + test::sha256_source(script.body));
    EXPECT_FALSE(policy->ends_with(";"));
}

TEST_F(EmbeddedPage, ServesStyleIconAndFallbacksAsThePageNeedsThem) {
    const auto doc = assets::lookup(table, "/index.html").value_or("");
    const auto css = assets::serve(table, served_name(doc, "css"), "lumra://localhost");
    EXPECT_EQ(css.content_type, "text/css");
    EXPECT_FALSE(header(css, "Content-Security-Policy").has_value());

    for (const char* path : {"/assets/icon.png", "/assets/icon%2Epng"}) {
        const auto icon = assets::serve(table, path, "lumra://localhost");
        EXPECT_EQ(icon.content_type, "image/png") << path;
        // Must stop the test when it fails, since be32(20) reads up to byte 23.
        ASSERT_GE(icon.body.size(), 24u);
        EXPECT_TRUE(icon.body.starts_with("\x89PNG\r\n\x1a\n"));
        // Reads four bytes, highest first: 00 00 02 00 gives 2 << 8 = 512. The casts keep bytes of
        // 0x80 and above from being sign-extended where char is signed.
        const auto be32 = [&](std::size_t at) {
            return (static_cast<unsigned char>(icon.body[at]) << 24) |
                   (static_cast<unsigned char>(icon.body[at + 1]) << 16) |
                   (static_cast<unsigned char>(icon.body[at + 2]) << 8) |
                   static_cast<unsigned char>(icon.body[at + 3]);
        };
        // A PNG has its 8-byte signature, then the 4-byte length and 4-byte type of the IHDR
        // chunk, which puts the width at offset 16 and the height at 20.
        EXPECT_EQ(be32(16), 512u);
        EXPECT_EQ(be32(20), 512u);
    }
    // Neither path has an entry, so both get the document. The missing picture is typed as
    // text/html, unlike a missing style sheet, which keeps text/css.
    for (const char* path : {"/schedule", "/assets/nothing.png"}) {
        const auto r = assets::serve(table, path, "lumra://localhost");
        EXPECT_EQ(r.body, doc) << path;
        EXPECT_EQ(r.content_type, "text/html");
        EXPECT_TRUE(header(r, "Content-Security-Policy").has_value());
    }
    for (const char* path : {"/ads.json", "/config.json"}) {
        const auto r = assets::serve(table, path, "lumra://localhost");
        EXPECT_EQ(r.content_type, "application/json");
        // accept() reports malformed JSON as false instead of throwing.
        EXPECT_TRUE(nlohmann::json::accept(r.body)) << path;
    }
}

// The table against the folder it was made from, read here from disk: every file there is an
// entry whose bytes decode back to the file's, nothing else is, and the hashes for all
// documents are those of the folder's scripts.
TEST_F(EmbeddedPage, HoldsEveryFileOfThePageBuildByteForByteAndHashesItsScripts) {
    namespace fs = std::filesystem;
    // The build has to define this macro as the path of the page build folder, and the folder must
    // still exist when the test runs.
    const fs::path dist = LUMRA_RENDERER_DIST;
    std::map<std::string, std::string> files;
    std::set<std::string> script_hashes;
    for (const auto& e : fs::recursive_directory_iterator(dist)) {
        if (e.is_regular_file()) {
            const std::string bytes = test::read_file(e.path());
            // Turns a disk path into a table key: assets/icon.png under the folder becomes
            // "/assets/icon.png". generic_string() gives forward slashes on Windows as well.
            files["/" + e.path().lexically_relative(dist).generic_string()] = bytes;
            if (e.path().extension() == ".js") {
                script_hashes.insert(test::sha256_source(bytes));
            }
        }
    }
    // The oracle itself, against the standard's test vector for "abc".
    ASSERT_EQ(test::sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // Without these two checks, an empty folder compared with an empty table would pass.
    ASSERT_FALSE(files.empty()) << dist;
    ASSERT_FALSE(script_hashes.empty()) << "the page build has a script";

    std::set<std::string> keys;
    for (const auto& e : table.entries) {
        const std::string key(e.path);
        keys.insert(key);
        const auto on_disk = files.find(key);
        // Has to be fatal, because the next line dereferences the iterator.
        ASSERT_NE(on_disk, files.end()) << key << " is not a file of " << dist;
        // Decodes with the test support code, not with assets::lookup, so an error shared by the
        // packing and the lookup cannot hide itself.
        EXPECT_EQ(test::brotli_decode(e.brotli, on_disk->second.size()), on_disk->second) << key;
    }
    std::set<std::string> names;
    for (const auto& [name, bytes] : files) {
        names.insert(name);
    }
    // The loop above shows that each entry is a file; this comparison adds the other direction,
    // that no file was left out.
    EXPECT_EQ(keys, names);

    // Collected as a set because neither the order of the hashes nor a repeated one matters here.
    std::set<std::string> all;
    for (const auto& h : table.all_documents) {
        EXPECT_EQ(h.kind, CspHash::Kind::script);
        all.insert(std::string(h.source));
    }
    EXPECT_EQ(all, script_hashes);
}

TEST_F(EmbeddedPage, TextFilesAreStoredCompressed) {
    std::size_t plain = 0;
    std::size_t packed = 0;
    for (const auto& e : table.entries) {
        // Pictures and font files come compressed already.
        if (e.path.ends_with(".png") || e.path.ends_with(".woff2")) {
            continue;
        }
        // An entry that fails to decode adds nothing to plain while its packed size still counts,
        // which only makes the limit below harder to meet.
        plain += assets::lookup(table, e.path).value_or("").size();
        packed += e.brotli.size();
    }
    EXPECT_GT(plain, 0u);
    // The limit applies to the totals, so a small file that packs poorly is allowed. Doubling
    // packed avoids the rounding of plain / 2: with 1001 plain bytes, 500 packed bytes still pass.
    EXPECT_LT(packed * 2, plain);
}

} // namespace
} // namespace lumra
