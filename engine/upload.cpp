// One upload: hash the file (SHA-1 of the whole file and of its first 256 KiB), then POST it to
// the content service, which checks the hash and answers the new file's fid.
#include "internal.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvex {
namespace {

using Clock = std::chrono::steady_clock;
// A file no longer than this feeds both digests the same bytes, so its two hashes come out equal.
constexpr int64_t kHeadBytes = 256 * 1024;

// State the curl callbacks share during one curl_easy_perform. It lives on runUpload's stack and
// only borrows the session, the task and the descriptor; runUpload closes the descriptor itself.
struct Send {
    Session &s;
    UploadTask &t;
    int fd;
    // Negative means off; otherwise onRead aborts the transfer once this many bytes are handed
    // out.
    int64_t failAfter;
    bool readError = false;
    std::string reply;
    Clock::time_point lastTick = Clock::now();
    int64_t lastSent = 0;
    int64_t throttle = 0;
    Clock::time_point start = Clock::now();
};

// A stop request wins over the error: the status becomes stopped whatever code is passed. Status
// is written last, after the values that go with it.
void fail(UploadTask &t, int code)
{
    t.speed = 0;
    t.errorCode = code;
    t.status = t.stopFlag ? MORVEX_UP_STOPPED : MORVEX_UP_FAILED;
}

// The task's sent counter doubles as the file offset, so it must stand at 0 when the transfer
// begins. Returning 0 at end of file tells curl that the body is finished.
size_t onRead(char *buf, size_t size, size_t n, void *p)
{
    auto &r = *static_cast<Send *>(p);
    if (r.t.stopFlag || r.s.closing)
        return CURL_READFUNC_ABORT;
    const int64_t sent = r.t.sent.load();
    if (r.failAfter >= 0 && sent >= r.failAfter)
        return CURL_READFUNC_ABORT;
    if (r.throttle > 0 && !paceTransfer(r.start, sent, r.throttle, r.t.stopFlag))
        return CURL_READFUNC_ABORT;
    size_t want = size * n;
    // Cuts the last block so the abort falls on the exact byte: with failAfter 100000 and 98304
    // sent, want is at most 1696, and the next call aborts.
    if (r.failAfter >= 0)
        want = std::min<size_t>(want, size_t(r.failAfter - sent));
    ssize_t got;
    do {
        got = ::pread(r.fd, buf, want, sent);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // curl reports every callback abort alike, so this flag is what lets runUpload tell a
        // local read error from a network failure.
        r.readError = true;
        return CURL_READFUNC_ABORT;
    }
    r.t.sent = sent + got;
    const auto now = Clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - r.lastTick).count();
    // Speed is averaged over windows of at least half a second, which also keeps ms from being
    // zero in the division: 600000 bytes in 500 ms give 1200000 bytes per second.
    if (ms >= 500) {
        r.t.speed = (r.t.sent.load() - r.lastSent) * 1000 / ms;
        r.lastSent = r.t.sent.load();
        r.lastTick = now;
    }
    return static_cast<size_t>(got);
}

// The cap is tested before appending, so the reply may pass 64 KiB by one chunk. Later data is
// dropped but still reported as taken, because a smaller return value would make curl fail the
// transfer.
size_t onReply(char *data, size_t size, size_t n, void *p)
{
    auto &r = *static_cast<Send *>(p);
    if (r.reply.size() < 65536)
        r.reply.append(data, size * n);
    return size * n;
}

// A nonzero result aborts the transfer. curl calls this also while no body bytes move, such as
// when waiting for the reply, where onRead could not notice a stop.
int onProgress(void *p, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto &r = *static_cast<Send *>(p);
    return (r.t.stopFlag || r.s.closing) ? 1 : 0;
}

} // namespace

