#include "single_instance.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <nlohmann/json.hpp>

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

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QLatin1String(kSocketName));
}

bool SingleInstance::claim()
{
    QDir().mkpath(m_folder);
    // The lock, not the socket, decides: two instances starting together cannot both win, and
    // a lock left by a crash is taken over (QLockFile checks whether its holder still runs).
    auto lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QLatin1String(kLockName)));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);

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
