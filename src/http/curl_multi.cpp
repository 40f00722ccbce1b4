#include "http/curl_multi.h"

#include "base/work_pool.h"
#include "framework/clock.h"
#include "http/curl_on_demand.h"
#include "http/parked_frames.h"

#include <QFuture>
#include <QIODevice>
#include <QPointer>
#include <qcoro/qcorofuture.h>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <coroutine>

#include <sys/socket.h>
#include <unistd.h>

namespace qv {

Q_LOGGING_CATEGORY(lcCurl, "qv.http.curl")

// ---- ExtraCa --------------------------------------------------------------------------------

ExtraCa::~ExtraCa()
{
    for (void *c : m_certs)
        X509_free(static_cast<X509 *>(c));
}

std::shared_ptr<const ExtraCa> ExtraCa::fromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcCurl) << "extra CA file cannot be read:" << path;
        return nullptr;
    }
    const QByteArray pem = f.readAll();
    std::shared_ptr<ExtraCa> ca(new ExtraCa);
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    while (X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        ca->m_certs.push_back(cert);
    BIO_free(bio);
    ERR_clear_error();
    if (ca->m_certs.empty()) {
        qCWarning(lcCurl) << "extra CA file holds no certificate:" << path;
        return nullptr;
    }
    return ca;
}

void ExtraCa::addTo(void *x509Store) const
{
    for (void *c : m_certs)
        X509_STORE_add_cert(static_cast<X509_STORE *>(x509Store), static_cast<X509 *>(c));
    ERR_clear_error(); // an already present certificate is not an error for us
}

// ---- Transfer -------------------------------------------------------------------------------

struct CurlMulti::Transfer {
    CurlMulti *owner = nullptr;
    CURL *easy = nullptr;
    curl_slist *headerList = nullptr;
    TransferSpec spec;
    trust_store::Store trust; // its connection's trusted certificates, when shared
    TransferResult result;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QElapsedTimer lastActivity;
    curl_off_t lastUploaded = 0;
    curl_off_t lastDownloaded = 0;
    bool done = false;
    bool paused = false; // its body waits in curl for the next turn of the loop
    bool tooLarge = false; // its body went past spec.maxBodyBytes
    bool overDeadline = false; // ended by spec.deadlineMs
    std::unique_ptr<TimerHandle> deadline;
    std::coroutine_handle<> waiter;
    CancelRegistration cancelRegistration;

    // libcurl (7.88) keeps the body bytes it held back for a paused transfer through
    // curl_easy_cleanup: lifting the pause into a callback that drops them frees them first.
    static void dropHeldBytes(CURL *e)
    {
        const auto drop = +[](char *, size_t size, size_t count, void *) { return size * count; };
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, drop);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, drop);
        curl_easy_pause(e, CURLPAUSE_CONT);
    }

    ~Transfer()
    {
        if (easy && owner && !done && owner->m_active.erase(this)) {
            // The awaiting frame was destroyed mid-transfer: take the handle out of the multi
            // before it is reused.
            curl_multi_remove_handle(owner->m_multi, easy);
        }
        if (easy) {
            // A handle left paused keeps that state through a reset: it is not reused.
            if (owner && !paused) {
                owner->recycle(easy);
            } else {
                if (paused)
                    dropHeldBytes(easy);
                curl_easy_cleanup(easy);
            }
        }
        curl_slist_free_all(headerList);
    }

    struct Awaiter {
        Transfer *t;
        bool await_ready() const noexcept { return t->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { t->waiter = h; }
        void await_resume() const noexcept { }
    };
};

