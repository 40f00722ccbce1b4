// The stream relay: a small HTTP server on 127.0.0.1 that the player opens instead of the
// service. Each stream URL carries an unguessable token that maps to one cloud file; range
// requests are served in 1 MiB blocks, from the stream cache when a block was fetched before,
// else from the content service with the file's download token, which never leaves the engine.
// The cache lives in "<data>/stream-cache" for the life of the session (its index is in memory);
// the folder is only ever used through a descriptor opened without following a link.
//
// Each connection has a thread of its own and its request head must arrive within a time-out;
// when too many heads are pending, the one that has waited longest is closed, so clients that
// send half a request cannot keep the player from being served.
#include "internal.h"

#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <list>
#include <set>
#include <strings.h>
#include <string_view>
#include <vector>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kBlock = 1 << 20;
constexpr int64_t kCacheCap = int64_t(512) << 20; // beyond this, blocks are relayed uncached
constexpr auto kHeadTimeout = std::chrono::seconds(10); // for the whole request head
constexpr auto kWriteTimeout = std::chrono::seconds(5); // for each write to the player
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxPendingHeads = 32;
constexpr size_t kMaxConnections = 256;
constexpr int kRequestsPerConnection = 20;
constexpr size_t kMaxRanges = 8;

std::string fidFileName(const std::string &fid)
{
    // Hashed: a fid from the service never becomes a path of its own.
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(fid.data(), fid.size(), d, &n, EVP_sha1(), nullptr);
    return sha1Hex(d);
}

// The stream cache folder, made when missing; -1 when it is a link (or not a folder), so the
// relay then serves uncached and never empties whatever the link points to.
int openCacheFolder(const std::string &dataDir)
{
    const std::string dir = dataDir + "/stream-cache";
    ::mkdir(dir.c_str(), 0700);
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int msUntil(Clock::time_point deadline)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

bool waitFor(int sock, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{sock, events, 0};
        const int ms = msUntil(deadline);
        const int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

std::string addressText(const sockaddr_storage &a, int &port)
{
    char buf[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(a);
        ::inet_ntop(AF_INET, &v4.sin_addr, buf, sizeof buf);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(a);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, buf, sizeof buf);
        port = ntohs(v6.sin6_port);
    }
    return buf;
}

// The open connections and which of them still wait for a request head.
class Connections
{
public:
    enum State { Pending, Serving, Evicted };
    struct Conn {
        int sock;
        State state;
        Clock::time_point since;
    };

    // nullptr: refused (stopping, or full of connections that are being served). acceptedAt:
    // when the listener took the connection; its thread may run much later on a busy machine,
    // after those accepted behind it, and the one that has waited longest is judged by arrival.
    Conn *admit(int sock, Clock::time_point acceptedAt)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return nullptr;
        size_t open = 0;
        std::vector<Conn *> pending;
        for (auto &c : m_conns) {
            if (c.state == Evicted)
                continue;
            ++open;
            if (c.state == Pending)
                pending.push_back(&c);
        }
        if (pending.size() >= kMaxPendingHeads || open >= kMaxConnections) {
            // The one that has waited longest, unless its whole head has arrived and only its
            // thread has not read it yet.
            std::sort(pending.begin(), pending.end(), [](Conn *a, Conn *b) { return a->since < b->since; });
            for (Conn *c : pending) {
                if (!headWaiting(c->sock)) {
                    evictLocked(*c);
                    --open;
                    break;
                }
            }
        }
        if (open >= kMaxConnections)
            return nullptr;
        m_conns.push_back(Conn{sock, Pending, acceptedAt});
        return &m_conns.back();
    }

    void setState(Conn *c, State state)
    {
        std::lock_guard lock(m_mutex);
        if (c->state != Evicted) {
            c->state = state;
            c->since = Clock::now();
        }
    }

    // Before the socket is closed, so that no eviction reaches a descriptor number used again.
    void remove(Conn *c)
    {
        std::lock_guard lock(m_mutex);
        m_conns.remove_if([c](const Conn &x) { return &x == c; });
    }

    void stopAll()
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto &c : m_conns)
            evictLocked(c);
    }

private:
    static bool headWaiting(int sock)
    {
        static thread_local char buf[16 * 1024];
        const ssize_t n = ::recv(sock, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 && std::string_view(buf, size_t(n)).find("\r\n\r\n") != std::string_view::npos;
    }

    void evictLocked(Conn &c)
    {
        // The connection's own thread wakes up, reads the end and closes the socket.
        ::shutdown(c.sock, SHUT_RDWR);
        c.state = Evicted;
    }

    std::mutex m_mutex;
    std::list<Conn> m_conns;
    bool m_stopping = false;
};

