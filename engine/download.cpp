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
#include <sys/statvfs.h>
#include <unistd.h>

namespace morvex {
namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    Session &s;
    DownloadTask &t;
    int fd = -1;
    int64_t offset = 0; // bytes in the partial file before this request
    int64_t received = 0; // bytes of this request's body
    int64_t failAfter = -1;
    int64_t throttle = 0;
    Clock::time_point start = Clock::now();
    long httpCode = 0;
    bool started = false; // first body byte seen and the status checked
    bool writeError = false;
    int writeErrno = 0;
    bool httpError = false;
    int sizeError = 0; // MORVEX_ERR_BAD_SIZE, _TOO_LONG or _DISK_FULL once the body is refused
    // What the headers of the current response announced (-1: nothing, or nothing usable).
    int64_t length = -1; // Content-Length
    ContentRange range; // Content-Range
    bool badHeader = false; // a size header that is malformed or out of range
    int64_t expected = -1; // the whole file's size once known: nothing is written past it
    Clock::time_point lastTick = Clock::now();
    int64_t lastDown = 0;
};

size_t onHeader(char *data, size_t size, size_t n, void *p)
{
    auto &r = *static_cast<Run *>(p);
    const size_t len = size * n;
    if (len >= 5 && std::strncmp(data, "HTTP/", 5) == 0) {
        // A new response (after a redirect or 100-continue).
        r.length = -1;
        r.range = ContentRange{};
        r.badHeader = false;
        return len;
    }
    const char *colon = static_cast<const char *>(std::memchr(data, ':', len));
    if (!colon)
        return len;
    const std::string name(data, size_t(colon - data));
    const std::string value(colon + 1, size_t(data + len - colon - 1));
    if (strcasecmp(name.c_str(), "content-range") == 0) {
        if (!parseContentRange(value, r.range))
            r.badHeader = true;
    } else if (strcasecmp(name.c_str(), "content-length") == 0) {
        r.length = parseSize(value.data(), value.data() + value.size());
        if (r.length < 0)
            r.badHeader = true;
    }
    return len;
}

// Whether the rest of a file of `size` bytes, `offset` of them on disk, fits on the disk (true
// when the disk cannot tell).
bool fitsOnDisk(int fd, int64_t size, int64_t offset)
{
    struct statvfs vfs {
    };
    if (::fstatvfs(fd, &vfs) != 0 || vfs.f_frsize == 0)
        return true;
    const uint64_t need = uint64_t(std::max<int64_t>(0, size - offset));
    return (need + vfs.f_frsize - 1) / vfs.f_frsize <= uint64_t(vfs.f_bavail);
}

