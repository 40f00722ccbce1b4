// The tunnel's byte mover, in both of its transfer modes, between real loopback connections.
#include "proxy_fixture.h"

#include "proxy/socket_relay.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {
namespace {

// A connected pair: a Qt socket for the test and a raw descriptor for the relay.
struct Pair {
    std::unique_ptr<QTcpSocket> peer;
    // The pair never closes this descriptor; the relay built on it does, so each pair serves one
    // relay.
    int relayFd = -1;

    // Port 0 lets the kernel pick a free port. The listening server lives only for this
    // constructor, which does not matter to a connection that has already been accepted.
    Pair()
    {
        QTcpServer server;
        EXPECT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        peer = std::make_unique<QTcpSocket>();
        peer->connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
        EXPECT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
        QTcpSocket *accepted = server.nextPendingConnection();
        EXPECT_TRUE(waitFor([&] { return peer->state() == QAbstractSocket::ConnectedState; }));
        // The accepted Qt socket owns its descriptor and closes it when it goes, so the relay gets
        // a duplicate. Both numbers name the same connection, and abort() below closes only Qt's,
        // leaving the connection open through this one.
        relayFd = ::fcntl(int(accepted->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        accepted->abort();
        delete accepted;
    }
};

class SocketRelayTest : public ::testing::TestWithParam<SocketRelay::Transfer>
{
protected:
    Pair client, upstream;
    // Declared after both pairs because it is built from their descriptors; it is therefore also
    // destroyed before the test's ends go away.
    SocketRelay relay{client.relayFd, upstream.relayFd, GetParam()};

    // Returns once `size` bytes have come or the other side has closed, and may return more than
    // `size`, so surplus bytes fail the caller's comparison. The wait's own result is ignored:
    // after a timeout the short result fails the comparison too. The last readAll() picks up what
    // was still buffered at the disconnect.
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
    // Both greetings are handed over before start(), so they must come out ahead of anything
    // relayed in their direction.
    relay.send(SocketRelay::Client, "hello client|");
    relay.send(SocketRelay::Upstream, "hello upstream|");
    relay.start();
    // The odd sizes (4 MiB + 5 and 3 MiB + 1) make the stream end in a partial chunk for any
    // power-of-two buffer size.
    const QByteArray up = randomBytes(4 * 1024 * 1024 + 5, 7);
    const QByteArray down = randomBytes(3 * 1024 * 1024 + 1, 8);
    client.peer->write(up);
    upstream.peer->write(down);

    // 13 is the length of "hello client|" and 15 that of "hello upstream|". Comparing inside
    // EXPECT_TRUE keeps a mismatch from printing megabytes of random bytes.
    EXPECT_TRUE(readAll(*client.peer, 13 + down.size()) == "hello client|" + down);
    EXPECT_TRUE(readAll(*upstream.peer, 15 + up.size()) == "hello upstream|" + up);
}

TEST_P(SocketRelayTest, EndHandsOverTheTailThenClosesBothSides)
{
    QSignalSpy ended(&relay, &SocketRelay::ended);
    QSignalSpy closed(&relay, &SocketRelay::closed);
    // close() is called from inside the relay's own signal, when part of the tail may not have
    // reached the client yet. The relay has to cope with that and still deliver it.
    QObject::connect(&relay, &SocketRelay::ended, &relay, [this] { relay.close(std::chrono::milliseconds(30'000)); });
    relay.start();
    const QByteArray tail = randomBytes(2 * 1024 * 1024, 9);
    upstream.peer->write(tail);
    // Qt sends what is still queued before it disconnects, so the end of the stream follows all 2
    // MiB.
    upstream.peer->disconnectFromHost();

    // One byte more than will ever come: the size condition cannot be met, so readAll() returns
    // only at the disconnect and any extra byte would be noticed.
    EXPECT_TRUE(readAll(*client.peer, tail.size() + 1) == tail);
    EXPECT_TRUE(waitFor([&] { return client.peer->state() == QAbstractSocket::UnconnectedState; }));
    ASSERT_TRUE(waitFor([&] { return closed.size() == 1; }));
    EXPECT_EQ(ended.first().first().value<SocketRelay::Side>(), SocketRelay::Upstream);
    EXPECT_TRUE(relay.isClosed());
    // fcntl() gives -1 for a number that is not open. The kernel hands out the lowest free number
    // again, so nothing should open a descriptor between the close and these checks.
    EXPECT_EQ(::fcntl(client.relayFd, F_GETFD), -1); // descriptors are gone
    EXPECT_EQ(::fcntl(upstream.relayFd, F_GETFD), -1);
}

TEST_P(SocketRelayTest, FilterSeesClientBytesUntilItIsDone)
{
    QByteArray seen;
    // The filter edits the chunk in place. "skip " has no bar, so it is recorded, cleared and
    // answered with More. In "me|" plus payload the bar is at index 2: three bytes are recorded
    // and removed, and what is left goes upstream with Done.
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
    // Waiting here forces two separate filter calls. Written back to back, both parts could arrive
    // as one chunk and the More branch would not run.
    ASSERT_TRUE(waitFor([&] { return seen == "skip "; }));
    const QByteArray payload = randomBytes(1024 * 1024, 10);
    client.peer->write("me|" + payload);
    EXPECT_TRUE(readAll(*upstream.peer, payload.size()) == payload);
    // Also shows that the filter is not called after Done, since every further chunk would have
    // added something to `seen`.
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
    // Checked with no turn of the event loop after close(): once a side has failed, closing is
    // expected to finish within the call, unlike the end case above, which waits for the signal.
    EXPECT_TRUE(relay.isClosed());
    EXPECT_TRUE(waitFor([&] { return upstream.peer->state() == QAbstractSocket::UnconnectedState; }));
}

INSTANTIATE_TEST_SUITE_P(Transfers, SocketRelayTest,
                         ::testing::Values(SocketRelay::Transfer::Auto, SocketRelay::Transfer::Splice,
                                           SocketRelay::Transfer::Copy),
                         [](const auto &info) {
                             // The returned strings become the suffixes of the test names, so they
                             // must be unique and hold only letters, digits or underscores.
                             // Without a default branch the compiler can warn when a new mode has
                             // no case.
                             switch (info.param) {
                             case SocketRelay::Transfer::Auto:
                                 return "Auto";
                             case SocketRelay::Transfer::Splice:
                                 return "Splice";
                             case SocketRelay::Transfer::Copy:
                                 break;
                             }
                             return "Copy";
                         });

// A connected loopback pair made without Qt, so that nothing but the relays reads or writes
// during a turn of the loop: `peer` (blocking) for the test, `relayFd` (non-blocking) for a relay.
struct RawPair {
    int peer = -1;
    int relayFd = -1;

    // connect() can complete before accept4() is called, on the same thread, because the kernel
    // finishes the handshake for a listening socket and queues the connection. With the port left
    // at zero, bind() picks one and getsockname() writes it back into `addr`.
    RawPair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), len), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
        peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(peer, reinterpret_cast<sockaddr *>(&addr), len), 0);
        // An accepted socket does not inherit the listener's non-blocking flag on Linux, so it is
        // asked for here.
        relayFd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        ::close(listener);
    }
    // Closes the test's end only; `relayFd` belongs to the relay.
    ~RawPair() { ::close(peer); }
};

// Many tunnels with input waiting at once: each turn of the loop reads no more than the
// budget across all of them, the tunnels take turns (none waits longer than one turn per
// other busy tunnel), and every byte arrives once the turns go on.
class SocketRelayTurnTest : public ::testing::TestWithParam<SocketRelay::Transfer>
{
protected:
    // The budget is static and so shared by every relay in the process; left at the test's value
    // it would slow the tests that follow. TearDown() runs even after a failed ASSERT.
    void TearDown() override { SocketRelay::setTurnBudget(m_savedBudget); }

    const qint64 m_savedBudget = SocketRelay::turnBudget();
};

TEST_P(SocketRelayTurnTest, OneTurnReadsAtMostTheBudgetAcrossAllTunnels)
{
    constexpr int kTunnels = 8;
    constexpr qint64 kBudget = 16 * 1024;
    constexpr qsizetype kEach = 64 * 1024; // held by the kernel's buffers before the relays start
    SocketRelay::setTurnBudget(kBudget);
    // The pairs are declared before the relays, so the relays are destroyed first.
    std::vector<std::unique_ptr<RawPair>> clients, upstreams;
    std::vector<std::unique_ptr<SocketRelay>> relays;
    for (int i = 0; i < kTunnels; ++i) {
        clients.push_back(std::make_unique<RawPair>());
        upstreams.push_back(std::make_unique<RawPair>());
        relays.push_back(std::make_unique<SocketRelay>(clients[i]->relayFd, upstreams[i]->relayFd, GetParam()));
        // Each tunnel carries its own letter, 'a' to 'h', so a byte that ends up in the wrong
        // tunnel is recognised below.
        const QByteArray payload(kEach, char('a' + i));
        // This socket blocks and nothing reads yet, so the payload must fit into the kernel's
        // buffers or the test would hang here.
        ASSERT_EQ(::send(clients[i]->peer, payload.constData(), size_t(payload.size()), MSG_NOSIGNAL), kEach);
    }
    QCoreApplication::processEvents(); // anything of earlier tests still queued
    for (auto &relay : relays)
        relay->start();

    std::vector<qsizetype> got(kTunnels, 0);
    std::vector<int> firstTurn(kTunnels, -1);
    qsizetype total = 0;
    int turn = 0;
    // The turn limit ends the loop if the relays stall; the per-tunnel totals below then fail.
    for (; total < kTunnels * kEach && turn < 10'000; ++turn) {
        QCoreApplication::processEvents();
        qsizetype thisTurn = 0;
        for (int i = 0; i < kTunnels; ++i) {
            char buf[64 * 1024];
            ssize_t n;
            // MSG_DONTWAIT makes this one call non-blocking on a blocking socket, so the loop
            // drains what the turn delivered and stops.
            while ((n = ::recv(upstreams[i]->peer, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
                EXPECT_EQ(QByteArray(buf, n).count(char('a' + i)), n) << "tunnel " << i;
                got[i] += n;
                thisTurn += n;
                if (firstTurn[i] < 0)
                    firstTurn[i] = turn;
            }
        }
        EXPECT_LE(thisTurn, kBudget) << "turn " << turn;
        total += thisTurn;
    }
    for (int i = 0; i < kTunnels; ++i) {
        EXPECT_EQ(got[i], kEach) << "tunnel " << i;
        EXPECT_GE(firstTurn[i], 0);
        // Turns count from 0, so with 8 tunnels a first byte in the ninth turn still passes.
        EXPECT_LE(firstTurn[i], kTunnels) << "tunnel " << i;
    }
    // 8 × 64 KiB at 16 KiB a turn needs at least 32 turns.
    EXPECT_GE(turn, int(kTunnels * kEach / kBudget)); // the bound was what paced them
}

INSTANTIATE_TEST_SUITE_P(Transfers, SocketRelayTurnTest,
                         ::testing::Values(SocketRelay::Transfer::Splice, SocketRelay::Transfer::Copy),
                         [](const auto &info) {
                             return info.param == SocketRelay::Transfer::Splice ? "Splice" : "Copy";
                         });

// A lone relay copies and splices once another opens: the bytes held in one way when the
// way changes must still go out first. Small kernel buffers make the upstream take a little
// at a time, so the relay holds bytes most of the time.
TEST(SocketRelayAuto, ChangingWayMidStreamKeepsTheOrder)
{
    Pair client, upstream;
    const int small = 16 * 1024;
    ::setsockopt(upstream.relayFd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(int(upstream.peer->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Without a limit Qt would keep draining the kernel buffer into its own memory, and the relay
    // would no longer be held back.
    upstream.peer->setReadBufferSize(4 * small);
    SocketRelay relay(client.relayFd, upstream.relayFd, SocketRelay::Transfer::Auto);
    relay.start();
    const QByteArray data = randomBytes(2 * 1024 * 1024, 11);
    // 2097152 / 3 rounds down to 699050; the last slice runs to the end of the data and takes the
    // two bytes left over.
    const qsizetype third = data.size() / 3;
    QByteArray got;
    // `got` grows across calls, so `size` is a total since the start, not an amount per call.
    auto readUpTo = [&](qsizetype size) {
        return waitFor([&] {
            got += upstream.peer->readAll();
            return got.size() >= size;
        });
    };

    client.peer->write(data.first(third));
    // Stopping halfway through the third leaves bytes under way when the second relay opens.
    ASSERT_TRUE(readUpTo(third / 2));
    {
        // The inner scope sets how long the second relay lives. It is gone before the last third
        // is written, so the stream sees another relay both come and go.
        Pair client2, upstream2;
        SocketRelay second(client2.relayFd, upstream2.relayFd, SocketRelay::Transfer::Auto);
        client.peer->write(data.sliced(third, third));
        ASSERT_TRUE(readUpTo(third + third / 2));
    }
    client.peer->write(data.sliced(2 * third));
    ASSERT_TRUE(readUpTo(data.size()));
    EXPECT_TRUE(got == data);
}

} // namespace
} // namespace qv::test
