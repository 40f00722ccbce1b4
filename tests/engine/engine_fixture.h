// A fresh engine session over a temporary documents folder, talking to a content server on
// loopback. Helpers read the engine's answers as JSON and wait (bounded) for a condition.
#pragma once

#include "content_server.h"
#include "morvex.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace engine_test {

inline std::string take(char *p)
{
    std::string s = p ? p : "<null>";
    std::free(p);
    return s;
}

inline std::string sha1Hex(const std::string &bytes)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha1(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += hex[d[i] >> 4], out += hex[d[i] & 15];
    return out;
}

inline std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline int64_t fileSize(const std::string &path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

inline bool exists(const std::string &path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

// Names in a folder, links and hidden entries included.
inline std::vector<std::string> entriesOf(const std::string &dir)
{
    std::vector<std::string> out;
    const auto flags = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden;
    for (const auto &e : QDir(QString::fromStdString(dir)).entryList(flags))
        out.push_back(e.toStdString());
    return out;
}

// Polls until the condition holds or the deadline passes; no fixed sleeps in the tests.
inline bool waitUntil(const std::function<bool()> &cond, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline size_t collect(char *data, size_t size, size_t n, void *out)
{
    static_cast<std::string *>(out)->append(data, size * n);
    return size * n;
}

// GET with an optional range; the HTTP status and the body (headers too when asked, and how the
// transfer ended when asked).
inline std::pair<long, std::string> fetch(const std::string &url, const std::string &range = {},
                                          std::string *headers = nullptr, CURLcode *result = nullptr)
{
    std::string body;
    CURL *c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (headers) {
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, headers);
    }
    // A bound for a relay that never answers, far above any normal answer.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    if (!range.empty())
        curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
    const CURLcode rc = curl_easy_perform(c);
    if (result)
        *result = rc;
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(c);
    return {code, body};
}

class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path().toStdString();
        docs = root + "/docs";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(docs + "/morvex")));
        server = std::make_unique<qv::dev::ContentServer>(root + "/store");
        ASSERT_TRUE(server->start());
        std::ofstream(docs + "/morvex/engine.json") << nlohmann::json{{"contentBase", server->baseUrl()}}.dump();
        openSession();
    }

    void TearDown() override
    {
        morvex_test_close_session(session);
        server->stop();
    }

    void openSession() { session = zelt_run_session("device-1", docs.c_str(), docs.c_str()); }

    // Ends the session and opens a new one on the same folder, as a restart of the program does.
    void restart()
    {
        morvex_test_close_session(session);
        openSession();
    }

    std::string makeFile(const std::string &name, size_t size)
    {
        std::string bytes(size, '\0');
        RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(size));
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    nlohmann::json info(uint64_t task) { return nlohmann::json::parse(take(zelt_session_get_taskinfo(session, task))); }
    nlohmann::json uploadInfo(uint64_t task)
    {
        return nlohmann::json::parse(take(zelt_session_get_upload_taskinfo(session, task)));
    }
    int status(uint64_t task) { return info(task)["status"].get<int>(); }
    bool waitStatus(uint64_t task, int want)
    {
        return waitUntil([&] { return status(task) == want; });
    }

    uint64_t download(const std::string &fid, const std::string &token, const std::string &path)
    {
        const uint64_t task = zelt_session_create_task(session, fid.c_str(), token.c_str(), path.c_str());
        EXPECT_NE(task, 0u);
        zelt_session_start_task(session, task);
        return task;
    }

    QTemporaryDir m_dir;
    std::string root, docs;
    std::unique_ptr<qv::dev::ContentServer> server;
    uint64_t session = 0;
};

} // namespace engine_test
