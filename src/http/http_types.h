// Requests, replies and errors of the service client.
#pragma once

#include "framework/value_text.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace qv {

using HttpHeader = std::pair<QByteArray, QByteArray>;

struct HttpRequest {
    QByteArray method = "GET";
    QString path; // relative to the base address
    QList<std::pair<QString, QString>> query; // percent-encoded behind "?"
    std::optional<Json> body; // a key-value map, sent as JSON (POST)
    QList<HttpHeader> headers; // set by the caller or the interceptor

    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value); // replaces any earlier value
    void removeHeader(const QByteArray &name);
};

struct HttpReply {
    int status = 0;
    QList<HttpHeader> headers; // names lower-cased
    QByteArray contentType;
    // A JSON reply decoded (a key-value map for every successful call); any other body as text.
    Json data;
    // Decoded from a large body: freeing a tree of that size takes longer than a frame, so the
    // reply hands it to a worker to free instead of freeing it where it is dropped.
    bool large = false;

    HttpReply() = default;
    HttpReply(const HttpReply &) = default;
    HttpReply(HttpReply &&) noexcept = default; // leaves data null
    HttpReply &operator=(const HttpReply &other);
    HttpReply &operator=(HttpReply &&other) noexcept;
    ~HttpReply() { releaseData(); }

    QByteArray header(const QByteArray &name) const;

private:
    void releaseData() noexcept;
};

class HttpError : public std::exception
{
public:
    enum class Kind {
        Connection, // refused, reset, dropped in the middle, TLS failure, bad address
        Timeout, // connect, send or receive took longer than its time-out
        Cancelled, // the client gave the request up (cancelAll)
        BadStatus, // an HTTP status outside 200-299; reply() holds it
        BadReply, // status 2xx, but the body is not a JSON object
    };

    HttpError(Kind kind, QString message, std::optional<HttpReply> reply = std::nullopt, int curlCode = 0);

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const std::optional<HttpReply> &reply() const { return m_reply; }
    int status() const { return m_reply ? m_reply->status : 0; }
    int curlCode() const { return m_curlCode; }
    const char *what() const noexcept override { return m_what.c_str(); }

    static const char *kindName(Kind kind);

private:
    Kind m_kind;
    QString m_message;
    std::optional<HttpReply> m_reply;
    int m_curlCode = 0;
    std::string m_what;
};

} // namespace qv
