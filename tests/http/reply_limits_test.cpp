// The limits of a whole request over raw loopback servers: a deadline however steadily the reply
// trickles in, and a cap on the reply's body however it is framed. Past either, the request fails
// as a network error.
#include "await_task.h"

#include "framework/clock.h"
#include "http/app_http.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

using namespace qv;

namespace {

// Answers every request with `head` (status line and headers), then the body piece by piece:
// `next` gives the piece that follows the body bytes sent so far, or nothing once the body is
// whole, and the connection is then closed. Pieces go out as the socket takes them, or one every
// `trickleMs` when set. Past `mostBody` body bytes the server gives up and drops the connection.
class ReplyServer : public QObject
{
public:
    using Next = std::function<QByteArray(qint64 sent)>;

    ReplyServer(QByteArray head, Next next, int trickleMs = 0)
        : m_head(std::move(head)), m_next(std::move(next)), m_trickleMs(trickleMs)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::disconnected, this, [this] { closed = true; });
                connect(s, &QTcpSocket::bytesWritten, this, [this](qint64 n) { delivered += n; });
                auto request = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, this, [this, s, request] {
                    *request += s->readAll();
                    if (!request->contains("\r\n\r\n") || m_answering)
                        return;
                    m_answering = true;
                    s->write(m_head + "\r\n\r\n");
                    if (m_trickleMs > 0) {
                        auto *tick = new QTimer(s);
                        connect(tick, &QTimer::timeout, s, [this, s] { send(s); });
                        tick->start(m_trickleMs);
                    } else {
                        connect(s, &QTcpSocket::bytesWritten, s, [this, s] { send(s); });
                        send(s);
                    }
                });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

    qint64 mostBody = std::numeric_limits<qint64>::max();
    qint64 bodySent = 0; // body bytes handed to the socket
    qint64 delivered = 0; // bytes the socket wrote, the head included
    bool closed = false;

private:
    void send(QTcpSocket *s)
    {
        // Only a little is kept waiting in the socket: what the client does not take is never made.
        while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 1024 * 1024) {
            if (bodySent > mostBody) {
                s->abort();
                return;
            }
            const QByteArray piece = m_next(bodySent);
            if (piece.isEmpty()) {
                s->disconnectFromHost();
                return;
            }
            bodySent += piece.size();
            s->write(piece);
            if (m_trickleMs > 0)
                return;
        }
    }

    QTcpServer m_server;
    QByteArray m_head;
    Next m_next;
    int m_trickleMs;
    bool m_answering = false;
};

std::optional<HttpError> errorOf(QCoro::Task<HttpReply> task)
{
    try {
        test::awaitTask(std::move(task));
    } catch (const HttpError &e) {
        return e;
    }
    return std::nullopt;
}

// A JSON reply of exactly `size` bytes: a code and a long text.
constexpr QByteArrayView kPadOpen = "{\"code\":200,\"pad\":\"";
constexpr QByteArrayView kPadClose = "\"}";
QByteArray jsonOfSize(qint64 size)
{
    return kPadOpen.toByteArray() + QByteArray(size - kPadOpen.size() - kPadClose.size(), 'x') + kPadClose;
}

ReplyServer::Next piecesOf(QByteArray body)
{
    return [body = std::move(body)](qint64 sent) { return body.mid(sent, 256 * 1024); };
}

constexpr char kJsonHead[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json";

} // namespace

// Two bytes at a time keep the 15-second limits at bay for good; the deadline still ends the
// request, on the clock it runs on and not before it is due.
TEST(ReplyLimits, AReplyThatTricklesFailsAsATimeOutAtTheDeadline)
{
    FakeClock clock;
    ReplyServer server(
        QByteArray(kJsonHead) + "\r\nContent-Length: 1000000",
        [](qint64 sent) { return sent == 0 ? QByteArray("{\"code\":200,") : QByteArray("  "); }, 50);
    ClockOverride onFakeTime(clock);
    AppHttp client(server.baseUrl());
    QCoro::Task<HttpReply> request = client.get(QStringLiteral("page"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodySent > 20; }, 30'000)) << "the reply is under way";

    clock.advance(std::chrono::milliseconds(AppHttp::kDeadlineMs - 1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(request.isReady()) << "ended before its deadline";
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return request.isReady(); }, 30'000)) << "the trickling reply goes on";
    const std::optional<HttpError> error = errorOf(std::move(request));
    ASSERT_TRUE(error) << "the trickling reply was taken";
    EXPECT_EQ(error->kind(), HttpError::Kind::Timeout) << error->what();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closed; }, 30'000)) << "the connection is let go";
}

// However the body is framed, one byte past the cap fails the request as a connection error once
// the cap is passed, and the client reads no further; a body of exactly the cap is a reply.
TEST(ReplyLimits, ABodyPastTheCapFailsWithoutBeingTakenIn)
{
    const qint64 cap = AppHttp::kMaxReplyBytes;
    // What the loopback buffers and the server's own may hold beyond what the client took.
    const qint64 buffered = 16 * 1024 * 1024;
    const QByteArray filler(64 * 1024, ' ');
    const struct {
        const char *name;
        QByteArray head;
        ReplyServer::Next next;
        bool fails;
        qint64 mostDelivered; // bytes the server may have got out before the client let go
    } cases[] = {
        {"announced one past the cap", QByteArray(kJsonHead) + "\r\nContent-Length: " + QByteArray::number(cap + 1),
         [&filler](qint64) { return filler; }, true, buffered},
        {"endless, to the close", QByteArray(kJsonHead) + "\r\nConnection: close", [&filler](qint64) { return filler; },
         true, cap + buffered},
        {"endless, chunked", QByteArray(kJsonHead) + "\r\nTransfer-Encoding: chunked",
         [&filler](qint64) -> QByteArray { return QByteArray::number(filler.size(), 16) + "\r\n" + filler + "\r\n"; },
         true, cap + buffered},
        {"one byte past, unannounced", QByteArray(kJsonHead) + "\r\nConnection: close", piecesOf(jsonOfSize(cap + 1)),
         true, cap + buffered},
        {"exactly the cap", QByteArray(kJsonHead) + "\r\nContent-Length: " + QByteArray::number(cap),
         piecesOf(jsonOfSize(cap)), false, cap + buffered},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReplyServer server(c.head, c.next);
        // A client that read on past the cap would take an endless body without end.
        server.mostBody = cap + 2 * buffered;
        AppHttp client(server.baseUrl());
        QCoro::Task<HttpReply> request = client.get(QStringLiteral("page"));
        if (!c.fails) {
            const HttpReply reply = test::awaitTask(std::move(request));
            EXPECT_EQ(reply.data["code"], 200);
            EXPECT_EQ(qint64(reply.data["pad"].get<std::string>().size()), cap - kPadOpen.size() - kPadClose.size());
            continue;
        }
        const std::optional<HttpError> error = errorOf(std::move(request));
        ASSERT_TRUE(error) << "the body was taken";
        EXPECT_EQ(error->kind(), HttpError::Kind::Connection) << error->what();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed; }, 30'000)) << "the connection is let go";
        EXPECT_LT(server.delivered, c.mostDelivered);
    }
}