// The socket as the server library reads and writes it, with a deadline for the request head.
class RelayStream : public httplib::Stream
{
public:
    RelayStream(int sock, Connections &conns, Connections::Conn *conn) : m_sock(sock), m_conns(conns), m_conn(conn) { }

    void expectHead()
    {
        m_deadline = Clock::now() + kHeadTimeout;
        m_headBytes = 0;
        m_tail = 0;
        m_conns.setState(m_conn, Connections::Pending);
    }

    bool is_readable() const override { return m_pos < m_len || waitFor(m_sock, POLLIN, m_deadline); }
    bool is_writable() const override { return waitFor(m_sock, POLLOUT, Clock::now() + kWriteTimeout); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_pos == m_len) {
            if (!waitFor(m_sock, POLLIN, m_deadline))
                return -1;
            ssize_t n;
            do
                n = ::recv(m_sock, m_buf, sizeof m_buf, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_pos = 0;
            m_len = size_t(n);
            if (!noteHead(m_buf, m_len))
                return -1;
        }
        const size_t n = std::min(size, m_len - m_pos);
        std::memcpy(ptr, m_buf + m_pos, n);
        m_pos += n;
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        port = 0;
        ip = ::getpeername(m_sock, reinterpret_cast<sockaddr *>(&a), &len) == 0 ? addressText(a, port) : "";
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        port = 0;
        ip = ::getsockname(m_sock, reinterpret_cast<sockaddr *>(&a), &len) == 0 ? addressText(a, port) : "";
    }

    socket_t socket() const override { return m_sock; }

private:
    // Watches the bytes received for the blank line that ends the head (a connection is served
    // from then on); false when the head grows too large.
    bool noteHead(const char *p, size_t n)
    {
        if (m_tail == 4)
            return true;
        m_headBytes += n;
        for (size_t i = 0; i < n && m_tail < 4; ++i) {
            static const char end[] = "\r\n\r\n";
            m_tail = p[i] == end[m_tail] ? m_tail + 1 : (p[i] == '\r' ? 1 : 0);
        }
        if (m_tail == 4)
            m_conns.setState(m_conn, Connections::Serving);
        return m_tail == 4 || m_headBytes <= kMaxHeadBytes;
    }

    int m_sock;
    Connections &m_conns;
    Connections::Conn *m_conn;
    Clock::time_point m_deadline = Clock::now() + kHeadTimeout;
    size_t m_headBytes = 0;
    int m_tail = 0; // how much of "\r\n\r\n" was seen last
    char m_buf[4096];
    size_t m_pos = 0, m_len = 0;
};

// When the listener took the connection this thread serves (set before the server's code runs).
thread_local Clock::time_point t_acceptedAt;

class RelayServer : public httplib::Server
{
public:
    RelayServer()
    {
        new_task_queue = [] { return new ThreadPerConnection; };
    }

    Connections connections;

    // The library listens with a backlog of 5: a burst of connections would leave the player's
    // own waiting in the kernel. Listening again on the bound socket widens it.
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

private:
    // One thread per connection, joined when the server stops: a slow client holds only its own.
    class ThreadPerConnection : public httplib::TaskQueue
    {
    public:
        void enqueue(std::function<void()> fn) override
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_workers.begin(); it != m_workers.end();) {
                if ((*it)->done) {
                    (*it)->thread.join();
                    it = m_workers.erase(it);
                } else {
                    ++it;
                }
            }
            auto w = std::make_unique<Worker>();
            Worker *p = w.get();
            auto task = std::make_shared<std::function<void()>>(std::move(fn));
            const Clock::time_point acceptedAt = Clock::now();
            try {
                p->thread = std::thread([p, task, acceptedAt] {
                    t_acceptedAt = acceptedAt;
                    guardThread(
                        "stream connection", [&] { (*task)(); }, [] {});
                    p->done = true;
                });
            } catch (const std::system_error &) {
                // No thread to spare: served here, bounded by the head time-out.
                t_acceptedAt = acceptedAt;
                guardThread(
                    "stream connection", [&] { (*task)(); }, [] {});
                return;
            }
            m_workers.push_back(std::move(w));
        }

        void shutdown() override
        {
            std::list<std::unique_ptr<Worker>> all;
            {
                std::lock_guard lock(m_mutex);
                all.swap(m_workers);
            }
            for (auto &w : all)
                w->thread.join();
        }

    private:
        struct Worker {
            std::thread thread;
            std::atomic<bool> done{false};
        };
        std::mutex m_mutex;
        std::list<std::unique_ptr<Worker>> m_workers;
    };

    bool process_and_close_socket(socket_t sock) override
    {
        bool ok = false;
        Connections::Conn *conn = nullptr;
        // Whatever goes wrong with one connection ends that connection only.
        guardThread(
            "stream request",
            [&] {
                conn = connections.admit(sock, t_acceptedAt);
                if (!conn)
                    return;
                RelayStream stream(sock, connections, conn);
                for (int left = kRequestsPerConnection; left > 0; --left) {
                    stream.expectHead();
                    bool closed = false;
                    ok = process_request(stream, left == 1, closed, nullptr);
                    if (!ok || closed)
                        break;
                }
            },
            [&] { ok = false; });
        if (conn)
            connections.remove(conn);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }
};

} // namespace

