/*
 * Accepts and opens TCP connections without blocking the Qt event loop, using raw descriptors
 * watched by socket notifiers. An outgoing connection starts in connectTo(), which gathers
 * addresses directly from a literal or from a lookup on a pool thread. connectNext() then tries
 * them one by one, and onWritable() picks up the result of an attempt that could not finish at
 * once. Once connected, onReadable() moves input into a buffer that read() empties, and the two
 * switch the read notifier off and on to respect the buffer limit. close() and takeDescriptor()
 * share drop(), which also detaches a lookup still running.
 */
#include "proxy/tcp_sockets.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr qsizetype kReadChunk = 64 * 1024;

// The socket address of a literal IPv4 or IPv6 address; empty when `host` is not one.
QByteArray literalAddress(const QString &host, quint16 port)
{
    const QByteArray text = host.toLatin1();
    // Zeroed and large enough for either family, so fields not set below, such as the IPv6 scope,
    // stay 0.
    QByteArray address(sizeof(sockaddr_storage), '\0');
    auto *v4 = reinterpret_cast<sockaddr_in *>(address.data());
    if (::inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        return address;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(address.data());
    if (::inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        return address;
    }
    return {};
}

// The address `fd` is bound to; false when it has none.
bool boundAddress(int fd, sockaddr_storage *local)
{
    socklen_t size = sizeof *local;
    *local = {};
    return fd >= 0 && ::getsockname(fd, reinterpret_cast<sockaddr *>(local), &size) == 0;
}

// The byte array is as large as sockaddr_storage, so the length passed to bind() and connect()
// comes from the family, not from the array's size.
socklen_t addressLength(const QByteArray &address)
{
    return reinterpret_cast<const sockaddr *>(address.constData())->sa_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                                                          : sizeof(sockaddr_in);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TcpListener::TcpListener(QObject *parent) : QObject(parent) { }

TcpListener::~TcpListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The new socket must be bound and listening before the old one is replaced, so a failed call
// leaves an earlier listener working and just records the error.
bool TcpListener::listen(const QString &address, quint16 port, int backlog)
{
    const QByteArray local = literalAddress(address, port);
    if (local.isEmpty()) {
        // Parsing sets no errno. Host names such as "localhost" end here too, since nothing is
        // looked up.
        m_error = EINVAL;
        return false;
    }
    const auto *to = reinterpret_cast<const sockaddr *>(local.constData());
    const int fd = ::socket(to->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    // A restart binds again while the last run's connections sit in TIME_WAIT; a port another
    // socket listens on stays taken all the same.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, to, addressLength(local)) != 0 || ::listen(fd, backlog) != 0) {
        // Saved before close(), which may overwrite errno.
        m_error = errno;
        ::close(fd);
        return false;
    }
    if (m_fd >= 0) {
        // The notifier goes before its descriptor is closed, so it cannot watch a number the
        // system may hand out again.
        delete m_readable;
        ::close(m_fd);
    }
    m_fd = fd;
    m_error = 0;
    // A new notifier starts enabled, so listening again also ends an earlier pauseAccepting().
    m_readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, &TcpListener::pending);
    return true;
}

QString TcpListener::errorString() const
{
    return qt_error_string(m_error);
}

QString TcpListener::address() const
{
    sockaddr_storage local;
    if (!boundAddress(m_fd, &local))
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    const void *raw = local.ss_family == AF_INET6
        ? static_cast<const void *>(&reinterpret_cast<sockaddr_in6 *>(&local)->sin6_addr)
        : static_cast<const void *>(&reinterpret_cast<sockaddr_in *>(&local)->sin_addr);
    return ::inet_ntop(local.ss_family, raw, text, sizeof text) ? QString::fromLatin1(text) : QString();
}

// Asks the kernel rather than remembering the argument: after listen() with port 0 this is the
// port the system picked.
quint16 TcpListener::port() const
{
    sockaddr_storage local;
    if (!boundAddress(m_fd, &local))
        return 0;
    return ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&local)->sin6_port
                                             : reinterpret_cast<sockaddr_in *>(&local)->sin_port);
}

// The caller owns the returned descriptor. On -1 errno tells why; EAGAIN means no connection is
// waiting. The flags are given here because on Linux an accepted socket does not inherit them from
// the listener.
int TcpListener::accept()
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    return ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

// Clients can still connect meanwhile: the kernel queues them up to the backlog, and they are
// reported after resumeAccepting().
void TcpListener::pauseAccepting()
{
    if (m_readable)
        m_readable->setEnabled(false);
}

