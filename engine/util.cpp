// Small helpers of the engine: texts, files, configuration.
#include "internal.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace morvex {

// The copy comes from malloc, so it must be released with free. A NUL inside the text is copied
// too, but C readers stop there.
char *dupText(const std::string &s)
{
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (!p)
        std::abort(); // the contract forbids NULL; out of memory is not survivable here anyway
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

// Escapes the content only; the caller adds the surrounding quotes. Bytes from 0x80 up pass
// unchanged, so UTF-8 survives. The loop variable must stay unsigned, or those bytes could turn
// negative and be taken for control characters.
std::string jsonEscape(const std::string &s)
{
    std::string out;
    out.reserve(s.size() + 2);
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// Works byte by byte, so a UTF-8 "é" becomes %C3%A9. A slash is encoded as %2F unless keepSlash is
// set, which suits text that must stay one path segment or query value.
std::string percentEncode(const std::string &s, bool keepSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == '~' || (keepSlash && c == '/');
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// On failure out holds whatever was decoded so far, so use it only after true. A plus sign stays a
// plus. s and out must be different strings, since out is cleared first.
bool percentDecode(const std::string &s, std::string &out)
{
    out.clear();
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both hex digits must exist: "%4" fails here, while "%41" just fits.
        if (i + 2 >= s.size())
            return false;
        const int hi = val(s[i + 1]), lo = val(s[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        // "%2F" gives 2 * 16 + 15 = 47, the slash.
        const char c = static_cast<char>(hi * 16 + lo);
        // An encoded NUL is refused because it would cut the text short wherever it is used as a C
        // string.
        if (c == '\0')
            return false;
        out += c;
        i += 2;
    }
    return true;
}

// Returns two digits per byte, so 16 bytes give 32 characters.
std::string randomHex(size_t bytes)
{
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(bytes)) != 1)
        std::abort(); // an unguessable token is not optional
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : buf) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Reads exactly 20 bytes, so the buffer must hold a full SHA-1 digest; the result is 40 lower-case
// digits.
std::string sha1Hex(const unsigned char *digest)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 20; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Creates the folders above path but not its last component. Folders already there are accepted,
// so repeated calls do no harm.
bool makeParentDirs(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    const std::string dir = path.substr(0, slash);
    // Starts at 1 to step over a leading slash. For "/a/b/f" dir is "/a/b", and the loop makes
    // "/a" at position 2 and "/a/b" at position 4, the end.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        const std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {
    };
    // mkdir reports EEXIST for a plain file as well, so the final check confirms that a folder
    // really stands there; stat lets a link to a folder count.
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a link as the last
// component. The type is checked on the open descriptor, so it concerns the very file the caller
// gets.
int openRegularAt(int dirFd, const std::string &name, int flags, mode_t mode)
{
    const int fd = ::openat(dirFd, name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which may itself change errno; createFresh and readFile decide by this
        // value.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// True means the name is free afterwards, whether this call moved the file or it was already gone.
bool setAside(const std::string &path, const char *why)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    ::gmtime_r(&now.tv_sec, &tm);
    char stamp[48];
    const size_t n = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // Milliseconds follow the seconds directly: 42000000 ns append "042".
    std::snprintf(stamp + n, sizeof stamp - n, "%03ld", now.tv_nsec / 1000000);
    // Never over an earlier one set aside in the same millisecond.
    for (int i = 0; i < 100; ++i) {
        const std::string aside = path + ".damaged-" + stamp + (i == 0 ? std::string() : "-" + std::to_string(i));
        // RENAME_NOREPLACE makes the test for an existing target and the move one step; a taken
        // name gives EEXIST and the loop tries the next suffix, "-1", "-2" and so on.
        int rc = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // A file system without the flag: look first.
            struct stat st {
            };
            if (::lstat(aside.c_str(), &st) == 0)
                errno = EEXIST;
            else
                rc = ::rename(path.c_str(), aside.c_str());
        }
        if (rc == 0) {
            logLine("%s is damaged (%s); set aside as %s", path.c_str(), why, aside.c_str());
            return true;
        }
        if (errno == ENOENT)
            return true; // somebody else moved it meanwhile: the name is free
        // Only a taken name is worth another try; any other error would come back for each suffix.
        if (errno != EEXIST)
            break;
    }
    logLine("%s is damaged (%s) and could not be set aside", path.c_str(), why);
    return false;
}

namespace {
// A new file of our own at name: a leftover of an interrupted write there is removed and anything
// that is not a regular file set aside, so the open never meets a FIFO or a link.
int createFresh(const std::string &name)
{
    // With O_EXCL the open fails with EEXIST if anything has the name, even a dangling link, so an
    // existing file is never written into.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL;
    int fd = openRegularAt(AT_FDCWD, name, flags, 0600);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    struct stat st {
    };
    bool freed = false;
    if (::lstat(name.c_str(), &st) != 0)
        freed = errno == ENOENT;
    else if (S_ISREG(st.st_mode))
        freed = ::unlink(name.c_str()) == 0 || errno == ENOENT;
    else
        freed = setAside(name, "not a regular file");
    // Once only: a name that fills again at once is somebody's race, not ours to win.
    return freed ? openRegularAt(AT_FDCWD, name, flags, 0600) : -1;
}
} // namespace

// Writes a neighbour file and renames it over path, so a reader finds the old content or the new,
// not a mixture. The folder must exist, and calls for one path must not overlap because they share
// the same ".tmp" name.
bool writeFileAtomic(const std::string &path, const std::string &data, bool durable)
{
    const std::string tmp = path + ".tmp";
    const int fd = createFresh(tmp);
    if (fd < 0)
        return false;
    size_t off = 0;
    while (off < data.size()) {
        // write may take less than it was offered, so the loop goes on from the bytes actually
        // accepted.
        const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        off += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content. Callers that can bear this pass durable as false and skip the wait.
    const bool ok = !durable || ::fsync(fd) == 0;
    ::close(fd);
    // rename replaces a FIFO or a link at the name itself, never what it leads to; only a folder
    // stays in the way.
    bool renamed = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    // A file cannot be renamed over a folder, so the folder is moved aside and the rename tried
    // once more.
    if (ok && !renamed && errno == EISDIR && setAside(path, "a folder"))
        renamed = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!renamed) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Returns false for a missing file as for an unreadable one. If the open fails, out keeps its old
// content; if a later read fails, it holds only the part read before.
bool readFile(const std::string &path, std::string &out)
{
    const int fd = openRegularAt(AT_FDCWD, path, O_RDONLY, 0);
    if (fd < 0) {
        struct stat st {
        };
        // errno is tested first because lstat may overwrite it. Setting the object aside frees the
        // name for a later write.
        if (errno != ENOENT && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            setAside(path, "not a regular file");
        return false;
    }
    out.clear();
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            // Zero is the end of the file, so an empty file is a success with empty text.
            return n == 0;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

void ensureCurl()
{
    // At the first transfer, not at start-up: opening libcurl loads TLS and some thirty other
    // libraries. OpenSSL's clean-up at exit is ordered after the sessions'
    // threads (openSslBeforeThreads, session.cpp).
    static std::once_flag once;
    // Threads arriving during the first call wait until initialisation is complete, so none goes
    // on to use curl too early.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Text beyond 511 bytes is cut off. The whole line goes out in one fprintf call.
void logLine(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "morvex: %s\n", buf);
}

// Parses the range from begin up to but not including end, which needs no NUL behind it. "
// 1024\r\n" gives 1024; an empty range, a sign or any other character gives -1, so 0 remains a
// valid size.
int64_t parseSize(const char *begin, const char *end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        --end;
    if (begin == end)
        return -1;
    int64_t v = 0;
    for (const char *p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        v = v * 10 + (*p - '0');
        if (v > kMaxContentSize)
            return -1; // checked at every digit: never overflows
    }
    return v;
}

namespace {
// Returns a view into the caller's text, valid only as long as that text lives.
std::string_view trimmed(std::string_view v)
{
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n'))
        v.remove_suffix(1);
    return v;
}
int64_t sizeOf(std::string_view v)
{
    return parseSize(v.data(), v.data() + v.size());
}
} // namespace

bool parseContentRange(const std::string &value, ContentRange &out)
{
    out = ContentRange{};
    std::string_view v = trimmed(value);
    // The length test comes first because the comparison and v[5] need six characters.
    if (v.size() < 6 || strncasecmp(v.data(), "bytes", 5) != 0 || (v[5] != ' ' && v[5] != '='))
        return false;
    v.remove_prefix(6);
    const size_t slash = v.find('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string_view span = trimmed(v.substr(0, slash)), total = trimmed(v.substr(slash + 1));
    // Stores the total and tests it in one go; a negative total stands for unknown in the checks
    // below.
    if (total != "*" && (out.total = sizeOf(total)) < 0)
        return false;
    // A star for the span names no bytes, so it is accepted only with a known total.
    if (span == "*")
        return out.total >= 0;
    const size_t dash = span.find('-');
    if (dash == std::string_view::npos)
        return false;
    // Both ends are required: "-5" and "5-" leave one side empty, which parses as -1 and is
    // refused below.
    out.first = sizeOf(span.substr(0, dash));
    out.last = sizeOf(span.substr(dash + 1));
    if (out.first < 0 || out.last < out.first)
        return false;
    // last is inclusive, so it must stay below the total: "100-199/200" passes and "0-200/200"
    // does not.
    return out.total < 0 || out.last < out.total;
}

// Starts from the built-in address and lets the file override single values. A missing file,
// broken JSON or a value of the wrong type leaves the default in place.
Config loadConfig(const std::string &dataDir)
{
    Config c;
    c.contentBase = MORVEX_DEFAULT_CONTENT_BASE;
    std::string text;
    if (!readFile(dataDir + "/engine.json", text))
        return c;
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object())
        return c;
    if (auto it = j.find("contentBase"); it != j.end() && it->is_string())
        c.contentBase = it->get<std::string>();
    if (auto it = j.find("caFile"); it != j.end() && it->is_string())
        c.caFile = it->get<std::string>();
    // Request addresses are built by appending "content/...", so the base must end in a slash. An
    // empty base stays empty, which runUpload reports as a configuration error.
    if (!c.contentBase.empty() && c.contentBase.back() != '/')
        c.contentBase += '/';
    return c;
}

// Waits until bytes would be due at rate bytes per second, counted from start: 32768 bytes at
// 65536 per second are due after 500000 microseconds. Measuring from the start keeps small delays
// from adding up. The rate must be above zero, as it divides. False means stop was set during the
// wait.
bool paceTransfer(std::chrono::steady_clock::time_point start, int64_t bytes, int64_t rate,
                  const std::atomic<bool> &stop)
{
    const auto due = start + std::chrono::microseconds(bytes * 1000000 / rate);
    while (std::chrono::steady_clock::now() < due) {
        if (stop.load())
            return false;
        // Sleeps at most 5 ms at a time, so a stop is noticed quickly even when the due time is
        // far off.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            due - std::chrono::steady_clock::now(), std::chrono::milliseconds(5)));
    }
    return true;
}

std::string partPath(const std::string &path)
{
    return path + MORVEX_PART_SUFFIX;
}

// Prepares a request but does not run it. The caller owns both the handle and the header list and
// must keep the list until the transfer is over, since curl does not copy it. Whatever headers
// pointed to before is overwritten, not freed.
CURL *contentRequest(const Config &cfg, const std::string &fid, const std::string &token, curl_slist *&headers,
                     long lowSpeedTime)
{
    ensureCurl();
    CURL *c = curl_easy_init();
    const std::string url = cfg.contentBase + "content/" + percentEncode(fid, false);
    const std::string auth = "X-Morvex-Token: " + token;
    headers = curl_slist_append(nullptr, auth.c_str());
    // curl copies string options, so the local url may go out of scope on return.
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, lowSpeedTime);
    if (!cfg.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, cfg.caFile.c_str());
    return c;
}

} // namespace morvex
