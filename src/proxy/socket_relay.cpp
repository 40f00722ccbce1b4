#include "proxy/socket_relay.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <deque>
#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr int kPipeSize = 1024 * 1024;
constexpr qsizetype kCopyBuffer = 1024 * 1024;
// Most bytes all relays of a thread read in one turn of its loop: moving a megabyte takes a
// fraction of a millisecond, so a turn stays far below a frame however many tunnels are busy.
constexpr qint64 kTurnBudget = 4 * 1024 * 1024;
// Most bytes one direction reads per wake-up, so several busy tunnels share each turn.
constexpr qint64 kFlowShare = 1024 * 1024;

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// One read buffer for all the relays of a thread: they take turns on its event loop.
char *copyScratch()
{
    thread_local std::unique_ptr<char[]> scratch(new char[kCopyBuffer]);
    return scratch.get();
}

// Relays on this thread that are not closed yet.
thread_local int t_openRelays = 0;

SocketRelay::Side other(SocketRelay::Side side)
{
    return side == SocketRelay::Client ? SocketRelay::Upstream : SocketRelay::Client;
}

} // namespace

struct SocketRelay::Turn {
    qint64 budget = kTurnBudget;
    qint64 left = kTurnBudget;
    bool endPosted = false;
    std::deque<std::pair<QPointer<SocketRelay>, Side>> waiting;
    std::unique_ptr<QObject> anchor; // receives the end of the turn on this thread's loop

    static Turn &current()
    {
        thread_local Turn turn;
        return turn;
    }

    void spend(qint64 bytes)
    {
        left -= bytes;
        postEnd();
    }

    // The turn ends once the loop has handled everything that was ready with it: a posted call
    // runs after the loop's current round (and its timers) and never in the round it was posted.
    void postEnd()
    {
        if (endPosted)
            return;
        endPosted = true;
        if (!anchor)
            anchor = std::make_unique<QObject>();
        QMetaObject::invokeMethod(
            anchor.get(), [] { SocketRelay::endTurn(); }, Qt::QueuedConnection);
    }
};

qint64 SocketRelay::turnBudget()
{
    return Turn::current().budget;
}

void SocketRelay::setTurnBudget(qint64 bytes)
{
    Turn &turn = Turn::current();
    turn.left += std::max<qint64>(bytes, 1) - turn.budget;
    turn.budget = std::max<qint64>(bytes, 1);
}

void SocketRelay::endTurn()
{
    Turn &turn = Turn::current();
    turn.endPosted = false;
    turn.left = turn.budget;
    // Those that waited go first, in the order they came.
    std::deque<std::pair<QPointer<SocketRelay>, Side>> line;
    line.swap(turn.waiting);
    while (!line.empty() && turn.left > 0) {
        const auto [relay, side] = line.front();
        line.pop_front();
        if (!relay)
            continue;
        Flow &f = relay->m_flow[side];
        f.waiting = false;
        relay->pump(f);
    }
    // Those the budget did not reach keep their place ahead of any that joined meanwhile.
    line.insert(line.end(), turn.waiting.begin(), turn.waiting.end());
    turn.waiting.swap(line);
    if (!turn.waiting.empty())
        turn.postEnd();
}

void SocketRelay::waitForNextTurn(Flow &f)
{
    f.readable->setEnabled(false);
    if (f.waiting)
        return;
    f.waiting = true;
    Turn &turn = Turn::current();
    turn.waiting.emplace_back(this, f.fromSide);
    turn.postEnd();
}

