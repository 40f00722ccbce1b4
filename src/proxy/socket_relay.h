// Moves bytes both ways between two connected sockets on the event loop, either socket -> pipe
// -> socket with splice(2), never entering user space, or through a copy buffer (also the
// fallback when no pipe can be made). Each direction holds at most one pipe (or buffer) of data
// and stops reading while the other side is not taking it: memory stays bounded.
//
// A relay may live on another thread than the one that makes and drives it: send(), setFilter(),
// start(), close() and cut() called from elsewhere run on the relay's own thread, in the order
// they were called, and its signals reach receivers on their threads.
//
// All the relays of a thread share one budget of bytes per turn of its event loop, so however
// many tunnels are busy, the loop gets back to its other work (drawing, timers) soon: a
// direction that finds the budget spent waits in line and goes first on the next turn.
#pragma once

#include "framework/clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace qv {

class SocketRelay : public QObject
{
    Q_OBJECT
public:
    enum Side { Client = 0, Upstream = 1 };
    Q_ENUM(Side)
    // Auto copies while this relay is the only open one on its thread and splices otherwise.
    enum class Transfer { Auto, Splice, Copy };

    // What the filter of a direction did with the bytes it was given (edited in place).
    enum class FilterResult { More, Done, Fail };
    using Filter = std::function<FilterResult(QByteArray &bytes)>;

    // Takes ownership of both descriptors (non-blocking, connected) and closes them at the end.
    SocketRelay(int clientFd, int upstreamFd, Transfer transfer, QObject *parent = nullptr);
    ~SocketRelay() override;

    // Bytes of the proxy's own for `to`, sent ahead of relayed ones.
    void send(Side to, const QByteArray &bytes);
    // Bytes read from `from` pass through the filter until it reports Done.
    void setFilter(Side from, Filter filter);
    void start();
    // Stops reading, hands over what is already in flight to each side that is still there,
    // then closes both descriptors (at the latest after `linger`; with kNoLinger, when the
    // caller calls cut()).
    void close(std::chrono::milliseconds linger);
    static constexpr std::chrono::milliseconds kNoLinger = std::chrono::milliseconds::max();
    // Drops whatever is still held and closes both descriptors now.
    void cut();

    // The bytes all relays of the calling thread read in one turn of its loop, at most.
    static qint64 turnBudget();
    static void setTurnBudget(qint64 bytes);

    // Safe from any thread.
    bool isClosed() const { return m_closed.load(); }
    // Bytes read from either side so far (the proxy's own, given to send(), not counted).
    quint64 bytesRead() const { return m_read.load(std::memory_order_relaxed); }
    // Bytes read from one side and handed to the other so far (the proxy's own not counted).
    quint64 bytesWritten() const { return m_written.load(std::memory_order_relaxed); }
    // Whether bytes wait for a side to take them: held here, or still queued in the send buffer
    // of one of the two sockets. Safe from any thread until close() or cut() was called.
    bool holdsBytes() const;
    Transfer transfer() const { return m_transfer; }
    // Bytes read from one side and not yet taken by the other (asked on the relay's thread).
    qint64 heldBytes() const;

Q_SIGNALS:
    void ended(qv::SocketRelay::Side side);
    // `writing`: the error came from sending to `side`, not from reading it.
    void failed(qv::SocketRelay::Side side, bool writing, const QString &error);
    void closed();

private:
    struct Flow {
        Side fromSide;
        int from = -1;
        int to = -1;
        QByteArray prefix;
        qsizetype prefixPos = 0;
        std::array<int, 2> pipe{-1, -1};
        qint64 pipeSize = 0;
        qint64 inPipe = 0;
        QByteArray buffer;
        qsizetype bufferPos = 0;
        Filter filter;
        QSocketNotifier *readable = nullptr;
        QSocketNotifier *writable = nullptr;
        bool eof = false;
        bool done = false; // nothing more will move in this direction
        bool waiting = false; // in line for the next turn's budget
    };
    struct Turn;

    // Done: all held bytes went out (drain) or some bytes or the end came in (fill).
    enum class Step { Done, Blocked, Failed };

    void pump(Flow &flow);
    void pumpOnce(Flow &flow);
    // Tells other threads how many bytes the flows hold (holdsBytes()).
    void publishHeld();
    void waitForNextTurn(Flow &flow);
    static void endTurn();
    bool copies(const Flow &flow) const;
    bool canFill(const Flow &flow) const;
    Step drain(Flow &flow);
    Step fill(Flow &flow, qint64 &budget); // takes what it reads off the budget
    Step keepUnsent(Flow &flow, const char *bytes, qsizetype size);
    void stop(Flow &flow);
    void fail(Flow &flow, Side side, bool writing, int error);
    void finishIfDrained();
    // Whether the call must be posted to the relay's own thread.
    bool elsewhere() const;

    Transfer m_transfer;
    std::array<int, 2> m_fd{-1, -1};
    std::array<Flow, 2> m_flow; // [Client]: client -> upstream, [Upstream]: upstream -> client
    std::unique_ptr<TimerHandle> m_linger;
    bool m_closing = false;
    bool m_counted = false; // among the thread's open relays (see Transfer::Auto)
    std::atomic<bool> m_closed = false;
    std::atomic<quint64> m_read = 0;
    std::atomic<quint64> m_written = 0;
    std::atomic<qint64> m_held = 0; // as heldBytes() last counted it
};

} // namespace qv
