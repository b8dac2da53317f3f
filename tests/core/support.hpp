#pragma once
// Helpers shared by the host core tests and benchmarks.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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

// "'sha256-" + base64(SHA-256(bytes)) + "'"
std::string sha256_source(std::string_view bytes);

// POSTs a JSON body; returns the status code (0 when the request failed).
long http_post(const std::string& url, const std::string& body);
// A plain GET's body (empty on any failure), to compare a fetch with what the server sent.
std::string http_get(const std::string& url);

// A loopback TCP server that answers every connection with canned bytes, or holds it open
// without answering until release(). Records each request head it read.
class CannedServer {
public:
    enum class Mode { answer, hold };
    CannedServer(std::string response, Mode mode = Mode::answer);
    ~CannedServer();
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Closes every held connection and stops accepting.
    void release();
    std::vector<std::string> request_heads() const;
    int connections() const { return m_connections.load(); }

private:
    void run();

    std::string m_response;
    Mode m_mode;
    int m_listen_fd = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heads;
    std::vector<int> m_held;
    std::thread m_thread;
};

} // namespace lumra::test
