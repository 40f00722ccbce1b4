// BaseService: what the API services share. A service holds the shared HTTP client and, for
// calls its caller may cancel, the caller's token; view models build one per call. Every
// operation copies the caller's map into its own body (the caller's map is never changed), sends
// it, and reads the reply into an envelope.
//
// Failures reach the caller as exceptions: HttpError for anything the client reports (connection,
// time-out, HTTP status, a reply that is not a JSON object), EnvelopeError for a reply that does
// not read into the envelope (a wrong kind anywhere, a page item that does not read). Replies
// with a code other than 200 are returned unchanged.
#pragma once

#include "framework/request_handle.h"
#include "http/base_resp.h"
#include "http/http_types.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>

namespace qv {

class AppHttp;

class BaseService
{
public:
    // The client is the process-wide one (or a test's); it outlives every request. Every call of
    // a service made with a token ends with RequestCancelled once the token is cancelled.
    explicit BaseService(AppHttp *client, CancelToken cancel = {}) : m_client(client), m_cancel(std::move(cancel)) { }
    virtual ~BaseService() = default;

    AppHttp *client() const { return m_client; }

protected:
    using Query = QList<std::pair<QString, QString>>;

    // The running request keeps its own pointer to the client, so the service object may go
    // away as soon as the call has returned its task.
    template <class Envelope> QCoro::Task<Envelope> post(QString path, Json body) const
    {
        return postWith<Envelope>(m_client, std::move(path), std::move(body), m_cancel);
    }

    template <class Envelope> QCoro::Task<Envelope> get(QString path, Query query) const
    {
        return getWith<Envelope>(m_client, std::move(path), std::move(query), m_cancel);
    }

    // POSTs the body as JSON to a path relative to the base address; the reply's JSON object.
    static QCoro::Task<Json> postJson(AppHttp *client, QString path, Json body, CancelToken cancel = {});
    // GETs with the values in the query, in the given order, and no body.
    static QCoro::Task<Json> getJson(AppHttp *client, QString path, Query query, CancelToken cancel = {});

    template <class Envelope>
    static QCoro::Task<Envelope> postWith(AppHttp *client, QString path, Json body, CancelToken cancel = {})
    {
        const Json reply = co_await postJson(client, path, std::move(body), std::move(cancel));
        co_return readEnvelope<Envelope>(path, reply);
    }

    template <class Envelope>
    static QCoro::Task<Envelope> getWith(AppHttp *client, QString path, Query query, CancelToken cancel = {})
    {
        const Json reply = co_await getJson(client, path, std::move(query), std::move(cancel));
        co_return readEnvelope<Envelope>(path, reply);
    }

    // Any fault of the read becomes one EnvelopeError that names the path, so a caller has a
    // single kind of error to show for a reply it cannot use.
    template <class Envelope> static Envelope readEnvelope(const QString &path, const Json &reply)
    {
        try {
            return Envelope::fromJson(reply);
        } catch (const EnvelopeError &e) {
            throw EnvelopeError(path.toStdString() + ": " + e.what());
        } catch (const std::exception &e) {
            throw EnvelopeError(path.toStdString() + ": " + e.what());
        }
    }

private:
    AppHttp *m_client = nullptr;
    CancelToken m_cancel;
};

} // namespace qv
