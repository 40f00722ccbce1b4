// Content endpoints of devservice for the transfer engine (see content_server.h).
#include "content_server.h"

#include "dev_pictures.h"
#include "loopback_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qv::dev {
namespace {

// Each byte becomes two lowercase digits, high half first, so 0x3c gives "3c". The upload check
// compares this text exactly, so the case matters.
std::string hex(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Gives "up" plus 24 hex digits from 12 random bytes. The id can thus serve unescaped as a file
// name in the store, a path segment of /content/ and a JSON string.
std::string newFid()
{
    unsigned char b[12];
    RAND_bytes(b, sizeof b);
    return "up" + hex(b, sizeof b);
}

} // namespace

struct ContentServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Guards the maps, the callbacks, the fault settings and lastRange, which server threads and
    // the owner's calls share. It is not recursive, and callbacks are copied out under it and
    // called after it is released, so they may call back into ContentServer.
    mutable std::mutex mutex;
    std::map<std::string, StoredContent> files;
    std::map<std::string, std::string> tokens; // fid -> download token
    // Only the presence of a key counts; the stored value is never read.
    std::map<std::string, bool> uploaders;
    std::function<void(const StoredContent &)> uploaded;
    ContentServer::Resolver resolver;
    std::function<bool(const std::string &)> uploaderCheck;
    int failStatus = 0, failTimes = 0;
    std::atomic<int> requests{0};
    std::string lastRange;

    // Uses up one planned fault, if any is left, and sets its status on the response; true tells
    // the handler to return at once. It takes the mutex itself, so the caller must not hold it.
    bool takeFault(httplib::Response &res)
    {
        std::lock_guard lock(mutex);
        if (failTimes <= 0)
            return false;
        --failTimes;
        res.status = failStatus;
        return true;
    }
};

// mkdir makes only the last directory of the path, so its parent must already exist; a directory
// that is already there is kept with its files.
ContentServer::ContentServer(std::string storeDir) : d(std::make_unique<Impl>()), m_storeDir(std::move(storeDir))
{
    ::mkdir(m_storeDir.c_str(), 0755);
}

// The route handlers capture this object and the thread member must not be destroyed while
// joinable, so the server is stopped and joined before any member goes away.
ContentServer::~ContentServer()
{
    stop();
}

std::string ContentServer::avatarUrl(const std::string &name) const
{
    return baseUrl() + "avatar/" + name + ".png";
}

// Built from the port and TLS choice that start() stores, so it is meaningful only after a
// successful start. It ends with a slash, to which avatarUrl() appends directly.
std::string ContentServer::baseUrl() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + "/";
}

void ContentServer::addFile(const std::string &fid, const std::string &path, const std::string &token)
{
    struct stat st {
    };
    ::stat(path.c_str(), &st);
    std::lock_guard lock(d->mutex);
    // The name is what follows the last slash: "/a/b.bin" gives "b.bin". Without a slash, rfind
    // gives npos, and npos + 1 wraps to 0, so the whole path is the name. Hash and owner stay
    // empty, which leaves the token below as the only direct key to this file. A second call with
    // the same fid replaces the entry.
    d->files[fid] = StoredContent{fid, path.substr(path.rfind('/') + 1), path, {}, {}, st.st_size};
    d->tokens[fid] = token;
}

void ContentServer::allowUploader(const std::string &token)
{
    std::lock_guard lock(d->mutex);
    d->uploaders[token] = true;
}

void ContentServer::onUploaded(std::function<void(const StoredContent &)> fn)
{
    std::lock_guard lock(d->mutex);
    d->uploaded = std::move(fn);
}

void ContentServer::setResolver(Resolver fn)
{
    std::lock_guard lock(d->mutex);
    d->resolver = std::move(fn);
}

void ContentServer::setUploaderCheck(std::function<bool(const std::string &)> fn)
{
    std::lock_guard lock(d->mutex);
    d->uploaderCheck = std::move(fn);
}

std::optional<StoredContent> ContentServer::find(const std::string &fid) const
{
    std::lock_guard lock(d->mutex);
    auto it = d->files.find(fid);
    if (it == d->files.end())
        return std::nullopt;
    return it->second;
}

// After failNext(503, 2) the next two content or upload requests get 503 and the third is handled
// normally. A new call replaces what was left of the old one, and a count of 0 cancels it.
void ContentServer::failNext(int status, int times)
{
    std::lock_guard lock(d->mutex);
    d->failStatus = status;
    d->failTimes = times;
}

// Counts content and upload requests, including those answered with a planned fault or refused.
int ContentServer::requestCount() const
{
    return d->requests.load();
}

// The Range header of the latest content request, recorded even when that request is then faulted;
// empty if it had none.
std::string ContentServer::lastRange() const
{
    std::lock_guard lock(d->mutex);
    return d->lastRange;
}

