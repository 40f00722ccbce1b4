#include "proxy/proxy.h"

#include "proxy/engine_api_host_resolver.h"

#include <QDebug>
#include <QStringDecoder>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

// Most a client may have sent that waits, unread, while its tunnel opens.
constexpr qint64 kOpeningBuffer = 1024 * 1024;
constexpr qint64 kChunk = 64 * 1024;
constexpr std::chrono::milliseconds kAcceptRetry{100};
// Connections taken per turn of the loop: a burst of them leaves the loop its turns to draw.
constexpr int kAcceptsPerTurn = 8;
// Many local clients may connect at once; a backlog of 50 drops SYNs under load.
constexpr int kListenBacklog = 256;

void print(const QString &line)
{
    qDebug().noquote() << line;
}

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

QString describe(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

// Whether at least `count` more descriptors can be opened now, asked by duplicating `fd`.
bool descriptorsFree(int fd, int count)
{
    std::vector<int> probes;
    probes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int probe = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (probe < 0)
            break;
        probes.push_back(probe);
    }
    for (const int probe : probes)
        ::close(probe);
    return int(probes.size()) == count;
}

int descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

} // namespace

// ---------------------------------------------------------------------------------------------

// The threads open tunnels move their bytes on. Each tunnel goes to the one with the fewest open
// relays when it opens, so busy tunnels use several cores instead of queueing on one loop. Used on
// the thread that made it.
class RelayThreads
{
public:
    // Starts `count` threads (at least one) and returns once each has made its loop, wake-up
    // descriptors included: they are made now, while descriptors are to be had. Threads the
    // system refuses are left out; with none at all, take() gives null.
    explicit RelayThreads(int count);
    // Ends every thread once what was posted to it ran (relays deleted later included).
    ~RelayThreads();
    RelayThreads(const RelayThreads &) = delete;
    RelayThreads &operator=(const RelayThreads &) = delete;

    // The running thread with the fewest open relays, counting the one about to open there.
    QThread *take();
    // A relay taken on `thread` has closed.
    void give(QThread *thread);

private:
    struct Slot {
        QThread *thread = nullptr;
        bool running = false; // its loop is made (set on that thread before it releases m_up)
        int open = 0;
    };
    // On the first thread as it comes up.
    void startOthers();

    std::vector<Slot> m_slots;
    QSemaphore m_up; // a release for each thread that came up or was refused
};

RelayThreads::RelayThreads(int count) : m_slots(std::size_t(std::max(count, 1)))
{
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        slot.thread = new QThread;
        slot.thread->setObjectName(QStringLiteral("proxy relay %1").arg(i + 1));
        QObject::connect(
            slot.thread, &QThread::started, slot.thread,
            [this, &slot] {
                slot.running = true;
                if (&slot == &m_slots.front())
                    startOthers();
                m_up.release();
            },
            Qt::DirectConnection);
    }
    // Each thread makes its loop's wake-up descriptors as it starts: that must happen now, while
    // descriptors are to be had, not later when they may have run out, so the caller waits for
    // all of them (about a millisecond for eight here). Starting a thread costs the starter a
    // tenth of a millisecond or more of its own time, so the caller (the UI thread, before the
    // first frame) starts only the first, and the first starts the others.
    QThread *first = m_slots.front().thread;
    first->start();
    if (first->isRunning()) // otherwise refused (no memory or thread left): none starts
        m_up.acquire(int(m_slots.size()));
}

void RelayThreads::startOthers()
{
    for (std::size_t i = 1; i < m_slots.size(); ++i) {
        m_slots[i].thread->start();
        if (!m_slots[i].thread->isRunning())
            m_up.release(); // refused: it never comes up, nor takes tunnels
    }
}

RelayThreads::~RelayThreads()
{
    for (const Slot &slot : m_slots)
        slot.thread->quit();
    for (const Slot &slot : m_slots) {
        slot.thread->wait();
        delete slot.thread;
    }
}

QThread *RelayThreads::take()
{
    Slot *least = nullptr;
    for (Slot &slot : m_slots) {
        if (slot.running && (!least || slot.open < least->open))
            least = &slot;
    }
    if (!least)
        return nullptr;
    ++least->open;
    return least->thread;
}

