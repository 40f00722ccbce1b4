// Loopback fixtures for the local proxy: a resolver that points tunnels at test servers, an
// upstream server that records or echoes, and a listener whose connects never complete.
#pragma once

#include "proxy/api_host_resolver.h"
#include "proxy/proxy.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

// Answers with a fixed address and redirects the requested port to a local server's port.
class FakeResolver : public ApiHostResolver
{
public:
    void resolve(QObject *context, Done done) override;
    ProxyEndpoint endpoint(const QString &address, quint16 port) const override;

    // Answers held while deferred are given by release().
    void release();

    QString address = QStringLiteral("127.0.0.1");
    QHash<quint16, quint16> portMap; // requested port -> local port
    bool deferred = false;
    int calls = 0;
    mutable QList<quint16> requestedPorts;

private:
    QList<std::pair<QPointer<QObject>, Done>> m_held;
};

// One upstream server: keeps every accepted socket, records what each received, may echo.
class Upstream : public QObject
{
    Q_OBJECT
public:
    explicit Upstream(bool echo = false);
    quint16 port() const { return m_server.serverPort(); }
    QTcpSocket *socket(int i) const { return m_sockets.value(i); }
    int accepted() const { return int(m_sockets.size()); }
    QByteArray received(int i) const { return m_received.value(m_sockets.value(i)); }
    int openSockets() const;
    void setReadBufferSize(qint64 size) { m_readBufferSize = size; }

private:
    QTcpServer m_server;
    bool m_echo;
    qint64 m_readBufferSize = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_received;
};

// A listener whose accept queue is full: connects to it hang until they time out.
class HangingListener
{
public:
    HangingListener();
    ~HangingListener();
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

// Collects the proxy's debug lines.
class DebugLines
{
public:
    DebugLines();
    ~DebugLines();
    QStringList lines() const;
    bool contains(const QString &prefix) const;
};

bool waitFor(const std::function<bool()> &condition, int ms = 10'000);
// Descriptors this process holds.
qsizetype openDescriptors();
// Reproducible random payload.
QByteArray randomBytes(qsizetype size, quint32 seed);

class ProxyTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A client connected to the proxy.
    std::unique_ptr<QTcpSocket> connectClient();
    // Reads from the socket until `size` bytes arrived (or it closed); returns what arrived.
    QByteArray readExactly(QTcpSocket &socket, qsizetype size);
    // Sends a CONNECT for `port` and waits for the reply; true when the tunnel is up.
    bool openTunnel(QTcpSocket &client, const QByteArray &request);
    QList<ClientConnectionHandler *> handlers() const;

public:
    static const QByteArray kReply;

protected:
    std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
    std::unique_ptr<CustomHttpsProxy> proxy;
    std::unique_ptr<Upstream> upstream;
    DebugLines debug;
};

} // namespace qv::test
