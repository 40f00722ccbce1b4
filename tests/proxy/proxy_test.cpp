// The local CONNECT proxy over real loopback sockets.
#include "proxy_fixture.h"

#include "framework/clock.h"
#include "proxy/proxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <QCoro/QCoroTask>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

namespace qv::test {
namespace {

// ---- Opening a tunnel ------------------------------------------------------------------------

struct RequestCase {
    const char *name;
    QList<QByteArray> chunks; // sent one after the other, each read by the proxy on its own
    quint16 expectedPort;
};

class ProxyRequestTest : public ProxyTest, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(ProxyRequestTest, OpensTunnelToResolvedAddressOnRequestedPort)
{
    const RequestCase &c = GetParam();
    auto client = connectClient();
    QByteArray sent;
    for (const QByteArray &chunk : c.chunks) {
        client->write(chunk);
        sent += chunk;
        if (&chunk != &c.chunks.last()) {
            // Let the proxy see this chunk alone before the next one goes.
            ASSERT_TRUE(waitFor([&] {
                const auto hs = handlers();
                return hs.size() == 1 && hs.first()->receivedText() == sent;
            }));
        }
    }
    EXPECT_EQ(readExactly(*client, kReply.size()), kReply);
    ASSERT_TRUE(waitFor([&] { return upstream->accepted() == 1; }));
    EXPECT_EQ(resolver->calls, 1);
    EXPECT_EQ(resolver->requestedPorts, QList<quint16>{c.expectedPort});
    EXPECT_TRUE(debug.contains(QStringLiteral("～～～～～127.0.0.1")));
    EXPECT_TRUE(debug.contains(QStringLiteral("尝试建立连接： 127.0.0.1:%1").arg(c.expectedPort)));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ProxyRequestTest,
    ::testing::Values(RequestCase{"PortGiven", {"CONNECT any.example:8443 HTTP/1.1\r\nHost: x\r\n\r\n"}, 8443},
                      RequestCase{"NoPortMeans443", {"CONNECT any.example HTTP/1.1\r\n\r\n"}, 443},
                      RequestCase{"LineInTwoChunks", {"CONNECT any.example:84", "43 HTTP/1.1\r\n\r\n"}, 8443},
                      RequestCase{"CrLfSplit", {"CONNECT h HTTP/1.1\r", "\n"}, 443},
                      RequestCase{"JunkBefore", {"GET / HTTP/1.1\r\nCONNECT h:8443 HTTP/1.1\r\n"}, 8443},
                      RequestCase{"JunkInEarlierChunk", {"hello\r\n", "CONNECT h:8443 HTTP/1.1\r\n"}, 8443},
                      RequestCase{"LeadingZerosInPort", {"CONNECT h:0443 HTTP/1.1\r\n"}, 443}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProxyTest, InvalidUtf8ChunkLeavesReceivedTextAsItWas)
{
    auto client = connectClient();
    client->write("CONNECT h");
    ASSERT_TRUE(waitFor([&] { return handlers().size() == 1 && handlers().first()->receivedText() == "CONNECT h"; }));
    handlers().first()->dataHandler(QByteArray("\xc3\x28 HTTP/1.1\r\n"));
    EXPECT_EQ(handlers().first()->receivedText(), "CONNECT h");
    EXPECT_EQ(resolver->calls, 0);

    client->write(" HTTP/1.1\r\n");
    EXPECT_EQ(readExactly(*client, kReply.size()), kReply);
}

// A chunk that is not UTF-8 is dropped whole before the tunnel is up, even when it ends the
// CONNECT line; the text so far stays and a later clean chunk completes the request.
struct DropCase {
    const char *name;
    QByteArray bad; // sent after "CONNECT h", in one write
};

class ProxyDropTest : public ProxyTest, public ::testing::WithParamInterface<DropCase>
{
protected:
    // True once the proxy has taken everything the client sent out of its socket.
    static bool drained(ClientConnectionHandler *handler)
    {
        auto *socket = handler->findChild<TcpStream *>();
        int queued = -1;
        return socket && socket->bytesAvailable() == 0
            && ::ioctl(socket->descriptor(), FIONREAD, &queued) == 0 && queued == 0;
    }
};

TEST_P(ProxyDropTest, ChunkThatIsNotUtf8IsDroppedWhole)
{
    auto client = connectClient();
    client->write("CONNECT h");
    ASSERT_TRUE(waitFor([&] { return handlers().size() == 1 && handlers().first()->receivedText() == "CONNECT h"; }));
    ClientConnectionHandler *handler = handlers().first();

    client->write(GetParam().bad);
    ASSERT_TRUE(client->waitForBytesWritten(5000));
    ASSERT_TRUE(waitFor([&] { return drained(handler); }));
    EXPECT_EQ(handler->receivedText(), "CONNECT h");
    EXPECT_EQ(resolver->calls, 0);
    EXPECT_EQ(client->bytesAvailable(), 0);

    client->write(" HTTP/1.1\r\n");
    EXPECT_EQ(readExactly(*client, kReply.size()), kReply);
    EXPECT_EQ(handler->receivedText(), "CONNECT h HTTP/1.1\r\n");
    EXPECT_EQ(resolver->calls, 1);
}

INSTANTIATE_TEST_SUITE_P(NotUtf8, ProxyDropTest,
                         ::testing::Values(DropCase{"BadByteAfterTheLine", QByteArray(" HTTP/1.1\r\n\xff")},
                                           DropCase{"TlsRecordAfterTheLine",
                                                    QByteArray(" HTTP/1.1\r\n\r\n\x16\x03\x01\x02\x00\x01\xfc", 20)},
                                           DropCase{"TruncatedSequenceAfterTheLine",
                                                    QByteArray(" HTTP/1.1\r\n\xe4\xb8")},
                                           DropCase{"BadByteInsideTheLine", QByteArray(" HTTP/1.1\xc3\x28\r\n")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProxyTest, ValidUtf8AfterTheLineOpensTheTunnelAtOnce)
{
    auto client = connectClient();
    client->write("CONNECT h HTTP/1.1\r\n\r\n\xe4\xb8\xad\xe6\x96\x87");
    EXPECT_EQ(readExactly(*client, kReply.size()), kReply);
    EXPECT_EQ(resolver->calls, 1);
}

TEST_F(ProxyTest, RepliesOnlyOnceTheUpstreamIsUp)
{
    resolver->deferred = true;
    auto client = connectClient();
    client->write("CONNECT h HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return resolver->calls == 1; }));
    EXPECT_EQ(client->bytesAvailable(), 0);
    EXPECT_EQ(upstream->accepted(), 0);

    resolver->release();
    EXPECT_EQ(readExactly(*client, kReply.size()), kReply);
    EXPECT_EQ(upstream->accepted(), 1);
}

// ---- Relaying --------------------------------------------------------------------------------

TEST_F(ProxyTest, RelaysBothDirectionsByteExact)
{
    auto client = connectClient();
    ASSERT_TRUE(openTunnel(*client, "CONNECT h:8443 HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(waitFor([&] { return upstream->accepted() == 1; }));
    QTcpSocket *server = upstream->socket(0);

    const QByteArray up = randomBytes(3 * 1024 * 1024 + 7, 1);
    const QByteArray down = randomBytes(2 * 1024 * 1024 + 3, 2);
    client->write(up);
    server->write(down);
    const QByteArray gotDown = readExactly(*client, down.size());
    ASSERT_TRUE(waitFor([&] { return upstream->received(0).size() >= up.size(); }));
    EXPECT_TRUE(gotDown == down);
    EXPECT_TRUE(upstream->received(0) == up);
}

// The tunnels' bytes move on the proxy's relay thread, never on the loop that accepts; a proxy
// that goes away mid-transfer takes that thread and every tunnel with it.
TEST(ProxyRelayThread, ProxyGoingAwayMidTransferClosesItsTunnels)
{
    Upstream upstream(/*echo=*/true);
    auto resolver = std::make_shared<FakeResolver>();
    resolver->portMap[443] = upstream.port();
    auto proxy = std::make_unique<CustomHttpsProxy>(0, resolver);
    ASSERT_NE(QCoro::waitFor(proxy->init()), nullptr);
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), proxy->listeningPort());
    client.write("CONNECT h HTTP/1.1\r\n\r\n");
    QByteArray got;
    ASSERT_TRUE(waitFor([&] {
        got += client.readAll();
        return got.size() >= ProxyTest::kReply.size();
    }));
    const auto handlers = proxy->findChildren<ClientConnectionHandler *>();
    ASSERT_EQ(handlers.size(), 1);
    ASSERT_NE(handlers.first()->relay(), nullptr);
    EXPECT_NE(handlers.first()->relay()->thread(), QThread::currentThread());

    client.write(randomBytes(8 * 1024 * 1024, 3)); // still echoing when the proxy goes
    ASSERT_TRUE(waitFor([&] { return client.bytesAvailable() > 0; }));
    proxy.reset();
    EXPECT_TRUE(waitFor([&] {
        client.readAll();
        return client.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_TRUE(waitFor([&] { return upstream.openSockets() == 0; }));
}

// Threads of this process whose name starts with `prefix`.
int threadsNamed(const QByteArray &prefix)
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix))
            ++n;
    }
    return n;
}

// Each tunnel goes to the relay thread with the fewest open relays as it opens, and a tunnel
// that closes gives its place back. Tunnels on every thread move their bytes at once and all
// arrive intact; a proxy that goes away then takes the tunnels of every thread with it, and
// the threads too.
TEST(ProxyRelayThread, TunnelsSpreadOverTheThreadsKeepTheirBytesAndCloseWithTheProxy)
{
    const int threads = CustomHttpsProxy::relayThreadCount();
    Upstream echo(/*echo=*/true);
    auto resolver = std::make_shared<FakeResolver>();
    resolver->portMap[443] = echo.port();
    auto proxy = std::make_unique<CustomHttpsProxy>(0, resolver);
    ASSERT_NE(QCoro::waitFor(proxy->init()), nullptr);
    // A thread that ended lingers a moment after its QThread says so.
    EXPECT_TRUE(waitFor([&] { return threadsNamed("proxy relay") == threads; })) << threadsNamed("proxy relay");

    struct Tunnel {
        std::unique_ptr<QTcpSocket> client;
        QThread *thread = nullptr;
        QByteArray got;
    };
    std::vector<Tunnel> tunnels;
    // Opens one tunnel and waits for the reply: by then its relay is placed.
    auto open = [&] {
        Tunnel t{std::make_unique<QTcpSocket>()};
        t.client->connectToHost(QHostAddress(QHostAddress::LocalHost), proxy->listeningPort());
        t.client->write("CONNECT h HTTP/1.1\r\n\r\n");
        if (!waitFor([&] {
                t.got += t.client->readAll();
                return t.got.size() >= ProxyTest::kReply.size();
            }))
            return false;
        t.got.remove(0, ProxyTest::kReply.size());
        const auto handlers = proxy->findChildren<ClientConnectionHandler *>();
        if (handlers.isEmpty() || !handlers.last()->relay())
            return false;
        t.thread = handlers.last()->relay()->thread();
        tunnels.push_back(std::move(t));
        return true;
    };
    auto onThread = [&](QThread *thread) {
        return std::count_if(tunnels.begin(), tunnels.end(), [&](const Tunnel &t) { return t.thread == thread; });
    };

    for (int i = 0; i < 2 * threads; ++i)
        ASSERT_TRUE(open()) << i;
    std::set<QThread *> used;
    for (const Tunnel &t : tunnels) {
        EXPECT_NE(t.thread, QThread::currentThread());
        used.insert(t.thread);
    }
    EXPECT_EQ(int(used.size()), threads);
    for (QThread *thread : used)
        EXPECT_EQ(onThread(thread), 2);

    // Both tunnels of the last thread close: the next two go there.
    QThread *last = tunnels.back().thread;
    std::erase_if(tunnels, [&](const Tunnel &t) { return t.thread == last; });
    ASSERT_TRUE(waitFor([&] { return proxy->openConnections() == int(tunnels.size()); }));
    ASSERT_TRUE(open());
    ASSERT_TRUE(open());
    EXPECT_EQ(onThread(last), 2);

    std::vector<QByteArray> sent;
    for (std::size_t i = 0; i < tunnels.size(); ++i) {
        sent.push_back(randomBytes(1024 * 1024 + qsizetype(i), quint32(100 + i)));
        tunnels[i].client->write(sent.back());
    }
    ASSERT_TRUE(waitFor(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < tunnels.size(); ++i) {
                tunnels[i].got += tunnels[i].client->readAll();
                all = all && tunnels[i].got.size() >= sent[i].size();
            }
            return all;
        },
        60'000));
    for (std::size_t i = 0; i < tunnels.size(); ++i)
        EXPECT_TRUE(tunnels[i].got == sent[i]) << i;

    // Every tunnel still echoing when the proxy goes.
    for (Tunnel &t : tunnels) {
        t.client->readAll();
        t.client->write(randomBytes(8 * 1024 * 1024, 7));
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(tunnels.begin(), tunnels.end(),
                           [](const Tunnel &t) { return t.client->bytesAvailable() > 0; });
    }));
    proxy.reset();
    EXPECT_TRUE(waitFor([] { return threadsNamed("proxy relay") == 0; })) << threadsNamed("proxy relay");
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(tunnels.begin(), tunnels.end(), [](const Tunnel &t) {
            t.client->readAll();
            return t.client->state() == QAbstractSocket::UnconnectedState;
        });
    }));
    EXPECT_TRUE(waitFor([&] { return echo.openSockets() == 0; }));
}

