// Idle half-sent CONNECT heads from a local process against a proxy whose process may open only
// 64 descriptors. The proxy runs in a child process (a low limit would hurt every other test);
// this process plays the clients and drives the child's clock over its standard input.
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
#include <cstdio>

namespace qv::test {
namespace {

constexpr rlim_t kChildDescriptors = 64;
constexpr int kHalfOpen = 1000;

// The child: a proxy under a 64-descriptor limit with a fake clock, answering one line per
// command on its standard input ("status", "advance <ms>", "quit").
TEST(ProxyDescriptorChild, DISABLED_Serve)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = kChildDescriptors;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    FakeClock clock;
    ClockOverride useFakeClock(clock);
    Upstream echo(/*echo=*/true);
    auto resolver = std::make_shared<FakeResolver>();
    resolver->portMap[443] = echo.port();
    CustomHttpsProxy proxy(0, resolver);
    ProxyOptions options;
    options.maxConnections = qEnvironmentVariableIntValue("QV_PROXY_CHILD_CAP");
    proxy.setOptions(options);
    ASSERT_NE(QCoro::waitFor(proxy.init()), nullptr);
    std::printf("port %d cap %d\n", proxy.listeningPort(), proxy.connectionCap());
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
                std::printf("open %d paused %d\n", proxy.openConnections(), int(proxy.acceptPaused()));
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
    explicit ProxyChild(int cap)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_PROXY_CHILD_CAP"), QString::number(cap));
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
    QByteArray line(const QByteArray &prefix)
    {
        for (;;) {
            while (m_process.canReadLine()) {
                const QByteArray l = m_process.readLine().trimmed();
                m_seen.append(l);
                if (l.startsWith(prefix))
                    return l;
            }
            if (!m_process.waitForReadyRead(10'000))
                return {};
        }
    }
    QByteArray ask(const QByteArray &command, const QByteArray &answer)
    {
        m_process.write(command + '\n');
        return line(answer);
    }
    QProcess &process() { return m_process; }
    // Every line the child wrote so far (its debug lines included).
    const QList<QByteArray> &seen() const { return m_seen; }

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

// Opens a connection without waiting for it and sends the start of a CONNECT line that never
// ends; -1 when no descriptor was left here.
int halfOpenHead(quint16 port)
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

// With the cap the proxy holds at most a quarter of its descriptors; with a cap above what the
// descriptors allow, the listener stops polling accept while none is free (an accept could only
// fail, and Qt 6.4 then spins on it without a word). Either way the heads time out and a new
// tunnel opens afterwards.
struct LimitCase {
    const char *name;
    int cap; // 0: the default, a quarter of the descriptor limit
    bool starved; // whether the descriptors run out before the cap is reached
};

// Sends a CONNECT on a new connection and checks that the tunnel echoes.
void expectTunnel(quint16 port, const char *when)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    ASSERT_TRUE(client.waitForConnected(10'000)) << when;
    client.write("CONNECT h HTTP/1.1\r\n\r\n");
    QByteArray got;
    while (got.size() < ProxyTest::kReply.size() && client.waitForReadyRead(10'000))
        got += client.readAll();
    EXPECT_EQ(got, ProxyTest::kReply) << when;
    const QByteArray payload = randomBytes(4096, 7);
    client.write(payload);
    QByteArray echoed;
    while (echoed.size() < payload.size() && client.waitForReadyRead(10'000))
        echoed += client.readAll();
    EXPECT_EQ(echoed, payload) << when;
}

class ProxyDescriptorLimit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(ProxyDescriptorLimit, ThousandIdleHeadsNeitherStarveNorStopTheListener)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 4096 && limit.rlim_max > limit.rlim_cur) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ProxyChild child(GetParam().cap);
    const QByteArray hello = child.line("port ");
    ASSERT_FALSE(hello.isEmpty()) << "the child did not start";
    const auto port = quint16(field(hello, "port"));
    const int cap = field(hello, "cap");
    EXPECT_EQ(cap, GetParam().cap ? GetParam().cap : int(kChildDescriptors / 4));

    std::vector<int> heads;
    for (int i = 0; i < kHalfOpen; ++i) {
        const int fd = halfOpenHead(port);
        ASSERT_GE(fd, 0);
        heads.push_back(fd);
    }
    // Each head that got through sends its half line, more of them than the child could hold
    // descriptors; the rest are still queued.
    int sent = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            sent = 0;
            for (const int fd : heads)
                sent += ::send(fd, "CONNECT h:443 HTTP/1.1", 22, MSG_DONTWAIT | MSG_NOSIGNAL) > 0 ? 1 : 0;
            return sent > int(kChildDescriptors);
        },
        30'000));

    // The child's loop still answers and holds no more than the cap; starved, its listener
    // has stepped aside.
    QByteArray held;
    if (GetParam().starved)
        EXPECT_TRUE(waitFor([&] { return field(held = child.ask("status", "open "), "paused") == 1; }, 30'000))
            << held.toStdString();
    else
        EXPECT_TRUE(waitFor([&] { return field(held = child.ask("status", "open "), "open") == cap; }, 30'000))
            << held.toStdString();
    ASSERT_FALSE(held.isEmpty()) << "the proxy's loop does not answer";
    EXPECT_GT(field(held, "open"), 0);
    EXPECT_LE(field(held, "open"), std::min(cap, int(kChildDescriptors)));

    // Held at the cap, the idle heads give way to a client that asks for a tunnel, with no
    // time passing.
    if (!GetParam().starved)
        expectTunnel(port, "while the heads are held");

    // The heads time out after 10 seconds; their clients are gone too, and the proxy serves a
    // new tunnel.
    EXPECT_EQ(child.ask("advance 9999", "advanced"), "advanced");
    EXPECT_GT(field(child.ask("status", "open "), "open"), 0) << "not before the time-out";
    EXPECT_EQ(child.ask("advance 1", "advanced"), "advanced");
    for (const int fd : heads)
        ::close(fd);
    EXPECT_TRUE(waitFor(
        [&] {
            const QByteArray s = child.ask("status", "open ");
            return field(s, "open") == 0 && field(s, "paused") == 0;
        },
        30'000))
        << "every head closed and the listener accepting";

    expectTunnel(port, "once the idle heads are gone");
    const auto failedAccepts = std::count_if(child.seen().begin(), child.seen().end(),
                                             [](const QByteArray &l) { return l.startsWith("serverSocket accept:"); });
    EXPECT_EQ(failedAccepts, 0) << "the listener steps aside before an accept can fail";
}

INSTANTIATE_TEST_SUITE_P(Caps, ProxyDescriptorLimit,
                         ::testing::Values(LimitCase{"DefaultCap", 0, false},
                                           LimitCase{"CapAboveTheLimit", 1000, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::test
