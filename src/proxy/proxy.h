// The in-process HTTPS tunnelling proxy on 127.0.0.1:4041 (none when that port is taken). A
// local program sends a CONNECT line and gets a byte-for-byte tunnel to the API host's address
// (from the engine's DNS lookup) on the requested port; the host named in the request is
// ignored. The request's own header lines, up to the empty line, never go upstream; what the
// client sends after them does, in order, once the tunnel is up. The UI loop accepts connections, reads request heads
// and opens tunnels; the bytes of open tunnels move on threads of the proxy's own, three for every four cores
// (the UI loop only starts and stops each relay there).
#pragma once

#include "framework/clock.h"
#include "proxy/api_host_resolver.h"
#include "proxy/socket_relay.h"
#include "proxy/tcp_sockets.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>

#include <QCoro/QCoroTask>

class QThread;

#include <chrono>
#include <memory>
#include <optional>

namespace qv {

class RelayThreads;
class ServerConnectionHandler;

struct ProxyOptions {
    // A connection whose CONNECT line has not come by then is closed: idle half-sent heads must
    // not hold descriptors for good.
    std::chrono::milliseconds head{10'000};
    // Most connections open at once; a new one beyond it takes the slot of the connection that
    // was quiet longest while waiting for its request head, or is closed at once when every
    // slot holds a tunnel. 0: as many tunnels as fit in half the descriptor limit, counting what
    // each holds once open (tunnelDescriptors()); the other half is the rest of the program's.
    int maxConnections = 0;
    std::chrono::milliseconds connect{60'000};
    // How long a closing tunnel may take to hand over the bytes it still holds.
    std::chrono::milliseconds linger{30'000};
    // An open tunnel through which no byte moved either way for a whole period of this length,
    // and which holds none waiting for a side to take it, is closed (after one to two periods of
    // silence): idle tunnels must not hold descriptors for good.
    std::chrono::milliseconds idle{120'000};
    // Splicing: measured faster than copying for one tunnel and for many (bench/proxy.cpp).
    SocketRelay::Transfer transfer = SocketRelay::Transfer::Splice;
};

class CustomHttpsProxy : public QObject
{
    Q_OBJECT
public:
    // A null resolver means the engine's (EngineApiHostResolver).
    explicit CustomHttpsProxy(quint16 port = 4041, std::shared_ptr<ApiHostResolver> resolver = {},
                              QObject *parent = nullptr);
    ~CustomHttpsProxy() override;

    // Binds 127.0.0.1:port and starts accepting; null (and the failure printed) when binding
    // failed, the port being taken included.
    QCoro::Task<TcpListener *> init();

    TcpListener *serverSocket() const { return m_server; }
    // The bound port (a free one when 0 was given); 0 while not listening.
    quint16 listeningPort() const;
    void setOptions(ProxyOptions options) { m_options = options; }
    // Connections accepted and not yet fully closed.
    int openConnections() const { return m_open; }
    // The cap on open connections in force (see ProxyOptions::maxConnections).
    int connectionCap() const;
    // Descriptors an open tunnel holds: both sockets, and a pipe (two) each way unless it copies.
    static int tunnelDescriptors(SocketRelay::Transfer transfer);
    // Whether the listener has stopped taking connections for a while: only when even its
    // reserve descriptor could not take one off the queue.
    bool acceptPaused() const { return m_paused; }

    // Descriptors that must be free for a new connection to be served: a tunnel needs a few
    // more once its CONNECT line has come, and the rest of the program needs some too. With
    // fewer, it is closed at once.
    static constexpr int kSpareDescriptors = 16;
    // How many relay threads the proxy runs.
    static int relayThreadCount();

Q_SIGNALS:
    void connectionFinished();

private:
    void acceptPending();
    void pauseAccepting();
    void resumeAccepting();
    // Closes a connection just taken off the queue, with a debug line once until one finishes.
    void refuse(int fd, const QString &why);
    // Makes the reserve descriptor when it is missing; false when none can be had.
    bool keepReserve();
    // Closes the connection still waiting for its request head that was quiet longest; false
    // when no such connection is open or no slot came free.
    bool dropIdlestHead();

    quint16 m_port;
    std::shared_ptr<ApiHostResolver> m_resolver;
    ProxyOptions m_options;
    TcpListener *m_server = nullptr;
    int m_open = 0;
    bool m_paused = false;
    bool m_refusing = false; // connections are being refused (printed once until one finishes)
    // Held back for when none is left: given up to take a waiting connection off the queue and
    // close it, so that the client is refused instead of left hanging there.
    int m_reserve = -1;
    quint64 m_activity = 0; // counts accepts and reads: orders connections by their last sign of life
    std::unique_ptr<TimerHandle> m_acceptRetry;
    std::unique_ptr<RelayThreads> m_relayThreads; // where open tunnels move their bytes
};

class ClientConnectionHandler : public QObject
{
    Q_OBJECT
public:
    // Text kept before a CONNECT line ends; a longer request head closes the connection.
    static constexpr qsizetype kMaxRequestHead = 8 * 1024;

    // Takes ownership of the client socket.
    ClientConnectionHandler(TcpStream *client, std::shared_ptr<ApiHostResolver> resolver, ProxyOptions options,
                            QObject *parent = nullptr);
    ~ClientConnectionHandler() override;

    void handle();
    void dataHandler(const QByteArray &bytes);
    // error: the errno of the failure; ECONNRESET, the peer's reset, is an end and goes unprinted.
    void errorHandler(int error, const QString &trace);
    void doneHandler();
    // Ends the tunnel: what either side already sent is handed over, then both sockets close
    // and the handler deletes itself.
    void closeSockets();

    std::optional<quint16> targetPort() const { return m_targetPort; }
    // Ending: handing over what is left, or closed.
    bool isClosing() const { return m_state == State::Closing || m_state == State::Closed; }
    // The relay of the open tunnel (on one of the proxy's relay threads); null before.
    SocketRelay *relay() const { return m_relay; }
    const QByteArray &receivedText() const { return m_received; }

Q_SIGNALS:
    // Both sockets are closed; the handler is deleted right after.
    void finished();

private:
    friend class ServerConnectionHandler;
    friend class CustomHttpsProxy;
    enum class State { Receiving, Resolving, Opening, Relaying, Closing, Closed };

    void readClient();
    void matchRequest(const QByteArray &bytes);
    void onResolved(const QString &address);
    void onServerFailed(const QString &error);
    void takeUpstream(TcpStream *upstream);
    void finishIfClosed();
    void giveBackRelayThread();
    void watchIdle();
    ProxyEndpoint upstreamEndpoint(const QString &host, quint16 port) const;

    static const QRegularExpression &connectPattern();

    TcpStream *m_client;
    QPointer<TcpStream> m_upstream;
    ServerConnectionHandler *m_server = nullptr;
    std::shared_ptr<ApiHostResolver> m_resolver;
    ProxyOptions m_options;
    SocketRelay *m_relay = nullptr; // moves the bytes once the tunnel is up
    RelayThreads *m_relayThreads = nullptr; // where relays go; null: this handler's thread
    QThread *m_relayThread = nullptr; // taken from m_relayThreads for the open relay
    QByteArray m_received;
    // Bytes of the head dropped as not UTF-8: they count towards kMaxRequestHead all the same.
    qsizetype m_droppedBytes = 0;
    std::unique_ptr<TimerHandle> m_headTimer;
    std::unique_ptr<TimerHandle> m_idleTimer;
    quint64 m_idleMark = 0; // the relay's bytes read and written at the last idle check
    QByteArray m_pending; // client bytes after the CONNECT line, sent once the tunnel is up
    // The request's header lines after the CONNECT line, up to the empty line, are the proxy's
    // and never go upstream. Shared with the relay's filter, which skips them on the relay's
    // thread once the tunnel is up.
    struct HeaderBlock {
        bool open = true;
        qsizetype bytes = 0;
        qsizetype lineChars = 0;
        SocketRelay::FilterResult skip(QByteArray &bytes);
    };
    std::shared_ptr<HeaderBlock> m_head = std::make_shared<HeaderBlock>();
    std::optional<quint16> m_targetPort;
    State m_state = State::Receiving;
    quint64 m_activity = 0; // when the proxy last heard from the client (its own count)
    std::unique_ptr<TimerHandle> m_linger;
};

class ServerConnectionHandler : public QObject
{
    Q_OBJECT
public:
    ServerConnectionHandler(QByteArray reply, QString host, quint16 port, ClientConnectionHandler *clientHandler);

    // Starts connecting upstream; the tunnel is completed on success and failed() is emitted
    // on error or time-out.
    void handle();
    void errorHandler(int error, const QString &trace);
    void doneHandler();

    TcpStream *upstream() const { return m_upstream; }

Q_SIGNALS:
    void failed(const QString &error);

private:
    void onConnected();
    void fail(const QString &error);

    QByteArray m_reply;
    QString m_host;
    quint16 m_port;
    ClientConnectionHandler *m_clientHandler;
    TcpStream *m_upstream = nullptr;
    std::unique_ptr<TimerHandle> m_connectTimer;
    bool m_connecting = false;
};

} // namespace qv
