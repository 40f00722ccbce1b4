/*
 * Runs a local HTTP or HTTPS server that answers requests with JSON envelopes and keeps its state
 * in SQLite. The constructor opens the database and lets each route area add its tables and
 * routes; start() then copies those routes into a fresh server, so registration has to come first.
 * A routed request is logged, may be answered by an injected fault, and otherwise goes through the
 * body, signature and token checks to its handler. The log, the fault, the database and the
 * waiting answers each have their own mutex, because handlers run on several threads. stop() wakes
 * waiting answers before it joins the server thread.
 */
#include "dev_service.h"

#include "loopback_server.h"

#include "build_config.h"
#include "dev_content.h"
#include "dev_signature.h"
#include "routes.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qv::dev {

// Every route area, in registration order. A new area adds its function here and in routes.h.
static void (*const kRouteAreas[])(DevService &) = {
    registerDevRoutes,    registerStateTables,   registerUserRoutes,      registerMessageRoutes,
    registerFamilyRoutes, registerAlbumRoutes,   registerCloudDiskRoutes, registerCloudTaskRoutes,
    registerShareRoutes,  registerHistoryRoutes, registerPublicRoutes,
};

namespace {

// Compares ASCII text such as header names. The cast to unsigned char is needed because
// std::tolower has undefined behaviour for negative values, which a plain char above 127 may have.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The HTTP status and the envelope's own "code" are independent: a missing login, for example,
// goes out as status 200 with code 401. dump() throws on text that is not valid UTF-8, so handler
// results are written inside a try block.
void writeJson(httplib::Response &res, int status, const Json &body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

// Numbers the instances of this process. Qt keeps database connections in a process-wide table by
// name, so two services under one name would take over each other's connection.
std::atomic<int> g_instance{0};

// The state file (and so its journal, which SQLite gives the same mode) readable by its user only.
void makePrivateFile(const std::string &path)
{
    // The mode given to open() counts only when the file is created; fchmod also narrows a file
    // that already exists with wider rights.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0)
        throw std::runtime_error("devservice: cannot make the state file " + path + " private");
    ::close(fd);
}

// Gives 64 lower-case hex characters for the 32 digest bytes, high half first: byte 0xAF becomes
// "af". Stored session rows depend on this exact form, so changing it would make existing sessions
// impossible to find.
std::string sha256Hex(const std::string &text)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += digits[d[i] >> 4];
        out += digits[d[i] & 15];
    }
    return out;
}

} // namespace

// ---- LoggedRequest --------------------------------------------------------------------------

bool LoggedRequest::hasHeader(std::string_view name) const
{
    return headerCount(name) > 0;
}

std::string LoggedRequest::header(std::string_view name) const
{
    for (const auto &[k, v] : headers)
        if (equalsNoCase(k, name))
            return v;
    return {};
}

int LoggedRequest::headerCount(std::string_view name) const
{
    int n = 0;
    for (const auto &h : headers)
        n += equalsNoCase(h.first, name) ? 1 : 0;
    return n;
}

// The first parse runs with exceptions off and only tests the text; the second builds the value.
// Text that does not parse, an empty body included, gives null instead of an exception.
Json LoggedRequest::json() const
{
    return Json::parse(body, nullptr, false).is_discarded() ? Json() : Json::parse(body);
}

// Reads the request itself, not the body member, so it also finds query parameters of a POST. The
// request is held by reference, so a DevRequest must not outlive the call it was made for.
std::string DevRequest::param(const std::string &key) const
{
    return raw.has_param(key) ? raw.get_param_value(key) : std::string();
}

// ---- DevService -----------------------------------------------------------------------------

std::string DevService::configuredSignKey()
{
    // The client's build setting: the Base64 text of the 32 key bytes.
    const QByteArray key = QByteArray::fromBase64(QByteArray(qv::build::kSignKeyBase64));
    return key.toStdString();
}

