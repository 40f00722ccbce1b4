// The zelt_* entry points: sessions, task bookkeeping and the answers the application polls.
// Every call returns promptly; work runs on the tasks' own threads.
#include "internal.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace morvex {

struct DnsCache {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::string, std::string> answers;
    std::map<std::string, bool> pending;
};

namespace {

struct Registry {
    std::shared_mutex mu;
    std::unordered_map<uint64_t, std::shared_ptr<Session>> sessions;
    std::map<std::string, uint64_t> byFolder;
    uint64_t nextSession = 0x5e5510000001ULL;
    std::atomic<uint64_t> nextTask{0x7a5c00000001ULL};
    std::string lastToken;

    ~Registry();
};

Registry &registry()
{
    static Registry r;
    return r;
}

std::shared_ptr<Session> findSession(uint64_t handle)
{
    auto &r = registry();
    std::shared_lock lock(r.mu);
    auto it = r.sessions.find(handle);
    return it == r.sessions.end() ? nullptr : it->second;
}

// ---- recorded calls (test control) ----
std::atomic<bool> g_record{false};
std::mutex g_recordMutex;
nlohmann::json g_calls = nlohmann::json::array();

template <typename... A> void record(const char *fn, A &&...args)
{
    if (!g_record.load(std::memory_order_relaxed))
        return;
    [[maybe_unused]] auto conv = [](auto &&v) -> nlohmann::json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, const char *> || std::is_same_v<V, char *>)
            return v ? nlohmann::json(std::string(v)) : nlohmann::json();
        else
            return nlohmann::json(v);
    };
    nlohmann::json call{{"fn", fn}, {"args", nlohmann::json::array({conv(args)...})}};
    std::lock_guard lock(g_recordMutex);
    g_calls.push_back(std::move(call));
}

std::string text(const char *p)
{
    return p ? std::string(p) : std::string();
}

void joinThread(std::mutex &m, std::thread &t)
{
    std::lock_guard lock(m);
    if (t.joinable())
        t.join();
}

void stopDownload(DownloadTask &t)
{
    t.stopFlag = true;
    joinThread(t.threadMutex, t.thread);
}

void stopUpload(UploadTask &t)
{
    t.stopFlag = true;
    joinThread(t.threadMutex, t.thread);
}

void closeSession(Session &s)
{
    s.closing = true;
    std::vector<std::shared_ptr<DownloadTask>> downs;
    std::vector<std::shared_ptr<UploadTask>> ups;
    {
        std::unique_lock lock(s.mu);
        for (auto &[id, t] : s.downloads)
            downs.push_back(t);
        for (auto &[id, t] : s.uploads)
            ups.push_back(t);
    }
    for (auto &t : downs)
        stopDownload(*t);
    for (auto &t : ups)
        stopUpload(*t);
    std::lock_guard lock(s.relayMutex);
    if (s.relay)
        relayStop(*s.relay);
    s.relay.reset();
}

Registry::~Registry()
{
    // Threads must not outlive the process's static objects they use.
    for (auto &[h, s] : sessions)
        closeSession(*s);
}

void closeAllSessions()
{
    for (auto &[h, s] : registry().sessions)
        closeSession(*s);
}

// OpenSSL is opened at its first use (crypto_on_demand.cpp), not when the first session starts,
// and sets up its clean-up at exit then; exit handlers run in the reverse order. Each thread that
// hashes or sends with it calls this first: the sessions are closed by a handler set up after
// OpenSSL's, so their threads stop before it cleans up, whichever of the application's curl and
// this engine opened it.
void openSslBeforeThreads()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registry();
        OPENSSL_init_crypto(0, nullptr);
        std::atexit(closeAllSessions);
    });
}