// Runs the whole upload on the calling thread and leaves the outcome in the task. The shared
// pointer keeps the task alive until the end, and every return after a successful open closes the
// descriptor first.
void runUpload(Session &s, std::shared_ptr<UploadTask> tp)
{
    UploadTask &t = *tp;
    const int fd = ::open(t.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        fail(t, MORVEX_ERR_FILE);
        return;
    }
    t.total = st.st_size;

    // Preparing: hash the whole file; the head hash is taken on the way.
    EVP_MD_CTX *all = EVP_MD_CTX_new(), *head = EVP_MD_CTX_new();
    EVP_DigestInit_ex(all, EVP_sha1(), nullptr);
    EVP_DigestInit_ex(head, EVP_sha1(), nullptr);
    const int64_t throttle = s.throttle.load();
    // Throttled hashing takes 64 KiB steps, so progress moves evenly and stop requests are seen
    // between short waits.
    std::vector<char> buf(throttle > 0 ? 64 * 1024 : 1 << 20);
    const auto hashStart = Clock::now();
    int64_t done = 0;
    bool ok = true;
    while (ok) {
        if (t.stopFlag || s.closing) {
            ok = false;
            break;
        }
        const ssize_t n = ::pread(fd, buf.data(), buf.size(), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(all, buf.data(), static_cast<size_t>(n));
        // Only the part of a block below the head limit counts: a first read of 1048576 bytes
        // gives the head digest 262144 of them, and later reads give it none.
        if (done < kHeadBytes)
            EVP_DigestUpdate(head, buf.data(), static_cast<size_t>(std::min<int64_t>(n, kHeadBytes - done)));
        done += n;
        t.hashed = done;
        // Test throttle: hashing keeps the same pace as the transfer.
        if (throttle > 0)
            paceTransfer(hashStart, done, throttle, t.stopFlag);
    }
    unsigned char d1[EVP_MAX_MD_SIZE], d2[EVP_MAX_MD_SIZE];
    EVP_DigestFinal_ex(all, d1, nullptr);
    EVP_DigestFinal_ex(head, d2, nullptr);
    EVP_MD_CTX_free(all);
    EVP_MD_CTX_free(head);
    // A file that grew or shrank while being hashed no longer matches the size announced as the
    // body length. A stop also leaves through here, and fail turns it into the stopped status.
    if (!ok || done != st.st_size) {
        ::close(fd);
        fail(t, MORVEX_ERR_FILE);
        return;
    }
    const std::string sha1 = sha1Hex(d1), psha1 = sha1Hex(d2);

    const Config cfg = s.config();
    if (cfg.contentBase.empty()) {
        ::close(fd);
        fail(t, MORVEX_ERR_CONFIG);
        return;
    }
    t.status = MORVEX_UP_RUNNING;

    Send r{s, t, fd, s.failAfter.load()};
    r.throttle = throttle;
    ensureCurl();
    CURL *c = curl_easy_init();
    const std::string url = cfg.contentBase + "content/upload?name=" + percentEncode(t.name, false);
    curl_slist *headers = nullptr;
    const std::string auth = "X-Morvex-Token: " + t.token;
    const std::string h1 = "X-Morvex-Sha1: " + sha1;
    headers = curl_slist_append(headers, auth.c_str());
    headers = curl_slist_append(headers, h1.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    // An empty Expect header keeps libcurl from sending "Expect: 100-continue" and waiting for the
    // server's go-ahead before a large body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(c, CURLOPT_READDATA, &r);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    // Without this, curl never calls the progress callback.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &r);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    // There is no limit on total time, so a large file may take as long as it needs; only 60
    // seconds below one byte per second end the transfer.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    if (!cfg.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, cfg.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, throttle > 0 ? 16384L : 512L * 1024L);
    const CURLcode rc = curl_easy_perform(c);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(c);
    curl_slist_free_all(headers);
    ::close(fd);

    // Order matters: a stop or a read error also makes curl return an error code, so both are
    // tested before rc.
    if (t.stopFlag) {
        fail(t, MORVEX_ERR_NONE);
        return;
    }
    if (r.readError) {
        fail(t, MORVEX_ERR_FILE);
        return;
    }
    if (rc != CURLE_OK) {
        fail(t, MORVEX_ERR_NETWORK);
        return;
    }
    if (code == 409) {
        fail(t, MORVEX_ERR_CHECKSUM);
        return;
    }
    // With exceptions off, broken JSON yields a discarded value that is no object, so it ends as
    // refused.
    const auto j = nlohmann::json::parse(r.reply, nullptr, false);
    if (code != 200 || !j.is_object() || !j.contains("fid") || !j["fid"].is_string()) {
        fail(t, MORVEX_ERR_REFUSED);
        return;
    }
    {
        // Results are stored under the mutex before the status turns to done, so they are in place
        // by the time it does.
        std::lock_guard lock(t.resultMutex);
        t.fid = j["fid"].get<std::string>();
        t.sha1 = sha1;
        t.psha1 = psha1;
    }
    t.speed = 0;
    t.status = MORVEX_UP_DONE;
}

} // namespace morvex