// Keeps the server library's types and the waiting machinery out of the header. stallMutex guards
// both counters, and m_stopping is set under it too.
struct DevService::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::mutex stallMutex;
    std::condition_variable stallCv;
    int held = 0; // answers waiting for releaseHeld, under stallMutex
    // Counts the calls of releaseHeld(). A waiting answer compares it with the value it saw on
    // arrival, so a release frees those already waiting and not later ones.
    quint64 releases = 0;
};

DevService::DevService(std::string stateDir, std::string signKey)
    : d(std::make_unique<Impl>()), m_stateDir(std::move(stateDir)),
      m_signKey(signKey.empty() ? configuredSignKey() : std::move(signKey)),
      m_dbName("devservice-" + std::to_string(++g_instance))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromStdString(m_dbName));
    // Done before open(), because SQLite would otherwise create the file itself with the process's
    // default rights.
    if (!m_stateDir.empty())
        makePrivateFile(m_stateDir + "/devservice.sqlite");
    m_db.setDatabaseName(m_stateDir.empty() ? QStringLiteral(":memory:")
                                            : QString::fromStdString(m_stateDir + "/devservice.sqlite"));
    if (!m_db.open())
        throw std::runtime_error("devservice: cannot open the state database: "
                                 + m_db.lastError().text().toStdString());
    // What is deleted is overwritten, so no secret outlives its row in the file's free pages.
    execSchema("PRAGMA secure_delete = ON");
    // Sessions of older state files kept their tokens in the clear: those sessions end.
    execSchema("DROP TABLE IF EXISTS sessions");
    // The token hash is the primary key, so a token has at most one row and one user. The download
    // hash sits in the same row and therefore disappears with the session.
    execSchema("CREATE TABLE IF NOT EXISTS dev_sessions (token_hash TEXT PRIMARY KEY, download_hash TEXT NOT NULL, "
               "user_id INTEGER NOT NULL)");
    execSchema("CREATE INDEX IF NOT EXISTS dev_sessions_download ON dev_sessions (download_hash)");
    // Comes last because an area may create tables, which needs the open database. An exception
    // from here leaves the constructor.
    for (auto area : kRouteAreas)
        area(*this);
}

// The order matters: stop() ends the worker threads that may still use the database, and m_db must
// let go of the connection before removeDatabase(), which otherwise finds it still in use.
DevService::~DevService()
{
    stop();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QString::fromStdString(m_dbName));
}

std::string DevService::baseUrl() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + "/";
}