TEST_F(ProxyTest, BytesSentWhileOpeningGoUpstreamInOrderWithOneLookup)
{
    resolver->deferred = true;
    auto client = connectClient();
    // Text after the line in the same write (a chunk that is not UTF-8 would be dropped), then
    // binary bytes while the lookup is pending.
    const QByteArray early = QByteArray("\x16\x03\x01\x00", 4) + QByteArray(4096, 'e');
    const QByteArray late = randomBytes(256 * 1024, 4);
    client->write("CONNECT h HTTP/1.1\r\nHost: h\r\n\r\n" + early);
    ASSERT_TRUE(waitFor([&] { return resolver->calls == 1; }));
    client->write(late);
    client->write("CONNECT h HTTP/1.1\r\n"); // tunnel payload now, not a second request
    ASSERT_TRUE(client->waitForBytesWritten(5000) || client->bytesToWrite() == 0);

    resolver->release();
    EXPECT_EQ(readExactly(*client, kReply.size()), kReply);
    const QByteArray expected = early + late + "CONNECT h HTTP/1.1\r\n";
    ASSERT_TRUE(waitFor([&] { return upstream->received(0).size() >= expected.size(); }));
    EXPECT_TRUE(upstream->received(0) == expected);
    EXPECT_EQ(resolver->calls, 1);
    EXPECT_EQ(upstream->accepted(), 1);
}

