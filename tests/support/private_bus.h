// A session bus of our own: a dbus-daemon for one test alone, started by the constructor and
// ended with the object. Tests skip when ready() is false (no dbus-daemon on the machine).
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace qv::test {

class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool ready() const { return !m_address.isEmpty(); }
    // A connection of this name to the bus (the same one for the same name), closed with the bus.
    QDBusConnection connect(const QString &name);

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

} // namespace qv::test
