/*
 * Supplies tests with scratch folders, whole-file reads and writes, reference results for hashing
 * and Brotli, and small blocking HTTP requests. Folder and file failures throw, whereas decoding
 * and HTTP failures come back as nullopt, 0 or an empty string. Nothing is kept between calls
 * except the folder a TempDir owns for its lifetime.
 */
#include "support.hpp"

#include <brotli/decode.h>
#include <cstdlib>
#include <curl/curl.h>
#include <fstream>
#include <glib.h>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>

namespace lumra::test {

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
            std::filesystem::temp_directory_path() / ("lumra-core-test-" + std::to_string(rd()));
        std::error_code ec;
        // False with no error means the name already exists; taking such a folder would let the
        // destructor delete something this object did not make. Real errors also just lead to
        // another random name.
        if (std::filesystem::create_directory(candidate, ec)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // The error_code overloads keep a filesystem error from throwing out of the destructor, which
    // would end the process.
    std::error_code ec;
    // A test may have left a folder read-only; open it up again before removing.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed as well, so this one test reports it too.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Lists one level without "." and ".."; the order is unspecified, so sort before comparing
    // with a fixed list.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

std::string sha256_source(std::string_view bytes) {
    // GLib's digest and base64 rather than OpenSSL's, which the asset generator uses: the
    // expected value does not share the code it checks.
    const std::unique_ptr<gchar, decltype(&g_free)> hex(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                    reinterpret_cast<const guchar*>(bytes.data()), bytes.size()),
        &g_free);
    std::string digest;
    // Two hex digits make one raw byte, "e3" giving 227, so 64 digits become the 32 bytes that
    // base64 must encode. Encoding the hex text itself would give a different source.
    for (const gchar* p = hex.get(); p[0] != '\0' && p[1] != '\0'; p += 2) {
        digest.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    const std::unique_ptr<gchar, decltype(&g_free)> b64(
        g_base64_encode(reinterpret_cast<const guchar*>(digest.data()), digest.size()), &g_free);
    return "'sha256-" + std::string(b64.get()) + "'";
}

std::optional<std::string> brotli_decode(std::span<const unsigned char> packed,
                                         std::size_t expected_size) {
    // One call with room for a byte more than expected: a longer output fails to fit and a
    // shorter one shows in the size.
    std::string out(expected_size + 1, '\0');
    // Capacity going in, decoded length coming out; the resize below then drops the unused zero
    // bytes.
    std::size_t size = out.size();
    if (BrotliDecoderDecompress(packed.size(), packed.data(), &size,
                                reinterpret_cast<std::uint8_t*>(out.data())) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

long http_post(const std::string& url, const std::string& body) {
    CURL* h = curl_easy_init();
    if (h == nullptr) {
        return 0;
    }
    curl_slist* headers = curl_slist_append(nullptr, "content-type: application/json");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Makes the request a POST; libcurl keeps the pointer without copying, so body must outlive
    // the transfer, and its length is taken up to the first NUL.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(
        h, CURLOPT_WRITEFUNCTION,
        +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });
    long code = 0;
    // An HTTP error such as 404 is still a completed transfer and returns 404; 0 is left for no
    // answer at all.
    if (curl_easy_perform(h) == CURLE_OK) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return code;
}

std::string http_get(const std::string& url) {
    std::string body;
    CURL* h = curl_easy_init();
    if (h == nullptr) {
        return body;
    }
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(
        h, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t s, std::size_t n, void* out) {
            // Called once per received chunk, hence append; returning less than s * n would make
            // libcurl abort the transfer.
            static_cast<std::string*>(out)->append(data, s * n);
            return s * n;
        });
    if (curl_easy_perform(h) != CURLE_OK) {
        body.clear();
    }
    curl_easy_cleanup(h);
    return body;
}

} // namespace lumra::test
