// Many tunnels at once through one proxy to a local echo server.
#include "proxy_fixture.h"

#include <QTcpSocket>

#include <sys/resource.h>

namespace qv::test {
namespace {

TEST_F(ProxyTest, TwoHundredConcurrentTunnelsEchoAndAllClose)
{
    constexpr int kTunnels = 200;
    constexpr qsizetype kPayload = 64 * 1024;
    // Each tunnel holds about eight descriptors here (both ends of three connections, two pipes).
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // 200 tunnels at eight descriptors need about 1600, above a common soft limit of 1024. The
    // soft limit may rise to the hard one without privileges.
    if (limit.rlim_cur < 4096 && limit.rlim_max > limit.rlim_cur) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    Upstream echo(/*echo=*/true);
    resolver->portMap[443] = echo.port();
    // Taken once both listeners exist, so they count on both sides of the final comparison.
    const qsizetype descriptorsBefore = openDescriptors();

    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<QByteArray> sent(kTunnels), got(kTunnels);
    std::vector<bool> open(kTunnels, false);
    for (int i = 0; i < kTunnels; ++i) {
        auto c = std::make_unique<QTcpSocket>();
        QTcpSocket *s = c.get();
        // The number tells apart clients that share a letter: 1 and 27 both send 'b'.
        sent[i] = QByteArray(kPayload, char('a' + i % 26)) + QByteArray::number(i);
        QObject::connect(s, &QTcpSocket::readyRead, s, [&, s, i] {
            got[i] += s->readAll();
            // The reply may come in pieces, so it is matched on the gathered bytes. It is cut off
            // once, leaving only echoed payload in `got`.
            if (!open[i] && got[i].startsWith(kReply)) {
                open[i] = true;
                got[i].remove(0, kReply.size());
                s->write(sent[i]);
            }
        });
        s->connectToHost(QHostAddress(QHostAddress::LocalHost), proxy->listeningPort());
        // Qt buffers this until the connection is up. No events run in this loop, so all the
        // requests are pending together when waitFor() starts.
        s->write("CONNECT h HTTP/1.1\r\n\r\n");
        clients.push_back(std::move(c));
    }

    ASSERT_TRUE(waitFor(
        [&] {
            for (int i = 0; i < kTunnels; ++i) {
                if (got[i].size() < sent[i].size())
                    return false;
            }
            return true;
        },
        60'000));
    // EXPECT_TRUE keeps 64 KiB payloads out of a failure message.
    for (int i = 0; i < kTunnels; ++i)
        EXPECT_TRUE(got[i] == sent[i]) << i;
    EXPECT_EQ(resolver->calls, kTunnels);
    EXPECT_EQ(echo.accepted(), kTunnels);

    for (auto &c : clients)
        c->close();
    EXPECT_TRUE(waitFor([&] { return proxy->openConnections() == 0; }, 30'000));
    EXPECT_TRUE(waitFor([&] { return echo.openSockets() == 0; }, 30'000));
    // Destroys the client sockets before descriptors are counted, so none of this side's remain.
    clients.clear();
    // Every socket and pipe of every tunnel is closed again.
    EXPECT_TRUE(waitFor([&] { return openDescriptors() <= descriptorsBefore; }, 30'000))
        << openDescriptors() << " > " << descriptorsBefore;
}

} // namespace
} // namespace qv::test
