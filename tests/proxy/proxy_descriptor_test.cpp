// Idle connections from a local process against a proxy whose process may open only 64
// descriptors: half-sent CONNECT heads, and tunnels that completed their CONNECT and then sent
// nothing. The proxy runs in a child process (a low limit would hurt every other test) with
// nothing else of its own; this process plays the clients and the upstream server, and drives
// the child's clock over its standard input.
#include "proxy_fixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace qv::test {
namespace {

// QV_PROXY_CHILD_LIMIT sets another limit for a run by hand.
rlim_t childDescriptors()
{
    const int set = qEnvironmentVariableIntValue("QV_PROXY_CHILD_LIMIT");
    return set > 0 ? rlim_t(set) : 64;
}
constexpr int kHalfOpen = 1000;

// The child: a proxy under the low limit with a fake clock, tunnelling to this process's
// upstream server, answering one line per command on its standard input ("status",
// "advance <ms>", "quit").
TEST(ProxyDescriptorChild, DISABLED_Serve)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = childDescriptors();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    FakeClock clock;
    ClockOverride useFakeClock(clock);
    auto resolver = std::make_shared<FakeResolver>();
    resolver->portMap[443] = quint16(qEnvironmentVariableIntValue("QV_PROXY_CHILD_UPSTREAM"));
    CustomHttpsProxy proxy(0, resolver);
    ProxyOptions options;
    options.maxConnections = qEnvironmentVariableIntValue("QV_PROXY_CHILD_CAP");
    proxy.setOptions(options);
    ASSERT_NE(QCoro::waitFor(proxy.init()), nullptr);
    std::printf("port %d cap %d idle %lld fds %d\n", proxy.listeningPort(), proxy.connectionCap(),
                qlonglong(options.idle.count()), int(openDescriptors()));
    std::fflush(stdout);

    QEventLoop loop;
    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &loop, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            loop.quit();
            return;
        }
        input.append(buf, n);
        qsizetype end;
        while ((end = input.indexOf('\n')) >= 0) {
            const QByteArray line = input.left(end);
            input.remove(0, end + 1);
            if (line.startsWith("advance ")) {
                clock.advance(std::chrono::milliseconds(line.mid(8).toLongLong()));
                std::printf("advanced\n");
            } else if (line == "status") {
                std::printf("open %d paused %d fds %d\n", proxy.openConnections(), int(proxy.acceptPaused()),
                            int(openDescriptors()));
            } else {
                loop.quit();
            }
            std::fflush(stdout);
        }
    });
    loop.exec();
}

class ProxyChild
{
public:
    ProxyChild(int cap, quint16 upstreamPort)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_PROXY_CHILD_CAP"), QString::number(cap));
        env.insert(QStringLiteral("QV_PROXY_CHILD_UPSTREAM"), QString::number(upstreamPort));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({QStringLiteral("--gtest_filter=ProxyDescriptorChild.DISABLED_Serve"),
                                QStringLiteral("--gtest_also_run_disabled_tests")});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
    }
    ~ProxyChild()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
    }
    // The next line of the child's answer that starts with `prefix` (gtest's own lines skipped).
    // Waits on this loop: the upstream server the child's tunnels reach lives here.
    QByteArray line(const QByteArray &prefix)
    {
        QByteArray found;
        waitFor([&] {
            while (found.isEmpty() && m_process.canReadLine()) {
                const QByteArray l = m_process.readLine().trimmed();
                m_seen.append(l);
                if (l.startsWith(prefix))
                    found = l;
            }
            return !found.isEmpty();
        });
        return found;
    }
    QByteArray ask(const QByteArray &command, const QByteArray &answer)
    {
        m_process.write(command + '\n');
        return line(answer);
    }
    // How many lines the child wrote so far hold `text` (its debug lines included).
    qsizetype seen(const QByteArray &text) const
    {
        return std::count_if(m_seen.begin(), m_seen.end(), [&](const QByteArray &l) { return l.contains(text); });
    }

private:
    QProcess m_process;
    QList<QByteArray> m_seen;
};

// One number after `key` in a line such as "open 12 paused 0".
int field(const QByteArray &line, const QByteArray &key)
{
    const QList<QByteArray> parts = line.split(' ');
    const qsizetype at = parts.indexOf(key);
    return at >= 0 && at + 1 < parts.size() ? parts[at + 1].toInt() : -1;
}

