/*
 * Turns an on/off request into D-Bus calls to the session's screen saver. enable() keeps the
 * cookie that a successful Inhibit returns, and disable() hands it back through UnInhibit. A hold
 * still in place at destruction is released the same way.
 */
#include "platform/keep_awake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDebug>

namespace qv {

namespace {
QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}
} // namespace

template <> std::shared_ptr<KeepAwake> makeDefaultPlatform<KeepAwake>()
{
    return std::make_shared<DBusKeepAwake>();
}

DBusKeepAwake::~DBusKeepAwake()
{
    if (m_enabled)
        disable();
}

void DBusKeepAwake::enable()
{
    if (m_enabled)
        return;
    // Set before the bus is tried, so enabled() reports the request and not its success; after a
    // failure, nothing is retried until disable() has run.
    m_enabled = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Quorvane") << QStringLiteral("transfers or playback running");
    // A short time-out: a missing service answers at once, a hung one must not freeze the UI.
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 2000);
    if (reply.isValid())
        m_cookie = reply.value();
    else
        qDebug() << "keep-awake:" << reply.error().name();
}

void DBusKeepAwake::disable()
{
    if (!m_enabled)
        return;
    m_enabled = false;
    if (m_cookie == 0)
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << m_cookie;
    m_cookie = 0;
    // Sent without waiting for an answer, unlike the blocking Inhibit call.
    QDBusConnection::sessionBus().send(call);
}

} // namespace qv
