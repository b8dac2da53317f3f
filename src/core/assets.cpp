/*
 * Turns a request path into a response from a table of compressed entries held in memory. serve
 * decodes the path and tries candidate names in a fixed order; each goes through table_key, which
 * gives the table's spelling, and then lookup, which finds and decompresses the entry. The first
 * candidate to yield bytes supplies the body and, when its key is HTML, the hashes for the policy
 * header. Nothing is cached between calls.
 */
#include "core/assets.hpp"

#include <brotli/decode.h>
#include <memory>

#include "core/csp.hpp"
#include "core/utf8.hpp"

namespace lumra::assets {
namespace {

constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Percent-escapes become bytes (a "%" not followed by two hex digits stays as it is); the
// result is read as UTF-8 with ill-formed sequences replaced.
std::string percent_decode(std::string_view in) {
    std::string bytes;
    bytes.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The bound lets an escape finish exactly at the end of the input: for "%41", i is 0 and 0
        // + 2 < 3. A trailing "%" or "%4" is copied as it stands.
        if (in[i] == '%' && i + 2 < in.size()) {
            const int hi = hex_value(in[i + 1]);
            const int lo = hex_value(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        bytes += in[i];
    }
    return utf8::repair(bytes);
}

std::string_view extension_type(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // Without a dot the whole path counts as the extension, so "js" is typed as script while
    // "about" falls through to text/html. The match is case-sensitive.
    const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
    if (ext == "html") {
        return "text/html";
    }
    if (ext == "js") {
        return "text/javascript";
    }
    if (ext == "json") {
        return "application/json";
    }
    if (ext == "css") {
        return "text/css";
    }
    if (ext == "svg") {
        return "image/svg+xml";
    }
    if (ext == "woff2") {
        return "font/woff2";
    }
    return "text/html";
}

const Entry* find_entry(const Table& table, std::string_view key) {
    for (const auto& e : table.entries) {
        if (e.path == key) {
            return &e;
        }
    }
    return nullptr;
}

} // namespace

std::string table_key(std::string_view name) {
    std::string key;
    std::size_t i = 0;
    // The last part sets stop to name.size(), so i moves one past the end and the loop finishes.
    // "a//./b" becomes "/a/b", and a name with no parts becomes "/".
    while (i <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", i);
        const std::size_t stop = end == std::string_view::npos ? name.size() : end;
        const std::string_view part = name.substr(i, stop - i);
        if (!part.empty() && part != ".") {
            key += '/';
            key += part;
        }
        i = stop + 1;
    }
    return key.empty() ? "/" : key;
}

std::optional<std::string> decompress(std::span<const unsigned char> compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) {
        return std::nullopt;
    }
    std::string out;
    // A first guess. The added 256 keeps the size above zero, which the doubling below depends on:
    // 100 compressed bytes start with 656, then get 1312.
    out.resize(compressed.size() * 4 + 256);
    std::size_t avail_in = compressed.size();
    const uint8_t* next_in = compressed.data();
    std::size_t produced = 0;
    for (;;) {
        std::size_t avail_out = out.size() - produced;
        // Taken anew on each pass because growing the string may move its storage; produced marks
        // where writing resumes.
        auto* next_out = reinterpret_cast<uint8_t*>(out.data() + produced);
        const auto rc = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out,
                                                      &next_out, nullptr);
        produced = out.size() - avail_out;
        if (rc == BROTLI_DECODER_RESULT_SUCCESS) {
            out.resize(produced);
            return out;
        }
        if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        return std::nullopt; // corrupt data, or input ended before the stream did
    }
}

std::optional<std::string> lookup(const Table& table, std::string_view key) {
    const Entry* e = find_entry(table, key);
    if (e == nullptr) {
        return std::nullopt;
    }
    return decompress(e->brotli);
}

std::vector<CspHash> hashes_for(const Table& table, std::string_view key) {
    // The copied hashes still view the table's text, so they must not outlive it.
    std::vector<CspHash> out(table.all_documents.begin(), table.all_documents.end());
    for (const auto& d : table.per_document) {
        if (d.path == key) {
            out.insert(out.end(), d.hashes.begin(), d.hashes.end());
        }
    }
    return out;
}

std::string_view content_type(std::string_view bytes, std::string_view requested_path) {
    if (bytes.starts_with(png_signature)) {
        return "image/png";
    }
    return extension_type(requested_path);
}

Response serve(const Table& table, std::string_view request_path, std::string_view origin) {
    std::string_view raw = request_path;
    if (raw.ends_with('/')) {
        raw.remove_suffix(1);
    }
    const std::string decoded = percent_decode(raw);
    std::string name;
    if (decoded.empty()) {
        name = "index.html";
    } else {
        name = decoded.starts_with('/') ? decoded.substr(1) : decoded;
    }

    Response response;
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));

    // For "/about/" the name is "about", tried as /about, /about.html and /about/index.html before
    // the start page. An entry that fails to decompress counts as absent, so a 404 means
    // /index.html gave nothing either.
    const std::string candidates[] = {name, name + ".html", name + "/index.html", "index.html"};
    for (const auto& candidate : candidates) {
        const std::string key = table_key(candidate);
        auto bytes = lookup(table, key);
        if (!bytes) {
            continue;
        }
        response.status = 200;
        // Must read the bytes before the next line moves them away. The type follows the requested
        // name, so "about" answered by about.html gets text/html from the fallback.
        response.content_type = std::string(content_type(*bytes, name));
        response.body = std::move(*bytes);
        if (key.ends_with(".html")) {
            response.headers.emplace_back("Content-Security-Policy",
                                          csp::compose(csp::policy_text(), hashes_for(table, key)));
        }
        return response;
    }
    response.status = 404;
    response.content_type = "text/plain";
    response.body = "asset not found: " + decoded;
    return response;
}

} // namespace lumra::assets