// May be called again on a running service: the old server is stopped and a new one gets the
// registered routes. Routes added later take effect only at the next start. Returns false when no
// server could be made or no port was obtained.
bool DevService::start(int port, const std::string &certFile, const std::string &keyFile)
{
    stop();
    // stop() leaves this flag set; without the reset, Stall and Hold faults would end at once
    // after a restart.
    m_stopping = false;
    m_tls = !certFile.empty();
    d->server = makeServer(certFile, keyFile);
    if (!d->server)
        return false;
    auto &srv = *d->server;
    // One client connection may carry many requests (the client and the benchmark keep it alive).
    srv.set_keep_alive_max_count(1000000);
    srv.set_keep_alive_timeout(m_idleTimeout);
    srv.set_tcp_nodelay(true); // headers and body go out in separate writes; no 40 ms wait on the ACK
    // Bodies are refused before they are read: one over the limit, and one of no announced
    // length (chunked), which the server library would read whole whatever its size.
    srv.set_payload_max_length(kMaxBodyBytes);
    // Runs ahead of routing, so a refused request is neither logged nor counted against a fault. A
    // missing Content-Length reads as 0 and passes. With the limit of 4 MiB, a length of 4194304
    // passes and 4194305 gets 413.
    srv.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        const bool chunked = req.has_header("Transfer-Encoding");
        const std::string length = req.get_header_value("Content-Length");
        if (!chunked && std::strtoull(length.c_str(), nullptr, 10) <= kMaxBodyBytes)
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = chunked ? 411 : 413;
        res.set_header("Connection", "close");
        // The unread body must not be taken for the next request, and the server library keeps
        // the connection whatever the header says: a provider that reports failure after the
        // whole answer makes it close.
        const std::string answer = fail(res.status, chunked ? "length required" : "body too large").dump();
        // The answer is captured by copy because the provider runs after this handler has returned
        // and its locals are gone.
        res.set_content_provider(answer.size(), "application/json",
                                 [answer](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                     sink.write(answer.data() + offset, answer.size() - offset);
                                     return false;
                                 });
        return httplib::Server::HandlerResponse::Handled;
    });

    for (const auto &route : m_routes) {
        // The route is copied into the function, so the running server does not depend on m_routes
        // keeping its elements in place when it grows.
        auto fn = [this, route](const httplib::Request &req, httplib::Response &res) { handle(route, req, res); };
        if (route.method == "POST")
            srv.Post(route.path, fn);
        else if (route.method == "PUT")
            srv.Put(route.path, fn);
        else if (route.method == "DELETE")
            srv.Delete(route.path, fn);
        else if (route.method == "PATCH")
            srv.Patch(route.path, fn);
        else if (route.method == "OPTIONS")
            srv.Options(route.path, fn);
        else
            srv.Get(route.path, fn); // GET; the server answers HEAD through its GET routes
    }
    // Unknown paths are logged and may be faulted too, so a test sees what the client sent.
    srv.set_error_handler([this](const httplib::Request &req, httplib::Response &res) {
        // The library calls this handler for other error statuses as well; the check leaves
        // answers such as 411, 413 and 500 as they were written.
        if (res.status == 404 && !req.path.empty()) {
            logRequest(req);
            const std::optional<Fault> fault = takeFault(req.path);
            if (!fault || !applyFault(*fault, res))
                writeJson(res, 404, fail(404, "not found"));
        }
    });

    m_port = runOnLoopback(srv, port, d->thread);
    return m_port > 0;
}

// Does nothing when no server exists, so it can be called repeatedly and from the destructor.
void DevService::stop()
{
    if (!d->server)
        return;
    {
        // The flag is changed under the mutex so that a waiter cannot test it, miss the change and
        // then fall asleep after the notification has passed.
        std::lock_guard lock(d->stallMutex);
        m_stopping = true;
    }
    // Must precede the join: a worker still waiting in a Stall or Hold would otherwise keep the
    // server from finishing.
    d->stallCv.notify_all();
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
}

void DevService::post(const std::string &path, Handler handler, RouteOptions options)
{
    m_routes.push_back({"POST", path, std::move(handler), options});
}

void DevService::get(const std::string &path, Handler handler, RouteOptions options)
{
    m_routes.push_back({"GET", path, std::move(handler), options});
}

void DevService::raw(const std::string &method, const std::string &path, RawHandler handler)
{
    // HEAD is stored as GET because the server serves HEAD through its GET routes. The ordinary
    // handler stays empty; respond() tells raw routes by their rawHandler.
    m_routes.push_back({method == "HEAD" ? std::string("GET") : method, path, {}, {}, std::move(handler)});
}

Json DevService::ok(Json data, const std::string &msg)
{
    // The ordered JSON type keeps the keys in this order, so ok() gives
    // {"code":200,"msg":"success","data":null}.
    return Json{{"code", 200}, {"msg", msg}, {"data", std::move(data)}};
}

Json DevService::fail(int code, const std::string &msg)
{
    return Json{{"code", code}, {"msg", msg}, {"data", nullptr}};
}