void raiseOwnLimit()
{
    // This side holds the clients' ends and the upstream's.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 4096 && limit.rlim_max > limit.rlim_cur) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Opens a connection without waiting for it; -1 when no descriptor was left here.
int connectRaw(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    return fd;
}

// Whether the proxy closed (or reset) this connection; one it has not taken off its queue yet
// looks open.
bool closedByProxy(int fd)
{
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
}

enum class Outcome { Tunnel, Refused, Hanging };

// Asks for a tunnel on a new connection, with no time passing on the child's clock.
Outcome requestTunnel(QTcpSocket &client, quint16 port)
{
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    client.write("CONNECT h HTTP/1.1\r\n\r\n");
    QByteArray got;
    waitFor([&] {
        got += client.readAll();
        return got.size() >= ProxyTest::kReply.size() || client.state() == QAbstractSocket::UnconnectedState;
    });
    if (got.startsWith(ProxyTest::kReply))
        return Outcome::Tunnel;
    return client.state() == QAbstractSocket::UnconnectedState && got.isEmpty() ? Outcome::Refused : Outcome::Hanging;
}

// A new tunnel opens and echoes.
void expectTunnel(quint16 port, const char *when)
{
    QTcpSocket client;
    ASSERT_EQ(requestTunnel(client, port), Outcome::Tunnel) << when;
    const QByteArray payload = randomBytes(4096, 7);
    client.write(payload);
    QByteArray echoed;
    waitFor([&] {
        echoed += client.readAll();
        return echoed.size() >= payload.size();
    });
    EXPECT_EQ(echoed, payload) << when;
}

// With the default cap the proxy holds at most the tunnels that half its descriptors can take;
// with a cap above what the descriptors allow, the free-descriptor check stops it first. Either
// way a connection beyond is closed at once (never left in the queue, where it would hang), the
// listener never steps aside, the idle connections time out, and a new tunnel opens afterwards.
struct LimitCase {
    const char *name;
    bool capAboveTheLimit; // as many connections as descriptors; otherwise the default cap
    const char *refusal; // the debug line of the first refusal
};

class ProxyDescriptorLimit : public ::testing::TestWithParam<LimitCase>
{
protected:
    void SetUp() override
    {
        raiseOwnLimit();
        child = std::make_unique<ProxyChild>(GetParam().capAboveTheLimit ? int(childDescriptors()) : 0, echo.port());
        const QByteArray hello = child->line("port ");
        ASSERT_FALSE(hello.isEmpty()) << "the child did not start";
        port = quint16(field(hello, "port"));
        cap = field(hello, "cap");
        idle = field(hello, "idle");
        if (GetParam().capAboveTheLimit) {
            EXPECT_EQ(cap, int(childDescriptors()));
        } else {
            EXPECT_EQ(cap, int(childDescriptors()) / 2 / CustomHttpsProxy::tunnelDescriptors(ProxyOptions{}.transfer));
        }
    }
    void TearDown() override
    {
        child->ask("status", "open "); // every line before it is in
        EXPECT_EQ(child->seen("serverSocket accept:"), 0) << "no accept failed: the listener never waited for one";
        child.reset();
    }
    QByteArray status() { return child->ask("status", "open "); }
    void advance(int ms) { EXPECT_EQ(child->ask("advance " + QByteArray::number(ms), "advanced"), "advanced"); }

    Upstream echo{/*echo=*/true};
    std::unique_ptr<ProxyChild> child;
    quint16 port = 0;
    int cap = 0;
    int idle = 0;
};

TEST_P(ProxyDescriptorLimit, IdleTunnelsFillUpToTheCapAndTheNextIsRefusedAtOnceUntilTheyTimeOut)
{
    // Tunnels that complete their CONNECT and then send nothing, one after the other until the
    // proxy refuses one; never more than its descriptors could hold.
    std::vector<std::unique_ptr<QTcpSocket>> tunnels;
    Outcome last = Outcome::Tunnel;
    while (last == Outcome::Tunnel && tunnels.size() <= childDescriptors()) {
        tunnels.push_back(std::make_unique<QTcpSocket>());
        last = requestTunnel(*tunnels.back(), port);
    }
    ASSERT_EQ(last, Outcome::Refused) << "connection " << tunnels.size() << " was neither served nor refused";
    tunnels.pop_back();
    const int held = int(tunnels.size());
    const QByteArray full = status();
    std::printf("%d idle tunnels held at RLIMIT_NOFILE %d (%d descriptors open), the next one refused at once\n", held,
                int(childDescriptors()), field(full, "fds"));
    EXPECT_EQ(child->seen(GetParam().refusal), 1);
    if (GetParam().capAboveTheLimit) {
        EXPECT_GT(held, 0);
        EXPECT_LT(held, cap);
    } else {
        EXPECT_EQ(held, cap);
    }
    EXPECT_EQ(field(full, "open"), held);
    EXPECT_EQ(field(full, "paused"), 0);
    // However many more come, each is closed at once: none waits in the queue.
    for (int i = 0; i < 20; ++i) {
        QTcpSocket more;
        EXPECT_EQ(requestTunnel(more, port), Outcome::Refused) << "connection " << held + 1 + i;
    }

    // Silent for the idle limit, every tunnel is closed, on both ends; then a new one opens.
    advance(idle - 1);
    EXPECT_EQ(field(status(), "open"), held) << "not before the idle limit";
    advance(1);
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(tunnels.begin(), tunnels.end(),
                           [](const auto &t) { return t->state() == QAbstractSocket::UnconnectedState; });
    }));
    EXPECT_TRUE(waitFor([&] { return echo.openSockets() == 0; }));
    EXPECT_TRUE(waitFor([&] {
        const QByteArray s = status();
        return field(s, "open") == 0 && field(s, "paused") == 0;
    }));
    expectTunnel(port, "once the idle tunnels timed out");
}

