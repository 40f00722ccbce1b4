#include "proxy/socket_relay.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr int kPipeSize = 1024 * 1024;
constexpr qsizetype kCopyBuffer = 256 * 1024;
// Most bytes one direction moves per wake-up, so a busy tunnel leaves the loop to the others.
constexpr qint64 kPumpBudget = 4 * 1024 * 1024;

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

SocketRelay::Side other(SocketRelay::Side side)
{
    return side == SocketRelay::Client ? SocketRelay::Upstream : SocketRelay::Client;
}

} // namespace

SocketRelay::SocketRelay(int clientFd, int upstreamFd, Transfer transfer, QObject *parent)
    : QObject(parent)
    , m_transfer(transfer)
    , m_fd{clientFd, upstreamFd}
{
    for (const Side side : {Client, Upstream}) {
        Flow &f = m_flow[side];
        f.fromSide = side;
        f.from = m_fd[side];
        f.to = m_fd[other(side)];
        if (m_transfer == Transfer::Splice && ::pipe2(f.pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0)
            m_transfer = Transfer::Copy; // out of descriptors: copying needs none
        if (f.pipe[1] >= 0)
            ::fcntl(f.pipe[1], F_SETPIPE_SZ, kPipeSize); // a larger pipe is only an optimisation
    }
    for (Flow &f : m_flow) {
        if (m_transfer == Transfer::Copy) {
            for (int &p : f.pipe) {
                if (p >= 0)
                    ::close(p);
                p = -1;
            }
        }
        f.readable = new QSocketNotifier(f.from, QSocketNotifier::Read, this);
        f.readable->setEnabled(false);
        f.writable = new QSocketNotifier(f.to, QSocketNotifier::Write, this);
        f.writable->setEnabled(false);
        connect(f.readable, &QSocketNotifier::activated, this, [this, &f] { pump(f); });
        connect(f.writable, &QSocketNotifier::activated, this, [this, &f] { pump(f); });
    }
}

SocketRelay::~SocketRelay()
{
    for (Flow &f : m_flow) {
        f.readable->setEnabled(false);
        f.writable->setEnabled(false);
        for (int p : f.pipe) {
            if (p >= 0)
                ::close(p);
        }
    }
    if (!m_closed) {
        for (int fd : m_fd)
            ::close(fd);
    }
}

void SocketRelay::send(Side to, const QByteArray &bytes)
{
    Flow &f = m_flow[other(to)];
    if (bytes.isEmpty() || f.done)
        return;
    f.prefix.remove(0, f.prefixPos);
    f.prefixPos = 0;
    f.prefix += bytes;
    f.writable->setEnabled(true);
}

void SocketRelay::setFilter(Side from, Filter filter)
{
    m_flow[from].filter = std::move(filter);
}

void SocketRelay::start()
{
    for (Flow &f : m_flow) {
        f.readable->setEnabled(true);
        if (!f.prefix.isEmpty())
            f.writable->setEnabled(true);
    }
}

qint64 SocketRelay::heldBytes() const
{
    qint64 held = 0;
    for (const Flow &f : m_flow)
        held += (f.prefix.size() - f.prefixPos) + f.inPipe + (f.buffer.size() - f.bufferPos);
    return held;
}

void SocketRelay::pump(Flow &f)
{
    qint64 budget = kPumpBudget;
    while (!f.done && !m_closed) {
        if (!drain(f))
            return;
        f.writable->setEnabled(false);
        if (m_closing || f.eof) {
            stop(f);
            finishIfDrained();
            return;
        }
        if (budget <= 0) {
            f.readable->setEnabled(true);
            return;
        }
        const qint64 before = heldBytes();
        if (!fill(f))
            return;
        budget -= heldBytes() - before;
    }
}

bool SocketRelay::drain(Flow &f)
{
    auto blocked = [&](int error) {
        if (wouldBlock(error)) {
            // Back-pressure: read nothing more from this side until the other takes what we hold.
            f.readable->setEnabled(false);
            f.writable->setEnabled(true);
        } else {
            fail(f, other(f.fromSide), true, error);
        }
        return false;
    };
    while (f.prefixPos < f.prefix.size()) {
        const ssize_t n = ::send(f.to, f.prefix.constData() + f.prefixPos,
                                 size_t(f.prefix.size() - f.prefixPos), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return blocked(errno);
        }
        f.prefixPos += n;
    }
    f.prefix.clear();
    f.prefixPos = 0;
    while (f.inPipe > 0) {
        const ssize_t n = ::splice(f.pipe[0], nullptr, f.to, nullptr, size_t(f.inPipe),
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return blocked(errno);
        }
        f.inPipe -= n;
    }
    while (f.bufferPos < f.buffer.size()) {
        const ssize_t n = ::send(f.to, f.buffer.constData() + f.bufferPos,
                                 size_t(f.buffer.size() - f.bufferPos), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return blocked(errno);
        }
        f.bufferPos += n;
    }
    f.buffer.clear();
    f.bufferPos = 0;
    return true;
}

bool SocketRelay::fill(Flow &f)
{
    ssize_t n;
    QByteArray chunk;
    if (f.filter || m_transfer == Transfer::Copy) {
        chunk.resize(kCopyBuffer);
        do {
            n = ::recv(f.from, chunk.data(), size_t(chunk.size()), 0);
        } while (n < 0 && errno == EINTR);
    } else {
        do {
            n = ::splice(f.from, nullptr, f.pipe[1], nullptr, kPipeSize,
                         SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        } while (n < 0 && errno == EINTR);
    }
    if (n < 0) {
        if (wouldBlock(errno)) {
            f.readable->setEnabled(true);
        } else {
            fail(f, f.fromSide, false, errno);
        }
        return false;
    }
    if (n == 0) {
        f.eof = true;
        f.readable->setEnabled(false);
        Q_EMIT ended(f.fromSide);
        return true; // what is still held goes out before the direction ends
    }
    if (chunk.isNull()) {
        f.inPipe += n;
        return true;
    }
    chunk.truncate(n);
    if (f.filter) {
        const FilterResult result = f.filter(chunk);
        if (result == FilterResult::Fail) {
            f.readable->setEnabled(false);
            stop(f);
            Q_EMIT failed(f.fromSide, false, QStringLiteral("request head too long"));
            return false;
        }
        if (result == FilterResult::Done)
            f.filter = {};
    }
    f.buffer = std::move(chunk);
    f.bufferPos = 0;
    return true;
}

void SocketRelay::stop(Flow &f)
{
    f.done = true;
    f.readable->setEnabled(false);
    f.writable->setEnabled(false);
}

void SocketRelay::fail(Flow &f, Side side, bool writing, int error)
{
    stop(f);
    if (m_closing) {
        finishIfDrained();
        return;
    }
    Q_EMIT failed(side, writing, qt_error_string(error));
}

void SocketRelay::close(std::chrono::milliseconds linger)
{
    if (m_closing)
        return;
    m_closing = true;
    for (Flow &f : m_flow) {
        f.readable->setEnabled(false);
        if (f.done)
            continue;
        if (f.prefix.size() == f.prefixPos && f.inPipe == 0 && f.buffer.size() == f.bufferPos)
            stop(f);
        else
            f.writable->setEnabled(true); // hand over what it holds, then stop
    }
    if (!m_flow[Client].done || !m_flow[Upstream].done) {
        m_linger = Clock::instance().singleShot(linger, [this] {
            for (Flow &f : m_flow)
                stop(f);
            finishIfDrained();
        });
    }
    finishIfDrained();
}

void SocketRelay::finishIfDrained()
{
    if (!m_closing || m_closed || !m_flow[Client].done || !m_flow[Upstream].done)
        return;
    m_closed = true;
    if (m_linger)
        m_linger->cancel();
    for (int fd : m_fd) {
        // Unread input would turn the close into a reset that can cut off what we just sent.
        char scratch[16 * 1024];
        for (int i = 0; i < 64 && ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) {
        }
        ::close(fd);
    }
    Q_EMIT closed();
}

} // namespace qv
