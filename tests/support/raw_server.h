// A content server that answers exactly as a test tells it, byte for byte: sizes no file has,
// bodies cut short or without end, ranges that were not asked for, a connection that goes quiet.
// One request per connection (every answer closes it).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace qv::test {

class RawServer
{
public:
    struct Request {
        std::string method, target, range; // range: the value of the Range header, "" without
    };
    struct Answer {
        std::string head; // status line and headers, each ending in "\r\n"
        std::string body; // sent after the head
        // Then filler bytes until the client goes away, up to kEndlessCap: without end as far as
        // any download is concerned, yet an engine that never stops cannot fill the disk.
        bool endless = false;
        bool chunked = false; // the filler framed as chunks (the head says so itself)
        bool quiet = false; // then nothing, with the connection open, until the client goes away
    };
    using Handler = std::function<Answer(const Request &)>;
    static constexpr size_t kEndlessCap = size_t(32) << 20;

    explicit RawServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(m_listen, 64) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { acceptLoop(); });
    }

    ~RawServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
        std::lock_guard lock(m_mutex);
        for (auto &c : m_conns)
            c.thread.join();
    }

    int port() const { return m_port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int requests() const { return m_requests.load(); }

private:
    struct Conn {
        std::thread thread;
    };

    void acceptLoop()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard lock(m_mutex);
            m_conns.push_back(Conn{std::thread([this, fd] { serve(fd); })});
        }
    }

    // Whether the client is still there (waits up to 50 ms for it to go away).
    bool clientStays(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            return true;
        char c;
        return ::recv(fd, &c, 1, MSG_DONTWAIT) > 0;
    }

    bool sendAll(int fd, const std::string &bytes)
    {
        size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            off += size_t(n);
        }
        return true;
    }

    void serve(int fd)
    {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            head.append(buf, size_t(n));
        }
        Request req;
        const auto sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        if (sp1 != std::string::npos && sp2 != std::string::npos) {
            req.method = head.substr(0, sp1);
            req.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        }
        for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
            const auto end = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
            if (line.size() > 6 && strncasecmp(line.c_str(), "range:", 6) == 0)
                req.range = line.substr(line.find_first_not_of(' ', 6));
        }
        ++m_requests;
        const Answer a = m_handler(req);
        bool ok = sendAll(fd, a.head + "Connection: close\r\n\r\n");
        if (ok && req.method != "HEAD")
            ok = sendAll(fd, a.body);
        if (ok && req.method != "HEAD" && a.endless) {
            const std::string filler(64 * 1024, 'x');
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", filler.size());
            const std::string piece = a.chunked ? size + filler + "\r\n" : filler;
            for (size_t sent = 0; sent < kEndlessCap && !m_stop && sendAll(fd, piece); sent += filler.size()) { }
        } else if (ok && a.quiet) {
            while (!m_stop && clientStays(fd)) { }
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
    std::mutex m_mutex;
    std::list<Conn> m_conns;
};

} // namespace qv::test
