#include "single_instance.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr const char *kLockName = "quorvane.lock";
constexpr const char *kSocketName = "quorvane.instance";
constexpr QByteArrayView kTaken = "ok\n";

} // namespace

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
        + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
        + QSysInfo::bootUniqueId() + '\n';
    if (::ftruncate(fd, 0) != 0 || ::write(fd, holder.constData(), size_t(holder.size())) != holder.size())
        qDebug().noquote() << QStringLiteral("instance: cannot note the holder in the lock");

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath()); // left by a crash: the lock is ours now
    if (!m_server->listen(socketPath()))
        qDebug().noquote() << QStringLiteral("instance: cannot listen on") << socketPath() << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    return true;
}

void SingleInstance::serve()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(InstanceMessage::kMaxLine + 2).chopped(1);
                const auto message = InstanceMessage::parse(line);
                if (!message) {
                    qDebug().noquote() << QStringLiteral("instance: message not understood");
                    continue;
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
                socket->write(kTaken.data(), kTaken.size());
                socket->flush(); // the sender is waiting for it, not the loop
            }
            // Nothing of ours is that long without a line end.
            if (socket->bytesAvailable() > InstanceMessage::kMaxLine)
                socket->abort();
        });
    }
}

bool SingleInstance::send(const InstanceMessage &message, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The first instance may hold the lock but not listen yet: try again until the deadline.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            QThread::msleep(100);
            continue;
        }
        socket.write(message.encode());
        QByteArray answer;
        while (answer.size() < kTaken.size() && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            answer += socket.readAll();
        return answer.startsWith(kTaken);
    }
    return false;
}