void DevService::logRequest(const httplib::Request &req)
{
    LoggedRequest entry;
    entry.method = req.method;
    entry.path = req.path;
    // Taken from the request target, so the query stays as sent, without percent-decoding:
    // "/_dev/echo?a=1%202" is logged as "a=1%202".
    const auto q = req.target.find('?');
    if (q != std::string::npos)
        entry.query = req.target.substr(q + 1);
    for (const auto &[k, v] : req.headers) {
        // The server library adds these itself; they were not sent by the client.
        if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
            continue;
        entry.headers.emplace_back(k, v);
    }
    // A body longer than 8192 bytes is cut, so its logged JSON will usually no longer parse.
    entry.body = req.body.substr(0, kLogBodyBytes);
    // The entry is built before locking, which leaves only the move into the log under the mutex.
    std::lock_guard lock(m_logMutex);
    m_log.push_back(std::move(entry));
    ++m_logged;
    // Drops the oldest entries while m_logged goes on counting: after 1001 requests requests()
    // returns 1000 and requestCount() says 1001.
    while (m_log.size() > kLogRequests)
        m_log.pop_front();
}

// Returns copies, so a test can read them while new requests keep changing the log.
std::vector<LoggedRequest> DevService::requests() const
{
    std::lock_guard lock(m_logMutex);
    return {m_log.begin(), m_log.end()};
}

std::vector<LoggedRequest> DevService::requestsTo(const std::string &path) const
{
    std::lock_guard lock(m_logMutex);
    std::vector<LoggedRequest> out;
    for (const auto &r : m_log)
        if (r.path == path)
            out.push_back(r);
    return out;
}

std::optional<LoggedRequest> DevService::lastRequest() const
{
    std::lock_guard lock(m_logMutex);
    if (m_log.empty())
        return std::nullopt;
    return m_log.back();
}

std::size_t DevService::requestCount() const
{
    std::lock_guard lock(m_logMutex);
    return m_logged;
}

void DevService::clearLog()
{
    std::lock_guard lock(m_logMutex);
    m_log.clear();
    m_logged = 0;
}

// There is one fault at a time; a new one replaces the old together with its remaining count.
void DevService::setFault(Fault fault)
{
    std::lock_guard lock(m_faultMutex);
    m_fault = std::move(fault);
}

void DevService::clearFault()
{
    // A default Fault has kind None, which takeFault() never hands out. Answers already held keep
    // waiting for releaseHeld().
    setFault(Fault{});
}

int DevService::heldAnswers() const
{
    std::lock_guard lock(d->stallMutex);
    return d->held;
}

void DevService::releaseHeld()
{
    {
        std::lock_guard lock(d->stallMutex);
        ++d->releases;
    }
    d->stallCv.notify_all();
}

std::optional<Fault> DevService::takeFault(const std::string &path)
{
    std::lock_guard lock(m_faultMutex);
    // rfind with position 0 is a starts-with test, so an empty prefix matches every path.
    if (m_fault.kind == Fault::None || m_fault.times == 0 || path.rfind(m_fault.pathPrefix, 0) != 0)
        return std::nullopt;
    // Copied before the count goes down, since the last use resets m_fault. With times = 2 the
    // first match leaves 1, the second resets the fault, and both get their copy; -1 is not
    // counted down. The mutex keeps parallel requests from sharing one use.
    Fault f = m_fault;
    if (m_fault.times > 0 && --m_fault.times == 0)
        m_fault = Fault{};
    return f;
}

