#pragma once
// The page's files embedded in the executable, and the rules for serving them.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumra::assets {

struct Entry {
    std::string_view path; // table key, with a leading "/"
    std::span<const unsigned char> brotli;
};

struct CspHash {
    enum class Kind { script, style };
    Kind kind;
    std::string_view source; // e.g. 'sha256-...'
};

struct DocumentHashes {
    std::string_view path;
    std::span<const CspHash> hashes;
};

struct Table {
    std::span<const Entry> entries;
    std::span<const CspHash> all_documents;
    std::span<const DocumentHashes> per_document;
};

// The table generated from the page build.
const Table& embedded();

// Decompressed bytes of an exact key, decompressed afresh on every call.
std::optional<std::string> lookup(const Table& table, std::string_view key);
// Hashes for all documents followed by the document's own.
std::vector<CspHash> hashes_for(const Table& table, std::string_view key);

struct Response {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // CSP, Access-Control-Allow-Origin
};

// The table key for a name: parts split at "/" and "\\", empty and "." parts dropped, ".."
// kept, joined as "/" + parts.
std::string table_key(std::string_view name);
// Brotli stream to bytes; nothing when the stream is corrupt or cut short.
std::optional<std::string> decompress(std::span<const unsigned char> compressed);
// Served type: the bytes' signature first (PNG), then the path's last dot-separated part,
// text/html when neither is known.
std::string_view content_type(std::string_view bytes, std::string_view requested_path);

// Serves one request path (as it appears in the request URI, still percent-encoded) to a
// window whose origin is `origin`, composing the policy header for HTML documents.
Response serve(const Table& table, std::string_view request_path, std::string_view origin);

} // namespace lumra::assets