// The request's own header lines end at the empty line; only what follows is tunnel payload.
struct HeadCase {
    const char *name;
    QList<QByteArray> beforeReply; // sent while the lookup is pending
    QByteArray afterReply;
    QByteArray expectedUpstream;
};

class ProxyHeadTest : public ProxyTest, public ::testing::WithParamInterface<HeadCase>
{
};

TEST_P(ProxyHeadTest, OnlyBytesAfterTheRequestHeadGoUpstream)
{
    const HeadCase &c = GetParam();
    resolver->deferred = true;
    auto client = connectClient();
    for (const QByteArray &chunk : c.beforeReply) {
        client->write(chunk);
        ASSERT_TRUE(client->waitForBytesWritten(5000) || client->bytesToWrite() == 0);
    }
    ASSERT_TRUE(waitFor([&] { return resolver->calls == 1; }));
    resolver->release();
    ASSERT_EQ(readExactly(*client, kReply.size()), kReply);
    ASSERT_TRUE(waitFor([&] { return upstream->accepted() == 1; }));
    client->write(c.afterReply);
    ASSERT_TRUE(waitFor([&] { return upstream->received(0).size() >= c.expectedUpstream.size(); }));
    EXPECT_EQ(upstream->received(0), c.expectedUpstream);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, ProxyHeadTest,
    ::testing::Values(
        HeadCase{"LineOnly", {"CONNECT h:443 HTTP/1.1\r\n"}, "payload", "payload"},
        HeadCase{"LineAndEmptyLine", {"CONNECT h HTTP/1.1\r\n\r\n"}, "payload", "payload"},
        HeadCase{"HeadersThenPipelinedPayload",
                 {"CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\nUser-Agent: t\r\n\r\n\x16\x03\x01"},
                 "rest",
                 "\x16\x03\x01rest"},
        HeadCase{"HeadersInLaterChunk", {"CONNECT h HTTP/1.1\r\n", "Host: h\r\n", "\r\nearly"}, "+late", "early+late"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProxyTest, TwoClientsGetIndependentTunnels)
{
    auto a = connectClient();
    auto b = connectClient();
    ASSERT_TRUE(openTunnel(*a, "CONNECT a HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(waitFor([&] { return upstream->accepted() == 1; }));
    ASSERT_TRUE(openTunnel(*b, "CONNECT b:8443 HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(waitFor([&] { return upstream->accepted() == 2; }));

    a->write("from a");
    b->write("from b");
    upstream->socket(0)->write("to a");
    upstream->socket(1)->write("to b");
    EXPECT_EQ(readExactly(*a, 4), "to a");
    EXPECT_EQ(readExactly(*b, 4), "to b");
    ASSERT_TRUE(waitFor([&] { return upstream->received(0).size() == 6 && upstream->received(1).size() == 6; }));
    EXPECT_EQ(upstream->received(0), "from a");
    EXPECT_EQ(upstream->received(1), "from b");

    a->close();
    ASSERT_TRUE(waitFor([&] { return upstream->socket(0)->state() == QAbstractSocket::UnconnectedState; }));
    b->write("still here");
    ASSERT_TRUE(waitFor([&] { return upstream->received(1).endsWith("still here"); }));
    EXPECT_EQ(upstream->socket(1)->state(), QAbstractSocket::ConnectedState);
}

TEST_F(ProxyTest, SlowReaderBoundsWhatTheProxyHolds)
{
    auto client = connectClient();
    client->setReadBufferSize(256 * 1024); // the client takes no more until it reads
    ASSERT_TRUE(openTunnel(*client, "CONNECT h HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(waitFor([&] { return upstream->accepted() == 1; }));
    auto *relay = handlers().first()->relay();
    ASSERT_NE(relay, nullptr);

    const QByteArray down = randomBytes(48 * 1024 * 1024, 5);
    upstream->socket(0)->write(down);
    QByteArray got;
    qint64 most = 0;
    waitFor(
        [&] {
            most = std::max(most, relay ? relay->heldBytes() : 0);
            got += client->read(256 * 1024);
            return got.size() >= down.size();
        },
        60'000);
    EXPECT_TRUE(got == down) << got.size();
    EXPECT_GT(most, 0);
    EXPECT_LE(most, 2 * 1024 * 1024);
}

// ---- Closing ---------------------------------------------------------------------------------

enum class Side { Client, Upstream };
struct CloseCase {
    const char *name;
    Side side;
    bool reset; // an abortive close (RST) instead of an orderly one
};

class ProxyCloseTest : public ProxyTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(ProxyCloseTest, EndOfOneSideClosesTheOtherAfterItsLastBytes)
{
    const CloseCase &c = GetParam();
    auto client = connectClient();
    ASSERT_TRUE(openTunnel(*client, "CONNECT h HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(waitFor([&] { return upstream->accepted() == 1; }));
    QTcpSocket *server = upstream->socket(0);
    QTcpSocket *closing = c.side == Side::Client ? client.get() : server;
    QTcpSocket *other = c.side == Side::Client ? server : client.get();

    const QByteArray last = randomBytes(512 * 1024, 6);
    if (!c.reset) {
        closing->write(last);
        closing->disconnectFromHost();
    } else {
        closing->abort();
    }
    ASSERT_TRUE(waitFor([&] { return other->state() == QAbstractSocket::UnconnectedState; }));
    if (!c.reset) {
        const QByteArray got = c.side == Side::Client ? upstream->received(0) : other->readAll();
        EXPECT_TRUE(got == last) << got.size();
    }
    EXPECT_TRUE(waitFor([&] { return proxy->openConnections() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Ends, ProxyCloseTest,
                         ::testing::Values(CloseCase{"ClientCloses", Side::Client, false},
                                           CloseCase{"UpstreamCloses", Side::Upstream, false},
                                           CloseCase{"ClientResets", Side::Client, true},
                                           CloseCase{"UpstreamResets", Side::Upstream, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Requests that get no tunnel -------------------------------------------------------------

struct NoTunnelCase {
    const char *name;
    QByteArray request;
    bool closedByProxy; // false: left open until the client goes
};

class ProxyNoTunnelTest : public ProxyTest, public ::testing::WithParamInterface<NoTunnelCase>
{
};

TEST_P(ProxyNoTunnelTest, GetsNoAnswerAndListenerKeepsAccepting)
{
    const NoTunnelCase &c = GetParam();
    auto client = connectClient();
    client->write(c.request);
    if (c.closedByProxy) {
        EXPECT_TRUE(waitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    } else {
        ASSERT_TRUE(waitFor([&] {
            const auto hs = handlers();
            return hs.size() == 1 && hs.first()->receivedText() == c.request;
        }));
        EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
    }
    EXPECT_EQ(client->readAll(), QByteArray());
    EXPECT_EQ(resolver->calls, 0);
    EXPECT_EQ(upstream->accepted(), 0);
    client->close();

    auto next = connectClient();
    EXPECT_TRUE(openTunnel(*next, "CONNECT h HTTP/1.1\r\n\r\n"));
}

INSTANTIATE_TEST_SUITE_P(BadInput, ProxyNoTunnelTest,
                         ::testing::Values(NoTunnelCase{"Garbage", QByteArray("\x01\x02garbage\r\n\r\n"), false},
                                           NoTunnelCase{"LowerCaseMethod", "connect h:443 HTTP/1.1\r\n\r\n", false},
                                           NoTunnelCase{"Http10", "CONNECT h:443 HTTP/1.0\r\n\r\n", false},
                                           NoTunnelCase{"HostWithColon", "CONNECT [::1]:443 HTTP/1.1\r\n\r\n", false},
                                           NoTunnelCase{"NoCrLf", "CONNECT h:443 HTTP/1.1\n\n", false},
                                           NoTunnelCase{"OtherMethod", "GET / HTTP/1.1\r\n\r\n", false},
                                           NoTunnelCase{"PortZero", "CONNECT h:0 HTTP/1.1\r\n", true},
                                           NoTunnelCase{"PortTooLarge", "CONNECT h:65536 HTTP/1.1\r\n", true},
                                           NoTunnelCase{"PortOverflows", "CONNECT h:18446744073709551617 HTTP/1.1\r\n",
                                                        true},
                                           NoTunnelCase{"NeverEndingLine", QByteArray(9000, 'A'), true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProxyTest, RequestHeadLimitIsEightKiB)
{
    const QByteArray line = "CONNECT h HTTP/1.1\r\n";
    for (const qsizetype total :
         {ClientConnectionHandler::kMaxRequestHead, ClientConnectionHandler::kMaxRequestHead + 1}) {
        SCOPED_TRACE(total);
        auto client = connectClient();
        const QByteArray junk(total - line.size(), 'x');
        client->write(junk + line);
        if (total <= ClientConnectionHandler::kMaxRequestHead) {
            EXPECT_EQ(readExactly(*client, kReply.size()), kReply);
        } else {
            EXPECT_TRUE(waitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
            EXPECT_EQ(client->readAll(), QByteArray());
        }
        client->close();
    }
    EXPECT_EQ(resolver->calls, 1);
}

// Bytes dropped as not UTF-8 count towards the head limit like the text that was kept: the
// CONNECT line must end within 8 KiB of everything the client sent.
TEST_F(ProxyTest, DroppedChunksCountTowardsTheHeadLimit)
{
    const QByteArray start = "CONNECT h";
    const QByteArray rest = " HTTP/1.1\r\n";
    const qsizetype room = ClientConnectionHandler::kMaxRequestHead - start.size() - rest.size();
    for (const qsizetype dropped : {room, room + 1}) {
        SCOPED_TRACE(dropped);
        auto client = connectClient();
        client->write(start);
        ASSERT_TRUE(waitFor([&] { return !handlers().isEmpty() && handlers().last()->receivedText() == start; }));
        QPointer<ClientConnectionHandler> handler = handlers().last();
        // Chunks of bad bytes, each dropped whole.
        for (qsizetype left = dropped; left > 0; left -= 1000)
            handler->dataHandler(QByteArray(std::min<qsizetype>(left, 1000), '\xff'));
        client->write(rest);
        if (dropped <= room) {
            EXPECT_EQ(readExactly(*client, kReply.size()), kReply);
        } else {
            EXPECT_TRUE(waitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
            EXPECT_EQ(client->readAll(), QByteArray());
        }
        client->close();
        ASSERT_TRUE(waitFor([&] { return proxy->openConnections() == 0; }));
    }
    EXPECT_EQ(resolver->calls, 1);
}

// A connection whose CONNECT line has not come 10 seconds after it was accepted is closed, what
// ever it sent so far; one whose line came in time is a tunnel and stays.
struct IdleHeadCase {
    const char *name;
    QByteArray sent;
    bool closes;
};

class ProxyHeadTimeoutTest : public ProxyTest, public ::testing::WithParamInterface<IdleHeadCase>
{
};

TEST_P(ProxyHeadTimeoutTest, HeadsThatNeverEndAreClosedAfterTenSeconds)
{
    FakeClock clock;
    ClockOverride useFakeClock(clock);
    auto client = connectClient();
    ASSERT_TRUE(waitFor([&] { return proxy->openConnections() == 1; }));
    if (!GetParam().sent.isEmpty()) {
        client->write(GetParam().sent);
        ASSERT_TRUE(waitFor([&] { return handlers().size() == 1 && !handlers().first()->receivedText().isEmpty(); }));
    }
    clock.advance(std::chrono::milliseconds(9'999));
    QCoreApplication::processEvents();
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
    clock.advance(std::chrono::milliseconds(1));
    if (GetParam().closes) {
        EXPECT_TRUE(waitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(client->readAll(), QByteArray());
        EXPECT_TRUE(waitFor([&] { return proxy->openConnections() == 0; }));
    } else {
        EXPECT_EQ(readExactly(*client, kReply.size()), kReply);
        QCoreApplication::processEvents();
        EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
        EXPECT_EQ(proxy->openConnections(), 1);
        client->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Heads, ProxyHeadTimeoutTest,
                         ::testing::Values(IdleHeadCase{"NothingSent", {}, true},
                                           IdleHeadCase{"HalfALine", "CONNECT h:443 HTTP/1.", true},
                                           IdleHeadCase{"OtherRequest", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", true},
                                           IdleHeadCase{"CompleteLine", "CONNECT h:443 HTTP/1.1\r\n\r\n", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The default cap fits in half the descriptor limit as many open tunnels as it counts for
// each, and a tunnel holds no more than that: both its sockets, and a pipe each way unless it
// copies.
std::string transferName(SocketRelay::Transfer transfer)
{
    switch (transfer) {
    case SocketRelay::Transfer::Auto:
        return "Auto";
    case SocketRelay::Transfer::Splice:
        return "Splice";
    case SocketRelay::Transfer::Copy:
        return "Copy";
    }
    return {};
}

class ProxyTunnelDescriptorsTest : public ProxyTest, public ::testing::WithParamInterface<SocketRelay::Transfer>
{
};

TEST_P(ProxyTunnelDescriptorsTest, DefaultCapCountsWhatAnOpenTunnelHolds)
{
    ProxyOptions options;
    options.transfer = GetParam();
    proxy->setOptions(options);
    const int perTunnel = CustomHttpsProxy::tunnelDescriptors(GetParam());
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(proxy->connectionCap(), int(std::min<rlim_t>(limit.rlim_cur, 1 << 20) / 2 / rlim_t(perTunnel)));

    const qsizetype before = openDescriptors();
    auto client = connectClient();
    ASSERT_TRUE(openTunnel(*client, "CONNECT h HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(waitFor([&] { return upstream->accepted() == 1; }));
    // Two are the test's: its client and the upstream's end.
    EXPECT_EQ(openDescriptors() - before - 2, perTunnel);
    client->close();
}

INSTANTIATE_TEST_SUITE_P(Transfers, ProxyTunnelDescriptorsTest,
                         ::testing::Values(SocketRelay::Transfer::Splice, SocketRelay::Transfer::Auto,
                                           SocketRelay::Transfer::Copy),
                         [](const auto &info) { return transferName(info.param); });

// A tunnel through which no byte moves for the idle limit is closed on both ends, never before;
// one whose client or upstream sends now and then stays, and goes once quiet. So does one whose
// client stops reading while bytes wait for it: it gets every one of them when it reads again.
struct IdleTunnelCase {
    const char *name;
    std::optional<Side> talks; // sends a few bytes every half period for four periods
    std::optional<SocketRelay::Transfer> pausedReader; // the client reads nothing for three minutes
};

class ProxyIdleTunnelTest : public ProxyTest, public ::testing::WithParamInterface<IdleTunnelCase>
{
};

TEST_P(ProxyIdleTunnelTest, QuietForTheIdleLimitClosesTheTunnel)
{
    FakeClock clock;
    ClockOverride useFakeClock(clock);
    const std::chrono::milliseconds idle = ProxyOptions{}.idle;
    if (const auto transfer = GetParam().pausedReader) {
        ProxyOptions options;
        options.transfer = *transfer;
        proxy->setOptions(options);
    }
    auto client = connectClient();
    ASSERT_TRUE(openTunnel(*client, "CONNECT h HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(waitFor([&] { return upstream->accepted() == 1; }));
    QTcpSocket *server = upstream->socket(0);

    if (GetParam().pausedReader) {
        // The pause spans two idle checks, the second after a whole period without a byte read.
        clock.advance(idle * 3 / 4);
        client->setReadBufferSize(64 * 1024); // takes nothing more off its socket until read
        const QByteArray down = randomBytes(48 * 1024 * 1024, 7);
        server->write(down);
        SocketRelay *relay = handlers().first()->relay();
        ASSERT_NE(relay, nullptr);
        quint64 read = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                // At rest: the relay holds bytes and reads no more; the upstream still has some to send.
                const quint64 before = std::exchange(read, relay->bytesRead());
                return before == read && relay->heldBytes() > 0 && server->bytesToWrite() > 0;
            },
            60'000));
        clock.advance(std::chrono::minutes(3));
        EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState) << "a paused reader keeps its tunnel";
        EXPECT_EQ(proxy->openConnections(), 1);
        client->setReadBufferSize(0); // reads again
        QByteArray got;
        waitFor(
            [&] {
                got += client->readAll();
                return got.size() >= down.size();
            },
            60'000);
        EXPECT_TRUE(got == down) << got.size();
    }

    if (const std::optional<Side> talks = GetParam().talks) {
        QByteArray heard;
        for (int i = 0; i < 8; ++i) {
            clock.advance(idle / 2);
            const QByteArray chunk = "ping " + QByteArray::number(i);
            if (*talks == Side::Client) {
                client->write(chunk);
                EXPECT_TRUE(waitFor([&] { return upstream->received(0).endsWith(chunk); })) << i;
            } else {
                server->write(chunk);
                EXPECT_TRUE(waitFor([&] { return (heard += client->readAll()).endsWith(chunk); })) << i;
            }
        }
        EXPECT_EQ(proxy->openConnections(), 1) << "kept while it talks";
    }

    clock.advance(idle - std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState) << "not before a whole idle period";
    EXPECT_EQ(proxy->openConnections(), 1);
    // Closed within a second period of silence at the latest.
    clock.advance(idle + std::chrono::milliseconds(1));
    EXPECT_TRUE(waitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(waitFor([&] { return upstream->openSockets() == 0; }));
    EXPECT_TRUE(waitFor([&] { return proxy->openConnections() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Tunnels, ProxyIdleTunnelTest,
                         ::testing::Values(IdleTunnelCase{"Silent", std::nullopt},
                                           IdleTunnelCase{"ClientTalks", Side::Client},
                                           IdleTunnelCase{"UpstreamTalks", Side::Upstream},
                                           IdleTunnelCase{"ReaderPausedSplicing", {}, SocketRelay::Transfer::Splice},
                                           IdleTunnelCase{"ReaderPausedCopying", {}, SocketRelay::Transfer::Copy}),
                         [](const auto &info) { return std::string(info.param.name); });

// At the cap, a connection still waiting for its request head gives way to a new one, the one
// quiet longest first; a tunnel never does, and with every slot a tunnel the new connection is
// closed at once. Heads held open (or re-opened as fast as they are closed) so never shut the
// proxy to a client that sends its CONNECT line.
struct CapCase {
    const char *name;
    // Per held connection: nullptr opens a tunnel, any other text is sent as an unfinished head.
    std::vector<const char *> held;
    // Sent afterwards on held connections by index: they are heard from again.
    std::vector<std::pair<int, const char *>> later;
    int dropped; // the held connection that gives way; -1: the newcomer is refused
};

class ProxyCapTest : public ProxyTest, public ::testing::WithParamInterface<CapCase>
{
};

TEST_P(ProxyCapTest, NewConnectionAtTheCap)
{
    const CapCase &c = GetParam();
    ProxyOptions options;
    options.maxConnections = int(c.held.size());
    proxy->setOptions(options);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (const char *first : c.held) {
        held.push_back(connectClient());
        if (!first)
            ASSERT_TRUE(openTunnel(*held.back(), "CONNECT h HTTP/1.1\r\n\r\n"));
        else
            held.back()->write(first);
        const int n = int(held.size());
        ASSERT_TRUE(waitFor([&] { return proxy->openConnections() == n; }));
    }
    const auto heard = [this](const QByteArray &text) {
        const auto all = handlers();
        return std::any_of(all.begin(), all.end(),
                           [&](ClientConnectionHandler *h) { return h->receivedText().endsWith(text); });
    };
    for (const char *first : c.held) {
        if (first && *first) {
            ASSERT_TRUE(waitFor([&] { return heard(first); }));
        }
    }
    for (const auto &[i, text] : c.later) {
        held[std::size_t(i)]->write(text);
        ASSERT_TRUE(waitFor([&] { return heard(text); }));
    }

    auto newcomer = connectClient();
    if (c.dropped < 0) {
        EXPECT_TRUE(waitFor([&] { return newcomer->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_TRUE(debug.contains(QStringLiteral("serverSocket: %1 connections open").arg(c.held.size())));
        // A slot that frees takes the next one.
        held.front()->close();
        ASSERT_TRUE(waitFor([&] { return proxy->openConnections() == int(c.held.size()) - 1; }));
        newcomer = connectClient();
    }
    ASSERT_TRUE(openTunnel(*newcomer, "CONNECT h HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(proxy->openConnections(), int(c.held.size()));
    if (c.dropped >= 0) {
        EXPECT_TRUE(
            waitFor([&] { return held[std::size_t(c.dropped)]->state() == QAbstractSocket::UnconnectedState; }));
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (int(i) != c.dropped) {
                EXPECT_EQ(held[i]->state(), QAbstractSocket::ConnectedState) << "connection " << i;
            }
        }
        EXPECT_FALSE(debug.contains(QStringLiteral("serverSocket: "))) << "nobody was refused";
    }
    newcomer->close();
    for (auto &h : held)
        h->close();
}

INSTANTIATE_TEST_SUITE_P(
    Slots, ProxyCapTest,
    ::testing::Values(
        CapCase{"EveryTunnelUp", {nullptr, nullptr, nullptr}, {}, -1},
        CapCase{"SilentHeadsOldestGoes", {"", "", ""}, {}, 0},
        CapCase{"HalfLineAmongTunnels", {nullptr, "CONNECT h:443 HTTP/1.", nullptr}, {}, 1},
        CapCase{"HeardFromAgainStays", {"", "", ""}, {{0, "CONN"}}, 1},
        CapCase{"OtherRequestGoesFirst", {"CONNECT h:4", "GET / HTTP/1.1\r\n\r\n", ""}, {{0, "43 HT"}, {2, "C"}}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Failures while opening ------------------------------------------------------------------

TEST_F(ProxyTest, RefusedUpstreamClosesClientWithoutReply)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
    resolver->portMap[443] = closed.serverPort();
    closed.close(); // nothing listens there any more

    auto client = connectClient();
    client->write("CONNECT h HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(waitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client->readAll(), QByteArray());
    EXPECT_TRUE(debug.contains(QStringLiteral("Server error ")));
}

TEST_F(ProxyTest, UpstreamConnectTimesOutAfterSixtySeconds)
{
    FakeClock clock;
    ClockOverride useFakeClock(clock);
    HangingListener hanging;
    resolver->portMap[443] = hanging.port();

    auto client = connectClient();
    client->write("CONNECT h HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return resolver->requestedPorts.size() == 1; }));
    clock.advance(std::chrono::milliseconds(59'999));
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(waitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client->readAll(), QByteArray());
    EXPECT_TRUE(debug.contains(QStringLiteral("Server error connection timed out")));
}

TEST_F(ProxyTest, ClosingTunnelWhoseClientTakesNothingIsCutAfterTheLinger)
{
    FakeClock clock;
    ClockOverride useFakeClock(clock);
    auto client = connectClient();
    client->setReadBufferSize(64 * 1024);
    ASSERT_TRUE(openTunnel(*client, "CONNECT h HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(waitFor([&] { return upstream->accepted() == 1; }));
    auto *relay = handlers().first()->relay();
    ASSERT_NE(relay, nullptr);

    // More than the kernel and the relay can hold for a client that reads nothing.
    upstream->socket(0)->write(QByteArray(64 * 1024 * 1024, 'z'));
    ASSERT_TRUE(waitFor([&] { return relay->heldBytes() > 0; }));
    // The client ends its side but never reads what the upstream sent.
    ::shutdown(int(client->socketDescriptor()), SHUT_WR);
    // The tunnel is closing: its linger timer has taken the place of its idle watch.
    ClientConnectionHandler *handler = handlers().first();
    ASSERT_TRUE(waitFor([&] { return handler->isClosing() && clock.activeTimers() == 1; }));
    EXPECT_GT(relay->heldBytes(), 0);
    clock.advance(std::chrono::seconds(29));
    EXPECT_EQ(proxy->openConnections(), 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(waitFor([&] { return proxy->openConnections() == 0; }));
    EXPECT_TRUE(waitFor([&] {
        client->readAll();
        return client->state() == QAbstractSocket::UnconnectedState;
    }));
}

TEST_F(ProxyTest, ClientVanishingWhileLookingUpDropsTheTunnel)
{
    resolver->deferred = true;
    auto client = connectClient();
    client->write("CONNECT h HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return resolver->calls == 1; }));
    client->abort();
    ASSERT_TRUE(waitFor([&] { return proxy->openConnections() == 0 && handlers().isEmpty(); }));
    resolver->release(); // the answer finds nobody
    EXPECT_TRUE(resolver->requestedPorts.isEmpty());
    EXPECT_EQ(upstream->accepted(), 0);
}

TEST_F(ProxyTest, ClientVanishingWhileConnectingAbortsTheUpstream)
{
    HangingListener hanging;
    resolver->portMap[443] = hanging.port();
    auto client = connectClient();
    client->write("CONNECT h HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return resolver->requestedPorts.size() == 1; }));
    client->close();
    EXPECT_TRUE(waitFor([&] { return proxy->openConnections() == 0 && handlers().isEmpty(); }));
}

TEST_F(ProxyTest, ListenerAcceptsAgainAfterRunningOutOfDescriptors)
{
    FakeClock clock;
    ClockOverride useFakeClock(clock);
    // Sockets made now, connected once no descriptor is left for the proxy's accept.
    int raw[2] = {::socket(AF_INET, SOCK_STREAM, 0), ::socket(AF_INET, SOCK_STREAM, 0)};
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 3; // below what is open: every new descriptor fails
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(proxy->listeningPort());
    for (int fd : raw)
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // The listener steps aside: it checks for free descriptors before each accept.
    const bool refused = waitFor([&] { return proxy->acceptPaused(); });
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(refused);
    clock.advance(std::chrono::milliseconds(100)); // the listener tries again

    for (int fd : raw) {
        const char request[] = "CONNECT h HTTP/1.1\r\n\r\n";
        ASSERT_EQ(::send(fd, request, sizeof request - 1, 0), ssize_t(sizeof request - 1));
        QByteArray reply;
        EXPECT_TRUE(waitFor([&] {
            char buf[64];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                reply.append(buf, n);
            return reply.size() >= kReply.size();
        }));
        EXPECT_EQ(reply, kReply);
        ::close(fd);
    }
}

// A port another program holds leaves the program without a proxy: its users know that port
// and no other, so listening elsewhere would serve nobody.
TEST(ProxyListen, PortInUseLeavesNoProxy)
{
    DebugLines debug;
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const qsizetype before = openDescriptors();
    CustomHttpsProxy proxy(taken.serverPort(), std::make_shared<FakeResolver>());
    EXPECT_EQ(QCoro::waitFor(proxy.init()), nullptr);
    EXPECT_EQ(proxy.serverSocket(), nullptr);
    EXPECT_EQ(proxy.listeningPort(), 0);
    EXPECT_EQ(debug.lines().filter(QStringLiteral("serverSocket")),
              QStringList{QStringLiteral("serverSocket 处理异常") + qt_error_string(EADDRINUSE)});
    EXPECT_EQ(openDescriptors(), before) << "nothing listens, nothing is kept";
}

} // namespace
} // namespace qv::test
