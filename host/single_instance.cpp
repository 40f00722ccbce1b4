#include "single_instance.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The hand-over runs on plain local sockets: the network module is not loaded for it.

namespace {

constexpr const char *kLockName = "quorvane.lock";
constexpr const char *kSocketName = "quorvane.instance";
constexpr QByteArrayView kTaken = "ok\n";

// The address of the socket file at path; false when the path does not fit one.
bool addressOf(const QByteArray &path, sockaddr_un *addr)
{
    *addr = {};
    addr->sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof addr->sun_path))
        return false;
    std::memcpy(addr->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// A listening socket at path that only this user may connect to, or -1 with the reason.
int listenAt(const QByteArray &path, QString *error)
{
    sockaddr_un addr;
    if (!addressOf(path, &addr)) {
        *error = qt_error_string(ENAMETOOLONG);
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = qt_error_string(errno);
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        *error = qt_error_string(errno);
        ::close(fd);
        return -1;
    }
    // The file is made with the umask's mode, but nobody can connect before listen(): narrowed
    // in between, it is never open to others.
    if (::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        *error = qt_error_string(errno);
        ::close(fd);
        ::unlink(path.constData());
        return -1;
    }
    return fd;
}

// Waits until fd is ready for events; false when the deadline comes first.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd p = {fd, events, 0};
    for (;;) {
        const qint64 left = deadline.remainingTime(); // -1: no deadline
        const int n = ::poll(&p, 1, left < 0 ? -1 : int(qMin<qint64>(left, INT_MAX)));
        if (n > 0)
            return true; // an error or hang-up too: the next call on fd tells which
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// A connection to the first instance, or -1 while none listens.
int connectTo(const sockaddr_un &addr, const QDeadlineTimer &deadline)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0)
        return fd;
    // Interrupted, the connection goes on by itself; its outcome is then in SO_ERROR.
    if ((errno == EINPROGRESS || errno == EINTR) && waitFor(fd, POLLOUT, deadline)) {
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

// Sends all of `bytes`, waiting for room until the deadline (an expired one: no waiting).
bool sendAll(int fd, QByteArrayView bytes, const QDeadlineTimer &deadline)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL: a peer that goes away meanwhile is an error here, not SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
            continue;
        else
            return false;
    }
    return true;
}

// Writes the message and waits for the answer that it was taken.
bool handOver(int fd, const QByteArray &message, const QDeadlineTimer &deadline)
{
    if (!sendAll(fd, message, deadline))
        return false;
    QByteArray answer;
    while (answer.size() < kTaken.size()) {
        char chunk[16];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            answer.append(chunk, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, deadline))
            continue;
        else
            break; // closed, broken or out of time
    }
    return answer.startsWith(kTaken);
}

} // namespace

// One accepted connection and what it sent that is not yet a whole line.
class SingleInstance::Connection : public QObject
{
public:
    Connection(int fd, SingleInstance *owner) : QObject(owner), m_owner(owner), m_fd(fd)
    {
        connect(m_notifier, &QSocketNotifier::activated, this, &Connection::readAvailable);
    }
    ~Connection() override { closeFd(); }

private:
    void readAvailable();
    bool answer();
    // Closes now; the object goes once the loop is back, as its notifier's signal may be running.
    void drop()
    {
        closeFd();
        deleteLater();
    }
    void closeFd()
    {
        if (m_fd < 0)
            return;
        m_notifier->setEnabled(false); // never watching a closed descriptor
        ::close(m_fd);
        m_fd = -1;
    }

    SingleInstance *m_owner;
    int m_fd;
    QSocketNotifier *m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    QByteArray m_pending;
};

void SingleInstance::Connection::readAvailable()
{
    // Off while the lines are handled: a slot that runs a loop of its own must not come back in.
    m_notifier->setEnabled(false);
    const QPointer<Connection> alive(this);
    for (;;) {
        char chunk[4096];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) { // closed by the peer, or broken
            drop();
            return;
        }
        m_pending.append(chunk, n);
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (!m_owner->take(line))
                continue;
            if (!alive)
                return;
            if (!answer()) {
                drop();
                return;
            }
        }
        // Nothing of ours is that long without a line end.
        if (m_pending.size() > InstanceMessage::kMaxLine) {
            drop();
            return;
        }
    }
    m_notifier->setEnabled(true);
}

bool SingleInstance::Connection::answer()
{
    // Our sender reads each answer before it sends again; a peer whose buffer is full does not,
    // and is not waited for.
    return sendAll(m_fd, kTaken, QDeadlineTimer(0));
}

