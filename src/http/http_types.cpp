/*
 * Looks up and edits header lists, frees reply bodies and builds error texts. Requests and replies
 * share one name comparison that ignores case. Both assignments and the destructor go through
 * releaseData, which moves a large JSON tree to the work pool before the reply's own data is
 * replaced or dropped.
 */
#include "http/http_types.h"

#include "base/work_pool.h"

#include <memory>

namespace qv {

namespace {
bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return true;
    return false;
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    // The first match wins. An absent header and one with an empty value both give an empty
    // result; hasHeader tells them apart.
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    removeHeader(name);
    headers.push_back({name, value});
}

void HttpRequest::removeHeader(const QByteArray &name)
{
    headers.removeIf([&](const HttpHeader &h) { return sameName(h.first, name); });
}

HttpReply &HttpReply::operator=(const HttpReply &other)
{
    if (this != &other) {
        // Has to come before large is overwritten: releaseData reads the old flag to decide where
        // the old tree is freed.
        releaseData();
        status = other.status;
        headers = other.headers;
        contentType = other.contentType;
        data = other.data;
        large = other.large;
    }
    return *this;
}

HttpReply &HttpReply::operator=(HttpReply &&other) noexcept
{
    if (this != &other) {
        releaseData();
        status = other.status;
        headers = std::move(other.headers);
        contentType = std::move(other.contentType);
        data = std::move(other.data);
        large = other.large;
    }
    return *this;
}

void HttpReply::releaseData() noexcept
{
    if (!large || !data.is_structured())
        return;
    // The task moves the tree into a local, so it is freed on the worker even if the last copy of
    // the lambda is destroyed on another thread.
    auto doomed = std::make_shared<Json>(std::move(data));
    data = Json();
    try {
        workPool().start([doomed] { Json gone = std::move(*doomed); });
    } catch (...) {
        // No worker to take it: it is freed here, as any other value.
    }
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

HttpError::HttpError(Kind kind, QString message, std::optional<HttpReply> reply, int curlCode)
    : m_kind(kind), m_message(std::move(message)), m_reply(std::move(reply)), m_curlCode(curlCode)
{
    // Built once here so that what() can return a pointer without allocating. A BadStatus with
    // message "Not found" and a 404 reply gives "bad status: Not found (HTTP 404)".
    m_what = std::string(kindName(kind)) + ": " + m_message.toStdString();
    if (m_reply)
        m_what += " (HTTP " + std::to_string(m_reply->status) + ")";
}

const char *HttpError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Connection:
        return "connection error";
    case Kind::Timeout:
        return "time-out";
    case Kind::Cancelled:
        return "cancelled";
    case Kind::BadStatus:
        return "bad status";
    case Kind::BadReply:
        return "bad reply";
    }
    return "error";
}

} // namespace qv
