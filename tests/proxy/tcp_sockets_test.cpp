// The proxy's plain sockets: connecting by address or by name (every address in turn), failing
// cleanly, staying quiet once closed, and holding no more than their read buffer's size.
#include "proxy_fixture.h"

#include "proxy/tcp_sockets.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {
namespace {

// Watches one TcpStream's signals.
struct Outcome {
    explicit Outcome(TcpStream &stream)
    {
        QObject::connect(&stream, &TcpStream::connected, &stream, [this] { ++connected; });
        QObject::connect(&stream, &TcpStream::failed, &stream, [this](int e, const QString &) {
            ++failed;
            error = e;
        });
    }
    int connected = 0;
    int failed = 0;
    int error = 0;
};

// A loopback port that nothing listens on (bound, never listening, so no one else takes it).
class ClosedPort
{
public:
    ClosedPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t size = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &size);
        m_port = ntohs(addr.sin_port);
    }
    ~ClosedPort() { ::close(m_fd); }
    quint16 port() const { return m_port; }

private:
    int m_fd;
    quint16 m_port = 0;
};

struct ConnectCase {
    const char *name;
    const char *host;
    bool listening; // whether the port is a listening one
    bool connects;
};

class TcpStreamConnectTest : public ::testing::TestWithParam<ConnectCase>
{
};

TEST_P(TcpStreamConnectTest, ConnectsOrFailsOnceAndNeverInsideTheCall)
{
    const ConnectCase &c = GetParam();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    ClosedPort closed;
    TcpStream stream;
    Outcome outcome(stream);

    stream.connectTo(QString::fromLatin1(c.host), c.listening ? server.serverPort() : closed.port());
    EXPECT_TRUE(stream.isOpen());
    EXPECT_EQ(outcome.connected + outcome.failed, 0) << "a signal came inside connectTo";
    ASSERT_TRUE(waitFor([&] { return outcome.connected + outcome.failed > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(outcome.connected, c.connects ? 1 : 0);
    EXPECT_EQ(outcome.failed, c.connects ? 0 : 1);
    EXPECT_EQ(stream.isConnected(), c.connects);
    EXPECT_EQ(stream.isOpen(), c.connects);
    if (c.connects) {
        EXPECT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
    } else {
        EXPECT_NE(outcome.error, 0);
        EXPECT_FALSE(stream.errorString().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, TcpStreamConnectTest,
    ::testing::Values(ConnectCase{"Address", "127.0.0.1", true, true},
                      // localhost may give ::1 first, where nothing listens: the next address serves
                      ConnectCase{"Name", "localhost", true, true},
                      ConnectCase{"AddressRefused", "127.0.0.1", false, false},
                      ConnectCase{"NameRefusedOnEveryAddress", "localhost", false, false},
                      ConnectCase{"NoHost", "", true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TcpStream, ClosedWhileConnectingOrLookingUpStaysQuiet)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    for (const char *host : {"127.0.0.1", "localhost"}) {
        TcpStream stream;
        Outcome outcome(stream);
        stream.connectTo(QString::fromLatin1(host), server.serverPort());
        stream.close();
        EXPECT_FALSE(stream.isOpen()) << host;
        // By the time another socket's connect is answered, the closed one has heard nothing.
        TcpStream other;
        Outcome otherOutcome(other);
        other.connectTo(QString::fromLatin1(host), server.serverPort());
        ASSERT_TRUE(waitFor([&] { return otherOutcome.connected > 0; })) << host;
        QCoreApplication::processEvents();
        EXPECT_EQ(outcome.connected + outcome.failed, 0) << host;
    }
}

// Reading from the descriptor stops while the buffer is full and goes on once read() made room:
// what is held stays bounded and every byte comes through, in order.
TEST(TcpStream, ReadBufferBoundsWhatIsHeld)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    constexpr qint64 kLimit = 4096;
    TcpStream stream(pair[0]);
    stream.setReadBufferSize(kLimit);
    bool ended = false;
    QObject::connect(&stream, &TcpStream::ended, &stream, [&] { ended = true; });

    const QByteArray sent = randomBytes(64 * 1024, 3);
    qsizetype written = 0;
    QByteArray got;
    ASSERT_TRUE(waitFor([&] {
        if (written < sent.size()) {
            const ssize_t n = ::send(pair[1], sent.constData() + written, size_t(sent.size() - written), MSG_DONTWAIT);
            if (n > 0)
                written += n;
            if (written == sent.size())
                ::shutdown(pair[1], SHUT_WR);
        }
        EXPECT_LE(stream.bytesAvailable(), kLimit);
        got += stream.read(1000);
        return ended && stream.bytesAvailable() == 0;
    }));
    EXPECT_EQ(got, sent);
    ::close(pair[1]);
}

} // namespace
} // namespace qv::test
