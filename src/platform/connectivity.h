// What kind of network the desktop has now, and a subscription to changes. On Linux the answer
// comes from QNetworkInformation; without a backend that loads (no NetworkManager) the link is
// taken as an unmetered "wifi" one, so nothing ever waits on a question nobody can answer.
#pragma once

#include "base/platform_slot.h"

#include <QList>
#include <QNetworkInformation>
#include <QObject>

#include <functional>
#include <memory>

struct ifaddrs;

namespace qv {

enum class ConnectivityResult { none, wifi, ethernet, mobile, other };

class Connectivity : public QObject
{
    Q_OBJECT
public:
    // The connections present now; [none] when there is none.
    virtual QList<ConnectivityResult> checkConnectivity() = 0;

    static bool anyConnection(const QList<ConnectivityResult> &results);

    // Whether there is a connection, told as cheaply as the platform can: start-up asks this
    // before its first frame. By default, the full check.
    virtual bool anyConnectionNow() { return anyConnection(checkConnectivity()); }

Q_SIGNALS:
    void connectivityChanged(const QList<ConnectivityResult> &results);
};

class QtConnectivity : public Connectivity
{
    Q_OBJECT
public:
    QtConnectivity();
    QList<ConnectivityResult> checkConnectivity() override;
    // Before the backend is loaded, an interface that is up, running and has an address answers
    // yes without loading it; otherwise the full check.
    bool anyConnectionNow() override;
    // Whether the list (as getifaddrs gives it) holds such an interface other than loopback.
    static bool hasLinkWithAddress(const ifaddrs *interfaces);
    // The system's backend (a plug-in that loads GLib's I/O libraries) is loaded by the first
    // check, or by this call, which start-up makes a second after the window first paints;
    // changes are told from then on.
    void loadBackend();
    bool hasBackend() const { return m_backend; }
    // The answer for what QNetworkInformation reports. On Linux a wired link is "wifi" (unless
    // metered), as is a link of unknown medium.
    static QList<ConnectivityResult> fromNetworkInformation(QNetworkInformation::Reachability reachability,
                                                            QNetworkInformation::TransportMedium medium, bool metered);

private:
    bool m_loaded = false;
    bool m_backend = false;
};

// Answers what the test sets; set() also tells the subscribers.
class FakeConnectivity : public Connectivity
{
    Q_OBJECT
public:
    explicit FakeConnectivity(QList<ConnectivityResult> now = {ConnectivityResult::wifi}) : m_now(std::move(now)) { }
    QList<ConnectivityResult> checkConnectivity() override
    {
        ++checks;
        return m_now;
    }
    void set(QList<ConnectivityResult> now)
    {
        m_now = std::move(now);
        Q_EMIT connectivityChanged(m_now);
    }
    int checks = 0;

private:
    QList<ConnectivityResult> m_now;
};

// The process instance: QNetworkInformation unless a test installed another one.
template <> std::shared_ptr<Connectivity> makeDefaultPlatform<Connectivity>();

} // namespace qv
