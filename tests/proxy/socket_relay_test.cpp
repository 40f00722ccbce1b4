// The tunnel's byte mover, in both of its transfer modes, between real loopback connections.
#include "proxy_fixture.h"

#include "proxy/socket_relay.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <fcntl.h>
#include <unistd.h>

namespace qv::test {
namespace {

// A connected pair: a Qt socket for the test and a raw descriptor for the relay.
struct Pair
{
    std::unique_ptr<QTcpSocket> peer;
    int relayFd = -1;

    Pair()
    {
        QTcpServer server;
        EXPECT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        peer = std::make_unique<QTcpSocket>();
        peer->connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
        EXPECT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
        QTcpSocket *accepted = server.nextPendingConnection();
        EXPECT_TRUE(waitFor([&] { return peer->state() == QAbstractSocket::ConnectedState; }));
        relayFd = ::fcntl(int(accepted->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        accepted->abort();
        delete accepted;
    }
};

class SocketRelayTest : public ::testing::TestWithParam<SocketRelay::Transfer>
{
protected:
    Pair client, upstream;
    SocketRelay relay{client.relayFd, upstream.relayFd, GetParam()};

    QByteArray readAll(QTcpSocket &socket, qsizetype size)
    {
        QByteArray got;
        waitFor([&] {
            got += socket.readAll();
            return got.size() >= size || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return got + socket.readAll();
    }
};

TEST_P(SocketRelayTest, OwnBytesGoFirstThenBothDirectionsByteExact)
{
    EXPECT_EQ(relay.transfer(), GetParam());
    relay.send(SocketRelay::Client, "hello client|");
    relay.send(SocketRelay::Upstream, "hello upstream|");
    relay.start();
    const QByteArray up = randomBytes(4 * 1024 * 1024 + 5, 7);
    const QByteArray down = randomBytes(3 * 1024 * 1024 + 1, 8);
    client.peer->write(up);
    upstream.peer->write(down);

    EXPECT_TRUE(readAll(*client.peer, 13 + down.size()) == "hello client|" + down);
    EXPECT_TRUE(readAll(*upstream.peer, 15 + up.size()) == "hello upstream|" + up);
}

TEST_P(SocketRelayTest, EndHandsOverTheTailThenClosesBothSides)
{
    QSignalSpy ended(&relay, &SocketRelay::ended);
    QSignalSpy closed(&relay, &SocketRelay::closed);
    QObject::connect(&relay, &SocketRelay::ended, &relay,
                     [this] { relay.close(std::chrono::milliseconds(30'000)); });
    relay.start();
    const QByteArray tail = randomBytes(2 * 1024 * 1024, 9);
    upstream.peer->write(tail);
    upstream.peer->disconnectFromHost();

    EXPECT_TRUE(readAll(*client.peer, tail.size() + 1) == tail);
    EXPECT_TRUE(waitFor([&] { return client.peer->state() == QAbstractSocket::UnconnectedState; }));
    ASSERT_TRUE(waitFor([&] { return closed.size() == 1; }));
    EXPECT_EQ(ended.first().first().value<SocketRelay::Side>(), SocketRelay::Upstream);
    EXPECT_TRUE(relay.isClosed());
    EXPECT_EQ(::fcntl(client.relayFd, F_GETFD), -1); // descriptors are gone
    EXPECT_EQ(::fcntl(upstream.relayFd, F_GETFD), -1);
}

TEST_P(SocketRelayTest, FilterSeesClientBytesUntilItIsDone)
{
    QByteArray seen;
    relay.setFilter(SocketRelay::Client, [&](QByteArray &bytes) {
        const qsizetype bar = bytes.indexOf('|');
        seen += bar < 0 ? bytes : bytes.left(bar + 1);
        if (bar < 0) {
            bytes.clear();
            return SocketRelay::FilterResult::More;
        }
        bytes.remove(0, bar + 1);
        return SocketRelay::FilterResult::Done;
    });
    relay.start();
    client.peer->write("skip ");
    ASSERT_TRUE(waitFor([&] { return seen == "skip "; }));
    const QByteArray payload = randomBytes(1024 * 1024, 10);
    client.peer->write("me|" + payload);
    EXPECT_TRUE(readAll(*upstream.peer, payload.size()) == payload);
    EXPECT_EQ(seen, "skip me|");
}

TEST_P(SocketRelayTest, FilterFailureReportsTheClientSide)
{
    QSignalSpy failed(&relay, &SocketRelay::failed);
    relay.setFilter(SocketRelay::Client, [](QByteArray &) { return SocketRelay::FilterResult::Fail; });
    relay.start();
    client.peer->write("x");
    ASSERT_TRUE(waitFor([&] { return failed.size() == 1; }));
    EXPECT_EQ(failed.first().first().value<SocketRelay::Side>(), SocketRelay::Client);
    relay.close(std::chrono::milliseconds(30'000));
    EXPECT_TRUE(relay.isClosed());
    EXPECT_TRUE(waitFor([&] { return upstream.peer->state() == QAbstractSocket::UnconnectedState; }));
}

INSTANTIATE_TEST_SUITE_P(Transfers, SocketRelayTest,
                         ::testing::Values(SocketRelay::Transfer::Splice, SocketRelay::Transfer::Copy),
                         [](const auto &info) {
                             return info.param == SocketRelay::Transfer::Splice ? "Splice" : "Copy";
                         });

} // namespace
} // namespace qv::test