namespace {

QString overDeadlineError(const TransferSpec &s)
{
    return QStringLiteral("no whole reply within %1 ms").arg(s.deadlineMs);
}

// Resumes its awaiter on a later turn of the loop, unless context is gone by then.
struct LaterTurn {
    QObject *context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        QMetaObject::invokeMethod(
            context, [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

// Suspends its awaiter for good.
struct Parked {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { parkForGood(h); }
    void await_resume() const noexcept { }
};

using Transfer = CurlMulti::Transfer;

size_t onBody(char *data, size_t size, size_t count, void *userp)
{
    auto *t = static_cast<Transfer *>(userp);
    t->lastActivity.restart();
    if (t->spec.sink) {
        const qint64 n = qint64(size * count);
        return t->spec.sink->write(data, n) == n ? size * count : 0; // 0: curl fails the transfer
    }
    if (t->spec.maxBodyBytes > 0 && t->result.body.size() + qint64(size * count) > t->spec.maxBodyBytes) {
        t->tooLarge = true;
        return 0;
    }
    // Replies of ordinary size never wait: only a body past one budget shares the turns.
    if (t->result.body.size() >= CurlMulti::kTurnBudget && !t->owner->spendTurn(t, qint64(size * count)))
        return CURL_WRITEFUNC_PAUSE; // curl keeps the bytes and hands them again once resumed
    t->result.body.append(data, qsizetype(size * count));
    return size * count;
}

size_t onHeader(char *data, size_t size, size_t count, void *userp)
{
    auto *t = static_cast<Transfer *>(userp);
    const size_t n = size * count;
    t->lastActivity.restart();
    // Read in place: only the name and the value are copied out.
    const QByteArrayView line = QByteArrayView(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        t->result.headers.clear(); // a new response (after an interim one) starts afresh
        return n;
    }
    const auto colon = line.indexOf(':');
    if (colon > 0) {
        HttpHeader header{line.first(colon).trimmed().toByteArray().toLower(),
                          line.sliced(colon + 1).trimmed().toByteArray()};
        if (header.first == "content-length" && !t->spec.sink) {
            // The whole body in one block: growing it piece by piece copies it over and over.
            bool ok = false;
            const qint64 length = header.second.toLongLong(&ok);
            if (ok && t->spec.maxBodyBytes > 0 && length > t->spec.maxBodyBytes) {
                t->tooLarge = true;
                return 0; // curl fails the transfer before any of the body comes
            }
            if (ok && length > t->result.body.capacity())
                t->result.body.reserve(qsizetype(std::min(length, CurlMulti::kMostReserved)));
        }
        t->result.headers.push_back(std::move(header));
    }
    return n;
}

int onProgress(void *userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *t = static_cast<Transfer *>(userp);
    if (t->spec.progress && dlnow != t->lastDownloaded) {
        t->lastDownloaded = dlnow;
        t->spec.progress(qint64(dlnow), qint64(dltotal));
    }
    if (ulnow != t->lastUploaded) {
        t->lastUploaded = ulnow;
        t->lastActivity.restart();
    }
    return 0;
}

CURLcode onSslContext(CURL *, void *sslCtx, void *userp)
{
    return trust_store::addExtraTo(sslCtx, *static_cast<const ExtraCa *>(userp)) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

CURLcode onSslContextShared(CURL *, void *sslCtx, void *userp)
{
    return trust_store::useIn(sslCtx, static_cast<X509_STORE *>(userp)) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// libcurl is opened (with TLS and the rest under it) and set up on a worker the first time a
// transfer needs it: the program's first requests go out during start-up, and the UI loop goes
// on drawing the first frame meanwhile. Every transfer waits for the same opening.
QFuture<bool> curlOpened()
{
    static const QFuture<bool> opened = onWorkPool([] {
        const bool opened = curl_on_demand::available() && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (opened)
            trust_store::load();
        return opened;
    });
    return opened;
}

} // namespace

// ---- CurlMulti ------------------------------------------------------------------------------

CurlMulti::CurlMulti(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CurlMulti::onCurlTimer);
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &CurlMulti::watchdog);
    m_resume.setSingleShot(true);
    m_resume.setInterval(1);
    connect(&m_resume, &QTimer::timeout, this, &CurlMulti::resumePaused);
}

bool CurlMulti::ensureMulti()
{
    // Made at the first transfer, once libcurl is open (curlOpened()).
    if (m_multi)
        return true;
    m_multi = curl_multi_init();
    if (!m_multi)
        return false;
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    return true;
}

CurlMulti::~CurlMulti()
{
    // Transfers still in flight belong to suspended callers that can no longer be resumed safely
    // (their client is going away).
    abandonAll();
    for (auto &[fd, w] : m_sockets) {
        delete w.read;
        delete w.write;
    }
    m_sockets.clear();
    for (void *e : m_idleHandles)
        curl_easy_cleanup(static_cast<CURL *>(e));
    m_idleHandles.clear();
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

QCoro::Task<TransferResult> CurlMulti::perform(TransferSpec spec, CancelToken cancel)
{
    auto t = std::make_unique<Transfer>();
    t->owner = this;
    t->spec = std::move(spec);
    // A cancelAll() while libcurl is still opening finds no transfer in flight: this one learns
    // of it from the count once the opening is over.
    const quint64 cancelAlls = m_cancelAlls;
    if (cancel.isCancelled()) {
        t->result.outcome = TransferResult::CallerCancelled;
        t->result.error = QStringLiteral("cancelled by its caller");
        co_return t->result;
    }
    if (!m_multi) {
        QPointer<CurlMulti> self(this);
        QFuture<bool> opening = curlOpened();
        const bool opened = co_await opening;
        if (!self) {
            // Its client went away meanwhile: like a transfer in flight then, the caller is
            // never resumed, since it would find its client gone.
            t->owner = nullptr;
            co_await Parked{};
        }
        if (!opened) {
            t->result.error = QStringLiteral("cannot create a transfer");
            co_return t->result;
        }
        if (cancel.isCancelled()) {
            t->result.outcome = TransferResult::CallerCancelled;
            t->result.error = QStringLiteral("cancelled by its caller");
            co_return t->result;
        }
        if (m_cancelAlls != cancelAlls) {
            t->result.outcome = TransferResult::Cancelled;
            t->result.error = QStringLiteral("cancelled");
            co_return t->result;
        }
    }
    CURL *e = nullptr;
    if (ensureMulti())
        e = t->easy = static_cast<CURL *>(takeHandle());
    if (!e) {
        t->result.error = QStringLiteral("cannot create a transfer");
        co_return t->result;
    }
    const TransferSpec &s = t->spec;
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_URL, s.url.constData());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Redirects are answered as errors: a request never goes to another place than it was sent.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // A new connection takes the process's one store of trusted certificates and libcurl reads
    // none; its own cache stays off, or it would hand a connection the store of another
    // transfer, trusting another extra CA. Without the shared store, libcurl reads its defaults.
    if (trust_store::Store trust = trust_store::forConnection(s.extraCa.get());
        trust && curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &onSslContextShared) == CURLE_OK) {
        t->trust = std::move(trust);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, t->trust.get());
        curl_easy_setopt(e, CURLOPT_CAINFO, static_cast<char *>(nullptr));
        curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char *>(nullptr));
        curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    } else if (s.extraCa) {
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &onSslContext);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, s.extraCa.get());
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(s.connectTimeoutMs));
    // A stalled transfer: fewer than 1 byte/s for the idle time (whole seconds for curl; the
    // watchdog below holds the exact time).
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (s.idleTimeoutMs + 999) / 1000)));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    // Connections' sockets are opened and closed here, so the loop knows which descriptors
    // belong to kept-alive connections and when one goes away (updateSocket()).
    curl_easy_setopt(
        e, CURLOPT_OPENSOCKETFUNCTION, +[](void *userp, curlsocktype purpose, curl_sockaddr *address) -> curl_socket_t {
            return CurlMulti::openSocket(userp, int(purpose), address);
        });
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(
        e, CURLOPT_CLOSESOCKETFUNCTION,
        +[](void *userp, curl_socket_t fd) { return CurlMulti::closeSocket(userp, int(fd)); });
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);

    if (s.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        if (s.method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.method.constData());
        if (s.body || s.method == "POST") {
            const QByteArray &b = s.body ? *s.body : QByteArray();
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(b.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, b.constData());
        }
    }

    // Exactly our headers: curl's own "Accept: */*" and "Expect: 100-continue" are switched off,
    // and so is its form content type when we send none.
    bool hasContentType = false;
    for (const auto &[name, value] : s.headers) {
        hasContentType |= name.compare("content-type", Qt::CaseInsensitive) == 0;
        const QByteArray line = name + ": " + value;
        t->headerList = curl_slist_append(t->headerList, line.constData());
    }
    t->headerList = curl_slist_append(t->headerList, "Accept:");
    t->headerList = curl_slist_append(t->headerList, "Expect:");
    if (!hasContentType)
        t->headerList = curl_slist_append(t->headerList, "Content-Type:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    Transfer *raw = t.get();
    t->lastActivity.start();
    if (s.deadlineMs > 0) {
        // One deadline for the request, however often it goes: armed once, over every try.
        t->deadline = Platform<Clock>::get().singleShot(std::chrono::milliseconds(s.deadlineMs), [this, raw] {
            raw->overDeadline = true;
            if (m_active.count(raw))
                finish({{raw, TransferResult::Timeout}}, true);
        });
    }

    for (bool again = false;; again = true) {
        if (again) {
            // The server closed the kept-alive connection as the request went out on it (it
            // keeps a connection idle only so long): the request never reached it and goes once
            // more, on a new connection. curl sends such a request again itself when the
            // connection is found closed before or while the request's head goes out, or when
            // nothing comes back; not when the close cuts off the body.
            t->done = false;
            t->result = {};
            t->errorBuffer[0] = 0;
            t->lastUploaded = t->lastDownloaded = 0;
            t->lastActivity.restart();
            curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        }
        const StartOutcome started = start(raw, cancel);
        if (started == NotStarted)
            co_return std::move(t->result);
        // One that ended in there already (a connection refused at once, an answer already
        // waiting) wakes its caller on a later turn too, never inside the call that started it.
        if (started == EndedAtOnce)
            co_await LaterTurn{this};
        co_await Transfer::Awaiter{raw};
        if (again || cancel.isCancelled() || !cutOffOnReuse(raw))
            co_return std::move(t->result);
        if (raw->overDeadline) {
            // Its time ran out between the two tries: it ends as the time-out it is.
            t->result.outcome = TransferResult::Timeout;
            t->result.error = overDeadlineError(t->spec);
            co_return std::move(t->result);
        }
        qCInfo(lcCurl) << "sending again on a new connection:" << t->spec.method << t->result.error;
    }
}

