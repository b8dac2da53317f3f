#pragma once
// Helpers shared by the host core tests and benchmarks.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "canned_server.hpp"
#include <vector>

namespace lumra::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view bytes);
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

// "'sha256-" + base64(SHA-256(bytes)) + "'", computed apart from the asset generator's code.
std::string sha256_source(std::string_view bytes);
// Brotli-compressed bytes decoded by libbrotli's one-shot call (not the core's decoder);
// nothing when they do not decode to at most expected_size bytes.
std::optional<std::string> brotli_decode(std::span<const unsigned char> packed,
                                         std::size_t expected_size);

// POSTs a JSON body; returns the status code (0 when the request failed).
long http_post(const std::string& url, const std::string& body);
// A plain GET's body (empty on any failure), to compare a fetch with what the server sent.
std::string http_get(const std::string& url);

} // namespace lumra::test
