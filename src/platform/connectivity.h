// What kind of network the desktop has now, and a subscription to changes.
#pragma once

#include "base/platform_slot.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

struct ifaddrs;
class QSocketNotifier;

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

// The desktop's answer: NetworkManager's, over the system bus, where it runs; elsewhere the
// kernel's main routing table, where a default route counts as an unmetered "wifi" link, followed
// over a netlink socket. With neither (no bus, no route tables to read) the link is taken as
// "wifi", so nothing ever waits on a question nobody can answer.
class DesktopConnectivity : public Connectivity
{
    Q_OBJECT
public:
    // Where the answers come from; the defaults are the desktop's. Tests point them elsewhere.
    struct Sources {
        // The bus NetworkManager is asked on, opened by the first check.
        std::function<QDBusConnection()> bus;
        // The kernel's route tables, as procfs gives them.
        QString ipv4Routes = QStringLiteral("/proc/net/route");
        QString ipv6Routes = QStringLiteral("/proc/net/ipv6_route");
        // Whether route changes are followed over netlink (the tables above are then read again).
        bool watchKernel = true;
    };
    enum class Source { none, networkManager, kernel };

    DesktopConnectivity();
    explicit DesktopConnectivity(Sources sources);
    ~DesktopConnectivity() override;

    QList<ConnectivityResult> checkConnectivity() override;
    // Before the sources are opened, an interface that is up, running and has an address answers
    // yes without opening them; otherwise the full check.
    bool anyConnectionNow() override;
    // Whether the list (as getifaddrs gives it) holds such an interface other than loopback.
    static bool hasLinkWithAddress(const ifaddrs *interfaces);
    // Opens the sources: the first check does, or this call, which start-up makes a second after
    // the window first paints; changes are told from then on.
    void loadBackend();
    Source source() const { return m_source; }

    // NetworkManager's State, PrimaryConnectionType and Metered properties, as the kinds the
    // transfer policy acts on. A wired link (or one of another kind) counts as "wifi" unless
    // metered; a state NetworkManager does not know yet counts as "wifi" too.
    static QList<ConnectivityResult> fromNetworkManager(uint state, const QString &primaryType, uint metered);
    // Whether the tables (as /proc/net/route and /proc/net/ipv6_route give them) hold a usable
    // default route on an interface other than loopback.
    static bool hasDefaultRoute(const QByteArray &ipv4Table, const QByteArray &ipv6Table);

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    struct ManagerState {
        uint state = 0;
        QString primaryType;
        uint metered = 0;
    };

    QList<ConnectivityResult> now() const;
    bool readNetworkManager();
    void useKernel();
    void stopKernelWatch();
    void onKernelEvent();
    void tell();

    Sources m_sources;
    bool m_loaded = false;
    Source m_source = Source::none;
    std::optional<QDBusConnection> m_bus;
    ManagerState m_manager;
    int m_netlink = -1;
    QSocketNotifier *m_netlinkNotifier = nullptr;
    bool m_recheckQueued = false;
    QList<ConnectivityResult> m_told;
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

// The process instance: DesktopConnectivity unless a test installed another one.
template <> std::shared_ptr<Connectivity> makeDefaultPlatform<Connectivity>();

} // namespace qv