TEST_P(ProxyDescriptorLimit, ThousandIdleHeadsNeitherStarveNorStopTheListener)
{
    std::vector<int> heads;
    for (int i = 0; i < kHalfOpen; ++i) {
        const int fd = connectRaw(port);
        ASSERT_GE(fd, 0);
        heads.push_back(fd);
    }
    // Each head sends the start of a CONNECT line that never ends, once it is through.
    std::vector<bool> done(heads.size(), false);
    ASSERT_TRUE(waitFor(
        [&] {
            for (std::size_t i = 0; i < heads.size(); ++i) {
                if (!done[i])
                    done[i] = ::send(heads[i], "CONNECT h:443 HTTP/1.", 21, MSG_DONTWAIT | MSG_NOSIGNAL) > 0
                        || closedByProxy(heads[i]);
            }
            return std::all_of(done.begin(), done.end(), [](bool d) { return d; });
        },
        30'000));

    // The proxy holds what it can and has closed every other head at once: none waits in its
    // queue, its loop answers and its listener never stepped aside.
    QByteArray held;
    const auto openHeads = [&] {
        return int(std::count_if(heads.begin(), heads.end(), [](int fd) { return !closedByProxy(fd); }));
    };
    EXPECT_TRUE(waitFor([&] { return field(held = status(), "open") == openHeads(); }, 30'000))
        << held.toStdString() << ", " << openHeads() << " heads open here";
    ASSERT_FALSE(held.isEmpty()) << "the proxy's loop does not answer";
    EXPECT_GT(field(held, "open"), 0);
    EXPECT_LE(field(held, "open"), std::min(cap, int(childDescriptors())));
    EXPECT_EQ(field(held, "paused"), 0);

    // At the cap the idle heads give way to a client that asks for a tunnel, with no time
    // passing; short of descriptors, the client is refused at once.
    if (!GetParam().capAboveTheLimit) {
        expectTunnel(port, "while the heads are held");
    } else {
        QTcpSocket client;
        EXPECT_EQ(requestTunnel(client, port), Outcome::Refused);
    }

    // The heads time out after 10 seconds; their clients are gone too, and the proxy serves a
    // new tunnel.
    advance(9999);
    EXPECT_GT(field(status(), "open"), 0) << "not before the time-out";
    advance(1);
    for (const int fd : heads)
        ::close(fd);
    EXPECT_TRUE(waitFor(
        [&] {
            const QByteArray s = status();
            return field(s, "open") == 0 && field(s, "paused") == 0;
        },
        30'000))
        << "every head closed and the listener accepting";
    expectTunnel(port, "once the idle heads are gone");
}

INSTANTIATE_TEST_SUITE_P(Caps, ProxyDescriptorLimit,
                         ::testing::Values(LimitCase{"DefaultCap", false, "connections open, new ones are closed"},
                                           LimitCase{"CapAboveTheLimit", true, "descriptors are short"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::test