bool CurlMulti::cutOffOnReuse(Transfer *t)
{
    if (t->result.outcome != TransferResult::Failed || t->result.curlCode != CURLE_SEND_ERROR)
        return false;
    long newConnections = 1;
    long headBytes = 1;
    curl_easy_getinfo(t->easy, CURLINFO_NUM_CONNECTS, &newConnections);
    curl_easy_getinfo(t->easy, CURLINFO_HEADER_SIZE, &headBytes);
    return newConnections == 0 && headBytes == 0;
}

CurlMulti::StartOutcome CurlMulti::start(Transfer *t, const CancelToken &cancel)
{
    CURL *e = t->easy;
    const TransferSpec &s = t->spec;
    m_adding = true;
    const CURLMcode added = curl_multi_add_handle(m_multi, e);
    m_adding = false;
    if (added != CURLM_OK) {
        t->result.error = QStringLiteral("cannot start the transfer");
        return NotStarted;
    }
    m_active.insert(t);
    // One watchdog serves every transfer: it only needs to fire no later than the earliest idle
    // deadline, and this transfer's deadline is its whole idle time from now.
    if (!m_watchdog.isActive() || m_watchdog.remainingTime() > s.idleTimeoutMs)
        m_watchdog.start(s.idleTimeoutMs);
    t->cancelRegistration = cancel.onCancel([this, t] { finish({{t, TransferResult::CallerCancelled}}, true); });
    // curl asks for its time-out at once for a new transfer: it runs here rather than a turn of
    // the loop later (a request on a kept-alive connection goes out now). Other transfers it
    // happens to end wake their callers on the next turn, as from a cancel: their code does not
    // run inside this caller's. From inside curl's own callbacks the timer does it instead.
    if (m_timeoutNow) {
        if (m_inCurl) {
            m_timer.start(0);
        } else {
            socketAction(CURL_SOCKET_TIMEOUT, 0);
            collectFinished(true);
            if (t->done)
                return EndedAtOnce;
        }
    }
    return Started;
}