class Relay
{
public:
    explicit Relay(Session &s) : m_session(s), m_cacheFd(openCacheFolder(s.dataDir)) { }

    ~Relay()
    {
        if (m_cacheFd >= 0)
            ::close(m_cacheFd);
    }

    bool start()
    {
        // Blocks cached by an earlier run have no index any more.
        removeFilesIn(m_cacheFd);
        m_server.set_payload_max_length(4096); // the player sends no bodies
        // Only what the Keep-Alive header announces; the connection loop enforces its own limits.
        m_server.set_keep_alive_max_count(kRequestsPerConnection);
        m_server.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kHeadTimeout).count());
        m_server.Get(R"(/s/([0-9a-f]{32})(/[^/]*)?)",
                     [this](const httplib::Request &req, httplib::Response &res) { serve(req, res); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_server.widenBacklog();
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        return true;
    }

    void stop()
    {
        // listen_after_bind must have started, or stop() is lost and the join hangs.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!m_server.is_running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++m_generation;
        m_server.connections.stopAll();
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
        clearCache();
    }

    std::string url(const std::string &fid, const std::string &token, const std::string &name)
    {
        const std::string key = randomHex(16);
        {
            std::lock_guard lock(m_mutex);
            m_streams[key] = Stream{fid, token};
        }
        return "http://127.0.0.1:" + std::to_string(m_port) + "/s/" + key + "/" + percentEncode(name, false);
    }

    void quit()
    {
        std::lock_guard lock(m_mutex);
        m_streams.clear();
        ++m_generation; // running relays stop at their next block
    }

    void clearCache()
    {
        std::lock_guard lock(m_mutex);
        for (auto &[fid, file] : m_cache) {
            std::lock_guard fileLock(file->mutex);
            if (file->fd >= 0)
                ::close(file->fd);
            file->fd = -1;
            file->have.clear();
        }
        m_cache.clear();
        m_sizes.clear();
        m_cachedBytes = 0;
        removeFilesIn(m_cacheFd);
    }

private:
    struct Stream {
        std::string fid, token;
    };

    struct CacheFile {
        std::mutex mutex;
        int fd = -1;
        std::set<int64_t> have; // blocks cached; never more than the cache cap allows
    };

    // Test throttle of one answer: the bytes fetched for it since it began.
    struct Pace {
        int64_t rate = 0;
        Clock::time_point start = Clock::now();
        int64_t bytes = 0;
    };

    struct Fetch {
        Relay *relay;
        uint64_t generation;
        std::string data;
        Pace *pace;
        int64_t want = 0; // the block's length: a longer body is refused
        ContentRange range; // as the content service answered it
        bool rangeOk = false;
    };

    static size_t onHeader(char *data, size_t size, size_t n, void *p)
    {
        auto &f = *static_cast<Fetch *>(p);
        const size_t len = size * n;
        if (len >= 5 && std::strncmp(data, "HTTP/", 5) == 0) {
            f.rangeOk = false;
        } else if (len > 14 && strncasecmp(data, "content-range:", 14) == 0) {
            f.rangeOk = parseContentRange(std::string(data + 14, len - 14), f.range);
        }
        return len;
    }

    static size_t onBody(char *data, size_t size, size_t n, void *p)
    {
        auto &f = *static_cast<Fetch *>(p);
        if (f.generation != f.relay->m_generation.load())
            return 0;
        if (int64_t(size * n) > f.want - int64_t(f.data.size()))
            return 0; // more than the block: the answer is wrong, and memory stays bounded
        f.data.append(data, size * n);
        if (f.pace->rate > 0) {
            f.pace->bytes += int64_t(size * n);
            // Wakes up when stream mode ends, like the fetch itself.
            const auto due = f.pace->start + std::chrono::microseconds(f.pace->bytes * 1000000 / f.pace->rate);
            while (Clock::now() < due) {
                if (f.generation != f.relay->m_generation.load())
                    return 0;
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(5)));
            }
        }
        return size * n;
    }

    CURL *request(const Config &cfg, const Stream &st, curl_slist *&headers)
    {
        CURL *c = contentRequest(cfg, st.fid, st.token, headers, 30L);
        // Throttled test runs want small steps.
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, m_session.throttle.load() > 0 ? 16384L : 256L * 1024L);
        return c;
    }

    // Size of the cloud file: remembered, else a HEAD request. -1 and the status to answer when
    // the service refuses.
    int64_t sizeOf(const Config &cfg, const Stream &st, int &status)
    {
        {
            std::lock_guard lock(m_mutex);
            if (auto it = m_sizes.find(st.fid); it != m_sizes.end())
                return it->second;
        }
        curl_slist *headers = nullptr;
        CURL *c = request(cfg, st, headers);
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        const CURLcode rc = curl_easy_perform(c);
        long code = 0;
        curl_off_t len = -1;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
        curl_easy_cleanup(c);
        curl_slist_free_all(headers);
        if (rc != CURLE_OK || code != 200 || len < 0 || len > kMaxContentSize) {
            if (rc == CURLE_OK && code == 200)
                logLine("stream refused: the content service announced a size of %lld bytes", (long long)len);
            status = (rc == CURLE_OK && (code == 401 || code == 403 || code == 404)) ? int(code) : 502;
            return -1;
        }
        std::lock_guard lock(m_mutex);
        m_sizes[st.fid] = len;
        return len;
    }

    std::shared_ptr<CacheFile> cacheFor(const std::string &fid)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_cache.find(fid); it != m_cache.end())
            return it->second;
        if (m_cacheFd < 0)
            return nullptr;
        auto file = std::make_shared<CacheFile>();
        file->fd = openRegularAt(m_cacheFd, fidFileName(fid), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (file->fd < 0)
            return nullptr;
        m_cache[fid] = file;
        return file;
    }

    bool readCached(CacheFile *file, int64_t block, int64_t start, int64_t len, std::string &out)
    {
        if (!file)
            return false;
        std::lock_guard lock(file->mutex);
        if (file->fd < 0 || !file->have.count(block))
            return false;
        out.resize(size_t(len));
        return ::pread(file->fd, out.data(), size_t(len), start) == len;
    }

    void storeCached(CacheFile *file, int64_t block, int64_t start, const std::string &data)
    {
        if (!file || m_cachedBytes.load() + int64_t(data.size()) > kCacheCap)
            return;
        std::lock_guard lock(file->mutex);
        if (file->fd < 0 || file->have.count(block))
            return;
        if (::pwrite(file->fd, data.data(), data.size(), start) == ssize_t(data.size())) {
            file->have.insert(block);
            m_cachedBytes += int64_t(data.size());
        }
    }

    // Writes [offset, offset + length) of the file to the player, block by block.
    bool pump(const Config &cfg, const Stream &st, int64_t size, uint64_t generation, size_t offset, size_t length,
              httplib::DataSink &sink)
    {
        auto cache = cacheFor(st.fid);
        curl_slist *headers = nullptr;
        CURL *c = nullptr; // one connection for every block of this answer
        auto lastReport = Clock::now() - std::chrono::seconds(1);
        Pace pace{m_session.throttle.load()};
        bool ok = true;
        int64_t pos = int64_t(offset);
        const int64_t end = int64_t(offset + length);
        while (ok && pos < end) {
            if (generation != m_generation.load() || !sink.is_writable()) {
                ok = false;
                break;
            }
            const int64_t block = pos / kBlock, start = block * kBlock, stop = std::min(size, start + kBlock);
            std::string data;
            if (!readCached(cache.get(), block, start, stop - start, data)) {
                if (!c)
                    c = request(cfg, st, headers);
                Fetch fetch{this, generation, {}, &pace, stop - start};
                fetch.data.reserve(size_t(stop - start));
                const std::string range = std::to_string(start) + "-" + std::to_string(stop - 1);
                curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
                curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
                curl_easy_setopt(c, CURLOPT_HEADERDATA, &fetch);
                curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
                curl_easy_setopt(c, CURLOPT_WRITEDATA, &fetch);
                const auto began = Clock::now();
                const CURLcode rc = curl_easy_perform(c);
                long code = 0;
                curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
                // Exactly the bytes asked for, of a file of the size the stream was opened with.
                const ContentRange &got = fetch.range;
                if (rc != CURLE_OK || code != 206 || int64_t(fetch.data.size()) != stop - start || !fetch.rangeOk
                    || got.first != start || got.last != stop - 1 || got.total != size) {
                    if (rc != CURLE_ABORTED_BY_CALLBACK && generation == m_generation.load())
                        logLine("stream ended: the content service answered bytes %lld-%lld with status %ld (%s)",
                                (long long)start, (long long)(stop - 1), code, curl_easy_strerror(rc));
                    ok = false;
                    break;
                }
                data = std::move(fetch.data);
                storeCached(cache.get(), block, start, data);
                const auto now = Clock::now();
                if (now - lastReport >= std::chrono::milliseconds(250)) {
                    const auto us = std::max<int64_t>(
                        1, std::chrono::duration_cast<std::chrono::microseconds>(now - began).count());
                    m_session.emitStreamStatus(2,
                                               int(std::min<int64_t>(int64_t(data.size()) * 1000000 / us, INT32_MAX)));
                    lastReport = now;
                }
            }
            const int64_t from = pos - start, count = std::min(end, stop) - pos;
            if (!sink.write(data.data() + from, size_t(count))) {
                ok = false;
                break;
            }
            pos += count;
        }
        if (c)
            curl_easy_cleanup(c);
        curl_slist_free_all(headers);
        return ok;
    }

    void serve(const httplib::Request &req, httplib::Response &res)
    {
        Stream st;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_streams.find(req.matches[1].str());
            if (it == m_streams.end()) {
                res.status = 404;
                return;
            }
            st = it->second;
        }
        m_session.emitStreamStatus(0, 0);
        const Config cfg = m_session.config();
        int status = 502;
        const int64_t size = cfg.contentBase.empty() ? -1 : sizeOf(cfg, st, status);
        if (size < 0) {
            res.status = status;
            return;
        }
        // A range that starts at or past the end has no bytes to send; one that ends past it is
        // cut at the end. The server library takes the ranges as they came and would announce
        // lengths it cannot send, so they are set right here (its request is ours to change).
        auto &ranges = const_cast<httplib::Ranges &>(req.ranges);
        // A player asks for one range at a time; a long list would make one request send the
        // file many times over.
        if (ranges.size() > kMaxRanges) {
            ranges.clear();
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        for (auto &[first, last] : ranges) {
            const bool satisfiable = first < 0 ? last > 0 && size > 0 : first < size;
            if (!satisfiable) {
                ranges.clear();
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            if (first < 0)
                last = std::min<ssize_t>(last, ssize_t(size));
            else if (last >= size)
                last = ssize_t(size) - 1;
        }
        const uint64_t generation = m_generation.load();
        // httplib answers the Range header itself and asks for the bytes it needs.
        res.set_content_provider(
            static_cast<size_t>(size), "application/octet-stream",
            [this, cfg, st, size, generation](size_t offset, size_t length, httplib::DataSink &sink) {
                if (length == 0)
                    return true;
                // The answer's head is out: a failure ends the stream early,
                // which the player reports.
                if (offset > size_t(size) || length > size_t(size) - offset)
                    return false;
                bool ok = false;
                guardThread(
                    "stream", [&] { ok = pump(cfg, st, size, generation, offset, length, sink); }, [] {});
                return ok;
            });
    }

    Session &m_session;
    const int m_cacheFd; // -1: no cache
    RelayServer m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex; // guards the maps
    std::map<std::string, Stream> m_streams;
    std::map<std::string, int64_t> m_sizes;
    std::map<std::string, std::shared_ptr<CacheFile>> m_cache;
    std::atomic<int64_t> m_cachedBytes{0};
    std::atomic<uint64_t> m_generation{0};
};

Relay *makeRelay(Session &s)
{
    auto r = std::make_unique<Relay>(s);
    if (!r->start())
        return nullptr;
    return r.release();
}

std::string relayUrl(Relay &r, const std::string &fid, const std::string &token, const std::string &name)
{
    return r.url(fid, token, name);
}

void relayQuit(Relay &r)
{
    r.quit();
}

void relayClearCache(Relay &r)
{
    r.clearCache();
}

void relayStop(Relay &r)
{
    r.stop();
}

void destroyRelay(Relay *r)
{
    delete r;
}

} // namespace morvex

extern "C" __attribute__((visibility("default"))) const morvex::RelayModule *morvex_relay_module(void)
{
    static const morvex::RelayModule m{morvex::makeRelay,       morvex::relayUrl,  morvex::relayQuit,
                                       morvex::relayClearCache, morvex::relayStop, morvex::destroyRelay};
    return &m;
}
