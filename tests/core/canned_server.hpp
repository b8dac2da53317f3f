#pragma once
// A loopback TCP server that answers every connection with canned bytes, or holds it open
// without answering until release(). Shared by the core tests and the fetch fuzz target, so it
// needs nothing but the C++ and POSIX libraries.
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumra::test {

class CannedServer {
public:
    enum class Mode { answer, hold };
    explicit CannedServer(std::string response, Mode mode = Mode::answer);
    ~CannedServer();
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // The bytes for the connections from now on.
    void answer_with(std::string response);
    // Closes every held connection and stops accepting.
    void release();
    // The request heads read, the latest 64 (a fuzz run makes millions).
    std::vector<std::string> request_heads() const;
    int connections() const { return m_connections.load(); }

private:
    void run();
    void answer(int fd);

    std::string m_response;
    Mode m_mode;
    int m_listen_fd = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::deque<std::string> m_heads;
    std::vector<int> m_held;
    std::thread m_thread;
};

} // namespace lumra::test