void *CurlMulti::takeHandle()
{
    if (m_idleHandles.empty())
        return curl_easy_init();
    CURL *e = static_cast<CURL *>(m_idleHandles.back());
    m_idleHandles.pop_back();
    return e;
}

void CurlMulti::recycle(void *handle)
{
    CURL *easy = static_cast<CURL *>(handle);
    // A reset handle keeps its buffers and caches, so the next request skips their set-up; the
    // options are all set anew by perform().
    if (m_idleHandles.size() >= kIdleHandles) {
        curl_easy_cleanup(easy);
        return;
    }
    curl_easy_reset(easy);
    m_idleHandles.push_back(easy);
}

bool CurlMulti::spendTurn(Transfer *t, qint64 n)
{
    if (m_turnLeft <= 0) {
        if (!t->paused) {
            t->paused = true;
            m_paused.push_back(t);
        }
        return false;
    }
    m_turnLeft -= n; // a single write may overdraw it: curl hands at most its buffer at a time
    if (!m_turnEndPosted) {
        // Posted calls run after what the loop already has ready (drawing, timers, input).
        m_turnEndPosted = true;
        QMetaObject::invokeMethod(this, &CurlMulti::nextTurn, Qt::QueuedConnection);
    }
    return true;
}

void CurlMulti::nextTurn()
{
    m_turnEndPosted = false;
    m_turnLeft = kTurnBudget;
    // Bodies that found the budget spent go on after a short pause: the loop sleeps a moment
    // between large bursts instead of running flat out, so on a busy machine it is not the one
    // the scheduler makes wait.
    if (!m_paused.empty() && !m_resume.isActive())
        m_resume.start();
}