// Decides, at the first body byte, where the body goes and how long it may be; false refuses it
// (with r.httpError or r.sizeError set).
bool checkResponse(Run &r)
{
    if (r.httpCode != 200 && r.httpCode != 206) {
        r.httpError = true;
        return false;
    }
    if (r.badHeader) {
        r.sizeError = MORVEX_ERR_BAD_SIZE;
        return false;
    }
    const int64_t given = r.t.expected; // the caller's size, 0 when it has none
    // Else from an earlier response, 0 when never known.
    const int64_t known = given > 0 ? given : r.t.fsize.load();
    if (r.httpCode == 200) {
        // The server ignored the range, or there was none: the body is the whole file.
        r.expected = r.length >= 0 ? r.length : known > 0 ? known : -1;
        // A body of another size than the caller's, or of no size anybody knows: nothing would
        // tell where it ends.
        if (r.expected < 0 || (given > 0 && r.expected != given)) {
            r.sizeError = MORVEX_ERR_BAD_SIZE;
            return false;
        }
    } else {
        // Only the part that was asked for: from the partial file's end to the end of the file.
        const ContentRange &cr = r.range;
        if (cr.first != r.offset || cr.total < 0 || cr.last != cr.total - 1
            || (r.length >= 0 && r.length != cr.last - cr.first + 1) || (known > 0 && cr.total != known)) {
            r.sizeError = MORVEX_ERR_BAD_SIZE;
            return false;
        }
        r.expected = cr.total;
    }
    // Without the caller's size the answer's is the bound: one the disk cannot hold fails now,
    // not once the disk is full.
    if (given == 0 && !fitsOnDisk(r.fd, r.expected, r.offset)) {
        r.sizeError = MORVEX_ERR_DISK_FULL;
        return false;
    }
    if (r.httpCode == 200) {
        if (r.offset > 0 && (::ftruncate(r.fd, 0) != 0 || ::lseek(r.fd, 0, SEEK_SET) != 0)) {
            r.writeError = true;
            r.writeErrno = errno;
            return false;
        }
        r.offset = 0;
        r.t.down = 0;
        r.lastDown = 0;
    }
    r.t.fsize = r.expected;
    return true;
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
    size_t len = size * n;
    if (!r.started) {
        r.started = true;
        if (r.httpCode == 0 || !checkResponse(r))
            return 0;
        r.t.status = MORVEX_DL_RUNNING;
    }
    if (r.t.stopFlag || r.t.failFlag)
        return 0;
    // Never past the size the service announced: a longer body is an error, and the bytes beyond
    // it are not written.
    bool tooLong = false;
    const int64_t at = r.offset + r.received;
    if (r.expected >= 0 && int64_t(len) > r.expected - at) {
        len = size_t(std::max<int64_t>(0, r.expected - at));
        tooLong = true;
    }
    if (len > 0 && !writeAll(r.fd, data, len)) {
        r.writeError = true;
        r.writeErrno = errno;
        return 0;
    }
    r.received += static_cast<int64_t>(len);
    r.t.down = r.offset + r.received;
    if (tooLong) {
        r.sizeError = MORVEX_ERR_TOO_LONG;
        return 0;
    }
    if (r.failAfter >= 0 && r.received >= r.failAfter) {
        r.t.failFlag = true;
        return 0;
    }
    tick(r);
    if (r.throttle > 0 && !paceTransfer(r.start, r.received, r.throttle, r.t.stopFlag))
        return 0;
    return size * n;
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

void fail(Session &s, DownloadTask &t, int code)
{
    t.errorCode = code;
    finish(s, t, MORVEX_DL_FAILED, false);
}

void failPath(Session &s, DownloadTask &t)
{
    fail(s, t, MORVEX_ERR_PATH);
}

bool isDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

int fileError(int error)
{
    return isDiskFull(error) ? MORVEX_ERR_DISK_FULL : MORVEX_ERR_FILE;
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
        if (t.refusal == MORVEX_ERR_NONE)
            t.refusal = MORVEX_ERR_PATH;
        t.errorCode = t.refusal;
        t.status = MORVEX_DL_FAILED;
        return;
    }
    const Config cfg = s.config();
    if (cfg.contentBase.empty()) {
        fail(s, t, MORVEX_ERR_CONFIG);
        return;
    }
    const std::string partName = partPath(t.name);
    // A file finished before a restart is not fetched again (unless the caller knows it has
    // another size).
    {
        std::lock_guard lock(s.indexMutex);
        auto it = s.index.find(t.fid);
        struct stat st {
        };
        Fd dir{it != s.index.end() && it->second.done && it->second.path == t.path ? openFolderNoLinks(t.dir, false)
                                                                                   : -1};
        if (dir.fd >= 0 && ::fstatat(dir.fd, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_size == it->second.fsize && (t.expected == 0 || st.st_size == t.expected)) {
            t.fsize = st.st_size;
            t.down = st.st_size;
            t.speed = 0;
            t.status = MORVEX_DL_FINISHED;
            return;
        }
    }
    Fd dir{openFolderNoLinks(t.dir, true)};
    if (dir.fd < 0) {
        const int error = errno;
        if (isLinkError(error))
            failPath(s, t);
        else
            fail(s, t, fileError(error));
        return;
    }
    // O_NOFOLLOW: a symlink planted at the partial file's name is refused, not written through.
    const int fd = ::openat(dir.fd, partName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (fd < 0 && isLinkError(error))
            failPath(s, t);
        else
            fail(s, t, fd < 0 ? fileError(error) : MORVEX_ERR_PATH);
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
    CURL *c = contentRequest(cfg, t.fid, t.token, headers, long(s.stallSeconds.load()));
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
    const int closeErrno = errno;

    if (t.stopFlag && !t.failFlag) {
        finish(s, t, MORVEX_DL_STOPPED, false);
        return;
    }
    if (r.writeError) {
        fail(s, t, fileError(r.writeErrno));
        return;
    }
    if (r.sizeError != 0) {
        fail(s, t, r.sizeError);
        return;
    }
    if (t.failFlag) {
        fail(s, t, MORVEX_ERR_NETWORK);
        return;
    }
    if (rc == CURLE_OK && code == 416 && r.offset > 0) {
        // The partial file already held every byte: the server says the range is past the end,
        // with the size (which the index may not know after a kill).
        const int64_t total = r.badHeader ? -1 : r.range.total;
        if ((total >= 0 && total < r.offset) || (t.expected > 0 && t.expected < r.offset)) {
            // More bytes than the file has: they cannot be right. The next run starts over.
            Fd again{::openat(dir.fd, partName.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC)};
            if (again.fd >= 0 && ::ftruncate(again.fd, 0) == 0)
                t.down = 0;
            fail(s, t, MORVEX_ERR_TOO_LONG);
            return;
        }
        if (t.expected > 0 && t.expected != r.offset) {
            // The service says the file ends where the partial file does; the caller knows better.
            fail(s, t, MORVEX_ERR_BAD_SIZE);
            return;
        }
        if (t.fsize.load() != r.offset && total != r.offset) {
            fail(s, t, MORVEX_ERR_REFUSED);
            return;
        }
        t.fsize = r.offset;
    } else if (rc == CURLE_OK && code == 200 && !r.started) {
        // An empty body: no body callback ran. The file is empty only when nothing said otherwise.
        if (r.badHeader || (t.expected > 0 && r.length >= 0 && r.length != t.expected)) {
            fail(s, t, MORVEX_ERR_BAD_SIZE);
            return;
        }
        if ((r.length >= 0 ? r.length : t.fsize.load()) != 0) {
            fail(s, t, MORVEX_ERR_SHORT);
            return;
        }
        Fd again{r.offset > 0 ? ::openat(dir.fd, partName.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC) : -1};
        if (r.offset > 0 && (again.fd < 0 || ::ftruncate(again.fd, 0) != 0)) {
            fail(s, t, MORVEX_ERR_FILE);
            return;
        }
        t.fsize = 0;
        t.down = 0;
    } else if (r.httpError || (rc == CURLE_OK && code != 200 && code != 206)) {
        fail(s, t, MORVEX_ERR_REFUSED);
        return;
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        fail(s, t, MORVEX_ERR_STALLED);
        return;
    } else if (rc == CURLE_PARTIAL_FILE) {
        fail(s, t, MORVEX_ERR_SHORT);
        return;
    } else if (rc != CURLE_OK) {
        fail(s, t, MORVEX_ERR_NETWORK);
        return;
    } else if (r.expected >= 0 && t.down.load() != r.expected) {
        // The connection ended cleanly before the announced size (a body without a length).
        fail(s, t, MORVEX_ERR_SHORT);
        return;
    }
    if (closed) {
        fail(s, t, fileError(closeErrno));
        return;
    }
    if (t.fsize.load() <= 0)
        t.fsize = t.down.load();
    // A file of another size than the caller's never takes the final name.
    if (t.expected > 0 && t.down.load() != t.expected) {
        fail(s, t, t.down.load() < t.expected ? MORVEX_ERR_SHORT : MORVEX_ERR_TOO_LONG);
        return;
    }
    // Within the one folder: a link at the final name is replaced, never written through.
    struct stat done {
    };
    if (::renameat(dir.fd, partName.c_str(), dir.fd, t.name.c_str()) != 0
        || ::fstatat(dir.fd, t.name.c_str(), &done, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(s, t, fileError(errno));
        return;
    }
    finish(s, t, MORVEX_DL_FINISHED, true, &done);
}

} // namespace morvex
