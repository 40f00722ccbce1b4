// TCP on plain non-blocking descriptors, driven by the Qt loop through socket notifiers: the
// proxy's listener on a loopback port and the two ends of a tunnel while it opens (once open, the
// descriptors go to a SocketRelay). Nothing here needs a network library loaded before main.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace qv {

class TcpListener : public QObject
{
    Q_OBJECT
public:
    explicit TcpListener(QObject *parent = nullptr);
    ~TcpListener() override;

    // Binds `address` (an IPv4 or IPv6 literal) and `port` (0: any free one) and listens; on
    // failure the error is in error() and errorString().
    bool listen(const QString &address, quint16 port, int backlog);
    int error() const { return m_error; }
    QString errorString() const;

    QString address() const;
    quint16 port() const;
    int descriptor() const { return m_fd; }

    // One waiting connection, non-blocking and closed on exec; -1 with errno set when none was
    // taken (EAGAIN: none waits).
    int accept();
    // While paused, pending() is not emitted; connections wait in the kernel's queue.
    void pauseAccepting();
    void resumeAccepting();

Q_SIGNALS:
    // Connections wait to be accepted; emitted again on the next turn of the loop while any do.
    void pending();

private:
    int m_fd = -1;
    int m_error = 0;
    QSocketNotifier *m_readable = nullptr;
};

class TcpStream : public QObject
{
    Q_OBJECT
public:
    // Takes a connected, non-blocking descriptor (an accepted connection).
    explicit TcpStream(int fd, QObject *parent = nullptr);
    // Not connected yet: connectTo() opens it.
    explicit TcpStream(QObject *parent = nullptr);
    ~TcpStream() override;

    // Connects to `host` (a literal address, or a name looked up off the loop; each of its
    // addresses is tried in turn) and `port`: connected() or failed() follows, never before this
    // returns.
    void connectTo(const QString &host, quint16 port);

    // Holds a descriptor: connecting or connected, and not closed.
    bool isOpen() const { return m_fd >= 0 || m_lookup; }
    bool isConnected() const { return m_connected; }
    int descriptor() const { return m_fd; }

    // Most bytes kept read and not taken; reading from the descriptor stops while they are
    // there (0: no limit).
    void setReadBufferSize(qint64 size);
    qsizetype bytesAvailable() const { return m_buffer.size() - m_bufferPos; }
    QByteArray read(qsizetype most);
    QByteArray readAll();

    // Closes the descriptor now; whatever the peer sent and was not read is dropped.
    void close();
    // Hands the descriptor over to the caller, which closes it; this socket is closed afterwards.
    int takeDescriptor();

    QString errorString() const { return m_errorString; }

Q_SIGNALS:
    void connected();
    void readyRead();
    // The peer closed its side; bytes still buffered can be read.
    void ended();
    // `error`: the errno; ECONNRESET is the peer's reset.
    void failed(int error, const QString &message);

private:
    struct Lookup;

    void watch();
    void onReadable();
    void onWritable();
    void connectNext();
    void fail(int error);
    void drop();

    int m_fd = -1;
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writable = nullptr;
    QByteArray m_buffer;
    qsizetype m_bufferPos = 0;
    qint64 m_bufferSize = 0;
    bool m_connected = false;
    bool m_eof = false;
    std::vector<QByteArray> m_addresses; // struct sockaddr_storage each, still to try
    std::shared_ptr<Lookup> m_lookup; // from connectTo() until its addresses are in hand
    QString m_errorString;
};

} // namespace qv
