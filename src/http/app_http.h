// The one HTTP client of the application. Every call to the service's API goes through it:
//   URL      base address + path, every "//" behind the scheme collapsed, then "?query"
//   body     a key-value map, sent as JSON in insertion order
//   chain    HandlerInterceptor, UserInterceptor (token, language, "os", signature, "ext",
//            forced log-out on 401/422); nothing is ever retried
//   replies  a 2xx reply must be a JSON object; any other status is an HttpError that still
//            carries the reply; a body of 51,200 characters or more is decoded on a worker;
//            a body nested deeper than kMaxReplyDepth is not JSON to us (malformed)
//   limits   15 s to connect, 15 s without a byte either way, kDeadlineMs for the whole request,
//            kMaxReplyBytes of reply body: past either, the request fails as a network error
// Base address, signing key and extra CA certificate are build settings; tests and start-up may
// point a client elsewhere through the constructor and setters.
#pragma once

#include "http/curl_multi.h"
#include "http/http_types.h"
#include "http/interceptor.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <vector>

namespace qv {

class AppHttp : public QObject
{
    Q_OBJECT
public:
    // Replies this long (in characters) or longer are decoded off the UI loop.
    static constexpr qsizetype kWorkerDecodeThreshold = 50 * 1024;
    static constexpr int kDefaultTimeoutMs = 15000;
    // Longest a request may take in all, so a reply that trickles in (a byte now and then keeps
    // the 15 s limits at bay) still ends. A page of the largest list comes in well under a
    // second; a minute leaves room for the slowest link that still works.
    static constexpr int kDeadlineMs = 60'000;
    // Most bytes of a reply's body. A page of the largest list is some tens of KiB and the
    // largest reply a few MiB; a longer body is not a reply of the service and is never held.
    static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;
    // Deepest nesting of lists and maps a reply may have. Every later step (copies, the text
    // form, the envelope readers) recurses per level, so the bound is set once, here.
    static constexpr int kMaxReplyDepth = 512;

    // The application's client, made on first use by init() and never released. Code reads it
    // through httpClientProvider, where tests override it.
    static AppHttp *_httpClient;
    // Fills the decoder table, makes the client with the build settings and its interceptor chain.
    // Runs once per process; later calls return the same client.
    static AppHttp *init();
    // The record decoders of the reply envelopes.
    static void registerJsonFactories();

    // A client without interceptors (init() and tests add them).
    explicit AppHttp(QString baseUrl = {}, QObject *parent = nullptr);
    ~AppHttp() override;

    void addInterceptor(std::shared_ptr<Interceptor> interceptor);

    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &baseUrl);
    // A PEM file whose certificates are trusted besides the system's; "" for none. Read on a
    // worker (the first use of OpenSSL in the process is slow); requests wait for it.
    void setExtraCaFile(const QString &path);
    // Test hook: shorter time-outs than the 15 seconds of the service.
    void setTimeouts(int connectMs, int sendReceiveMs);

    // A cancel of the token (its RequestHandle cancelled or dropped) aborts this request alone
    // and ends it with RequestCancelled, not an HttpError: the interceptors' onError never sees it.
    QCoro::Task<HttpReply> request(HttpRequest request, CancelToken cancel = {});
    QCoro::Task<HttpReply> post(QString path, Json body = Json::object(), CancelToken cancel = {});
    QCoro::Task<HttpReply> get(QString path, QList<std::pair<QString, QString>> query = {}, CancelToken cancel = {});

    // Ends every request in flight with an HttpError of kind Cancelled.
    void cancelAll();
    // Lets go of every request in flight: its caller is never resumed, whatever stage it is at
    // (sending, decoding, the interceptors). For the end of a run, before the state the callers
    // touch is destroyed; the client serves new requests as before.
    void abandonInFlight();

    // The URL a path is requested at (base + path, doubled slashes collapsed, query appended).
    QByteArray urlFor(const QString &path, const QList<std::pair<QString, QString>> &query = {}) const;

    // How many replies were decoded on a worker thread (for tests and benchmarks).
    int workerDecodeCount() const { return m_workerDecodes.load(); }
    // How many requests are on their way, from their first interceptor to their reply's decoding
    // (tests wait for this to reach 0 instead of waiting a time for replies nobody awaits).
    int inFlight() const { return m_inFlight; }

private:
    QCoro::Task<Json> decode(QByteArray body);
    QCoro::Task<void> runOnError(const HttpError &error);

    QString m_baseUrl;
    QFuture<std::shared_ptr<const ExtraCa>> m_extraCa; // none: not valid
    int m_connectTimeoutMs = kDefaultTimeoutMs;
    int m_idleTimeoutMs = kDefaultTimeoutMs;
    std::vector<std::shared_ptr<Interceptor>> m_interceptors;
    CurlMulti m_curl;
    std::atomic<int> m_workerDecodes{0};
    quint64 m_abandons = 0;
    int m_inFlight = 0;
};

} // namespace qv
