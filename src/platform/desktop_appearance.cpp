/*
 * Reads the desktop's colour scheme from the settings portal over D-Bus and keeps it current. The
 * constructor makes one blocking read, stores the result in m_scheme and then subscribes to the
 * change signal. Both the reply and later signals go through schemeOf, so they are unwrapped and
 * range-checked alike. When the bus is not connected or the read fails, m_scheme stays empty and
 * nothing is subscribed.
 */
#include "platform/desktop_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>

namespace qv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// Start-up waits for the answer: a portal that does not answer soon is taken as none.
constexpr int kReadTimeoutMs = 500;

// The portal wraps the value in one or two variants.
std::optional<DesktopAppearance::ColorScheme> schemeOf(QVariant v)
{
    // The bound ends the loop on deeper nesting; a value still wrapped after three rounds fails
    // toUInt below and becomes noPreference.
    for (int i = 0; i < 3 && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint n = v.toUInt(&ok);
    // Only 0 to 2 have an enumerator: 1 casts to dark, while 3 or a non-number becomes
    // noPreference.
    if (!ok || n > 2)
        return DesktopAppearance::ColorScheme::noPreference;
    return DesktopAppearance::ColorScheme(n);
}

} // namespace

template <> std::shared_ptr<DesktopAppearance> makeDefaultPlatform<DesktopAppearance>()
{
    return std::make_shared<PortalAppearance>();
}

PortalAppearance::PortalAppearance(QDBusConnection bus)
{
    if (!bus.isConnected())
        return;
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kNamespace << kKey;
    const QDBusMessage reply = bus.call(read, QDBus::Block, kReadTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qDebug().noquote() << "appearance: no settings portal;" << reply.errorName();
        return;
    }
    m_scheme = schemeOf(reply.arguments().constFirst());
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalAppearance::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace != kNamespace || key != kKey)
        return;
    const auto scheme = schemeOf(value.variant());
    if (scheme == m_scheme)
        return;
    // Stored before the signal, so a handler that calls colorScheme() gets the new value.
    m_scheme = scheme;
    Q_EMIT colorSchemeChanged();
}

} // namespace qv
