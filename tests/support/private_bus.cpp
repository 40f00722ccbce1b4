/*
 * Starts a dbus-daemon, reads the address it prints as its first line, and opens named connections
 * to it; the address stays empty if any step of the start fails.
 */
#include "private_bus.h"

#include <QStandardPaths>
#include <QTest>

namespace qv::test {

PrivateBus::PrivateBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    // With --nofork the daemon remains our child process, so the destructor's terminate() reaches
    // it.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(30000) || !QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, 30000))
        return;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    if (!m_names.contains(name))
        m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace qv::test