// One entry of tasks.json; false (and why) for an entry of the wrong shape or with values out of range.
bool readIndexEntry(const nlohmann::json &v, IndexEntry &e, const char *&why)
{
    why = "not an object";
    if (!v.is_object())
        return false;
    const auto path = v.find("path");
    why = "no path text";
    if (path == v.end() || !path->is_string())
        return false;
    e.path = path->get<std::string>();
    std::string dir, name;
    // The engine only ever writes canonical paths here; anything else was put there by someone else.
    why = "a path the engine does not write";
    if (!splitLocalPath(e.path, dir, name))
        return false;
    // Missing numbers are 0 (older files); present ones must be numbers in range.
    auto size = [&](const char *key, int64_t &out) {
        const auto it = v.find(key);
        if (it == v.end())
            return true;
        if (!it->is_number_integer())
            return false;
        if (it->is_number_unsigned() ? it->get<uint64_t>() > uint64_t(kMaxContentSize)
                                     : (it->get<int64_t>() < 0 || it->get<int64_t>() > kMaxContentSize))
            return false;
        out = it->get<int64_t>();
        return true;
    };
    auto id = [&](const char *key, uint64_t &out) {
        const auto it = v.find(key);
        if (it == v.end())
            return true;
        if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<int64_t>() >= 0))
            return false;
        out = it->get<uint64_t>();
        return true;
    };
    why = "a size, a count or an identity of the wrong type or out of range";
    if (!size("fsize", e.fsize) || !size("down", e.down) || !id("dev", e.dev) || !id("ino", e.ino))
        return false;
    if (const auto done = v.find("done"); done != v.end()) {
        if (!done->is_boolean())
            return false;
        e.done = done->get<bool>();
    }
    why = "more bytes done than the file has";
    return e.fsize == 0 || e.down <= e.fsize;
}

// Reads tasks.json. A bad entry is dropped; a file that is not a JSON object is set aside, as is
// anything at the name that is not a regular file (readFile).
bool loadIndex(Session &s)
{
    const std::string file = s.dataDir + "/tasks.json";
    std::string text;
    if (!readFile(file, text))
        return false;
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        setAside(file, j.is_discarded() ? "not JSON" : "not an object");
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        IndexEntry e;
        const char *why = "";
        if (it.key().empty() || !readIndexEntry(it.value(), e, why)) {
            logLine("download index: entry dropped (%s)", it.key().empty() ? "no fid" : why);
            continue;
        }
        s.index[it.key()] = e;
    }
    return true;
}

std::string loadOrMakeToken(const std::string &dataDir)
{
    const std::string path = dataDir + "/token";
    std::string t;
    if (readFile(path, t)) {
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
            t.pop_back();
        if (t.size() == 32)
            return t;
    }
    t = randomHex(16);
    writeFileAtomic(path, t + "\n", true);
    return t;
}

std::string hostOf(const std::string &base)
{
    std::string rest = base;
    if (auto p = rest.find("://"); p != std::string::npos)
        rest = rest.substr(p + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string::npos)
        rest = rest.substr(at + 1);
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        return close == std::string::npos ? std::string() : rest.substr(1, close - 1);
    }
    return rest.substr(0, rest.find(':'));
}

std::string lookup(const std::string &host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return {};
    std::string v4, v6;
    for (auto *a = res; a; a = a->ai_next) {
        char buf[INET6_ADDRSTRLEN] = {};
        if (a->ai_family == AF_INET && v4.empty())
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr, buf, sizeof buf), v4 = buf;
        else if (a->ai_family == AF_INET6 && v6.empty())
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 *>(a->ai_addr)->sin6_addr, buf, sizeof buf), v6 = buf;
    }
    ::freeaddrinfo(res);
    return v4.empty() ? v6 : v4;
}