void CurlMulti::resumePaused()
{
    const std::vector<Transfer *> waiting = std::exchange(m_paused, {});
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        Transfer *t = waiting[i];
        if (!m_active.count(t) || !t->paused)
            continue;
        if (m_turnLeft <= 0) {
            // The rest keep their place ahead of any that paused meanwhile.
            m_paused.insert(m_paused.begin(), waiting.begin() + qsizetype(i), waiting.end());
            break;
        }
        t->paused = false;
        t->lastActivity.restart();
        // Hands the held bytes to onBody at once (which may pause it again) and lets curl read on.
        ++m_inCurl;
        curl_easy_pause(t->easy, CURLPAUSE_CONT);
        --m_inCurl;
    }
    if (!m_paused.empty() && !m_turnEndPosted)
        m_resume.start();
    collectFinished();
}

void CurlMulti::watchdog()
{
    std::vector<std::pair<Transfer *, TransferResult::Outcome>> expired;
    qint64 next = -1;
    for (Transfer *t : m_active) {
        const qint64 left = t->spec.idleTimeoutMs - t->lastActivity.elapsed();
        if (left <= 0)
            expired.push_back({t, TransferResult::Timeout});
        else if (next < 0 || left < next)
            next = left;
    }
    if (next >= 0)
        m_watchdog.start(int(next));
    if (!expired.empty())
        finish(expired, true);
}

void CurlMulti::cancelAll()
{
    ++m_cancelAlls;
    std::vector<std::pair<Transfer *, TransferResult::Outcome>> all;
    for (Transfer *t : m_active)
        all.push_back({t, TransferResult::Cancelled});
    finish(all, true);
}