bool ContentServer::start(int port, const std::string &certFile, const std::string &keyFile)
{
    // A running server thread still uses the old server object, so it must be joined before that
    // object is replaced below.
    stop();
    m_tls = !certFile.empty();
    d->server = makeServer(certFile, keyFile);
    if (!d->server)
        return false;
    auto &srv = *d->server;
    srv.set_keep_alive_max_count(1000);

    // The demo pictures are made before the first request, not while one waits.
    (void)demoPictureNames();
    // The demo pictures, to anybody without a token, as an image site serves covers. Not counted
    // with the engine's requests and never faulted: screens load them while transfers are tested.
    srv.Get(R"(/pictures/([^/]+))", [](const httplib::Request &req, httplib::Response &res) {
        const DemoPicture *picture = demoPicture(req.matches[1].str());
        if (!picture) {
            res.status = 404;
            return;
        }
        res.set_content(picture->bytes, picture->contentType);
    });

    // GET (and HEAD) of a stored file; httplib answers Range requests from the provider.
    srv.Get(R"(/content/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
        ++d->requests;
        {
            std::lock_guard lock(d->mutex);
            d->lastRange = req.get_header_value("Range");
        }
        if (d->takeFault(res))
            return;
        const std::string fid = req.matches[1].str();
        const std::string token = req.get_header_value("X-Morvex-Token");
        std::string path;
        bool known = false;
        Resolver resolver;
        {
            std::lock_guard lock(d->mutex);
            auto it = d->files.find(fid);
            known = it != d->files.end();
            auto tok = d->tokens.find(fid);
            // A file opens either to the token registered with it by addFile() or to the token
            // that uploaded it. The test for an empty token is needed because files from addFile()
            // have an empty owner, which a request without a token would otherwise match.
            if (known && !token.empty()
                && ((tok != d->tokens.end() && tok->second == token) || it->second.owner == token))
                path = it->second.path;
            resolver = d->resolver;
        }
        // The resolver may read a database and write a file: called without the lock.
        if (path.empty() && resolver)
            path = resolver(fid, token).value_or(std::string());
        if (path.empty()) {
            // 403 means the fid is registered here but the token does not fit; a fid that neither
            // the map nor the resolver yields is 404.
            res.status = known ? 403 : 404;
            return;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {
        };
        // The size is taken from the open descriptor, not from the size stored at registration, so
        // it belongs to the very file that is read below.
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            res.status = 500;
            return;
        }
        // A range that starts at or past the end gets 416 with the size (the engine takes that as
        // "the partial file is complete"); one that ends past it is cut at the end. The server
        // library would announce lengths it cannot send, so they are set right here.
        const auto size = static_cast<ssize_t>(st.st_size);
        auto &ranges = const_cast<httplib::Ranges &>(req.ranges);
        for (auto &[first, last] : ranges) {
            // A negative first marks a suffix range, where last is the number of bytes wanted from
            // the end. With size 1000, "bytes=1000-" gets 416, "bytes=900-2000" becomes 900 to
            // 999, and a suffix of 5000 becomes 1000. An open end has a negative last and passes
            // through unchanged.
            if (first < 0 ? last <= 0 || size == 0 : first >= size) {
                ::close(fd);
                // Without this the library would still try to apply the rejected ranges to the 416
                // response.
                ranges.clear();
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            if (first < 0)
                last = std::min(last, size);
            else if (last >= size)
                last = size - 1;
        }
        // From here the descriptor belongs to the response: the shared_ptr holds only its number,
        // and the release callback at the end closes it.
        auto shared = std::make_shared<int>(fd);
        res.set_content_provider(
            static_cast<size_t>(st.st_size), "application/octet-stream",
            [shared](size_t offset, size_t length, httplib::DataSink &sink) {
                std::vector<char> buf(std::min<size_t>(length, 1 << 20));
                while (length > 0) {
                    // pread takes its own offset and leaves the descriptor's position alone, so
                    // the provider can be called for any part in any order. Each round reads at
                    // most 1 MiB.
                    const ssize_t n = ::pread(*shared, buf.data(), std::min(buf.size(), length), off_t(offset));
                    if (n < 0 && errno == EINTR)
                        continue;
                    // Reaching the end here means the file shrank after its size was announced;
                    // the promised length can't be met, so the transfer is aborted.
                    if (n <= 0)
                        return false;
                    if (!sink.write(buf.data(), size_t(n)))
                        return false;
                    offset += size_t(n);
                    length -= size_t(n);
                }
                return true;
            },
            [shared](bool) { ::close(*shared); });
    });

    // Account pictures: any /avatar/<name>.png is one small square picture, public like a web
    // image, so the pages that show avatars have a real address to load.
    srv.Get(R"(/avatar/[A-Za-z0-9_-]+\.png)", [](const httplib::Request &, httplib::Response &res) {
        static const char kPng[] =
            "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00"
            "\x00\x10\x08\x02\x00\x00\x00\x90\x91\x68\x36\x00\x00\x00\x16\x49\x44\x41\x54\x78\xda"
            "\x63\xb8\x21\x9d\x40\x12\x62\x18\xd5\x30\xaa\x61\xf8\x6a\x00\x00\xb1\x79\x53\x10\x26"
            "\x7b\x67\x70\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
        // The length is given explicitly because the data contains zero bytes, at which a plain C
        // string would end; the 1 taken off is the literal's own terminator.
        res.set_content(std::string(kPng, sizeof(kPng) - 1), "image/png");
    });

    // Upload: the body is hashed while it is written to a temporary file; a hash that differs
    // from the one announced rejects the file.
    srv.Post("/content/upload",
             [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                 ++d->requests;
                 if (d->takeFault(res))
                     return;
                 const std::string token = req.get_header_value("X-Morvex-Token");
                 const std::string announced = req.get_header_value("X-Morvex-Sha1");
                 const std::string name = req.get_param_value("name");
                 bool allowed = false;
                 std::function<bool(const std::string &)> check;
                 {
                     std::lock_guard lock(d->mutex);
                     allowed = !token.empty() && d->uploaders.count(token);
                     check = d->uploaderCheck;
                 }
                 // The check runs without the lock and only for a non-empty token that
                 // allowUploader() has not registered.
                 if (!allowed && !token.empty() && check)
                     allowed = check(token);
                 if (!allowed) {
                     res.status = 403;
                     return;
                 }
                 // The name is only kept as a label; the file on disk is named by its fid.
                 if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
                     res.status = 400;
                     return;
                 }
                 const std::string fid = newFid();
                 const std::string tmp = m_storeDir + "/" + fid + ".receiving";
                 const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                 if (fd < 0) {
                     res.status = 500;
                     return;
                 }
                 EVP_MD_CTX *ctx = EVP_MD_CTX_new();
                 EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
                 std::int64_t size = 0;
                 bool ok = true;
                 // The hash takes the whole block first, because the write loop moves data and len
                 // forward. write() may accept only part of a block, hence the loop; returning
                 // false stops the reading of the body.
                 reader([&](const char *data, size_t len) {
                     EVP_DigestUpdate(ctx, data, len);
                     size += std::int64_t(len);
                     while (len > 0) {
                         const ssize_t n = ::write(fd, data, len);
                         if (n < 0 && errno == EINTR)
                             continue;
                         if (n <= 0) {
                             ok = false;
                             return false;
                         }
                         data += n;
                         len -= size_t(n);
                     }
                     return true;
                 });
                 unsigned char digest[EVP_MAX_MD_SIZE];
                 unsigned int dlen = 0;
                 EVP_DigestFinal_ex(ctx, digest, &dlen);
                 EVP_MD_CTX_free(ctx);
                 // close() stands first so that it runs even after a failed write, and its own
                 // failure counts as a write error too.
                 ok = ::close(fd) == 0 && ok;
                 const std::string sha1 = hex(digest, dlen);
                 // A body cut short also ends here, as its hash differs. The status separates a
                 // wrong hash (409) from a failure to store (500); the announced hash must be in
                 // lowercase hex to match.
                 if (!ok || sha1 != announced) {
                     ::unlink(tmp.c_str());
                     res.status = ok ? 409 : 500;
                     return;
                 }
                 // The temporary file lies in the same directory, so the rename is atomic and the
                 // final name never shows a half-written file.
                 const std::string path = m_storeDir + "/" + fid;
                 if (::rename(tmp.c_str(), path.c_str()) != 0) {
                     ::unlink(tmp.c_str());
                     res.status = 500;
                     return;
                 }
                 StoredContent c{fid, name, path, sha1, token, size};
                 std::function<void(const StoredContent &)> hook;
                 {
                     std::lock_guard lock(d->mutex);
                     // Registered before the hook runs, so the hook can already look the file up
                     // with find(). The client gets its fid only after the hook returns.
                     d->files[fid] = c;
                     hook = d->uploaded;
                 }
                 if (hook)
                     hook(c);
                 res.set_content("{\"fid\":\"" + fid + "\"}", "application/json");
             });

    // Comes last so that all routes are in place before the first request. A port above zero
    // counts as started, and baseUrl() uses it.
    m_port = runOnLoopback(srv, port, d->thread);
    return m_port > 0;
}

// Does nothing when no thread is running, so start() and the destructor can call it at any time.
// The join waits until the server thread has ended.
void ContentServer::stop()
{
    if (!d->thread.joinable())
        return;
    d->server->stop();
    d->thread.join();
}

} // namespace qv::dev
