/*
 * Serves connections one at a time on a background thread that polls a loopback listener together
 * with a wake pipe. For each connection it reads up to the blank line ending the request head and
 * records that head, then either sends the current response or parks the socket until shutdown.
 * The mutex covers the response and the recorded heads, which calling threads touch while the
 * server thread runs. The socket already listens when the constructor returns, so a client may
 * connect at once, and the destructor joins the thread before closing the descriptors it polls.
 */
#include "canned_server.hpp"

#include <arpa/inet.h>
#include <cstddef>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace lumra::test {

CannedServer::CannedServer(std::string response, Mode mode)
    : m_response(std::move(response)), m_mode(mode) {
    m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below writes the chosen number back
    // into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (m_listen_fd < 0 || ::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(m_listen_fd, 16) != 0 ||
        ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot open a loopback listener");
    }
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

CannedServer::~CannedServer() {
    release();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    ::close(m_listen_fd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void CannedServer::answer_with(std::string response) {
    std::lock_guard lock(m_mutex);
    m_response = std::move(response);
}

void CannedServer::release() {
    if (m_wake[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] auto n = ::write(m_wake[1], &c, 1);
    }
}

std::vector<std::string> CannedServer::request_heads() const {
    std::lock_guard lock(m_mutex);
    return {m_heads.begin(), m_heads.end()};
}

void CannedServer::run() {
    for (;;) {
        pollfd fds[2] = {{m_listen_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        // The wake pipe is looked at before the listener and its byte is not read, so after
        // release() the loop ends even with connections still queued.
        if (fds[1].revents != 0) {
            break;
        }
        const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            answer(fd);
        }
    }
    std::lock_guard lock(m_mutex);
    for (int fd : m_held) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    m_held.clear();
}

void CannedServer::answer(int fd) {
    ++m_connections;
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            break;
        }
        head.append(buf, static_cast<std::size_t>(n));
    }
    std::string response;
    {
        std::lock_guard lock(m_mutex);
        m_heads.push_back(head);
        if (m_heads.size() > 64) {
            m_heads.pop_front();
        }
        if (m_mode == Mode::hold) {
            // The descriptor now belongs to m_held, and run() closes it after its loop, so this
            // path must not.
            m_held.push_back(fd);
            return;
        }
        // Copied under the lock, so answer_with() can change the text while a slow send is under
        // way.
        response = m_response;
    }
    std::string_view rest = response;
    while (!rest.empty()) {
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Closing with the client's bytes unread would reset the connection and could lose the
    // answer; let the client close first, for a few seconds at most.
    ::shutdown(fd, SHUT_WR);
    pollfd peer{fd, POLLIN, 0};
    while (::poll(&peer, 1, 3000) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
}

} // namespace lumra::test