void parkForGood(std::coroutine_handle<> frame)
{
    // Never destroyed: the frames must outlive every static object.
    static auto *const parked = new std::vector<std::coroutine_handle<>>;
    parked->push_back(frame);
}

void CurlMulti::abandonAll()
{
    // The callers stay suspended for good; their handles are of no more use and are freed with
    // their connections.
    for (Transfer *t : m_active) {
        curl_multi_remove_handle(m_multi, t->easy);
        if (t->paused)
            Transfer::dropHeldBytes(t->easy);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
        t->cancelRegistration.reset();
        t->deadline.reset();
        t->owner = nullptr;
        if (t->waiter)
            parkForGood(t->waiter);
    }
    m_active.clear();
}

int CurlMulti::socketCallback(void *, int fd, int what, void *userp, void *)
{
    static_cast<CurlMulti *>(userp)->updateSocket(fd, what);
    return 0;
}

int CurlMulti::timerCallback(void *, long timeoutMs, void *userp)
{
    auto *self = static_cast<CurlMulti *>(userp);
    self->m_timeoutNow = timeoutMs == 0;
    if (self->m_timeoutNow && self->m_adding)
        return 0; // perform() runs it as soon as the transfer is in
    if (timeoutMs < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

int CurlMulti::openSocket(void *userp, int purpose, void *address)
{
    const auto *a = static_cast<const curl_sockaddr *>(address);
    const int fd = ::socket(a->family, a->socktype, a->protocol);
    if (fd >= 0 && purpose == CURLSOCKTYPE_IPCXN) {
        SocketWatch &w = static_cast<CurlMulti *>(userp)->m_sockets[fd];
        w.wanted = 0;
        w.connection = true;
    }
    return fd;
}

int CurlMulti::closeSocket(void *userp, int fd)
{
    auto *self = static_cast<CurlMulti *>(userp);
    const auto it = self->m_sockets.find(fd);
    if (it != self->m_sockets.end()) {
        SocketWatch &w = it->second;
        for (QSocketNotifier *n : {w.read, w.write})
            if (n)
                n->setEnabled(false);
        w.wanted = 0;
        w.connection = false;
    }
    return ::close(fd);
}

void CurlMulti::updateSocket(int fd, int what)
{
    if (what == CURL_POLL_REMOVE) {
        // The notifiers stay for the next transfer on this descriptor (a kept-alive connection
        // is removed and added again around every request). A connection's read notifier even
        // stays on: turning it off and on again costs the loop a wake-up each time. Should the
        // peer write or hang up meanwhile, it goes off at that first sign (onSocketActivity())
        // and curl finds out when it takes the connection again; it goes off for good when curl
        // closes the socket (closeSocket()). Other descriptors, which curl may close without a
        // word, are not watched once curl lets go of them: a disabled notifier watches nothing,
        // so a descriptor closed meanwhile and opened anew is no matter.
        const auto it = m_sockets.find(fd);
        if (it != m_sockets.end()) {
            SocketWatch &w = it->second;
            w.wanted = 0;
            if (w.write)
                w.write->setEnabled(false);
            if (w.read && !w.connection)
                w.read->setEnabled(false);
        }
        return;
    }
    SocketWatch &w = m_sockets[fd];
    const bool wantRead = what & CURL_POLL_IN;
    const bool wantWrite = what & CURL_POLL_OUT;
    w.wanted = what & (CURL_POLL_IN | CURL_POLL_OUT);
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(w.read, &QSocketNotifier::activated, this, [this, fd] { onSocketActivity(fd, CURL_CSELECT_IN); });
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(w.write, &QSocketNotifier::activated, this, [this, fd] { onSocketActivity(fd, CURL_CSELECT_OUT); });
    }
    if (w.read && (wantRead || !w.connection))
        w.read->setEnabled(wantRead);
    if (w.write)
        w.write->setEnabled(wantWrite);
}

void CurlMulti::onSocketActivity(int fd, int curlEvent)
{
    const auto it = m_sockets.find(fd);
    if (it == m_sockets.end())
        return;
    SocketWatch &w = it->second;
    const bool read = curlEvent == CURL_CSELECT_IN;
    if (!(w.wanted & (read ? CURL_POLL_IN : CURL_POLL_OUT))) {
        // A kept-alive connection that curl is not using heard from its peer: nothing to do
        // until curl takes it again.
        if (QSocketNotifier *n = read ? w.read : w.write)
            n->setEnabled(false);
        return;
    }
    socketAction(fd, curlEvent);
    collectFinished();
}

void CurlMulti::onCurlTimer()
{
    socketAction(CURL_SOCKET_TIMEOUT, 0);
    collectFinished();
}

void CurlMulti::socketAction(int fd, int events)
{
    m_timeoutNow = false;
    ++m_inCurl;
    int running = 0;
    curl_multi_socket_action(m_multi, curl_socket_t(fd), events, &running);
    --m_inCurl;
}

void CurlMulti::collectFinished(bool queued)
{
    std::vector<std::pair<Transfer *, TransferResult::Outcome>> done;
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        Transfer *t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char **>(&t));
        if (!t || !m_active.count(t))
            continue;
        t->result.curlCode = int(msg->data.result);
        TransferResult::Outcome outcome = TransferResult::Done;
        if (msg->data.result == CURLE_OPERATION_TIMEDOUT)
            outcome = TransferResult::Timeout;
        else if (msg->data.result != CURLE_OK)
            outcome = TransferResult::Failed;
        done.push_back({t, outcome});
    }
    if (!done.empty())
        finish(done, queued);
}

