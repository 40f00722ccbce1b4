/*
 * Puts both far ends of the proxy into the test process. A client made here connects to the proxy,
 * the proxy asks the resolver for an address and endpoint, and the port map turns the requested
 * port into that of a local Upstream. Clients and upstream live on the test's own event loop, so
 * waits go through waitFor(), which keeps that loop turning; a plain blocking wait would stall the
 * side it waits for. The collected debug lines are file-scope state under a mutex, because Qt's
 * message handler is a plain function.
 */
#include "proxy_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QTest>

#include <QCoro/QCoroTask>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace qv::test {

// ---- FakeResolver ----------------------------------------------------------------------------

void FakeResolver::resolve(QObject *context, Done done)
{
    ++calls;
    // A held request keeps its context as a QPointer, so release() can drop it if the context has
    // died. Otherwise `done` runs before resolve() returns.
    if (deferred)
        m_held.append({QPointer<QObject>(context), std::move(done)});
    else
        done(address);
}

ProxyEndpoint FakeResolver::endpoint(const QString &host, quint16 port) const
{
    // Records the port as asked, before mapping. A port without an entry passes through unchanged.
    requestedPorts.append(port);
    return {host, portMap.value(port, port)};
}

void FakeResolver::release()
{
    // Empties the list before running callbacks, so one that calls resolve() again cannot change
    // the list being walked.
    const auto held = std::exchange(m_held, {});
    for (const auto &[context, done] : held) {
        if (context)
            done(address);
    }
}

// ---- Upstream --------------------------------------------------------------------------------

Upstream::Upstream(bool echo) : m_echo(echo)
{
    // Must precede listen(). The load test starts 200 tunnels in one go, more than Qt's default
    // backlog of 50.
    m_server.setListenBacklogSize(512);
    if (!m_server.listen(QHostAddress(QHostAddress::LocalHost), 0))
        ADD_FAILURE() << "upstream cannot listen";
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several pending connections, so the queue is drained.
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            s->setParent(this);
            // Applies only to sockets accepted after setReadBufferSize() was called.
            if (m_readBufferSize > 0)
                s->setReadBufferSize(m_readBufferSize);
            m_sockets.append(s);
            m_received.insert(s, {});
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                if (m_readBufferSize > 0)
                    return; // the test reads itself
                const QByteArray bytes = s->readAll();
                m_received[s] += bytes;
                if (m_echo)
                    s->write(bytes);
            });
            connect(s, &QTcpSocket::disconnected, this, [s] {
                if (s->bytesToWrite() == 0)
                    s->close();
            });
        }
    });
}

int Upstream::openSockets() const
{
    int n = 0;
    // Entries are never removed, so index i stays the i-th accepted socket; a destroyed one reads
    // as null and counts as closed.
    for (const auto &s : m_sockets) {
        if (s && s->state() != QAbstractSocket::UnconnectedState)
            ++n;
    }
    return n;
}

// ---- HangingListener -------------------------------------------------------------------------

HangingListener::HangingListener()
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    socklen_t len = sizeof addr;
    // Binding to port 0 lets the system pick; getsockname() writes the choice back into `addr`,
    // which the filler then connects to.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), len) != 0
        || ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ADD_FAILURE() << "cannot make the hanging listener";
        return;
    }
    m_port = ntohs(addr.sin_port);
    // One completed connection fills a zero backlog; later SYNs are dropped, never answered.
    m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
    // Returns although nobody calls accept(): the kernel completes the handshake by itself.
    if (::connect(m_filler, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        ADD_FAILURE() << "cannot fill the hanging listener";
}

HangingListener::~HangingListener()
{
    if (m_filler >= 0)
        ::close(m_filler);
    if (m_listener >= 0)
        ::close(m_listener);
}

// ---- DebugLines ------------------------------------------------------------------------------

namespace {
std::mutex g_linesMutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        std::lock_guard lock(g_linesMutex);
        g_lines.append(message);
    }
    // Debug lines stop here, while warnings and worse are also passed on. The lock is already
    // released, so a slow handler does not hold up other threads.
    if (type != QtDebugMsg && g_previous)
        g_previous(type, context, message);
}
} // namespace

DebugLines::DebugLines()
{
    // Held across the installation, so a message from another thread waits in collect() until
    // g_previous is set. Only one object may live at a time, and ProxyTest already has one.
    std::lock_guard lock(g_linesMutex);
    g_lines.clear();
    g_previous = qInstallMessageHandler(collect);
}

DebugLines::~DebugLines()
{
    qInstallMessageHandler(g_previous);
}

QStringList DebugLines::lines() const
{
    std::lock_guard lock(g_linesMutex);
    return g_lines;
}

bool DebugLines::contains(const QString &prefix) const
{
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString &line) { return line.startsWith(prefix); });
}

// ---- ProxyTest -------------------------------------------------------------------------------

bool waitFor(const std::function<bool()> &condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

qsizetype openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, char(0));
    QRandomGenerator gen(seed);
    // Fills whole 32-bit words: for size 10 that is two words, and the last two bytes stay zero.
    gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

const QByteArray ProxyTest::kReply = QByteArrayLiteral("HTTP/1.1 200 Connection Established\r\n\r\n");

void ProxyTest::SetUp()
{
    // The upstream comes first because the port map needs its port.
    upstream = std::make_unique<Upstream>();
    resolver->portMap = {{443, upstream->port()}, {8443, upstream->port()}};
    proxy = std::make_unique<CustomHttpsProxy>(0, resolver);
    TcpListener *server = QCoro::waitFor(proxy->init());
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(server->address(), QStringLiteral("127.0.0.1"));
}

void ProxyTest::TearDown()
{
    // Every connection ends with both of its sockets closed and its handler gone.
    EXPECT_TRUE(waitFor([this] { return proxy->openConnections() == 0; }));
    EXPECT_TRUE(waitFor([this] { return handlers().isEmpty(); }));
    proxy.reset();
    upstream.reset();
}

std::unique_ptr<QTcpSocket> ProxyTest::connectClient()
{
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress(QHostAddress::LocalHost), proxy->listeningPort());
    // Connected means the kernel's handshake is done; the proxy may not have accepted the socket
    // yet.
    EXPECT_TRUE(waitFor([&] { return client->state() == QAbstractSocket::ConnectedState; }));
    return client;
}

QByteArray ProxyTest::readExactly(QTcpSocket &socket, qsizetype size)
{
    QByteArray got;
    waitFor([&] {
        got += socket.readAll();
        return got.size() >= size || socket.state() == QAbstractSocket::UnconnectedState;
    });
    // Picks up bytes still buffered when the wait ended, so the result can be shorter or longer
    // than `size`.
    got += socket.readAll();
    return got;
}

bool ProxyTest::openTunnel(QTcpSocket &client, const QByteArray &request)
{
    client.write(request);
    // Compares the whole result, so payload arriving right behind the reply also gives false.
    return readExactly(client, kReply.size()) == kReply;
}

QList<ClientConnectionHandler *> ProxyTest::handlers() const
{
    return proxy ? proxy->findChildren<ClientConnectionHandler *>() : QList<ClientConnectionHandler *>{};
}

} // namespace qv::test
