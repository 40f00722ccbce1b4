// One download: GET of the content by fid with the download token, resumed by a Range request
// from the size of the partial file, renamed into place when complete.
#include "internal.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex {
namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    Session &s;
    DownloadTask &t;
    int fd = -1;
    int64_t offset = 0;      // bytes in the partial file before this request
    int64_t received = 0;    // bytes of this request's body
    int64_t failAfter = -1;
    int64_t throttle = 0;
    Clock::time_point start = Clock::now();
    long httpCode = 0;
    bool started = false;    // first body byte seen and the status checked
    bool writeError = false;
    bool httpError = false;
    int64_t total = -1;      // from Content-Range or Content-Length
    Clock::time_point lastTick = Clock::now();
    int64_t lastDown = 0;
};

int64_t parseTotal(const char *line, size_t len, bool &isRange)
{
    std::string h(line, len);
    while (!h.empty() && (h.back() == '\r' || h.back() == '\n'))
        h.pop_back();
    isRange = false;
    if (h.size() > 14 && strncasecmp(h.c_str(), "content-range:", 14) == 0) {
        isRange = true;
        const auto slash = h.rfind('/');
        if (slash == std::string::npos || h.compare(slash + 1, std::string::npos, "*") == 0)
            return -1;
        return std::strtoll(h.c_str() + slash + 1, nullptr, 10);
    }
    if (h.size() > 15 && strncasecmp(h.c_str(), "content-length:", 15) == 0)
        return std::strtoll(h.c_str() + 15, nullptr, 10);
    return -1;
}

size_t onHeader(char *data, size_t size, size_t n, void *p)
{
    auto &r = *static_cast<Run *>(p);
    const size_t len = size * n;
    if (len >= 5 && std::strncmp(data, "HTTP/", 5) == 0) {
        r.total = -1; // a new response (after a redirect or 100-continue)
        return len;
    }
    bool isRange = false;
    const int64_t v = parseTotal(data, len, isRange);
    if (v >= 0) {
        if (isRange)
            r.total = v;
        else if (r.total < 0)
            r.total = -2 - v; // length of this body; completed once the status is known
    }
    return len;
}

bool writeAll(int fd, const char *data, size_t len)
{
    while (len > 0) {
        const ssize_t w = ::write(fd, data, len);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        len -= static_cast<size_t>(w);
    }
    return true;
}

void tick(Run &r)
{
    const auto now = Clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - r.lastTick).count();
    if (ms >= 500) {
        const int64_t d = r.t.down.load();
        r.t.speed = (d - r.lastDown) * 1000 / ms;
        r.lastDown = d;
        r.lastTick = now;
    }
}

size_t onBody(char *data, size_t size, size_t n, void *p)
{
    auto &r = *static_cast<Run *>(p);
    const size_t len = size * n;
    if (!r.started) {
        r.started = true;
        if (r.httpCode == 0)
            return 0;
        if (r.httpCode == 200) {
            // The server ignored the range: start over.
            if (r.offset > 0 && (::ftruncate(r.fd, 0) != 0 || ::lseek(r.fd, 0, SEEK_SET) != 0)) {
                r.writeError = true;
                return 0;
            }
            r.offset = 0;
            r.t.down = 0;
            r.lastDown = 0;
            if (r.total < -1)
                r.total = -2 - r.total;
        } else if (r.httpCode == 206) {
            if (r.total < -1)
                r.total = -1;
        } else {
            r.httpError = true;
            return 0;
        }
        if (r.total >= 0)
            r.t.fsize = r.total;
        r.t.status = MORVEX_DL_RUNNING;
    }
    if (r.t.stopFlag || r.t.failFlag)
        return 0;
    if (!writeAll(r.fd, data, len)) {
        r.writeError = true;
        return 0;
    }
    r.received += static_cast<int64_t>(len);
    r.t.down = r.offset + r.received;
    if (r.failAfter >= 0 && r.received >= r.failAfter) {
        r.t.failFlag = true;
        return 0;
    }
    tick(r);
    if (r.throttle > 0 && !paceTransfer(r.start, r.received, r.throttle, r.t.stopFlag))
        return 0;
    return len;
}

int onProgress(void *p, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto &r = *static_cast<Run *>(p);
    tick(r);
    return (r.t.stopFlag || r.t.failFlag || r.s.closing) ? 1 : 0;
}

struct Ctx {
    Run *run;
    CURL *curl;
};

// The status is known once the body starts; the first body bytes decide how they are written.
size_t onBodyWithCode(char *data, size_t size, size_t n, void *p)
{
    auto &ctx = *static_cast<Ctx *>(p);
    if (!ctx.run->started)
        curl_easy_getinfo(ctx.curl, CURLINFO_RESPONSE_CODE, &ctx.run->httpCode);
    return onBody(data, size, n, ctx.run);
}