void RelayThreads::give(QThread *thread)
{
    for (Slot &slot : m_slots) {
        if (slot.thread == thread) {
            --slot.open;
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------

CustomHttpsProxy::CustomHttpsProxy(quint16 port, std::shared_ptr<ApiHostResolver> resolver, QObject *parent)
    : QObject(parent), m_port(port),
      m_resolver(resolver ? std::move(resolver) : std::make_shared<EngineApiHostResolver>())
{
}

int CustomHttpsProxy::relayThreadCount()
{
    // Three for every four cores. When every core is busy, as when many tunnels run flat out
    // with the programs at their ends on the same machine, the relays' share of the cores sets
    // what the tunnels move: with half the cores, twenty busy tunnels moved up to a tenth less
    // than through a bare relay with a thread for each direction of each tunnel. Every thread
    // more also crowds the UI thread, whose longest wait grows with it: with a thread per core
    // it came close to a frame's time.
    return std::max(1, QThread::idealThreadCount() * 3 / 4);
}

CustomHttpsProxy::~CustomHttpsProxy()
{
    // The handlers hand their relays back to their relay threads to be deleted there; each
    // thread does so as it ends.
    qDeleteAll(findChildren<ClientConnectionHandler *>(Qt::FindDirectChildrenOnly));
    m_relayThreads.reset();
    if (m_reserve >= 0)
        ::close(m_reserve);
}

QCoro::Task<TcpListener *> CustomHttpsProxy::init()
{
    if (m_server)
        co_return m_server;
    const QString loopback = QStringLiteral("127.0.0.1");
    auto *server = new TcpListener(this);
    if (!server->listen(loopback, m_port, kListenBacklog)) {
        // Its local users know the port and no other: on another one the proxy would serve
        // nobody, so the program runs without it.
        print(QStringLiteral("serverSocket 处理异常") + server->errorString());
        delete server;
        co_return nullptr;
    }
    m_server = server;
    keepReserve();
    m_relayThreads = std::make_unique<RelayThreads>(relayThreadCount());
    connect(m_server, &TcpListener::pending, this, &CustomHttpsProxy::acceptPending);
    co_return m_server;
}

quint16 CustomHttpsProxy::listeningPort() const
{
    return m_server ? m_server->port() : 0;
}

int CustomHttpsProxy::connectionCap() const
{
    if (m_options.maxConnections > 0)
        return m_options.maxConnections;
    return std::max(1, descriptorLimit() / 2 / tunnelDescriptors(m_options.transfer));
}

int CustomHttpsProxy::tunnelDescriptors(SocketRelay::Transfer transfer)
{
    return transfer == SocketRelay::Transfer::Copy ? 2 : 6;
}

bool CustomHttpsProxy::keepReserve()
{
    if (m_reserve < 0)
        m_reserve = ::fcntl(m_server->descriptor(), F_DUPFD_CLOEXEC, 0);
    return m_reserve >= 0;
}

// Only when not even the reserve could take a connection (the limit lowered below what is
// open): an accept can only fail then, and the listener would be woken for it on every turn.
// It steps aside until a connection closes or the retry finds a descriptor.
void CustomHttpsProxy::pauseAccepting()
{
    if (!m_paused) {
        m_paused = true;
        m_server->pauseAccepting();
    }
    if (!m_acceptRetry || !m_acceptRetry->isActive())
        m_acceptRetry = Platform<Clock>::get().singleShot(kAcceptRetry, [this] { resumeAccepting(); });
}

void CustomHttpsProxy::resumeAccepting()
{
    if (!m_paused)
        return;
    if (!keepReserve()) {
        pauseAccepting(); // still none to be had: ask again later
        return;
    }
    m_paused = false;
    if (m_acceptRetry)
        m_acceptRetry->cancel();
    acceptPending(); // those left waiting, which may pause again
    if (!m_paused)
        m_server->resumeAccepting();
}

void CustomHttpsProxy::acceptPending()
{
    // A connection that cannot be served is taken off the queue and closed at once: left
    // there it would hang unanswered, and the listener would be woken for it on every turn.
    const int cap = connectionCap();
    for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
        keepReserve();
        const bool room = descriptorsFree(m_server->descriptor(), kSpareDescriptors);
        int fd = m_server->accept();
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && m_reserve >= 0) {
            ::close(std::exchange(m_reserve, -1)); // its number takes the connection, to close it
            fd = m_server->accept();
        }
        if (fd < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EINTR || error == ECONNABORTED) // this one gave up; others may wait
                continue;
            print(QStringLiteral("serverSocket accept: ") + qt_error_string(error));
            pauseAccepting();
            return;
        }
        if (!room || m_reserve < 0) {
            refuse(fd, QStringLiteral("serverSocket: descriptors are short, new connections are closed"));
            continue;
        }
        if (m_open >= cap && !dropIdlestHead()) {
            refuse(fd, QStringLiteral("serverSocket: %1 connections open, new ones are closed").arg(m_open));
            continue;
        }
        auto *socket = new TcpStream(fd, this); // the handler takes it over
        try {
            auto *handler = new ClientConnectionHandler(socket, m_resolver, m_options, this);
            handler->m_activity = ++m_activity;
            handler->m_relayThreads = m_relayThreads.get();
            connect(socket, &TcpStream::readyRead, handler, [this, handler] { handler->m_activity = ++m_activity; });
            ++m_open;
            connect(handler, &ClientConnectionHandler::finished, this, [this] {
                --m_open;
                m_refusing = false;
                resumeAccepting();
                Q_EMIT connectionFinished();
            });
            handler->handle();
        } catch (const std::exception &e) {
            print(QStringLiteral("ClientConnectionHandler exception ") + describe(e));
            if (socket->parent() == this) // no handler took it: the connection is let go
                delete socket;
        }
    }
}