bool DevService::applyFault(const Fault &f, httplib::Response &res)
{
    switch (f.kind) {
    case Fault::None:
    // False lets the normal answer be made; the waiting for Hold happens afterwards in handle().
    case Fault::Hold:
        return false;
    case Fault::HttpStatus:
        writeJson(res, f.code, fail(f.code, "injected error"));
        return true;
    case Fault::CodeInBody:
        writeJson(res, 200, fail(f.code, "injected code"));
        return true;
    case Fault::Stall: {
        std::unique_lock lock(d->stallMutex);
        // The wait gives up stallMutex, so other requests can stall or be held meanwhile.
        // releaseHeld() wakes this thread too, but the condition is still false and it sleeps on.
        d->stallCv.wait_for(lock, std::chrono::milliseconds(f.stallMs), [this] { return m_stopping.load(); });
        writeJson(res, 200, ok(nullptr, "late"));
        return true;
    }
    case Fault::Drop: {
        // Announce a body, send part of it and give up: the client sees the connection end early.
        res.status = 200;
        // Announces 4096 bytes and sends the 19 of part, without its closing zero. Returning false
        // makes the library end the connection there.
        res.set_content_provider(4096, "application/json", [](std::size_t, std::size_t, httplib::DataSink &sink) {
            static const char part[] = "{\"code\":200,\"msg\":\"";
            sink.write(part, sizeof part - 1);
            return false;
        });
        return true;
    }
    case Fault::LargeBody: {
        Json items = Json::array();
        std::size_t size = 0;
        // Adds items until their text, with one byte each for a comma, reaches bodyBytes. The body
        // thus exceeds the wish by at most about one item plus the envelope, and 0 gives an empty
        // list.
        for (int i = 0; size < f.bodyBytes; ++i) {
            Json item{{"id", i},
                      {"title", "file-" + std::to_string(i) + ".mkv"},
                      {"size", 1048576.5 + i},
                      {"tags", Json::array({"a", "b"})},
                      {"star", (i % 2) == 0},
                      {"remark", nullptr}};
            size += item.dump().size() + 1;
            items.push_back(std::move(item));
        }
        writeJson(res, 200, ok(Json{{"items", std::move(items)}}));
        return true;
    }
    case Fault::NotJson:
        res.status = 200;
        res.set_content(f.body, f.contentType);
        return true;
    case Fault::Redirect:
        res.set_redirect(f.location, 302);
        writeJson(res, 302, ok());
        return true;
    }
    return false;
}

void DevService::handle(const Route &route, const httplib::Request &req, httplib::Response &res)
{
    // Logged before anything can refuse the request, so tests also see those that fail a check or
    // get a fault.
    logRequest(req);
    const std::optional<Fault> fault = takeFault(req.path);
    if (!fault || !applyFault(*fault, res))
        respond(route, req, res);
    // From here on only Hold continues. The answer is already in res and the handler's changes to
    // the state are done; only the sending waits.
    if (!fault || fault->kind != Fault::Hold)
        return;
    std::unique_lock lock(d->stallMutex);
    // Read under the same lock as the wait. If two answers wait having seen 3, a release makes it
    // 4 and frees both; a request arriving afterwards sees 4 and waits for 5. Each waiting answer
    // occupies a server thread.
    const quint64 releases = d->releases;
    ++d->held;
    d->stallCv.wait(lock, [&] { return m_stopping.load() || d->releases != releases; });
    --d->held;
}

void DevService::respond(const Route &route, const httplib::Request &req, httplib::Response &res)
{
    // Raw routes leave before the body and token checks, but their exceptions still become a 500
    // envelope.
    if (route.rawHandler) {
        try {
            route.rawHandler(*this, req, res);
        } catch (const std::exception &e) {
            writeJson(res, 500, fail(500, e.what()));
        }
        return;
    }

    DevRequest dr{req, req.method, req.path, Json::object(), {}, std::nullopt};
    if (req.method == "POST") {
        // Parsing without exceptions turns bad text into a discarded value. An empty POST body is
        // refused as well, so a call without arguments has to send {}.
        dr.body = Json::parse(req.body, nullptr, false);
        if (dr.body.is_discarded() || !dr.body.is_object()) {
            writeJson(res, 400, fail(400, "body is not a JSON object"));
            return;
        }
        // Checked before the token, so a request with both a bad signature and a bad token reports
        // the signature. Only POST bodies are checked.
        if (route.options.signedBody && !signatureValid(dr.body, m_signKey)) {
            writeJson(res, 200, fail(400, "签名错误"));
            return;
        }
    } else {
        // Every value arrives as a string: n=5 becomes "5", not a number. With a repeated key the
        // last value stays here, while param() returns the first.
        for (const auto &[k, v] : req.params)
            dr.body[k] = v;
    }

    const std::string auth = req.get_header_value("Authorization");
    // The prefix is 7 characters long and is matched with its exact case; any other scheme leaves
    // the token empty.
    if (auth.rfind("Bearer ", 0) == 0)
        dr.token = auth.substr(7);
    // Looked up even on routes without the auth option, so an open route can still recognise a
    // signed-in user.
    if (!dr.token.empty())
        dr.userId = userForToken(dr.token);
    if (route.options.auth && !dr.userId) {
        writeJson(res, 200, fail(401, "登录已失效，请重新登录"));
        return;
    }

    // Covers both the handler and the dump in writeJson, so an exception from either replaces the
    // 200 with a 500.
    try {
        writeJson(res, 200, route.handler(*this, dr));
    } catch (const std::exception &e) {
        writeJson(res, 500, fail(500, e.what()));
    }
}

