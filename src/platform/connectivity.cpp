#include "platform/connectivity.h"

#include <QNetworkInformation>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace qv {

template <> std::shared_ptr<Connectivity> makeDefaultPlatform<Connectivity>()
{
    return std::make_shared<QtConnectivity>();
}

bool Connectivity::anyConnection(const QList<ConnectivityResult> &results)
{
    for (ConnectivityResult r : results)
        if (r != ConnectivityResult::none)
            return true;
    return false;
}

QtConnectivity::QtConnectivity() = default;

void QtConnectivity::loadBackend()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // Without NetworkManager the default backend does not load; the glib one answers by the
    // default route only. Either answer is a hint, never a reason to block.
    m_backend = QNetworkInformation::loadDefaultBackend()
        || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (!m_backend)
        return;
    auto *info = QNetworkInformation::instance();
    auto changed = [this] { Q_EMIT connectivityChanged(checkConnectivity()); };
    connect(info, &QNetworkInformation::reachabilityChanged, this, changed);
    connect(info, &QNetworkInformation::transportMediumChanged, this, changed);
}

bool QtConnectivity::hasLinkWithAddress(const ifaddrs *interfaces)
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

bool QtConnectivity::anyConnectionNow()
{
    // The backend's plug-in loads GLib's I/O libraries and asks NetworkManager over D-Bus: a
    // cost before the first frame that a look at the interfaces saves whenever one is up.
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

QList<ConnectivityResult> QtConnectivity::checkConnectivity()
{
    loadBackend();
    auto *info = m_backend ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return {ConnectivityResult::wifi};
    return fromNetworkInformation(info->reachability(), info->transportMedium(), info->isMetered());
}

QList<ConnectivityResult> QtConnectivity::fromNetworkInformation(QNetworkInformation::Reachability reachability,
                                                                 QNetworkInformation::TransportMedium medium,
                                                                 bool metered)
{
    if (reachability == QNetworkInformation::Reachability::Unknown)
        return {ConnectivityResult::wifi};
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return {ConnectivityResult::none};
    switch (medium) {
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectivityResult::mobile};
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectivityResult::wifi};
    default:
        // A wired link, or one of unknown medium, that is not metered counts as Wi-Fi for the
        // transfer policy: a desktop on a cable must queue again the downloads a restart or a
        // mobile spell left waiting, which only a Wi-Fi answer does.
        return {metered ? ConnectivityResult::mobile : ConnectivityResult::wifi};
    }
}

} // namespace qv
