// The stream relay: a small HTTP server on 127.0.0.1 that the player opens instead of the
// service. Each stream URL carries an unguessable token that maps to one cloud file; range
// requests are forwarded to the content service with the file's download token, which never
// leaves the engine.
#include "internal.h"

#include <curl/curl.h>
#include <httplib.h>

#include <chrono>

namespace morvex {

class Relay
{
public:
    explicit Relay(Session &s) : m_session(s) {}

    bool start()
    {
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++m_generation;
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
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
        m_sizes.clear();
    }

private:
    struct Stream {
        std::string fid, token;
    };

    struct Pump {
        Relay *relay;
        httplib::DataSink *sink;
        uint64_t generation;
        std::chrono::steady_clock::time_point lastTick;
        int64_t bytesSinceTick = 0;
        bool sinkFailed = false;
    };

    static size_t onBody(char *data, size_t size, size_t n, void *p)
    {
        auto &pump = *static_cast<Pump *>(p);
        if (pump.generation != pump.relay->m_generation.load() || !pump.sink->is_writable())
            return 0;
        if (!pump.sink->write(data, size * n)) {
            pump.sinkFailed = true;
            return 0;
        }
        pump.bytesSinceTick += static_cast<int64_t>(size * n);
        const auto now = std::chrono::steady_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - pump.lastTick).count();
        if (ms >= 250) {
            pump.relay->m_session.emitStreamStatus(2, static_cast<int>(std::min<int64_t>(
                                                            pump.bytesSinceTick * 1000 / ms, INT32_MAX)));
            pump.bytesSinceTick = 0;
            pump.lastTick = now;
        }
        return size * n;
    }

    CURL *request(const Config &cfg, const Stream &st, curl_slist *&headers, std::string &auth)
    {
        CURL *c = curl_easy_init();
        const std::string url = cfg.contentBase + "content/" + percentEncode(st.fid, false);
        auth = "X-Morvex-Token: " + st.token;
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

    // Size of the cloud file: from the cache, else a HEAD request. -1 and the status to answer
    // when the service refuses.
    int64_t sizeOf(const Config &cfg, const Stream &st, int &status)
    {
        {
            std::lock_guard lock(m_mutex);
            if (auto it = m_sizes.find(st.fid); it != m_sizes.end())
                return it->second;
        }
        curl_slist *headers = nullptr;
        std::string auth;
        CURL *c = request(cfg, st, headers, auth);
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
        res.set_content_provider(
            static_cast<size_t>(size), "application/octet-stream",
            [this, cfg, st, generation](size_t offset, size_t length, httplib::DataSink &sink) {
                if (length == 0)
                    return true;
                curl_slist *headers = nullptr;
                std::string auth;
                CURL *c = request(cfg, st, headers, auth);
                const std::string range = std::to_string(offset) + "-" + std::to_string(offset + length - 1);
                curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
                Pump pump{this, &sink, generation, std::chrono::steady_clock::now()};
                curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
                curl_easy_setopt(c, CURLOPT_WRITEDATA, &pump);
                const auto began = pump.lastTick;
                const CURLcode rc = curl_easy_perform(c);
                long code = 0;
                curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
                curl_easy_cleanup(c);
                curl_slist_free_all(headers);
                if (pump.bytesSinceTick > 0) {
                    // The tail of the block, so that a short read is reported as well.
                    const auto ms = std::max<int64_t>(
                        1, std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - std::max(began, pump.lastTick))
                               .count());
                    m_session.emitStreamStatus(
                        2, static_cast<int>(std::min<int64_t>(pump.bytesSinceTick * 1000 / ms, INT32_MAX)));
                }
                return rc == CURLE_OK && (code == 206 || code == 200);
            });
    }

    Session &m_session;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::map<std::string, Stream> m_streams;
    std::map<std::string, int64_t> m_sizes;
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