// The pointer is not owned, so the content server must stay alive while it is set here. Null only
// clears the pointer.
void DevService::setContentServer(ContentServer *content)
{
    m_content = content;
    if (content)
        attachContentServer(*this, *content);
}

// ---- state ----------------------------------------------------------------------------------

void DevService::withDb(const std::function<void(QSqlDatabase &)> &fn)
{
    // The mutex is recursive, so fn may call withDb() or a session method again on the same
    // thread. Other threads wait until fn returns, so keep it short and do not keep the reference.
    std::lock_guard lock(m_dbMutex);
    fn(m_db);
}

void DevService::execSchema(const std::string &sql)
{
    withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromStdString(sql)))
            throw std::runtime_error("devservice schema: " + q.lastError().text().toStdString());
    });
}

// Look-ups go by the SHA-256 of a token: the random tokens carry enough entropy that a plain hash
// is all a stolen state file must not reveal them through.
void DevService::addSession(const std::string &token, std::int64_t userId)
{
    withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // Adding a token that already exists replaces its row, so the token then belongs to the
        // new user.
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO dev_sessions (token_hash, download_hash, user_id) "
                                 "VALUES (?, ?, ?)"));
        q.addBindValue(QString::fromStdString(sha256Hex(token)));
        q.addBindValue(QString::fromStdString(sha256Hex(downloadTokenFor(token))));
        q.addBindValue(qlonglong(userId));
        q.exec();
    });
}

// Deletes the row with both hashes, so the session's download token stops working too. An unknown
// token deletes nothing.
void DevService::removeSession(const std::string &token)
{
    withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM dev_sessions WHERE token_hash = ?"));
        q.addBindValue(QString::fromStdString(sha256Hex(token)));
        q.exec();
    });
}

// Gives no user both when the token is unknown and when the query fails.
std::optional<std::int64_t> DevService::userForToken(const std::string &token)
{
    std::optional<std::int64_t> user;
    withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT user_id FROM dev_sessions WHERE token_hash = ?"));
        q.addBindValue(QString::fromStdString(sha256Hex(token)));
        if (q.exec() && q.next())
            user = q.value(0).toLongLong();
    });
    return user;
}

// The same token always gives the same 48 hex characters, so the value can be derived again and
// need not be stored. The prefix matters: without it the result would be the first 48 characters
// of the token_hash kept in the state file.
std::string DevService::downloadTokenFor(const std::string &token)
{
    // One way: the download token goes to the content server and must not reveal the session's.
    return sha256Hex("download-token:" + token).substr(0, 48);
}

// The table holds the hash of the download token, so the value is hashed once more for the
// look-up. An empty token is turned away before the database is touched.
std::optional<std::int64_t> DevService::userForDownloadToken(const std::string &downloadToken)
{
    std::optional<std::int64_t> user;
    if (downloadToken.empty())
        return user;
    withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT user_id FROM dev_sessions WHERE download_hash = ?"));
        q.addBindValue(QString::fromStdString(sha256Hex(downloadToken)));
        if (q.exec() && q.next())
            user = q.value(0).toLongLong();
    });
    return user;
}

} // namespace qv::dev