void finish(Session &s, DownloadTask &t, int status, bool done, const struct stat *file = nullptr)
{
    t.speed = 0;
    IndexEntry e{t.path, t.fsize.load(), t.down.load(), done};
    if (file) {
        e.dev = uint64_t(file->st_dev);
        e.ino = uint64_t(file->st_ino);
    }
    s.updateIndex(t.fid, e);
    t.status = status;
}

void failPath(Session &s, DownloadTask &t)
{
    t.errorCode = MORVEX_ERR_PATH;
    finish(s, t, MORVEX_DL_FAILED, false);
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

void runDownload(Session &s, std::shared_ptr<DownloadTask> tp)
{
    DownloadTask &t = *tp;
    t.errorCode = MORVEX_ERR_NONE;
    if (t.name.empty()) {
        // A refused path is never written to the index either.
        t.errorCode = MORVEX_ERR_PATH;
        t.status = MORVEX_DL_FAILED;
        return;
    }
    const Config cfg = s.config();
    if (cfg.contentBase.empty()) {
        finish(s, t, MORVEX_DL_FAILED, false);
        return;
    }
    const std::string partName = partPath(t.name);
    // A file finished before a restart is not fetched again.
    {
        std::lock_guard lock(s.indexMutex);
        auto it = s.index.find(t.fid);
        struct stat st {};
        Fd dir{it != s.index.end() && it->second.done && it->second.path == t.path ? openFolderNoLinks(t.dir, false)
                                                                                  : -1};
        if (dir.fd >= 0 && ::fstatat(dir.fd, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_size == it->second.fsize) {
            t.fsize = st.st_size;
            t.down = st.st_size;
            t.speed = 0;
            t.status = MORVEX_DL_FINISHED;
            return;
        }
    }
    Fd dir{openFolderNoLinks(t.dir, true)};
    if (dir.fd < 0) {
        if (isLinkError(errno))
            failPath(s, t);
        else
            finish(s, t, MORVEX_DL_FAILED, false);
        return;
    }
    // O_NOFOLLOW: a symlink planted at the partial file's name is refused, not written through.
    const int fd = ::openat(dir.fd, partName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (fd < 0 && isLinkError(error))
            failPath(s, t);
        else
            finish(s, t, MORVEX_DL_FAILED, false);
        return;
    }
    Run r{s, t};
    r.fd = fd;
    r.offset = st.st_size;
    r.failAfter = s.failAfter.load();
    r.throttle = s.throttle.load();
    ::lseek(fd, 0, SEEK_END);
    t.down = r.offset;
    r.lastDown = r.offset;

    curl_slist *headers = nullptr;
    CURL *c = contentRequest(cfg, t.fid, t.token, headers, 60L);
    Ctx ctx{&r, c};
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBodyWithCode);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ctx);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &r);
    // Large reads keep up with a local disk; throttled test runs want small steps.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, r.throttle > 0 ? 16384L : 512L * 1024L);
    const std::string range = std::to_string(r.offset) + "-";
    if (r.offset > 0)
        curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());

    const CURLcode rc = curl_easy_perform(c);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(c);
    curl_slist_free_all(headers);
    const bool closed = ::close(fd) != 0;

    if (t.stopFlag && !t.failFlag) {
        finish(s, t, MORVEX_DL_STOPPED, false);
        return;
    }
    // The partial file already held every byte: the server says the range is past the end, with
    // the size (which the index may not know after a kill).
    bool complete = false;
    if (rc == CURLE_OK && code == 416 && r.offset > 0 && (t.fsize.load() == r.offset || r.total == r.offset)) {
        t.fsize = r.offset;
        complete = true;
    }
    else if (rc == CURLE_OK && !r.httpError && !r.writeError && (code == 200 || code == 206))
        complete = t.fsize.load() <= 0 || t.down.load() == t.fsize.load();
    if (rc == CURLE_OK && code == 200 && !r.started) {
        // An empty file: no body callback ran.
        t.fsize = 0;
        t.down = 0;
        complete = true;
    }
    if (!complete || closed || t.failFlag) {
        finish(s, t, MORVEX_DL_FAILED, false);
        return;
    }
    if (t.fsize.load() <= 0)
        t.fsize = t.down.load();
    // Within the one folder: a link at the final name is replaced, never written through.
    struct stat done {};
    if (::renameat(dir.fd, partName.c_str(), dir.fd, t.name.c_str()) != 0
        || ::fstatat(dir.fd, t.name.c_str(), &done, AT_SYMLINK_NOFOLLOW) != 0) {
        finish(s, t, MORVEX_DL_FAILED, false);
        return;
    }
    finish(s, t, MORVEX_DL_FINISHED, true, &done);
}

} // namespace morvex