// Size of the task's partial file, 0 when there is none (or it cannot be reached without a link).
int64_t partialSize(const DownloadTask &t)
{
    const int dir = openFolderNoLinks(t.dir, false);
    if (dir < 0)
        return 0;
    struct stat st {
    };
    const bool ok = ::fstatat(dir, partPath(t.name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    ::close(dir);
    return ok ? int64_t(st.st_size) : 0;
}

// Removes a task's partial file (unless it is another download's now) and, when asked, the
// finished file: only the file the engine itself finished there (same device and inode), reached
// without a link. False when anything was refused; nothing outside the task's folder is touched
// either way.
bool removeDownloadFiles(const IndexEntry &e, bool deleteFile, bool removePartial)
{
    std::string dirName, name;
    if (!splitLocalPath(e.path, dirName, name))
        return false;
    const int dir = openFolderNoLinks(dirName, false);
    if (dir < 0)
        return !isLinkError(errno);
    bool ok = true;
    const std::string part = partPath(name);
    struct stat st {
    };
    // unlinkat never follows a link: a link at either name goes, its target stays.
    if (removePartial && ::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        ::unlinkat(dir, part.c_str(), 0);
    if (deleteFile && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(st.st_mode) && e.done && uint64_t(st.st_dev) == e.dev && uint64_t(st.st_ino) == e.ino)
            ::unlinkat(dir, name.c_str(), 0);
        else
            ok = false;
    }
    ::close(dir);
    return ok;
}

// Whether another fid's download owns the local path (or the partial file's name): a task of
// the session that has not finished there, or, after a restart, an unfinished index entry whose
// partial file is still on disk.
bool pathHeldByOther(Session &s, const std::string &fid, const std::string &path)
{
    auto clash = [&](const std::string &other) {
        return other == path || other == partPath(path) || partPath(other) == path;
    };
    {
        std::shared_lock lock(s.mu);
        for (const auto &[id, t] : s.downloads)
            if (t->fid != fid && !t->name.empty() && clash(t->path) && t->status.load() != MORVEX_DL_FINISHED)
                return true;
    }
    std::lock_guard lock(s.indexMutex);
    for (const auto &[other, e] : s.index) {
        if (other == fid || e.done || !clash(e.path))
            continue;
        std::string dirName, name;
        if (!splitLocalPath(e.path, dirName, name))
            continue;
        const int dir = openFolderNoLinks(dirName, false);
        if (dir < 0)
            continue;
        struct stat st {
        };
        const bool partial = ::fstatat(dir, partPath(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        ::close(dir);
        if (partial)
            return true;
    }
    return false;
}

// The session's tasks of fid, taken out of its table (not stopped yet).
std::vector<std::shared_ptr<DownloadTask>> takeTasksOf(Session &s, const std::string &fid)
{
    std::vector<std::shared_ptr<DownloadTask>> taken;
    std::unique_lock lock(s.mu);
    for (auto it = s.downloads.begin(); it != s.downloads.end();) {
        if (it->second->fid == fid) {
            taken.push_back(it->second);
            it = s.downloads.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

// Both create calls; expected is the caller's size of the file, 0 when it has none.
uint64_t createTask(uint64_t session, const char *fid, const char *token, const char *local_path, int64_t expected)
{
    auto s = findSession(session);
    const std::string f = text(fid), path = text(local_path);
    if (!s || f.empty() || path.empty() || path[0] != '/')
        return 0;
    // One create at a time: the check that no other task holds the path and the new task's
    // entry go together.
    std::lock_guard createLock(s->createMutex);
    // One writer per file: a new task for a fid replaces the earlier one.
    for (auto &t : takeTasksOf(*s, f))
        stopDownload(*t);

    auto t = std::make_shared<DownloadTask>();
    t->id = registry().nextTask++;
    t->fid = f;
    t->token = text(token);
    t->path = path;
    // A size no file has tells nothing: the engine's own bound applies then.
    t->expected = expected > 0 && expected <= kMaxContentSize ? expected : 0;
    // A refused path makes a task that fails when started, with nothing written or indexed.
    if (!splitLocalPath(path, t->dir, t->name)) {
        t->refusal = MORVEX_ERR_PATH;
    } else if (pathHeldByOther(*s, f, path)) {
        // Two writers of one partial file would interleave their bytes.
        logLine("download task refused: its local path is held by another task");
        t->refusal = MORVEX_ERR_BUSY;
    }
    if (t->refusal == MORVEX_ERR_NONE) {
        std::lock_guard lock(s->indexMutex);
        auto &e = s->index[f];
        if (e.path != path)
            e = IndexEntry{path, 0, 0, false};
        t->fsize = t->expected > 0 ? t->expected : e.fsize;
        // The partial file is the truth about bytes done: after a kill the index may lag behind.
        // A finished file of another size than the caller's is fetched again.
        t->down = e.done && (t->expected == 0 || e.fsize == t->expected) ? e.down : partialSize(*t);
        s->saveIndexLocked();
    } else {
        t->dir.clear();
        t->name.clear();
    }
    std::unique_lock lock(s->mu);
    s->downloads[t->id] = t;
    return t->id;
}

} // namespace

void Session::saveIndexLocked()
{
    nlohmann::json j = nlohmann::json::object();
    for (const auto &[fid, e] : index)
        j[fid] = {{"path", e.path}, {"fsize", e.fsize}, {"down", e.down},
                  {"done", e.done}, {"dev", e.dev},     {"ino", e.ino}};
    // No fsync: the index is rewritten on the caller's thread, and the partial files on disk are
    // the truth about bytes done anyway.
    writeFileAtomic(dataDir + "/tasks.json", j.dump(), false);
}

void Session::updateIndex(const std::string &fid, const IndexEntry &e)
{
    std::lock_guard lock(indexMutex);
    index[fid] = e;
    saveIndexLocked();
}

} // namespace morvex

using namespace morvex;

extern "C" {

uint64_t zelt_run_session(const char *device_id, const char *folder_b, const char *folder_a)
{
    record("zelt_run_session", device_id, folder_b, folder_a);
    std::string folder = text(folder_b).empty() ? text(folder_a) : text(folder_b);
    if (folder.empty() || folder[0] != '/')
        return 0;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string dataDir = folder + "/morvex";
    if (!makeParentDirs(dataDir + "/x"))
        return 0;
    // The engine's own files stay in its data folder: a link in its place is refused.
    struct stat dataSt {
    };
    if (::lstat(dataDir.c_str(), &dataSt) != 0 || !S_ISDIR(dataSt.st_mode))
        return 0;

    auto &r = registry();
    std::unique_lock lock(r.mu);
    if (auto it = r.byFolder.find(dataDir); it != r.byFolder.end()) {
        r.lastToken = r.sessions[it->second]->token;
        return it->second;
    }
    auto s = std::make_shared<Session>();
    s->handle = r.nextSession++;
    s->dataDir = dataDir;
    s->token = loadOrMakeToken(dataDir);
    s->dns = std::make_shared<DnsCache>();
    loadIndex(*s);
    r.sessions[s->handle] = s;
    r.byFolder[dataDir] = s->handle;
    r.lastToken = s->token;
    return s->handle;
}

uint64_t zelt_session_create_task(uint64_t session, const char *fid, const char *token, const char *local_path)
{
    record("zelt_session_create_task", session, fid, token, local_path);
    return createTask(session, fid, token, local_path, 0);
}

uint64_t zelt_session_create_task_with_size(uint64_t session, const char *fid, const char *token,
                                            const char *local_path, int64_t expected_size)
{
    record("zelt_session_create_task_with_size", session, fid, token, local_path, expected_size);
    return createTask(session, fid, token, local_path, expected_size);
}

int zelt_session_start_task(uint64_t session, uint64_t task)
{
    record("zelt_session_start_task", session, task);
    auto s = findSession(session);
    if (!s)
        return -1;
    std::shared_ptr<DownloadTask> t;
    {
        std::shared_lock lock(s->mu);
        auto it = s->downloads.find(task);
        if (it == s->downloads.end())
            return -1;
        t = it->second;
    }
    const int st = t->status.load();
    if (st == MORVEX_DL_RUNNING || st == MORVEX_DL_WAITING || st == MORVEX_DL_FINISHED)
        return 0;
    if (t->refusal != MORVEX_ERR_NONE) {
        t->errorCode = t->refusal;
        t->status = MORVEX_DL_FAILED;
        return -t->refusal;
    }
    std::lock_guard lock(t->threadMutex);
    if (t->thread.joinable())
        t->thread.join(); // a stopped run ends within one progress tick
    t->stopFlag = false;
    t->failFlag = false;
    t->status = MORVEX_DL_WAITING;
    t->thread = std::thread([s, t] {
        openSslBeforeThreads();
        guardThread(
            "download", [&] { runDownload(*s, t); },
            [&] {
                t->speed = 0;
                t->errorCode = MORVEX_ERR_INTERNAL;
                t->status = MORVEX_DL_FAILED;
            });
    });
    return 0;
}

int zelt_session_stop_task(uint64_t session, uint64_t task)
{
    record("zelt_session_stop_task", session, task);
    auto s = findSession(session);
    if (!s)
        return -1;
    std::shared_lock lock(s->mu);
    auto it = s->downloads.find(task);
    if (it == s->downloads.end())
        return -1;
    // Not joined here: the thread notices within one progress tick and the caller must not wait.
    it->second->stopFlag = true;
    return 0;
}

int zelt_session_delete_task(uint64_t session, const char *fid, bool delete_local_file)
{
    record("zelt_session_delete_task", session, fid, delete_local_file);
    auto s = findSession(session);
    const std::string f = text(fid);
    if (!s || f.empty())
        return -1;
    const std::vector<std::shared_ptr<DownloadTask>> tasks = takeTasksOf(*s, f);
    for (auto &t : tasks)
        stopDownload(*t);

    IndexEntry entry;
    bool known = !tasks.empty(), indexed = false;
    {
        std::lock_guard lock(s->indexMutex);
        if (auto it = s->index.find(f); it != s->index.end()) {
            entry = it->second;
            s->index.erase(it);
            s->saveIndexLocked();
            known = indexed = true;
        }
    }
    if (!indexed && !tasks.empty())
        entry.path = tasks.front()->path;
    if (entry.path.empty())
        return known ? 0 : -1;
    // The partial file at a path another fid's download holds now is that download's: it stays.
    const bool partialIsOthers = pathHeldByOther(*s, f, entry.path);
    return removeDownloadFiles(entry, delete_local_file, !partialIsOthers) ? 0 : -MORVEX_ERR_PATH;
}

void zelt_session_set_stream_status_callback(uint64_t session, zelt_stream_status_cb cb)
{
    record("zelt_session_set_stream_status_callback", session, cb ? "set" : "none");
    if (auto s = findSession(session))
        s->streamCallback = cb;
}

char *zelt_session_get_taskinfo(uint64_t session, uint64_t task)
{
    record("zelt_session_get_taskinfo", session, task);
    std::shared_ptr<DownloadTask> t;
    if (auto s = findSession(session)) {
        std::shared_lock lock(s->mu);
        if (auto it = s->downloads.find(task); it != s->downloads.end())
            t = it->second;
    }
    if (!t)
        return dupText(R"({"fid":"","fsize":0,"down":0,"status":0,"speed":0,"errorCode":0})");
    char buf[192];
    std::snprintf(buf, sizeof buf, R"(","fsize":%lld,"down":%lld,"status":%d,"speed":%lld,"errorCode":%d})",
                  static_cast<long long>(t->fsize.load()), static_cast<long long>(t->down.load()), t->status.load(),
                  static_cast<long long>(t->speed.load()), t->errorCode.load());
    return dupText("{\"fid\":\"" + jsonEscape(t->fid) + buf);
}

char *zelt_session_get_stream_url(uint64_t session, const char *cloud_file_id, const char *encoded_path,
                                  const char *token)
{
    record("zelt_session_get_stream_url", session, cloud_file_id, encoded_path, token);
    auto s = findSession(session);
    std::string path;
    if (!s || !percentDecode(text(encoded_path), path))
        return dupText("");
    const std::string id = text(cloud_file_id);
    if (id.empty()) {
        // A finished local copy: the player opens the file itself.
        if (path.empty() || path[0] != '/')
            return dupText("");
        return dupText("file://" + percentEncode(path, true));
    }
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::lock_guard lock(s->relayMutex);
    if (!s->relay) {
        openSslBeforeThreads();
        s->relay.reset(makeRelay(*s));
    }
    if (!s->relay)
        return dupText("");
    return dupText(relayUrl(*s->relay, id, text(token), name));
}

void zelt_session_clear_stream_cache(uint64_t session)
{
    record("zelt_session_clear_stream_cache", session);
    if (auto s = findSession(session)) {
        std::lock_guard lock(s->relayMutex);
        if (s->relay)
            relayClearCache(*s->relay);
        else
            clearStreamCacheFolder(s->dataDir);
    }
}

void zelt_session_quit_stream_mode(uint64_t session)
{
    record("zelt_session_quit_stream_mode", session);
    if (auto s = findSession(session)) {
        std::lock_guard lock(s->relayMutex);
        if (s->relay)
            relayQuit(*s->relay);
    }
}

char *zelt_session_cloudflare_dns(uint64_t session, const char *api_base)
{
    record("zelt_session_cloudflare_dns", session, api_base);
    auto s = findSession(session);
    const std::string host = hostOf(text(api_base));
    if (!s || host.empty())
        return dupText("");
    in6_addr probe{};
    if (::inet_pton(AF_INET, host.c_str(), &probe) == 1 || ::inet_pton(AF_INET6, host.c_str(), &probe) == 1)
        return dupText(host);

    auto dns = s->dns;
    std::unique_lock lock(dns->m);
    if (auto it = dns->answers.find(host); it != dns->answers.end())
        return dupText(it->second);
    if (!dns->pending[host]) {
        dns->pending[host] = true;
        // getaddrinfo cannot be interrupted; the thread owns only the cache it fills.
        std::thread([dns, host] {
            std::string addr;
            guardThread(
                "name lookup", [&] { addr = lookup(host); }, [] {});
            std::lock_guard l(dns->m);
            dns->pending[host] = false;
            if (!addr.empty())
                dns->answers[host] = addr;
            dns->cv.notify_all();
        }).detach();
    }
    // A short wait serves the common case; a slow resolver gets the host name, which the caller
    // can still connect to, and the cached address next time.
    dns->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return !dns->pending[host]; });
    if (auto it = dns->answers.find(host); it != dns->answers.end())
        return dupText(it->second);
    return dupText(host);
}

uint64_t zelt_session_add_and_start_upload_task(uint64_t session, const char *local_path, const char *file_name,
                                                const char *download_token)
{
    record("zelt_session_add_and_start_upload_task", session, local_path, file_name, download_token);
    auto s = findSession(session);
    if (!s || text(local_path).empty())
        return 0;
    auto t = std::make_shared<UploadTask>();
    t->id = registry().nextTask++;
    t->path = text(local_path);
    t->name = text(file_name);
    t->token = text(download_token);
    {
        std::unique_lock lock(s->mu);
        s->uploads[t->id] = t;
    }
    std::lock_guard lock(t->threadMutex);
    t->thread = std::thread([s, t] {
        openSslBeforeThreads();
        guardThread(
            "upload", [&] { runUpload(*s, t); },
            [&] {
                t->speed = 0;
                t->errorCode = MORVEX_ERR_INTERNAL;
                t->status = t->stopFlag ? MORVEX_UP_STOPPED : MORVEX_UP_FAILED;
            });
    });
    return t->id;
}

void zelt_session_stop_upload_task(uint64_t session, uint64_t upload)
{
    record("zelt_session_stop_upload_task", session, upload);
    auto s = findSession(session);
    if (!s)
        return;
    std::shared_lock lock(s->mu);
    if (auto it = s->uploads.find(upload); it != s->uploads.end())
        it->second->stopFlag = true;
}

void zelt_session_cancel_upload_task(uint64_t session, const char *local_path, const char *download_token)
{
    record("zelt_session_cancel_upload_task", session, local_path, download_token);
    auto s = findSession(session);
    if (!s)
        return;
    const std::string path = text(local_path);
    std::shared_lock lock(s->mu);
    for (auto &[id, t] : s->uploads) {
        if (t->path == path)
            t->stopFlag = true;
    }
}

char *zelt_session_get_upload_taskinfo(uint64_t session, uint64_t upload)
{
    record("zelt_session_get_upload_taskinfo", session, upload);
    std::shared_ptr<UploadTask> t;
    if (auto s = findSession(session)) {
        std::shared_lock lock(s->mu);
        if (auto it = s->uploads.find(upload); it != s->uploads.end())
            t = it->second;
    }
    if (!t)
        return dupText(R"({"fid":"","sha1":"","psha1":"","errorCode":0,"progress":0.0,"status":0,"speed":0})");
    const int status = t->status.load();
    const int64_t total = t->total.load();
    double progress = 0.0;
    if (status == MORVEX_UP_PREPARING)
        progress = total > 0 ? double(t->hashed.load()) / double(total) : 0.0;
    else if (status == MORVEX_UP_DONE)
        progress = 1.0;
    else
        progress = total > 0 ? double(t->sent.load()) / double(total) : 0.0;
    std::string fid, sha1, psha1;
    {
        std::lock_guard lock(t->resultMutex);
        fid = t->fid, sha1 = t->sha1, psha1 = t->psha1;
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, R"("errorCode":%d,"progress":%.6f,"status":%d,"speed":%lld})", t->errorCode.load(),
                  progress, status, static_cast<long long>(t->speed.load()));
    return dupText("{\"fid\":\"" + jsonEscape(fid) + "\",\"sha1\":\"" + sha1 + "\",\"psha1\":\"" + psha1 + "\"," + buf);
}

char *zelt_session_get_token(void)
{
    record("zelt_session_get_token");
    auto &r = registry();
    std::shared_lock lock(r.mu);
    return dupText(r.lastToken);
}

// ---- test controls ----

void morvex_test_record_calls(bool on)
{
    g_record = on;
}

char *morvex_test_take_calls(void)
{
    std::lock_guard lock(g_recordMutex);
    std::string out = g_calls.dump();
    g_calls = nlohmann::json::array();
    return dupText(out);
}

void morvex_test_throttle(uint64_t session, int64_t bytes_per_second)
{
    if (auto s = findSession(session))
        s->throttle = bytes_per_second;
}

void morvex_test_fail_after(uint64_t session, int64_t bytes)
{
    if (auto s = findSession(session))
        s->failAfter = bytes;
}

void morvex_test_stall_seconds(uint64_t session, int64_t seconds)
{
    if (auto s = findSession(session))
        s->stallSeconds = seconds > 0 ? seconds : 60;
}

void morvex_test_fail_now(uint64_t session, uint64_t task)
{
    auto s = findSession(session);
    if (!s)
        return;
    std::shared_lock lock(s->mu);
    if (auto it = s->downloads.find(task); it != s->downloads.end())
        it->second->failFlag = true;
}

void morvex_test_close_session(uint64_t session)
{
    std::shared_ptr<Session> s;
    {
        auto &r = registry();
        std::unique_lock lock(r.mu);
        auto it = r.sessions.find(session);
        if (it == r.sessions.end())
            return;
        s = it->second;
        r.sessions.erase(it);
        r.byFolder.erase(s->dataDir);
    }
    closeSession(*s);
}

} // extern "C"