void CurlMulti::finish(const std::vector<std::pair<Transfer *, TransferResult::Outcome>> &done, bool queued)
{
    // First settle every transfer, then wake the callers: a caller that starts or cancels other
    // transfers when it resumes must find this batch already finished.
    std::vector<std::coroutine_handle<>> wake;
    for (auto [t, outcome] : done) {
        if (t->done)
            continue;
        curl_multi_remove_handle(m_multi, t->easy);
        m_active.erase(t);
        if (t->paused)
            m_paused.erase(std::remove(m_paused.begin(), m_paused.end(), t), m_paused.end());
        if (m_active.empty())
            m_watchdog.stop();
        t->cancelRegistration.reset();
        t->done = true;
        TransferResult &r = t->result;
        r.outcome = outcome;
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        r.status = int(status);
        switch (outcome) {
        case TransferResult::Done:
            break;
        case TransferResult::Timeout:
            r.error = QStringLiteral("timed out after %1 ms without progress").arg(t->spec.idleTimeoutMs);
            if (t->overDeadline)
                r.error = overDeadlineError(t->spec);
            else if (r.curlCode == CURLE_OPERATION_TIMEDOUT && t->errorBuffer[0])
                r.error = QString::fromUtf8(t->errorBuffer);
            break;
        case TransferResult::Cancelled:
            r.error = QStringLiteral("cancelled");
            break;
        case TransferResult::CallerCancelled:
            r.error = QStringLiteral("cancelled by its caller");
            break;
        case TransferResult::Failed:
            r.error = QString::fromUtf8(t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(CURLcode(r.curlCode)));
            if (t->tooLarge) {
                r.error = QStringLiteral("the reply is longer than %1 bytes").arg(t->spec.maxBodyBytes);
                r.body = QByteArray();
            }
            break;
        }
        if (t->waiter)
            wake.push_back(std::exchange(t->waiter, {}));
    }
    // From a watchdog or a cancel the callers wake on the next loop turn: the caller frees the
    // transfer when it resumes.
    for (auto h : wake) {
        if (queued)
            QMetaObject::invokeMethod(
                this, [h] { h.resume(); }, Qt::QueuedConnection);
        else
            h.resume();
    }
}

} // namespace qv
