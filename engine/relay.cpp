// The stream relay: a small HTTP server on 127.0.0.1 that the player opens instead of the
// service. Each stream URL carries an unguessable token that maps to one cloud file; range
// requests are served in 1 MiB blocks, from the stream cache when a block was fetched before,
// else from the content service with the file's download token, which never leaves the engine.
// The cache lives in "<data>/stream-cache" for the life of the session (its index is in memory).
#include "internal.h"

#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kBlock = 1 << 20;
constexpr int64_t kCacheCap = int64_t(512) << 20; // beyond this, blocks are relayed uncached

std::string fidFileName(const std::string &fid)
{
    // Hashed: a fid from the service never becomes a path of its own.
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(fid.data(), fid.size(), d, &n, EVP_sha1(), nullptr);
    return sha1Hex(d);
}

void removeFilesIn(const std::string &dir)
{
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

} // namespace

class Relay
{
public:
    explicit Relay(Session &s) : m_session(s), m_cacheDir(s.dataDir + "/stream-cache") {}

    bool start()
    {
        // Blocks cached by an earlier run have no index any more.
        ::mkdir(m_cacheDir.c_str(), 0700);
        removeFilesIn(m_cacheDir);
        m_server.set_keep_alive_max_count(20);
        m_server.Get(R"(/s/([0-9a-f]{32})(/[^/]*)?)",
                     [this](const httplib::Request &req, httplib::Response &res) { serve(req, res); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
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
        removeFilesIn(m_cacheDir);
    }

private:
    struct Stream {
        std::string fid, token;
    };

    struct CacheFile {
        std::mutex mutex;
        int fd = -1;
        std::vector<bool> have; // per block
    };

    struct Fetch {
        Relay *relay;
        uint64_t generation;
        std::string data;
    };

    static size_t onBody(char *data, size_t size, size_t n, void *p)
    {
        auto &f = *static_cast<Fetch *>(p);
        if (f.generation != f.relay->m_generation.load())
            return 0;
        f.data.append(data, size * n);
        return size * n;
    }

    CURL *request(const Config &cfg, const Stream &st, curl_slist *&headers)
    {
        CURL *c = curl_easy_init();
        const std::string url = cfg.contentBase + "content/" + percentEncode(st.fid, false);
        const std::string auth = "X-Morvex-Token: " + st.token;
        headers = curl_slist_append(nullptr, auth.c_str());
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
        if (!cfg.caFile.empty())
            curl_easy_setopt(c, CURLOPT_CAINFO, cfg.caFile.c_str());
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
        if (rc != CURLE_OK || code != 200 || len < 0) {
            status = (rc == CURLE_OK && (code == 401 || code == 403 || code == 404)) ? int(code) : 502;
            return -1;
        }
        std::lock_guard lock(m_mutex);
        m_sizes[st.fid] = len;
        return len;
    }

    std::shared_ptr<CacheFile> cacheFor(const std::string &fid, int64_t size)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_cache.find(fid); it != m_cache.end())
            return it->second;
        auto file = std::make_shared<CacheFile>();
        const std::string path = m_cacheDir + "/" + fidFileName(fid);
        file->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file->fd < 0)
            return nullptr;
        file->have.assign(size_t((size + kBlock - 1) / kBlock), false);
        m_cache[fid] = file;
        return file;
    }

    bool readCached(CacheFile *file, int64_t block, int64_t start, int64_t len, std::string &out)
    {
        if (!file)
            return false;
        std::lock_guard lock(file->mutex);
        if (file->fd < 0 || size_t(block) >= file->have.size() || !file->have[size_t(block)])
            return false;
        out.resize(size_t(len));
        return ::pread(file->fd, out.data(), size_t(len), start) == len;
    }

    void storeCached(CacheFile *file, int64_t block, int64_t start, const std::string &data)
    {
        if (!file || m_cachedBytes.load() + int64_t(data.size()) > kCacheCap)
            return;
        std::lock_guard lock(file->mutex);
        if (file->fd < 0 || size_t(block) >= file->have.size() || file->have[size_t(block)])
            return;
        if (::pwrite(file->fd, data.data(), data.size(), start) == ssize_t(data.size())) {
            file->have[size_t(block)] = true;
            m_cachedBytes += int64_t(data.size());
        }
    }

    // Writes [offset, offset + length) of the file to the player, block by block.
    bool pump(const Config &cfg, const Stream &st, int64_t size, uint64_t generation, size_t offset, size_t length,
              httplib::DataSink &sink)
    {
        auto cache = cacheFor(st.fid, size);
        curl_slist *headers = nullptr;
        CURL *c = nullptr; // one connection for every block of this answer
        auto lastReport = Clock::now() - std::chrono::seconds(1);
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
                Fetch fetch{this, generation, {}};
                fetch.data.reserve(size_t(stop - start));
                const std::string range = std::to_string(start) + "-" + std::to_string(stop - 1);
                curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
                curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
                curl_easy_setopt(c, CURLOPT_WRITEDATA, &fetch);
                const auto began = Clock::now();
                const CURLcode rc = curl_easy_perform(c);
                long code = 0;
                curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
                if (rc != CURLE_OK || code != 206 || int64_t(fetch.data.size()) != stop - start) {
                    ok = false;
                    break;
                }
                data = std::move(fetch.data);
                storeCached(cache.get(), block, start, data);
                const auto now = Clock::now();
                if (now - lastReport >= std::chrono::milliseconds(250)) {
                    const auto us = std::max<int64_t>(
                        1, std::chrono::duration_cast<std::chrono::microseconds>(now - began).count());
                    m_session.emitStreamStatus(
                        2, int(std::min<int64_t>(int64_t(data.size()) * 1000000 / us, INT32_MAX)));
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
        const uint64_t generation = m_generation.load();
        // httplib answers the Range header itself and asks for the bytes it needs.
        res.set_content_provider(static_cast<size_t>(size), "application/octet-stream",
                                 [this, cfg, st, size, generation](size_t offset, size_t length,
                                                                   httplib::DataSink &sink) {
                                     return length == 0 || pump(cfg, st, size, generation, offset, length, sink);
                                 });
    }

    Session &m_session;
    const std::string m_cacheDir;
    httplib::Server m_server;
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

void clearStreamCacheFolder(const std::string &dataDir)
{
    removeFilesIn(dataDir + "/stream-cache");
}

void destroyRelay(Relay *r)
{
    delete r;
}

} // namespace morvex
