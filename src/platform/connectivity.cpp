#include "platform/connectivity.h"

#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QSocketNotifier>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <unistd.h>

namespace qv {

template <> std::shared_ptr<Connectivity> makeDefaultPlatform<Connectivity>()
{
    return std::make_shared<DesktopConnectivity>();
}

bool Connectivity::anyConnection(const QList<ConnectivityResult> &results)
{
    for (ConnectivityResult r : results)
        if (r != ConnectivityResult::none)
            return true;
    return false;
}

namespace {

const QString kManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// The first check may come from the UI thread: a bus that does not answer soon is taken as none.
constexpr int kManagerTimeoutMs = 1000;

// NetworkManager's NMState and NMMetered values.
enum : uint {
    kStateUnknown = 0,
    kStateAsleep = 10,
    kStateDisconnected = 20,
    kStateDisconnecting = 30,
    kStateConnecting = 40,
    kMeteredYes = 1,
    kMeteredGuessYes = 3,
};

// The kernel's route flags.
constexpr unsigned kRouteUp = 0x0001;
constexpr unsigned kRouteReject = 0x0200;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fields of one line of a procfs table, split on any run of blanks.
QList<QByteArray> fieldsOf(const QByteArray &line)
{
    return line.simplified().split(' ');
}

bool isZeroHex(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c != '0')
            return false;
    return true;
}

bool usableFlags(const QByteArray &hex)
{
    bool ok = false;
    const unsigned flags = hex.toUInt(&ok, 16);
    return ok && (flags & kRouteUp) && !(flags & kRouteReject);
}

} // namespace

DesktopConnectivity::DesktopConnectivity() : DesktopConnectivity(Sources{}) { }

DesktopConnectivity::DesktopConnectivity(Sources sources) : m_sources(std::move(sources))
{
    if (!m_sources.bus)
        m_sources.bus = [] { return QDBusConnection::systemBus(); };
}

DesktopConnectivity::~DesktopConnectivity()
{
    stopKernelWatch();
}

void DesktopConnectivity::loadBackend()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_bus = m_sources.bus();
    if (m_bus->isConnected()) {
        // NetworkManager may start or stop while the program runs: its answer is taken, or the
        // kernel's, from then on.
        auto *watcher = new QDBusServiceWatcher(kManager, *m_bus,
                                                QDBusServiceWatcher::WatchForRegistration
                                                    | QDBusServiceWatcher::WatchForUnregistration,
                                                this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            if (readNetworkManager())
                stopKernelWatch();
            tell();
        });
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            useKernel();
            tell();
        });
        m_bus->connect(kManager, kManagerPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                       SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    if (!readNetworkManager())
        useKernel();
    m_told = now();
}

bool DesktopConnectivity::readNetworkManager()
{
    if (!m_bus || !m_bus->isConnected())
        return false;
    QDBusMessage getAll = QDBusMessage::createMethodCall(kManager, kManagerPath, kProperties, QStringLiteral("GetAll"));
    getAll << kManager;
    // Asked, never started: where it does not run, the kernel's routes answer.
    getAll.setAutoStartService(false);
    const QDBusMessage reply = m_bus->call(getAll, QDBus::Block, kManagerTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    if (!properties.contains(QStringLiteral("State")))
        return false;
    m_manager.state = properties.value(QStringLiteral("State")).toUInt();
    m_manager.primaryType = properties.value(QStringLiteral("PrimaryConnectionType")).toString();
    m_manager.metered = properties.value(QStringLiteral("Metered")).toUInt();
    m_source = Source::networkManager;
    return true;
}

void DesktopConnectivity::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                              const QStringList &)
{
    if (interface != kManager || m_source != Source::networkManager)
        return;
    if (const auto it = changed.constFind(QStringLiteral("State")); it != changed.constEnd())
        m_manager.state = it->toUInt();
    if (const auto it = changed.constFind(QStringLiteral("PrimaryConnectionType")); it != changed.constEnd())
        m_manager.primaryType = it->toString();
    if (const auto it = changed.constFind(QStringLiteral("Metered")); it != changed.constEnd())
        m_manager.metered = it->toUInt();
    tell();
}

void DesktopConnectivity::useKernel()
{
    m_source = Source::kernel;
    if (!m_sources.watchKernel || m_netlink >= 0)
        return;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return;
    }
    m_netlink = fd;
    m_netlinkNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_netlinkNotifier, &QSocketNotifier::activated, this, &DesktopConnectivity::onKernelEvent);
}

void DesktopConnectivity::stopKernelWatch()
{
    delete m_netlinkNotifier;
    m_netlinkNotifier = nullptr;
    if (m_netlink >= 0)
        ::close(m_netlink);
    m_netlink = -1;
}

