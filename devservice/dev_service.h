// The local stand-in of the service's HTTP API: a real server on loopback (HTTP or HTTPS) that
// answers {code, msg, data} envelopes, checks the bearer token and the body signature, keeps a log
// of every request for tests, and can be told to misbehave (error statuses, stalls, dropped
// connections, large bodies).
//
// Each area of the API lives in its own file with one function `void registerXxxRoutes(DevService&)`
// that adds its routes (post()/get()) and its tables (execSchema()); dev_service.cpp calls them all
// from one list. Handlers run on the server's worker threads; state lives in SQLite behind withDb(),
// in a file only its user may read, which keeps no token and no password in the clear.
#pragma once

#include <nlohmann/json.hpp>

#include <QSqlDatabase>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace qv::dev {

using Json = nlohmann::ordered_json;

class ContentServer;

// One request as it arrived, for tests to read.
struct LoggedRequest {
    std::string method;
    std::string path; // without the query
    std::string query; // raw query text, may be empty
    std::vector<std::pair<std::string, std::string>> headers; // as received, names as sent
    std::string body; // raw body text

    bool hasHeader(std::string_view name) const; // case-insensitive
    std::string header(std::string_view name) const; // first value, "" when absent
    int headerCount(std::string_view name) const;
    Json json() const; // body parsed, null when not JSON
};

// What the next matching requests get instead of the normal answer.
struct Fault {
    enum Kind {
        None,
        HttpStatus, // an HTTP error status with an envelope {code: status}
        CodeInBody, // HTTP 200 with {code: code, msg, data: null}
        Stall, // answer nothing for stallMs (ends early when the server stops)
        Drop, // send the status line and headers, then close in the middle of the body
        LargeBody, // HTTP 200, code 200, data = {"items": [...]} of about bodyBytes bytes
        NotJson, // HTTP 200 with a body that is not a JSON object (body text below)
        Redirect, // 302 to location
        Hold, // answer as usual, but send the answer only at releaseHeld() (or when the server stops)
    };
    Kind kind = None;
    int code = 0; // HttpStatus / CodeInBody
    int stallMs = 60000; // Stall
    std::size_t bodyBytes = 0; // LargeBody
    std::string body; // NotJson: the raw body ("" means an empty body)
    std::string contentType = "application/json"; // NotJson
    std::string location; // Redirect
    std::string pathPrefix; // only requests whose path starts with this ("" = all)
    int times = -1; // how many requests it applies to; -1 until cleared
};

// The request as a handler sees it.
struct DevRequest {
    const httplib::Request &raw;
    std::string method;
    std::string path;
    Json body; // POST: the parsed JSON object; GET: the query as an object
    std::string token; // bearer token, "" when none
    std::optional<std::int64_t> userId; // the signed-in user of the token, when it is valid

    std::string param(const std::string &key) const; // query parameter, "" when absent
};

struct RouteOptions {
    bool auth = true; // needs a valid bearer token
    bool signedBody = true; // POST bodies must carry a valid "sign"
};

class DevService
{
public:
    using Handler = std::function<Json(DevService &, const DevRequest &)>;

    // stateDir: folder of the SQLite state file; "" keeps the state in memory. signKey: the 32
    // key bytes that bodies are signed with; "" means the client's build setting.
    explicit DevService(std::string stateDir = {}, std::string signKey = {});
    // The 32 bytes of the signing-key build setting (QV_SIGN_KEY), as the client uses them.
    static std::string configuredSignKey();
    ~DevService();
    DevService(const DevService &) = delete;
    DevService &operator=(const DevService &) = delete;

    // Listens on 127.0.0.1; port 0 picks a free one. HTTPS when certFile/keyFile are given.
    bool start(int port = 0, const std::string &certFile = {}, const std::string &keyFile = {});
    void stop();
    // How long an idle client connection stays open (30 s unless set before start()); stop()
    // waits for idle connections up to that long, so whole-program tests keep it short.
    void setIdleConnectionTimeout(int seconds) { m_idleTimeout = seconds; }
    int port() const { return m_port; }
    bool tls() const { return m_tls; }
    std::string baseUrl() const; // "https://127.0.0.1:<port>/" (or http), ending in "/"

