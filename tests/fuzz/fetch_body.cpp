// What a server (or anything posing as one on the way) sends back to a JSON fetch, through
// the fetch's public function: the body's validation and the classification of what went
// wrong. The first input byte picks the shape: even, the rest is the body of a plain 200
// response; odd, the rest is the whole response as it comes off the socket.
//
// Every request goes to a loopback server of this process, named as the proxy, so redirects
// to any address come back here too and nothing is looked up or sent elsewhere.
#include <algorithm>
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/fetch_json.hpp"
#include "core/utf8.hpp"

namespace {

using json = nlohmann::json;

class Server {
public:
    Server() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            std::abort();
        }
        m_port = ntohs(addr.sin_port);
        std::thread([this] { run(); }).detach();
    }
    int port() const { return m_port; }
    void answer_with(std::string response) {
        std::lock_guard lock(m_mutex);
        m_response = std::move(response);
    }

private:
    void run() {
        for (;;) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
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
            // Closing with the client's bytes unread would reset the connection and lose the
            // answer; let the client close first.
            ::shutdown(fd, SHUT_WR);
            while (::recv(fd, buf, sizeof buf, 0) > 0) {
            }
            ::close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::string m_response;
};

Server& server() {
    static Server* s = [] {
        auto* created = new Server();
        const std::string proxy = "http://127.0.0.1:" + std::to_string(created->port());
        for (const char* name :
             {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
            ::setenv(name, proxy.c_str(), 1);
        }
        for (const char* name : {"no_proxy", "NO_PROXY", "REQUEST_METHOD"}) {
            ::unsetenv(name);
        }
        return created;
    }();
    return *s;
}

std::size_t depth(const json& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const auto& member : value) {
            deepest = std::max(deepest, depth(member));
        }
        return deepest + 1;
    }
    return 0;
}

// A body any JSON reader takes, within the fetch's documented limits: it must be accepted.
bool acceptable(const std::string& body) {
    return body.size() <= 4096 && lumra::utf8::valid(body) && !body.starts_with("\xEF\xBB\xBF") &&
           json::accept(body) && depth(json::parse(body)) <= 128;
}

bool is_address_error(std::string_view error, std::string_view kind) {
    return error.starts_with(kind) && error.ends_with(")");
}

bool known_error(std::string_view error) {
    return error.starts_with("HTTP ") || error == "error decoding response body" ||
           is_address_error(error, "error sending request for url (") ||
           is_address_error(error, "error following redirect for url (");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return -1;
    }
    Server& s = server();
    const bool raw = (data[0] & 1) != 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (raw) {
        s.answer_with(rest);
    } else {
        s.answer_with("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(rest.size()) + "\r\n\r\n" + rest);
    }

    const auto result = lumra::fetch_json("http://station.invalid/api/nowplaying");
    if (!result.ok()) {
        if (!known_error(result.error()) ||
            (!raw && (result.error() != "error decoding response body" || acceptable(rest)))) {
            std::abort();
        }
        return 0;
    }
    // What the page receives is one JSON value, the body's own.
    if (!json::accept(result.value()) ||
        (!raw && json::parse(result.value()) != json::parse(rest))) {
        std::abort();
    }
    return 0;
}