void TcpListener::resumeAccepting()
{
    if (m_readable)
        m_readable->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------

// A name lookup runs on a pool thread; its answer is posted to the socket that asked, unless the
// socket went first (it clears `owner` under the lock, so no answer is posted to a dead object).
struct TcpStream::Lookup {
    std::mutex mutex;
    TcpStream *owner = nullptr;
};

// Takes over `fd`, which must be non-blocking because onReadable() calls recv() until it would
// block. A negative `fd` gives an unconnected stream.
TcpStream::TcpStream(int fd, QObject *parent) : QObject(parent), m_fd(fd), m_connected(fd >= 0)
{
    if (m_fd >= 0)
        watch();
}

TcpStream::TcpStream(QObject *parent) : QObject(parent) { }

TcpStream::~TcpStream()
{
    close();
}

void TcpStream::watch()
{
    m_readable = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, &TcpStream::onReadable);
}

// Zero or less means no limit.
void TcpStream::setReadBufferSize(qint64 size)
{
    m_bufferSize = size;
}

// Reads until the socket is empty, the limit is reached or the peer has finished, then emits
// readyRead() once for the whole batch. With an empty buffer and a limit of 100000, the first
// recv() asks for 65536 bytes and, if it gets them, the second for 34464.
void TcpStream::onReadable()
{
    // A slot connected to readyRead() may delete this stream, so members are touched after the
    // signal only if this is still set.
    const QPointer<TcpStream> alive(this);
    qsizetype got = 0;
    while (m_fd >= 0 && !m_eof && (m_bufferSize <= 0 || bytesAvailable() < m_bufferSize)) {
        qsizetype room = kReadChunk;
        if (m_bufferSize > 0)
            room = std::min<qsizetype>(room, qsizetype(m_bufferSize) - bytesAvailable());
        const qsizetype at = m_buffer.size();
        m_buffer.resize(at + room);
        const ssize_t n = ::recv(m_fd, m_buffer.data() + at, size_t(room), 0);
        // Kept before the resize below, which could change errno. That resize cuts the buffer back
        // to what arrived; for n = -1 that is its old size.
        const int error = n < 0 ? errno : 0;
        m_buffer.resize(at + std::max<qsizetype>(n, 0));
        if (n > 0) {
            got += n;
            continue;
        }
        if (n == 0) {
            m_eof = true;
            break;
        }
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            break;
        // Bytes that came before the error are announced first. They stay readable after fail(),
        // as closing does not clear the buffer.
        if (got > 0)
            Q_EMIT readyRead();
        if (alive && m_fd >= 0)
            fail(error);
        return;
    }
    // Full, or nothing more will come: the notifier waits for read() to make room.
    if (m_readable && (m_eof || (m_bufferSize > 0 && bytesAvailable() >= m_bufferSize)))
        m_readable->setEnabled(false);
    // Copied because the stream may be gone after readyRead().
    const bool ended = m_eof;
    if (got > 0)
        Q_EMIT readyRead();
    if (ended && alive && m_fd >= 0)
        Q_EMIT this->ended();
}

// Taken bytes stay at the front, skipped by m_bufferPos, until they exceed half the buffer, which
// saves moving the rest on each small read. From 100 bytes, reading 30 just moves the position;
// reading 30 more makes it 60, so those are removed and 40 remain at position 0.
QByteArray TcpStream::read(qsizetype most)
{
    const qsizetype n = std::min(most, bytesAvailable());
    QByteArray bytes = m_buffer.mid(m_bufferPos, n);
    m_bufferPos += n;
    if (m_bufferPos == m_buffer.size()) {
        m_buffer.clear();
        m_bufferPos = 0;
    } else if (m_bufferPos > m_buffer.size() / 2) {
        m_buffer.remove(0, m_bufferPos);
        m_bufferPos = 0;
    }
    // After the end of input the notifier stays off: such a socket remains readable and would wake
    // the loop again and again.
    if (m_readable && !m_eof && !m_readable->isEnabled() && (m_bufferSize <= 0 || bytesAvailable() < m_bufferSize))
        m_readable->setEnabled(true);
    return bytes;
}

QByteArray TcpStream::readAll()
{
    return read(bytesAvailable());
}