void DesktopConnectivity::onKernelEvent()
{
    // Only that something changed matters: the tables are read again once the burst is over.
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(m_netlink, buffer, sizeof buffer, MSG_DONTWAIT);
        // ENOBUFS: messages were lost to an overflow, which a fresh read of the tables makes good.
        if (n > 0 || (n < 0 && (errno == EINTR || errno == ENOBUFS)))
            continue;
        break;
    }
    if (m_recheckQueued)
        return;
    m_recheckQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_recheckQueued = false;
            tell();
        },
        Qt::QueuedConnection);
}

void DesktopConnectivity::tell()
{
    const QList<ConnectivityResult> results = now();
    if (results == m_told)
        return;
    m_told = results;
    Q_EMIT connectivityChanged(results);
}

QList<ConnectivityResult> DesktopConnectivity::now() const
{
    switch (m_source) {
    case Source::networkManager:
        return fromNetworkManager(m_manager.state, m_manager.primaryType, m_manager.metered);
    case Source::kernel: {
        const QByteArray v4 = readAll(m_sources.ipv4Routes);
        const QByteArray v6 = readAll(m_sources.ipv6Routes);
        if (v4.isEmpty() && v6.isEmpty())
            return {ConnectivityResult::wifi}; // tables nobody can read tell nothing
        return {hasDefaultRoute(v4, v6) ? ConnectivityResult::wifi : ConnectivityResult::none};
    }
    case Source::none:
        break;
    }
    return {ConnectivityResult::wifi};
}

bool DesktopConnectivity::hasLinkWithAddress(const ifaddrs *interfaces)
{
    for (const ifaddrs *i = interfaces; i; i = i->ifa_next) {
        const unsigned up = IFF_UP | IFF_RUNNING;
        if ((i->ifa_flags & up) != up || (i->ifa_flags & IFF_LOOPBACK) || !i->ifa_addr)
            continue;
        if (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6)
            return true;
    }
    return false;
}

bool DesktopConnectivity::hasDefaultRoute(const QByteArray &ipv4Table, const QByteArray &ipv6Table)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT, after a heading.
    const QList<QByteArray> v4 = ipv4Table.split('\n');
    for (qsizetype i = 1; i < v4.size(); ++i) {
        const QList<QByteArray> f = fieldsOf(v4[i]);
        if (f.size() >= 8 && f[0] != "lo" && isZeroHex(f[1]) && isZeroHex(f[7]) && usableFlags(f[3]))
            return true;
    }
    // Destination, its prefix length, source, its prefix length, next hop, metric, RefCnt, Use,
    // Flags, Iface; no heading.
    for (const QByteArray &line : ipv6Table.split('\n')) {
        const QList<QByteArray> f = fieldsOf(line);
        if (f.size() >= 10 && f[9] != "lo" && isZeroHex(f[0]) && isZeroHex(f[1]) && usableFlags(f[8]))
            return true;
    }
    return false;
}

bool DesktopConnectivity::anyConnectionNow()
{
    // Opening the sources asks the system bus: a cost before the first frame that a look at the
    // interfaces saves whenever one is up.
    if (!m_loaded) {
        ifaddrs *interfaces = nullptr;
        if (::getifaddrs(&interfaces) == 0) {
            const bool linked = hasLinkWithAddress(interfaces);
            ::freeifaddrs(interfaces);
            if (linked)
                return true;
        }
    }
    return Connectivity::anyConnectionNow();
}

QList<ConnectivityResult> DesktopConnectivity::checkConnectivity()
{
    loadBackend();
    return now();
}

QList<ConnectivityResult> DesktopConnectivity::fromNetworkManager(uint state, const QString &primaryType, uint metered)
{
    switch (state) {
    case kStateUnknown:
    case kStateAsleep:
    case kStateConnecting:
        return {ConnectivityResult::wifi};
    case kStateDisconnected:
    case kStateDisconnecting:
        return {ConnectivityResult::none};
    default:
        break;
    }
    if (primaryType == QLatin1String("gsm") || primaryType == QLatin1String("cdma"))
        return {ConnectivityResult::mobile};
    if (primaryType == QLatin1String("802-11-wireless"))
        return {ConnectivityResult::wifi};
    // A wired link, or one of another kind, that is not metered counts as Wi-Fi for the transfer
    // policy: a desktop on a cable must queue again the downloads a restart or a mobile spell
    // left waiting, which only a Wi-Fi answer does.
    const bool isMetered = metered == kMeteredYes || metered == kMeteredGuessYes;
    return {isMetered ? ConnectivityResult::mobile : ConnectivityResult::wifi};
}

} // namespace qv