    // Routes; registered before start(). A path may be a regex in the server's syntax.
    void post(const std::string &path, Handler handler, RouteOptions options = {});
    void get(const std::string &path, Handler handler, RouteOptions options = {});

    // A route that writes its own response (file content, ranges, uploads); the request is logged
    // and faults apply, but token and signature checks are the handler's business.
    // method: "GET", "POST", "PUT", "DELETE" or "HEAD"... any of the server's methods.
    using RawHandler = std::function<void(DevService &, const httplib::Request &, httplib::Response &)>;
    void raw(const std::string &method, const std::string &path, RawHandler handler);

    // Envelope helpers.
    static Json ok(Json data = nullptr, const std::string &msg = "success");
    static Json fail(int code, const std::string &msg);

    // Request log: the latest kLogRequests requests, each body cut to kLogBodyBytes. Bodies over
    // kMaxBodyBytes are refused (413) without being kept.
    static constexpr std::size_t kLogRequests = 1000;
    static constexpr std::size_t kLogBodyBytes = 8 * 1024;
    static constexpr std::size_t kMaxBodyBytes = 4u << 20;
    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requestsTo(const std::string &path) const;
    std::optional<LoggedRequest> lastRequest() const;
    std::size_t requestCount() const; // all requests since the start or clearLog(), also those dropped
    void clearLog();

    // Fault injection.
    void setFault(Fault fault);
    void clearFault();
    // Hold: how many answers are made and waiting, and sending every one of them.
    int heldAnswers() const;
    void releaseHeld();

    // State. withDb runs fn with the one connection under the state mutex.
    void withDb(const std::function<void(QSqlDatabase &)> &fn);
    void execSchema(const std::string &sql); // CREATE TABLE IF NOT EXISTS ... (throws on error)
    const std::string &stateDir() const { return m_stateDir; }
    const std::string &signKey() const { return m_signKey; }

    // The transfer engine's content server (optional, not owned; set before requests arrive):
    // download grants offer their files' bytes through it, and uploads it received become files.
    void setContentServer(ContentServer *content);
    ContentServer *contentServer() const { return m_content.load(); }

    // Sessions: bearer tokens the server accepts, and whose user they are. Each session has its
    // own download token, derived from its bearer token; the state keeps hashes of both.
    void addSession(const std::string &token, std::int64_t userId);
    void removeSession(const std::string &token);
    std::optional<std::int64_t> userForToken(const std::string &token);
    static std::string downloadTokenFor(const std::string &token);
    std::optional<std::int64_t> userForDownloadToken(const std::string &downloadToken);

    // The demo account's password, known only to the instance that made the account.
    void rememberDemoPassword(std::string password) { m_demoPassword = std::move(password); }
    const std::string &demoPassword() const { return m_demoPassword; }

private:
    struct Route {
        std::string method;
        std::string path;
        Handler handler;
        RouteOptions options;
        RawHandler rawHandler;
    };
    struct Impl;

    void handle(const Route &route, const httplib::Request &req, httplib::Response &res);
    // The fault set for this path, counted as used; none when it does not apply.
    std::optional<Fault> takeFault(const std::string &path);
    // Writes the fault's answer; false when the request is to be answered as usual.
    bool applyFault(const Fault &fault, httplib::Response &res);
    void respond(const Route &route, const httplib::Request &req, httplib::Response &res);
    void logRequest(const httplib::Request &req);

    std::unique_ptr<Impl> d;
    std::string m_stateDir;
    std::string m_signKey;
    std::string m_dbName;
    std::vector<Route> m_routes;
    std::atomic<ContentServer *> m_content{nullptr};
    int m_port = 0;
    int m_idleTimeout = 30;
    bool m_tls = false;
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_logMutex;
    std::deque<LoggedRequest> m_log;
    std::size_t m_logged = 0;
    std::string m_demoPassword;
    std::mutex m_faultMutex;
    Fault m_fault;
    std::recursive_mutex m_dbMutex;
    QSqlDatabase m_db;
};

} // namespace qv::dev