void CustomHttpsProxy::refuse(int fd, const QString &why)
{
    ::close(fd);
    keepReserve();
    if (!m_refusing)
        print(why);
    m_refusing = true;
}

// A connection whose request head has not come yet holds a slot without using it: the one that
// has been quiet longest gives way to the new one, so heads held open (or re-opened as fast as
// they are closed) never shut the proxy while tunnels could still be served.
bool CustomHttpsProxy::dropIdlestHead()
{
    ClientConnectionHandler *idlest = nullptr;
    const auto handlers = findChildren<ClientConnectionHandler *>(Qt::FindDirectChildrenOnly);
    for (ClientConnectionHandler *handler : handlers) {
        if (handler->m_state == ClientConnectionHandler::State::Receiving
            && (!idlest || handler->m_activity < idlest->m_activity))
            idlest = handler;
    }
    if (!idlest)
        return false;
    idlest->m_client->close();
    idlest->closeSockets();
    return m_open < connectionCap();
}

// ---------------------------------------------------------------------------------------------

const QRegularExpression &ClientConnectionHandler::connectPattern()
{
    static const QRegularExpression pattern(QStringLiteral("CONNECT ([^ :]+)(?::([0-9]+))? HTTP/1.1\\r\\n"));
    return pattern;
}

ClientConnectionHandler::ClientConnectionHandler(TcpStream *client, std::shared_ptr<ApiHostResolver> resolver,
                                                 ProxyOptions options, QObject *parent)
    : QObject(parent), m_client(client), m_resolver(std::move(resolver)), m_options(options)
{
    m_client->setParent(this);
}

ClientConnectionHandler::~ClientConnectionHandler()
{
    // Deleted on its own thread, after whatever was already posted to it.
    if (m_relay)
        m_relay->deleteLater();
    giveBackRelayThread();
}

void ClientConnectionHandler::giveBackRelayThread()
{
    if (m_relayThreads && m_relayThread)
        m_relayThreads->give(m_relayThread);
    m_relayThread = nullptr;
}

