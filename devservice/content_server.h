// The content side of devservice: file bytes for the transfer engine. GET/HEAD /content/<fid>
// answers a stored file (with Range) to the file's download token; POST /content/upload?name=
// receives a file, checks its SHA-1 against the X-Morvex-Sha1 header and stores it under a new
// fid. It is its own small server because it streams binary bodies of any size, which the JSON
// routes of DevService do not.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qv::dev {

struct StoredContent {
    std::string fid, name, path, sha1, owner; // owner: the download token the upload came with
    std::int64_t size = 0;
};

class ContentServer
{
public:
    // storeDir: folder of the uploaded files (created when missing).
    explicit ContentServer(std::string storeDir);
    ~ContentServer();
    ContentServer(const ContentServer &) = delete;
    ContentServer &operator=(const ContentServer &) = delete;

    // 127.0.0.1; 0 picks a free port; HTTPS when a certificate and key are given.
    bool start(int port = 0, const std::string &certFile = {}, const std::string &keyFile = {});
    void stop();
    int port() const { return m_port; }
    std::string baseUrl() const; // "http(s)://127.0.0.1:<port>/"
    // The address of a served account picture (a small square; name: letters, digits, _ and -).
    std::string avatarUrl(const std::string &name) const;
    const std::string &storeDir() const { return m_storeDir; }

    // A file the service can hand out: its bytes are read from path, to holders of token.
    void addFile(const std::string &fid, const std::string &path, const std::string &token);
    // Download tokens whose holders may upload.
    void allowUploader(const std::string &token);
    // Called after an upload was stored (the cloud-file side creates the file in its folder).
    void onUploaded(std::function<void(const StoredContent &)> fn);
    std::optional<StoredContent> find(const std::string &fid) const;

    // Asked when the tables above do not allow a request (after a restart, or a fid granted to
    // several accounts): the path of the fid's bytes when the token may read them, else nothing.
    using Resolver = std::function<std::optional<std::string>(const std::string &fid, const std::string &token)>;
    void setResolver(Resolver fn);
    // Asked for upload tokens not given to allowUploader.
    void setUploaderCheck(std::function<bool(const std::string &token)> fn);

    // Faults for tests: answer this HTTP status to the next `times` requests (0 clears).
    void failNext(int status, int times = 1);
    int requestCount() const;
    std::string lastRange() const; // Range header of the last content request ("" without)

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    std::string m_storeDir;
    int m_port = 0;
    bool m_tls = false;
};

} // namespace qv::dev