QByteArray InstanceMessage::encode() const
{
    nlohmann::json j;
    switch (kind) {
    case Kind::raise:
        j["kind"] = "raise";
        break;
    case Kind::openLink:
        j["kind"] = "openLink";
        j["link"] = link.toStdString();
        break;
    }
    return QByteArray::fromStdString(j.dump()) + '\n';
}

std::optional<InstanceMessage> InstanceMessage::parse(const QByteArray &line)
{
    if (line.size() > kMaxLine)
        return std::nullopt;
    const auto j = nlohmann::json::parse(line.constBegin(), line.constEnd(), nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    const auto kind = j.find("kind");
    if (kind == j.end() || !kind->is_string())
        return std::nullopt;
    if (kind->get_ref<const std::string &>() == "raise")
        return InstanceMessage{Kind::raise, {}};
    if (kind->get_ref<const std::string &>() == "openLink") {
        const auto link = j.find("link");
        if (link == j.end() || !link->is_string() || link->get_ref<const std::string &>().empty())
            return std::nullopt;
        return InstanceMessage{Kind::openLink, QString::fromStdString(link->get_ref<const std::string &>())};
    }
    return std::nullopt;
}

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent),
      m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: once the lock is free, a new first instance may put its own
    // at the same path.
    if (m_listenFd >= 0) {
        delete m_listener;
        ::close(m_listenFd);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // the kernel lets go of the lock with it
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QLatin1String(kSocketName));
}

bool SingleInstance::claim()
{
    QDir().mkpath(m_folder);
    // The lock, not the socket, decides: two instances starting together cannot both win. It is
    // the kernel's lock on an open file, so it ends with its holder, a crash or kill -9 included,
    // and nothing is written to the disk for it: a lock file that has to reach the disk first (as
    // QLockFile's does) costs a sync on every start, milliseconds where the runtime folder is on
    // a disk. The file stays: removing it could let a later start lock a new file while another
    // still holds the old one.
    const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(QLatin1String(kLockName)));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qDebug().noquote() << QStringLiteral("instance: cannot open the lock in") << m_folder;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    // Who holds it, in the lines QLockFile writes (pid, program, host, machine and boot ids), so
    // that an earlier build, which takes a lock file over only when its holder is gone, still
    // can after this one ends.
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId()
        + '\n';
    if (::ftruncate(fd, 0) != 0 || ::write(fd, holder.constData(), size_t(holder.size())) != holder.size())
        qDebug().noquote() << QStringLiteral("instance: cannot note the holder in the lock");

    const QByteArray socketFile = QFile::encodeName(socketPath());
    ::unlink(socketFile.constData()); // left by a crash: the lock is ours now
    QString error;
    m_listenFd = listenAt(socketFile, &error);
    if (m_listenFd < 0) {
        qDebug().noquote() << QStringLiteral("instance: cannot listen on") << socketPath() << error;
        return true;
    }
    m_listener = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_listener, &QSocketNotifier::activated, this, &SingleInstance::serve);
    return true;
}

void SingleInstance::serve()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            new Connection(fd, this);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // Out of descriptors, say: the connection stays queued, and the notifier would fire
            // for it at once again; try later instead of spinning.
            qDebug().noquote() << QStringLiteral("instance: cannot accept") << qt_error_string(errno);
            m_listener->setEnabled(false);
            QTimer::singleShot(1000, m_listener, [listener = m_listener] { listener->setEnabled(true); });
        }
        return;
    }
}

bool SingleInstance::take(const QByteArray &line)
{
    const auto message = InstanceMessage::parse(line);
    if (!message) {
        qDebug().noquote() << QStringLiteral("instance: message not understood");
        return false;
    }
    switch (message->kind) {
    case InstanceMessage::Kind::raise:
        qDebug().noquote() << QStringLiteral("instance: raise requested");
        Q_EMIT raiseRequested();
        break;
    case InstanceMessage::Kind::openLink:
        qDebug().noquote() << QStringLiteral("instance: link handed over");
        Q_EMIT raiseRequested();
        Q_EMIT linkReceived(message->link);
        break;
    }
    return true;
}

bool SingleInstance::send(const InstanceMessage &message, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    sockaddr_un addr;
    if (!addressOf(QFile::encodeName(socketPath()), &addr))
        return false; // no first instance can listen there either
    const QByteArray line = message.encode();
    // The first instance may hold the lock but not listen yet: try again until the deadline.
    while (!deadline.hasExpired()) {
        const int fd = connectTo(addr, deadline);
        if (fd < 0) {
            QThread::msleep(100);
            continue;
        }
        const bool taken = handOver(fd, line, deadline);
        ::close(fd);
        return taken;
    }
    return false;
}