void ClientConnectionHandler::handle()
{
    m_headTimer = Platform<Clock>::get().singleShot(m_options.head, [this] {
        if (m_state == State::Receiving)
            closeSockets();
    });
    m_client->setReadBufferSize(kOpeningBuffer);
    connect(m_client, &TcpStream::readyRead, this, &ClientConnectionHandler::readClient);
    connect(m_client, &TcpStream::failed, this,
            [this](int error, const QString &message) { errorHandler(error, message); });
    connect(m_client, &TcpStream::ended, this, &ClientConnectionHandler::doneHandler);
    if (!m_client->isConnected())
        closeSockets();
    else if (m_client->bytesAvailable() > 0)
        readClient();
}

void ClientConnectionHandler::readClient()
{
    switch (m_state) {
    case State::Receiving:
        // Read chunk by chunk: the state may change in the middle of what is buffered.
        while (m_state == State::Receiving && m_client->bytesAvailable() > 0)
            dataHandler(m_client->read(kChunk));
        break;
    case State::Relaying: // the relay reads from here on
    case State::Resolving:
    case State::Opening:
        // Left in the socket's bounded buffer until the tunnel is up.
    case State::Closing:
    case State::Closed:
        break;
    }
}

void ClientConnectionHandler::dataHandler(const QByteArray &bytes)
{
    switch (m_state) {
    case State::Receiving:
        matchRequest(bytes);
        break;
    case State::Resolving:
    case State::Opening:
        m_pending += bytes;
        break;
    case State::Relaying: {
        QByteArray payload = bytes;
        if (m_head->open && m_head->skip(payload) == SocketRelay::FilterResult::Fail) {
            closeSockets();
            break;
        }
        if (!m_relay || m_relay->isClosed()) {
            print(QStringLiteral("sever has been shut down"));
            closeSockets();
            break;
        }
        m_relay->send(SocketRelay::Upstream, payload);
        break;
    }
    case State::Closing:
    case State::Closed:
        break;
    }
}

void ClientConnectionHandler::matchRequest(const QByteArray &bytes)
{
    // The request is text: a chunk that is not UTF-8, wherever the bad bytes sit (the CONNECT
    // line included or not), is dropped whole and the text so far stays. Its bytes still count
    // towards the head limit, or a client could keep a connection forever with them.
    if (!isValidUtf8(bytes)) {
        m_droppedBytes += bytes.size();
        if (m_received.size() + m_droppedBytes > kMaxRequestHead)
            closeSockets();
        return;
    }
    const QByteArray text = m_received + bytes;
    // Latin-1 keeps byte offsets; the pattern itself is ASCII.
    const QRegularExpressionMatch match = connectPattern().match(QString::fromLatin1(text));
    if (!match.hasMatch()) {
        m_received = text;
        if (m_received.size() + m_droppedBytes > kMaxRequestHead)
            closeSockets();
        return;
    }

    // A match always ends inside this chunk: the text before it had none.
    const qsizetype end = match.capturedEnd(0);
    if (end + m_droppedBytes > kMaxRequestHead) {
        closeSockets();
        return;
    }
    quint16 port = 443;
    if (match.hasCaptured(2)) {
        bool ok = false;
        const uint value = match.capturedView(2).toUInt(&ok, 10);
        if (!ok || value < 1 || value > 65535) {
            closeSockets();
            return;
        }
        port = quint16(value);
    }

    m_received = text;
    m_pending = text.mid(end);
    m_targetPort = port;
    m_state = State::Resolving;
    m_headTimer->cancel();
    // The resolver may answer at once; nothing below this call may assume the state.
    m_resolver->resolve(this, [this](const QString &address) { onResolved(address); });
}

void ClientConnectionHandler::onResolved(const QString &address)
{
    if (m_state != State::Resolving)
        return;
    print(QStringLiteral("～～～～～") + address);
    m_state = State::Opening;
    try {
        m_server = new ServerConnectionHandler(QByteArrayLiteral("HTTP/1.1 200 Connection Established\r\n\r\n"),
                                               address, *m_targetPort, this);
        connect(m_server, &ServerConnectionHandler::failed, this, &ClientConnectionHandler::onServerFailed);
        m_server->handle();
    } catch (const std::exception &e) {
        print(QStringLiteral("Server exception ") + describe(e));
        closeSockets();
    }
}

