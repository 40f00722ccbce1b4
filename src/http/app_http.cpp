/*
 * Sends the app's HTTP requests and turns replies into JSON objects or typed errors. post() and
 * get() fill an HttpRequest for request(), which runs the interceptors, waits for the extra CA
 * file if one is being read, hands the transfer to m_curl, decodes the body and judges the result.
 * Two counters, m_abandons and the cancelAll count of m_curl, are copied when a request starts and
 * compared after its waits, which is how a suspended request learns what happened meanwhile. An
 * abandoned request is parked instead of resumed, so its caller gets neither a reply nor an
 * exception.
 */
#include "http/app_http.h"

#include "base/work_pool.h"
#include "build_config.h"
#include "data/activity.h"
#include "data/album_data.h"
#include "data/app_user_config.h"
#include "data/cloud/cloud_file_upload_info.h"
#include "data/cloud_download_file_info.h"
#include "data/cloud_file_entity.h"
#include "data/download_must_parameter.h"
#include "data/family_disk_data.h"
#include "data/feedback.h"
#include "data/home_data.h"
#include "data/message.h"
#include "data/open_log.h"
#include "data/search_config_data.h"
#include "data/share_cloud_file.h"
#include "data/user.h"
#include "data/vip_config.h"
#include "http/json_converter_manager.h"
#include "http/parked_frames.h"
#include "http/user_interceptor.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <coroutine>