SocketRelay::SocketRelay(int clientFd, int upstreamFd, Transfer transfer, QObject *parent)
    : QObject(parent), m_transfer(transfer), m_fd{clientFd, upstreamFd}
{
    for (const Side side : {Client, Upstream}) {
        Flow &f = m_flow[side];
        f.fromSide = side;
        f.from = m_fd[side];
        f.to = m_fd[other(side)];
        if (m_transfer != Transfer::Copy && ::pipe2(f.pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0)
            m_transfer = Transfer::Copy; // out of descriptors: copying needs none
        if (f.pipe[1] >= 0) {
            // A larger pipe is only an optimisation; what it really holds bounds each read.
            ::fcntl(f.pipe[1], F_SETPIPE_SZ, kPipeSize);
            f.pipeSize = std::max(::fcntl(f.pipe[1], F_GETPIPE_SZ), 4096);
        }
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
    if (m_counted && !m_closed)
        --t_openRelays;
}

bool SocketRelay::elsewhere() const
{
    return QThread::currentThread() != thread();
}

void SocketRelay::send(Side to, const QByteArray &bytes)
{
    if (elsewhere()) {
        QMetaObject::invokeMethod(
            this, [this, to, bytes] { send(to, bytes); }, Qt::QueuedConnection);
        return;
    }
    Flow &f = m_flow[other(to)];
    if (bytes.isEmpty() || f.done)
        return;
    f.prefix.remove(0, f.prefixPos);
    f.prefixPos = 0;
    f.prefix += bytes;
    f.writable->setEnabled(true);
    publishHeld();
}

void SocketRelay::setFilter(Side from, Filter filter)
{
    if (elsewhere()) {
        QMetaObject::invokeMethod(
            this, [this, from, filter = std::move(filter)]() mutable { setFilter(from, std::move(filter)); },
            Qt::QueuedConnection);
        return;
    }
    m_flow[from].filter = std::move(filter);
}

void SocketRelay::start()
{
    if (elsewhere()) {
        QMetaObject::invokeMethod(
            this, [this] { start(); }, Qt::QueuedConnection);
        return;
    }
    if (!m_counted && !m_closed) {
        m_counted = true;
        ++t_openRelays;
    }
    for (Flow &f : m_flow) {
        f.readable->setEnabled(true);
        if (!f.prefix.isEmpty())
            f.writable->setEnabled(true);
    }
}

qint64 SocketRelay::heldBytes() const
{
    if (elsewhere()) {
        qint64 held = 0;
        QMetaObject::invokeMethod(
            const_cast<SocketRelay *>(this), [this, &held] { held = heldBytes(); }, Qt::BlockingQueuedConnection);
        return held;
    }
    qint64 held = 0;
    for (const Flow &f : m_flow)
        held += (f.prefix.size() - f.prefixPos) + f.inPipe + (f.buffer.size() - f.bufferPos);
    return held;
}

void SocketRelay::publishHeld()
{
    m_held.store(heldBytes(), std::memory_order_relaxed);
}

bool SocketRelay::holdsBytes() const
{
    if (m_held.load(std::memory_order_relaxed) > 0)
        return true;
    // A receiver that stopped reading may have left everything in the kernel's queue instead.
    for (const int fd : m_fd) {
        int queued = 0;
        if (::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0)
            return true;
    }
    return false;
}

void SocketRelay::pump(Flow &f)
{
    pumpOnce(f);
    publishHeld();
}

void SocketRelay::pumpOnce(Flow &f)
{
    // Hands over what is held, then reads into whatever room is left, until neither side can
    // move or this direction's share of the turn is spent. Reading goes on while the writer is
    // blocked, so both sockets stay busy, but never beyond the room of one pipe (or buffer).
    Turn &turn = Turn::current();
    qint64 budget = std::min(kFlowShare, turn.left);
    for (;;) {
        if (f.done || m_closed)
            return;
        const Step out = drain(f);
        if (out == Step::Failed)
            return;
        if (out == Step::Done && (m_closing || f.eof)) {
            stop(f);
            finishIfDrained();
            return;
        }
        if (budget > 0 && canFill(f)) {
            const Step in = fill(f, budget);
            if (in == Step::Failed)
                return;
            if (in == Step::Done)
                continue;
        }
        f.writable->setEnabled(out == Step::Blocked);
        if (canFill(f) && turn.left <= 0)
            waitForNextTurn(f);
        else
            f.readable->setEnabled(canFill(f));
        return;
    }
}

bool SocketRelay::copies(const Flow &f) const
{
    if (f.filter || m_transfer == Transfer::Copy)
        return true;
    // Copying costs a pass over every byte that splicing saves, which counts once several
    // tunnels share the loop. A lone tunnel copies: its large sends cost the kernel less than
    // the many small ones a splice from the pipe makes.
    return m_transfer == Transfer::Auto && t_openRelays <= 1;
}

bool SocketRelay::canFill(const Flow &f) const
{
    if (f.eof || f.done || m_closing || f.bufferPos < f.buffer.size())
        return false;
    // Bytes in the buffer go out after the pipe's, so the buffer is only used on an empty pipe.
    if (copies(f))
        return f.inPipe == 0;
    return f.inPipe < f.pipeSize;
}

SocketRelay::Step SocketRelay::drain(Flow &f)
{
    auto blocked = [&](int error) {
        if (!wouldBlock(error)) {
            fail(f, other(f.fromSide), true, error);
            return Step::Failed;
        }
        return Step::Blocked;
    };
    while (f.prefixPos < f.prefix.size()) {
        const ssize_t n =
            ::send(f.to, f.prefix.constData() + f.prefixPos, size_t(f.prefix.size() - f.prefixPos), MSG_NOSIGNAL);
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
        const ssize_t n =
            ::splice(f.pipe[0], nullptr, f.to, nullptr, size_t(f.inPipe), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return blocked(errno);
        }
        f.inPipe -= n;
        m_written.fetch_add(quint64(n), std::memory_order_relaxed);
    }
    while (f.bufferPos < f.buffer.size()) {
        const ssize_t n =
            ::send(f.to, f.buffer.constData() + f.bufferPos, size_t(f.buffer.size() - f.bufferPos), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return blocked(errno);
        }
        f.bufferPos += n;
        m_written.fetch_add(quint64(n), std::memory_order_relaxed);
    }
    f.buffer.clear();
    f.bufferPos = 0;
    return Step::Done;
}

SocketRelay::Step SocketRelay::fill(Flow &f, qint64 &budget)
{
    ssize_t n;
    char *scratch = copies(f) ? copyScratch() : nullptr;
    const qint64 room = scratch ? qint64(kCopyBuffer) : f.pipeSize - f.inPipe;
    const size_t wanted = size_t(std::max<qint64>(1, std::min(room, budget)));
    do {
        n = scratch ? ::recv(f.from, scratch, wanted, 0)
                    : ::splice(f.from, nullptr, f.pipe[1], nullptr, wanted, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (wouldBlock(errno))
            return Step::Blocked;
        fail(f, f.fromSide, false, errno);
        return Step::Failed;
    }
    if (n == 0) {
        f.eof = true;
        f.readable->setEnabled(false);
        Q_EMIT ended(f.fromSide);
        return Step::Done; // what is still held goes out before the direction ends
    }
    budget -= n;
    m_read.fetch_add(quint64(n), std::memory_order_relaxed);
    Turn::current().spend(n);
    if (!scratch) {
        f.inPipe += n;
        return Step::Done;
    }
    if (!f.filter)
        return keepUnsent(f, scratch, n);

    QByteArray chunk(scratch, n);
    const FilterResult result = f.filter(chunk);
    if (result == FilterResult::Fail) {
        stop(f);
        Q_EMIT failed(f.fromSide, false, QStringLiteral("request head too long"));
        return Step::Failed;
    }
    if (result == FilterResult::Done)
        f.filter = {};
    f.buffer = std::move(chunk);
    f.bufferPos = 0;
    return Step::Done;
}

SocketRelay::Step SocketRelay::keepUnsent(Flow &f, const char *bytes, qsizetype size)
{
    // Whatever the other side takes at once never needs a buffer of its own; a large send also
    // costs the kernel less per byte than several small ones.
    qsizetype sent = 0;
    while (f.prefixPos == f.prefix.size() && sent < size) {
        const ssize_t w = ::send(f.to, bytes + sent, size_t(size - sent), MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (wouldBlock(errno))
                break;
            fail(f, other(f.fromSide), true, errno);
            return Step::Failed;
        }
        sent += w;
        m_written.fetch_add(quint64(w), std::memory_order_relaxed);
    }
    f.buffer = QByteArray(bytes + sent, size - sent);
    f.bufferPos = 0;
    return Step::Done;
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
    if (elsewhere()) {
        QMetaObject::invokeMethod(
            this, [this, linger] { close(linger); }, Qt::QueuedConnection);
        return;
    }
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
    if (linger != kNoLinger && (!m_flow[Client].done || !m_flow[Upstream].done)) {
        m_linger = Platform<Clock>::get().singleShot(linger, [this] {
            for (Flow &f : m_flow)
                stop(f);
            finishIfDrained();
        });
    }
    finishIfDrained();
}

void SocketRelay::cut()
{
    if (elsewhere()) {
        QMetaObject::invokeMethod(
            this, [this] { cut(); }, Qt::QueuedConnection);
        return;
    }
    m_closing = true;
    for (Flow &f : m_flow)
        stop(f);
    finishIfDrained();
}

void SocketRelay::finishIfDrained()
{
    if (!m_closing || m_closed || !m_flow[Client].done || !m_flow[Upstream].done)
        return;
    m_closed = true;
    if (m_counted)
        --t_openRelays;
    if (m_linger)
        m_linger->cancel();
    for (int fd : m_fd) {
        // Unread input would turn the close into a reset that can cut off what we just sent.
        char scratch[16 * 1024];
        for (int i = 0; i < 64 && ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) { }
        ::close(fd);
    }
    Q_EMIT closed();
}

} // namespace qv