void ClientConnectionHandler::onServerFailed(const QString &error)
{
    print(QStringLiteral("Server error ") + error);
    closeSockets();
}

ProxyEndpoint ClientConnectionHandler::upstreamEndpoint(const QString &host, quint16 port) const
{
    return m_resolver->endpoint(host, port);
}

void ClientConnectionHandler::takeUpstream(TcpStream *upstream)
{
    // The reply is not out yet, so whatever the client sent after the CONNECT line so far is
    // the rest of its request head. A client that sent the line alone starts its payload after
    // the reply.
    QByteArray payload = std::exchange(m_pending, {}) + m_client->readAll();
    m_upstream = upstream;
    disconnect(m_client, nullptr, this, nullptr);
    disconnect(upstream, nullptr, this, nullptr);
    disconnect(upstream, nullptr, m_server, nullptr);
    // The relay owns the two descriptors from here on; the sockets are left closed.
    const int clientFd = m_client->takeDescriptor();
    const int upstreamFd = upstream->takeDescriptor();
    if (clientFd < 0 || upstreamFd < 0) { // not reached: a closed end closes the tunnel first
        for (const int fd : {clientFd, upstreamFd})
            if (fd >= 0)
                ::close(fd);
        closeSockets();
        return;
    }
    char probe;
    if (payload.isEmpty() && ::recv(clientFd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
        m_head->open = false;

    m_relay = new SocketRelay(clientFd, upstreamFd, m_options.transfer);
    m_relayThread = m_relayThreads ? m_relayThreads->take() : nullptr;
    if (m_relayThread)
        m_relay->moveToThread(m_relayThread);
    connect(m_relay, &SocketRelay::ended, this, [this](SocketRelay::Side side) {
        if (side == SocketRelay::Client)
            doneHandler();
        else
            m_server->doneHandler();
    });
    connect(m_relay, &SocketRelay::failed, this, [this](SocketRelay::Side side, bool writing, const QString &e) {
        if (writing && side == SocketRelay::Upstream) {
            print(QStringLiteral("sever has been shut down"));
            closeSockets();
        } else if (writing) {
            print(QStringLiteral("client has been shut down ") + e);
            closeSockets();
        } else if (side == SocketRelay::Client) {
            errorHandler(EIO, e);
        } else {
            m_server->errorHandler(EIO, e);
        }
    });
    connect(m_relay, &SocketRelay::closed, this, &ClientConnectionHandler::finishIfClosed);
    m_state = State::Relaying;
    watchIdle();

    if (m_head->open) {
        if (m_head->skip(payload) == SocketRelay::FilterResult::Fail) {
            closeSockets();
            return;
        }
        if (m_head->open) {
            m_relay->setFilter(SocketRelay::Client, [head = m_head](QByteArray &bytes) { return head->skip(bytes); });
        }
    }
    m_relay->send(SocketRelay::Upstream, payload);
}

// A period of the idle limit in which no byte moved either way closes the tunnel, unless bytes
// still wait for a side to take them: a reader that paused (a paused stream, a slow client)
// keeps its tunnel. Checked on the loop's clock against what the relay counts on its thread.
void ClientConnectionHandler::watchIdle()
{
    const auto moved = [this] { return m_relay->bytesRead() + m_relay->bytesWritten(); };
    m_idleMark = moved();
    m_idleTimer = Platform<Clock>::get().periodic(m_options.idle, [this, moved] {
        const quint64 now = moved();
        if (std::exchange(m_idleMark, now) == now && m_state == State::Relaying && !m_relay->holdsBytes())
            closeSockets();
    });
}

SocketRelay::FilterResult ClientConnectionHandler::HeaderBlock::skip(QByteArray &chunk)
{
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const char c = chunk.at(i);
        if (c == '\n') {
            if (lineChars == 0) {
                open = false;
                chunk.remove(0, i + 1);
                return SocketRelay::FilterResult::Done;
            }
            lineChars = 0;
        } else if (c != '\r') {
            ++lineChars;
        }
    }
    bytes += chunk.size();
    chunk.clear();
    return bytes > kMaxRequestHead ? SocketRelay::FilterResult::Fail : SocketRelay::FilterResult::More;
}

void ClientConnectionHandler::errorHandler(int error, const QString &trace)
{
    // The peer's reset is an end, not an error.
    if (error != ECONNRESET)
        print(QStringLiteral("client socket error: ") + trace);
    closeSockets();
}

void ClientConnectionHandler::doneHandler()
{
    closeSockets();
}

void ClientConnectionHandler::closeSockets()
{
    if (m_state == State::Closing || m_state == State::Closed) {
        finishIfClosed();
        return;
    }
    m_state = State::Closing;
    if (m_idleTimer)
        m_idleTimer->cancel();
    if (m_relay) {
        // The time-out is kept here, on the loop's clock; the relay ends when it has handed
        // everything over or when cut.
        m_relay->close(SocketRelay::kNoLinger);
        m_linger = Platform<Clock>::get().singleShot(m_options.linger, [this] { m_relay->cut(); });
        finishIfClosed();
        return;
    }

    // Not relaying yet: a connect still under way is abandoned, the client is let go (nothing
    // was written to it, so nothing is left to hand over).
    if (TcpStream *upstream = m_server ? m_server->upstream() : nullptr)
        upstream->close();
    m_client->close();
    finishIfClosed();
}

void ClientConnectionHandler::finishIfClosed()
{
    if (m_state != State::Closing)
        return;
    if (m_relay) {
        if (!m_relay->isClosed())
            return;
    } else {
        TcpStream *upstream = m_server ? m_server->upstream() : nullptr;
        if (m_client->isOpen() || (upstream && upstream->isOpen()))
            return;
    }
    m_state = State::Closed;
    giveBackRelayThread();
    if (m_linger)
        m_linger->cancel();
    if (m_headTimer)
        m_headTimer->cancel();
    Q_EMIT finished();
    deleteLater();
}

// ---------------------------------------------------------------------------------------------

ServerConnectionHandler::ServerConnectionHandler(QByteArray reply, QString host, quint16 port,
                                                 ClientConnectionHandler *clientHandler)
    : QObject(clientHandler), m_reply(std::move(reply)), m_host(std::move(host)), m_port(port),
      m_clientHandler(clientHandler)
{
}

void ServerConnectionHandler::handle()
{
    print(QStringLiteral("尝试建立连接： ") + m_host + QLatin1Char(':') + QString::number(m_port));
    m_upstream = new TcpStream(this);
    connect(m_upstream, &TcpStream::connected, this, &ServerConnectionHandler::onConnected);
    connect(m_upstream, &TcpStream::failed, this, [this](int, const QString &message) {
        if (m_connecting)
            fail(message);
    });
    m_connecting = true;
    m_connectTimer = Platform<Clock>::get().singleShot(m_clientHandler->m_options.connect,
                                                       [this] { fail(QStringLiteral("connection timed out")); });

    const ProxyEndpoint to = m_clientHandler->upstreamEndpoint(m_host, m_port);
    m_upstream->connectTo(to.host, to.port);
}

void ServerConnectionHandler::fail(const QString &error)
{
    m_connecting = false;
    m_connectTimer->cancel();
    Q_EMIT failed(error);
}

void ServerConnectionHandler::onConnected()
{
    if (!m_connecting)
        return;
    m_connecting = false;
    m_connectTimer->cancel();
    m_clientHandler->takeUpstream(m_upstream);
    SocketRelay *relay = m_clientHandler->m_relay;
    if (!relay || relay->isClosed())
        return;
    // Sent ahead of what the relay reads: anything the upstream already said reaches the client
    // after the reply.
    relay->send(SocketRelay::Client, m_reply);
    relay->start();
}

void ServerConnectionHandler::errorHandler(int error, const QString &trace)
{
    if (error != ECONNRESET)
        print(QStringLiteral("server socket error: ") + trace);
    m_clientHandler->closeSockets();
}

void ServerConnectionHandler::doneHandler()
{
    m_clientHandler->closeSockets();
}

} // namespace qv