// Leaves m_fd to the caller, which either closes it or gives it away, and keeps bytes already
// read.
void TcpStream::drop()
{
    // The notifiers may be the ones whose signal is being delivered: they go once it returns.
    for (QSocketNotifier *notifier : {m_readable, m_writable}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readable = nullptr;
    m_writable = nullptr;
    // The pool thread posts its answer under this lock. Either it has posted already, and the
    // answer is discarded by the m_lookup comparison or with the object, or it will find no owner.
    if (m_lookup) {
        std::lock_guard lock(m_lookup->mutex);
        m_lookup->owner = nullptr;
    }
    // Outside the lock's scope, as this may be the last reference and a mutex must not be
    // destroyed while held.
    m_lookup.reset();
    m_addresses.clear();
    m_connected = false;
}

void TcpStream::close()
{
    const int fd = m_fd;
    drop();
    m_fd = -1;
    if (fd >= 0)
        ::close(fd);
}

// Ownership passes to the caller, or -1 if there is no descriptor. Input already buffered here is
// no longer in the socket and must be fetched with read().
int TcpStream::takeDescriptor()
{
    const int fd = m_fd;
    drop();
    m_fd = -1;
    return fd;
}

// Closes first, so receivers of failed() find the stream already closed; the signal comes last
// because they may delete it.
void TcpStream::fail(int error)
{
    close();
    m_errorString = qt_error_string(error);
    Q_EMIT failed(error, m_errorString);
}

void TcpStream::connectTo(const QString &host, quint16 port)
{
    close();
    const QByteArray literal = literalAddress(host, port);
    // A fresh object for each attempt also identifies it: a queued answer whose lookup is no
    // longer m_lookup belongs to an abandoned attempt.
    m_lookup = std::make_shared<Lookup>();
    m_lookup->owner = this;
    if (!literal.isEmpty()) {
        // Connected or failed on the next turn, never inside this call.
        QMetaObject::invokeMethod(
            this,
            [this, lookup = m_lookup, literal] {
                if (m_lookup != lookup)
                    return; // closed or reconnected meanwhile
                m_lookup.reset();
                m_addresses = {literal};
                connectNext();
            },
            Qt::QueuedConnection);
        return;
    }
    // getaddrinfo blocks; it runs on a pool thread and its answer comes back to the loop.
    QThreadPool::globalInstance()->start([lookup = m_lookup, name = host.toUtf8(), port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type, getaddrinfo() would list the same address once per type.
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo *found = nullptr;
        const int status = name.isEmpty() ? EAI_NONAME : ::getaddrinfo(name.constData(), nullptr, &hints, &found);
        std::vector<QByteArray> addresses;
        for (const addrinfo *at = found; status == 0 && at; at = at->ai_next) {
            if (at->ai_family != AF_INET && at->ai_family != AF_INET6)
                continue;
            QByteArray address(sizeof(sockaddr_storage), '\0');
            // No service was passed to getaddrinfo(), so the port is filled in afterwards.
            std::memcpy(address.data(), at->ai_addr, std::min<size_t>(at->ai_addrlen, sizeof(sockaddr_storage)));
            if (at->ai_family == AF_INET)
                reinterpret_cast<sockaddr_in *>(address.data())->sin_port = htons(port);
            else
                reinterpret_cast<sockaddr_in6 *>(address.data())->sin6_port = htons(port);
            addresses.push_back(address);
        }
        if (found)
            ::freeaddrinfo(found);
        // Held while posting, so the stream cannot finish drop() between the check of `owner` and
        // the post.
        std::lock_guard lock(lookup->mutex);
        if (TcpStream *owner = lookup->owner) {
            QMetaObject::invokeMethod(
                owner,
                [owner, lookup, addresses = std::move(addresses)]() mutable {
                    if (owner->m_lookup != lookup)
                        return; // closed or reconnected meanwhile
                    owner->m_lookup.reset();
                    if (addresses.empty()) {
                        owner->m_errorString = QStringLiteral("Host not found");
                        // getaddrinfo() has its own error codes, so any failed lookup is reported
                        // under this one errno value.
                        Q_EMIT owner->failed(EHOSTUNREACH, owner->m_errorString);
                        return;
                    }
                    owner->m_addresses = std::move(addresses);
                    owner->connectNext();
                },
                Qt::QueuedConnection);
        }
    });
}

// Addresses that fail at once are skipped in the loop. An attempt in progress leaves the function,
// and onWritable() calls it again if that attempt fails.
void TcpStream::connectNext()
{
    int error = ECONNREFUSED;
    while (!m_addresses.empty()) {
        const QByteArray address = m_addresses.front();
        // Removed before the attempt, so the next call moves on; `address` is a copy because `to`
        // points into it.
        m_addresses.erase(m_addresses.begin());
        const auto *to = reinterpret_cast<const sockaddr *>(address.constData());
        const int fd = ::socket(to->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            continue;
        }
        int status;
        do {
            status = ::connect(fd, to, addressLength(address));
        } while (status != 0 && errno == EINTR);
        if (status == 0) {
            m_fd = fd;
            m_connected = true;
            watch();
            Q_EMIT connected();
            return;
        }
        // The handshake goes on in the background; the socket turns writable when it has succeeded
        // or failed.
        if (errno == EINPROGRESS) {
            m_fd = fd;
            m_writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            connect(m_writable, &QSocketNotifier::activated, this, &TcpStream::onWritable);
            return;
        }
        error = errno;
        ::close(fd);
    }
    fail(error);
}

void TcpStream::onWritable()
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    // Needed once per attempt: a connected socket is writable nearly all the time and would keep
    // waking the loop.
    m_writable->setEnabled(false);
    m_writable->deleteLater();
    m_writable = nullptr;
    if (error != 0) {
        ::close(m_fd);
        m_fd = -1;
        connectNext(); // the next address, or the failure
        return;
    }
    // State and read notifier are set before the signal, since a receiver may take the descriptor
    // or delete the stream.
    m_connected = true;
    watch();
    Q_EMIT connected();
}

} // namespace qv