namespace qv {

Q_LOGGING_CATEGORY(lcHttp, "qv.http")

AppHttp *AppHttp::_httpClient = nullptr;

namespace {

// Parameters, blanks and case are dropped first: "Application/JSON; charset=utf-8" matches, and so
// does "application/problem+json" by its suffix. An empty type does not match.
bool isJsonMime(const QByteArray &contentType)
{
    QByteArrayView type(contentType);
    if (const auto semicolon = type.indexOf(';'); semicolon >= 0)
        type = type.first(semicolon);
    const QByteArray mime = type.trimmed().toByteArray().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

// Length of a UTF-8 text in UTF-16 code units, the unit in which the worker threshold counts.
qsizetype utf16Length(const QByteArray &utf8)
{
    qsizetype n = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, so a two-byte letter counts 1 and a four-byte
        // character counts 2.
        if ((b & 0xC0) != 0x80)
            ++n;
        if (b >= 0xF0)
            ++n; // outside the basic plane: a surrogate pair
    }
    return n;
}

// Whether the lists and maps of a JSON text nest at most maxDepth deep. Brackets inside texts
// do not count; the text need not be valid JSON (the parser judges that).
bool nestsAtMost(const QByteArray &body, int maxDepth)
{
    int depth = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : body) {
        if (inText) {
            // A backslash covers just the character after it: \" stays inside the text, while the
            // quote in \\" ends it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            // With maxDepth 1, [1] passes and [[1]] fails at its second bracket.
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Json parseJson(const QByteArray &body)
{
    // Too deep or invalid JSON gives a discarded value rather than an exception.
    if (!nestsAtMost(body, AppHttp::kMaxReplyDepth))
        return Json(Json::value_t::discarded);
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

} // namespace

// The first call builds the client and later calls return the same one. It is stored in
// _httpClient only after the interceptors are in place; they run in the order added here, for
// requests, errors and replies alike.
AppHttp *AppHttp::init()
{
    if (_httpClient)
        return _httpClient;
    registerJsonFactories();
    auto *client = new AppHttp(QString::fromUtf8(build::kApiBaseUrl));
    client->setExtraCaFile(QString::fromUtf8(build::kExtraCaFile));
    client->addInterceptor(std::make_shared<HandlerInterceptor>());
    client->addInterceptor(std::make_shared<UserInterceptor>());
    _httpClient = client;
    return client;
}

void AppHttp::registerJsonFactories()
{
    // The records whose readers the envelopes use; the same list tells the envelopes at compile
    // time which payloads have a reader.
    JsonConverterManager::addJsonFactory(JsonConverterManager::entries(RegisteredRecords{}));
}

AppHttp::AppHttp(QString baseUrl, QObject *parent)
    : QObject(parent), m_baseUrl(baseUrl.isEmpty() ? QString::fromUtf8(build::kApiBaseUrl) : std::move(baseUrl))
{
}

AppHttp::~AppHttp() = default;

// Add interceptors before requests start: request() walks this list across its co_awaits, and
// growing it in between can invalidate the loop's iterators.
void AppHttp::addInterceptor(std::shared_ptr<Interceptor> interceptor)
{
    m_interceptors.push_back(std::move(interceptor));
}

void AppHttp::setBaseUrl(const QString &baseUrl)
{
    m_baseUrl = baseUrl;
}

// The file is read on a worker, and requests that need the result before it is ready await it. An
// empty path resets the future to an invalid one, which request() takes as no extra CA.
void AppHttp::setExtraCaFile(const QString &path)
{
    if (path.isEmpty()) {
        m_extraCa = {};
        return;
    }
    m_extraCa = onWorkPool([path] { return ExtraCa::fromFile(path); });
}

void AppHttp::setTimeouts(int connectMs, int sendReceiveMs)
{
    m_connectTimeoutMs = connectMs;
    m_idleTimeoutMs = sendReceiveMs;
}

// Reaches the transfers m_curl already has; requests still being prepared find out by comparing
// cancelAllCount().
void AppHttp::cancelAll()
{
    m_curl.cancelAll();
}

QByteArray AppHttp::urlFor(const QString &path, const QList<std::pair<QString, QString>> &query) const
{
    QString url = m_baseUrl + path;
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const qsizetype from = schemeEnd < 0 ? 0 : schemeEnd + 3;
    QString rest = url.mid(from);
    while (rest.contains(QLatin1String("//")))
        rest.replace(QLatin1String("//"), QLatin1String("/"));
    QByteArray out = url.left(from).toUtf8() + rest.toUtf8();
    if (!query.isEmpty()) {
        // The path may already carry a query, which is then extended with '&'. Keys and values are
        // percent-encoded here, but the path is not.
        out += out.contains('?') ? '&' : '?';
        bool first = true;
        for (const auto &[k, v] : query) {
            if (!first)
                out += '&';
            first = false;
            out += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
        }
    }
    return out;
}

QCoro::Task<HttpReply> AppHttp::post(QString path, Json body, CancelToken cancel)
{
    HttpRequest r;
    r.method = "POST";
    r.path = std::move(path);
    r.body = std::move(body);
    co_return co_await request(std::move(r), std::move(cancel));
}

QCoro::Task<HttpReply> AppHttp::get(QString path, QList<std::pair<QString, QString>> query, CancelToken cancel)
{
    HttpRequest r;
    r.method = "GET";
    r.path = std::move(path);
    r.query = std::move(query);
    co_return co_await request(std::move(r), std::move(cancel));
}

// With a threshold of 100, a body of 99 bytes is parsed at once and one of 300 goes to the worker.
// One of 240 bytes is counted: as three-byte characters it makes 80 units and stays, as two-byte
// letters 120 and goes.
QCoro::Task<Json> AppHttp::decode(QByteArray body)
{
    // A UTF-16 unit takes at most 3 bytes: only bodies in between need counting.
    if (body.size() < kWorkerDecodeThreshold
        || (body.size() < 3 * kWorkerDecodeThreshold && utf16Length(body) < kWorkerDecodeThreshold))
        co_return parseJson(body);

    // Large replies are parsed on a worker so the UI loop keeps running meanwhile.
    QCoro::Task<Json> parsing = movedFromWorkPool([body = std::move(body)] { return parseJson(body); });
    ++m_workerDecodes;
    co_return co_await std::move(parsing);
}

// The count goes up before m_curl is told, so a request that resumes from then on finds its copy
// out of date and parks.
void AppHttp::abandonInFlight()
{
    ++m_abandons;
    m_curl.abandonAll();
}

namespace {

// Suspends its awaiter for good when the client let go of its requests since `since`.
struct ParkIfAbandoned {
    // Worked out when the awaiter is built, so each check needs a new ParkIfAbandoned after the
    // wait it guards.
    bool keepGoing;
    bool await_ready() const noexcept { return keepGoing; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { parkForGood(h); }
    void await_resume() const noexcept { }
};

} // namespace

// Each interceptor finishes before the next starts. An exception from one of them leaves request()
// in place of the error being reported. The reference stays valid because the caller keeps the
// error in its own frame while it awaits.
QCoro::Task<void> AppHttp::runOnError(const HttpError &error)
{
    for (const auto &i : m_interceptors)
        co_await i->onError(error);
}

namespace {
// Counts a request for as long as its frame lives, however it ends.
struct InFlightCount {
    explicit InFlightCount(int &n) : count(n) { ++count; }
    ~InFlightCount() { --count; }
    // A copy would lower the count a second time when destroyed.
    InFlightCount(const InFlightCount &) = delete;
    InFlightCount &operator=(const InFlightCount &) = delete;
    int &count;
};
} // namespace

QCoro::Task<HttpReply> AppHttp::request(HttpRequest request, CancelToken cancel)
{
    const InFlightCount counted(m_inFlight);
    // A cancel ends the request at the next step, whatever it is waiting for; so does a
    // cancelAll() that came while the interceptors were still preparing it.
    cancel.throwIfCancelled();
    // Both counts are copied before the first co_await; taken later, they would miss a cancelAll()
    // or abandonInFlight() that came while the interceptors ran.
    const quint64 cancelAlls = m_curl.cancelAllCount();
    const quint64 abandons = m_abandons;
    for (const auto &i : m_interceptors)
        co_await i->onRequest(request);
    // Comes before the cancel check, here and below, because an abandoned request must park rather
    // than throw into its caller.
    co_await ParkIfAbandoned{m_abandons == abandons};
    cancel.throwIfCancelled();

    std::shared_ptr<const ExtraCa> extraCa;
    // Works on a copy of the future, so a setExtraCaFile() during the wait does not change what
    // this request uses.
    if (QFuture<std::shared_ptr<const ExtraCa>> read = m_extraCa; read.isValid()) {
        if (!read.isFinished()) {
            co_await read;
            co_await ParkIfAbandoned{m_abandons == abandons};
            cancel.throwIfCancelled();
        }
        extraCa = read.result();
    }

    TransferSpec spec;
    spec.method = request.method;
    // Built after the interceptors have run, so the transfer uses the request as they left it.
    spec.url = urlFor(request.path, request.query);
    spec.headers = std::move(request.headers); // not needed past this point
    if (request.body) {
        // Compact output; invalid UTF-8 in a text becomes the replacement character, where the
        // default handler would throw.
        spec.body = QByteArray::fromStdString(request.body->dump(-1, ' ', false, Json::error_handler_t::replace));
        spec.headers.push_back({"Content-Type", "application/json"});
    }
    spec.connectTimeoutMs = m_connectTimeoutMs;
    spec.idleTimeoutMs = m_idleTimeoutMs;
    spec.deadlineMs = kDeadlineMs;
    spec.maxBodyBytes = kMaxReplyBytes;
    spec.extraCa = std::move(extraCa);

    TransferResult result;
    // A cancelAll() during the preparation found no transfer of this request to stop, so the
    // outcome is set by hand and takes the same error path as a stopped transfer.
    if (m_curl.cancelAllCount() != cancelAlls) {
        result.outcome = TransferResult::Cancelled;
        result.error = QStringLiteral("cancelled");
    } else {
        result = co_await m_curl.perform(std::move(spec), cancel);
    }
    co_await ParkIfAbandoned{m_abandons == abandons};

    // The caller's own cancel is no failure: the interceptors' onError is not run, and the
    // exception is RequestCancelled rather than an HttpError.
    if (result.outcome == TransferResult::CallerCancelled) {
        qCDebug(lcHttp) << "request cancelled:" << request.method << request.path;
        throw RequestCancelled();
    }
    if (result.outcome != TransferResult::Done) {
        // Outcomes other than a timeout or cancelAll() are reported as Connection, with curl's
        // code kept in the error.
        const auto kind = result.outcome == TransferResult::Timeout ? HttpError::Kind::Timeout
            : result.outcome == TransferResult::Cancelled           ? HttpError::Kind::Cancelled
                                                                    : HttpError::Kind::Connection;
        const HttpError error(kind, result.error, std::nullopt, result.curlCode);
        qCDebug(lcHttp) << "request failed:" << request.method << request.path << error.what();
        co_await runOnError(error);
        co_await ParkIfAbandoned{m_abandons == abandons};
        throw error;
    }

    HttpReply reply;
    reply.status = result.status;
    reply.headers = std::move(result.headers);
    reply.contentType = reply.header("content-type");
    const bool statusOk = reply.status >= 200 && reply.status <= 299;
    bool decoded = false;
    if (isJsonMime(reply.contentType) && !result.body.isEmpty()) {
        // Read before the body is moved away. It counts bytes, not UTF-16 units, so a large reply
        // may still have been parsed on this thread.
        reply.large = result.body.size() >= kWorkerDecodeThreshold;
        Json data = co_await decode(std::move(result.body));
        co_await ParkIfAbandoned{m_abandons == abandons};
        cancel.throwIfCancelled();
        if (!data.is_discarded()) {
            reply.data = std::move(data);
            decoded = true;
        }
    }
    if (!decoded)
        reply.data = result.body.toStdString();

    // The status is judged before the shape of the data, so a 500 with a JSON list is BadStatus,
    // not BadReply. The error carries the reply for the interceptors and the caller.
    if (!statusOk) {
        const HttpError error(HttpError::Kind::BadStatus, QStringLiteral("HTTP status %1").arg(reply.status), reply);
        qCDebug(lcHttp) << "request failed:" << request.method << request.path << error.what();
        co_await runOnError(error);
        co_await ParkIfAbandoned{m_abandons == abandons};
        throw error;
    }
    // Callers get objects only: [1] decodes but is refused, and so is a 204 with an empty body,
    // whose data is an empty text.
    if (!reply.data.is_object()) {
        const HttpError error(HttpError::Kind::BadReply,
                              decoded ? QStringLiteral("the reply is not a JSON object")
                                      : QStringLiteral("the reply is not JSON"),
                              reply);
        qCDebug(lcHttp) << "request failed:" << request.method << request.path << error.what();
        co_await runOnError(error);
        co_await ParkIfAbandoned{m_abandons == abandons};
        throw error;
    }
    // Reached only by accepted replies, and called without awaiting; failed ones went through
    // onError instead.
    for (const auto &i : m_interceptors)
        i->onResponse(reply);
    co_return std::move(reply);
}

} // namespace qv
