// Internals of libmorvex shared by its source files. Nothing here is exported.
#pragma once

#include <curl/curl.h>
#include "morvex.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace morvex {

// ---- small helpers (util.cpp) ----
char *dupText(const std::string &s); // malloc'd copy, never NULL
std::string jsonEscape(const std::string &s);
std::string percentEncode(const std::string &s, bool keepSlash);
bool percentDecode(const std::string &s, std::string &out);
std::string randomHex(size_t bytes);
std::string sha1Hex(const unsigned char *digest);
bool makeParentDirs(const std::string &path); // mkdir -p of the parent of path
// The engine's own files (its token, index and configuration, their temporaries, the stream
// cache): anybody may have put a FIFO, a link or a folder at such a name. openRegularAt never
// waits on a FIFO nor follows a link, and gives -1 (errno EINVAL) for anything but a regular file.
int openRegularAt(int dirFd, const std::string &name, int flags, mode_t mode);
// Moves whatever is at path (never what a link there leads to) to a time-stamped name beside it,
// so the name is free again and the old entry kept; false when the name could not be freed.
bool setAside(const std::string &path, const char *why);
// Replaces the file through a rename, writing a temporary of its own first; durable also waits
// for the disk (not on the UI's calls).
bool writeFileAtomic(const std::string &path, const std::string &data, bool durable);
// A regular file's bytes; false for anything else at the name, which is set aside.
bool readFile(const std::string &path, std::string &out);
// curl's global set-up, once, before the first transfer (not at start-up).
void ensureCurl();
// One line on the standard error, prefixed "morvex: " (never a token).
void logLine(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// No real file is larger (1 PiB). Every size and offset from the network, a request or the index
// is checked against it before any arithmetic or allocation, so sums of two of them never overflow.
constexpr int64_t kMaxContentSize = int64_t(1) << 50;
// A decimal size in [0, kMaxContentSize]: digits only (spaces around are allowed); -1 for anything else.
int64_t parseSize(const char *begin, const char *end);
// "bytes first-last/total" or "bytes */total" (total -1 for "*"); false when malformed or out of
// range (first <= last < total <= kMaxContentSize).
struct ContentRange {
    int64_t first = -1, last = -1, total = -1;
};
bool parseContentRange(const std::string &value, ContentRange &out);

// ---- confined paths (paths.cpp) ----
// Splits an absolute path that is already in canonical form (no ".", "..", empty parts, no
// trailing slash) into its folder and file name; false for anything else.
bool splitLocalPath(const std::string &path, std::string &dir, std::string &name);
// An O_PATH descriptor of the folder, opened one part at a time without following a link;
// create makes missing folders. -1 with errno on failure.
int openFolderNoLinks(const std::string &dir, bool create);
bool isLinkError(int error);
// Removes the entries of the folder open as dirFd; unlinkat removes a link itself, never its target.
void removeFilesIn(int dirFd);

struct Config {
    std::string contentBase; // ends in '/'
    std::string caFile;
};
Config loadConfig(const std::string &dataDir);
// A curl handle for the content of fid, carrying the download token in its own header (never in
// the URL). headers receives the list to free after the transfer; lowSpeedTime is how long a
// stalled transfer may wait.
CURL *contentRequest(const Config &cfg, const std::string &fid, const std::string &token, curl_slist *&headers,
                     long lowSpeedTime);

// ---- downloads (download.cpp) ----
struct Session;

struct DownloadTask {
    uint64_t id = 0;
    std::string fid, token, path;
    std::string dir, name; // path split; empty when the path was refused
    std::atomic<int> status{MORVEX_DL_IDLE};
    std::atomic<int> errorCode{MORVEX_ERR_NONE};
    int refusal = MORVEX_ERR_NONE; // why a task without a path was refused (set before it is shared)
    int64_t expected = 0; // the size the caller gave (set before it is shared), 0 when unknown
    std::atomic<int64_t> fsize{0}, down{0}, speed{0};
    std::atomic<bool> stopFlag{false}, failFlag{false};
    std::mutex threadMutex; // guards thread
    std::thread thread;
};

void runDownload(Session &s, std::shared_ptr<DownloadTask> t);
// Runs fn on a thread of the engine: an exception that escapes it is logged and given to onError
// (which must not throw), never to std::terminate.
template <class Fn, class OnError> void guardThread(const char *what, Fn &&fn, OnError &&onError) noexcept
{
    try {
        fn();
        return;
    } catch (const std::exception &e) {
        logLine("%s: %s", what, e.what());
    } catch (...) {
        logLine("%s: unknown error", what);
    }
    onError();
}

// ---- uploads (upload.cpp) ----
struct UploadTask {
    uint64_t id = 0;
    std::string path, name, token;
    std::atomic<int> status{MORVEX_UP_PREPARING};
    std::atomic<int> errorCode{0};
    std::atomic<int64_t> total{0}, hashed{0}, sent{0}, speed{0};
    std::atomic<bool> stopFlag{false};
    std::mutex resultMutex; // guards fid, sha1, psha1
    std::string fid, sha1, psha1;
    std::mutex threadMutex;
    std::thread thread;
};

void runUpload(Session &s, std::shared_ptr<UploadTask> t);

// ---- stream relay (relay.cpp, built as the module libmorvex_relay.so) ----
// The relay's HTTP server library is loaded only when the first stream is asked for: the engine
// opens the module then (relay_module.cpp) and reaches the relay through the functions below,
// which forward to the module's table.
class Relay;
Relay *makeRelay(Session &s); // nullptr when it cannot listen (or the module cannot be opened)
std::string relayUrl(Relay &r, const std::string &fid, const std::string &token, const std::string &name);
void relayQuit(Relay &r);
void relayClearCache(Relay &r);
void relayStop(Relay &r);
void clearStreamCacheFolder(const std::string &dataDir); // while no relay runs (paths.cpp)
void destroyRelay(Relay *r);
struct RelayDeleter {
    void operator()(Relay *r) const { destroyRelay(r); }
};
// What the module hands over (morvex_relay_module()).
struct RelayModule {
    Relay *(*make)(Session &s);
    std::string (*url)(Relay &r, const std::string &fid, const std::string &token, const std::string &name);
    void (*quit)(Relay &r);
    void (*clearCache)(Relay &r);
    void (*stop)(Relay &r);
    void (*destroy)(Relay *r);
};

// ---- session ----
struct IndexEntry {
    std::string path;
    int64_t fsize = 0, down = 0;
    bool done = false;
    // The finished file as the engine left it: only that file is deleted on request.
    uint64_t dev = 0, ino = 0;
};

struct DnsCache;

struct Session {
    uint64_t handle = 0;
    std::string dataDir; // <documents>/morvex
    std::string token;

    std::shared_mutex mu; // guards the task maps
    std::mutex createMutex; // one download task created at a time
    std::map<uint64_t, std::shared_ptr<DownloadTask>> downloads;
    std::map<uint64_t, std::shared_ptr<UploadTask>> uploads;

    std::mutex indexMutex; // guards index and its file
    std::map<std::string, IndexEntry> index;
    void saveIndexLocked();
    void updateIndex(const std::string &fid, const IndexEntry &e);

    std::mutex relayMutex;
    std::unique_ptr<Relay, RelayDeleter> relay;

    std::shared_ptr<DnsCache> dns;

    std::atomic<zelt_stream_status_cb> streamCallback{nullptr};
    std::atomic<int64_t> throttle{0};
    std::atomic<int64_t> failAfter{-1};
    std::atomic<int64_t> stallSeconds{60}; // how long a download may receive nothing
    std::atomic<bool> closing{false};

    Config config() const { return loadConfig(dataDir); }
    void emitStreamStatus(int state, int value)
    {
        if (auto cb = streamCallback.load())
            cb(state, value);
    }
};

std::string partPath(const std::string &path);

// Test throttle: holds the calling transfer thread until `bytes` fit the rate since `start`;
// false when the stop flag rose meanwhile.
bool paceTransfer(std::chrono::steady_clock::time_point start, int64_t bytes, int64_t rate,
                  const std::atomic<bool> &stop);

} // namespace morvex
