// The request path of the page's scheme, as the engine hands it over: still percent-encoded,
// from any link, frame or script of the page. Served over a small table of its own (with and
// without an index page, so both the fallback and "not found" are reached).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets.hpp"
#include "core/utf8.hpp"
#include "tools/brotli_pack.hpp"

namespace {

using namespace lumra;

// Owns the plain files, their compressed forms and the asset table built over them, so the table
// is usable only while its Site lives.
class Site {
public:
    explicit Site(std::map<std::string, std::string> files) : m_files(std::move(files)) {
        // Compress everything before taking any pointer: growing m_packed can move its strings and
        // leave earlier data() pointers dangling.
        for (const auto& [path, bytes] : m_files) {
            m_packed.push_back(tools::brotli_compress(bytes));
        }
        std::size_t i = 0;
        // Walks the map in the same order as the first loop, so the i-th packed string belongs to
        // the i-th path.
        for (const auto& [path, bytes] : m_files) {
            const auto& packed = m_packed[i++];
            m_entries.push_back(
                {path, {reinterpret_cast<const unsigned char*>(packed.data()), packed.size()}});
        }
        m_table = {m_entries, m_all, m_per_document};
    }
    const assets::Table& table() const { return m_table; }
    // The key whose bytes these are; every file's bytes differ.
    const std::string* key_of(const std::string& body) const {
        // Compares whole bodies, so two files with equal bytes would make the answer ambiguous;
        // keep new entries distinct. nullptr means the body is no file of this site.
        for (const auto& [path, bytes] : m_files) {
            if (bytes == body) {
                return &path;
            }
        }
        return nullptr;
    }

private:
    std::map<std::string, std::string> m_files;
    std::vector<std::string> m_packed;
    std::vector<assets::Entry> m_entries;
    std::vector<assets::CspHash> m_all = {{assets::CspHash::Kind::script, "'sha256-ALL'"}};
    std::vector<assets::DocumentHashes> m_per_document = {{"/index.html", {}}};
    assets::Table m_table;
};

const Site& with_index() {
    // Built on the first call and reused for later inputs, so compression is not repeated per
    // input. The last name holds a space and a two-byte character, which a request can spell as
    // %20 and %C3%A9.
    static const Site site({
        {"/index.html", "<!doctype html><title>index</title>"},
        {"/about.html", "<!doctype html><title>about</title>"},
        {"/docs/index.html", "<!doctype html><title>docs</title>"},
        {"/assets/app.js", "console.log('app');"},
        {"/assets/style.css", "body{margin:0}"},
        {"/assets/icon.png", std::string("\x89PNG\r\n\x1a\n", 8) + "picture"},
        {"/assets/logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
        {"/data.json", R"({"version":1})"},
        {"/odd name \xC3\xA9.json", "[]"},
    });
    return site;
}

const Site& without_index() {
    static const Site site({{"/only.json", "{}"}, {"/a/b.css", "b{}"}});
    return site;
}

bool has_header(const assets::Response& response, std::string_view name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

void check_key(std::string_view name) {
    const std::string key = assets::table_key(name);
    // A key starts with a slash, has no trailing slash unless it is "/" alone, and holds no empty
    // or "." segment and no backslash. Normalising it again must change nothing, so a key can be
    // passed back in as a name.
    if (!key.starts_with('/') || (key.size() > 1 && key.ends_with('/')) ||
        key.find("//") != std::string::npos || key.find("/./") != std::string::npos ||
        key.ends_with("/.") || key.find('\\') != std::string::npos ||
        assets::table_key(key) != key) {
        std::abort();
    }
}

void check_serve(const Site& site, std::string_view path) {
    const assets::Response response = assets::serve(site.table(), path, "lumra://localhost");
    if (!has_header(response, "Access-Control-Allow-Origin")) {
        std::abort();
    }
    if (response.status == 404) {
        // The message must be valid UTF-8 even when the requested path holds stray bytes such as
        // FF.
        if (!response.body.starts_with("asset not found: ") || !utf8::valid(response.body) ||
            has_header(response, "Content-Security-Policy")) {
            std::abort();
        }
        return;
    }
    // Finds which file was really served, since a fallback may answer with another one than the
    // path names. The policy header must then be present exactly when that file is .html: a script
    // with it fails, and so does a page without it.
    const std::string* key = site.key_of(response.body);
    if (response.status != 200 || key == nullptr || response.content_type.empty() ||
        has_header(response, "Content-Security-Policy") != key->ends_with(".html")) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    check_key(path);
    check_serve(with_index(), path);
    check_serve(without_index(), path);
    // Whatever the bytes, some content type must come back, even for an empty path.
    if (assets::content_type(path, path).empty()) {
        std::abort();
    }
    return 0;
}
