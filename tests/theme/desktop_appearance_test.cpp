// The desktop's colour scheme read from a settings portal over D-Bus: a stand-in portal on a
// private bus answers Read with the value wrapped in variants, as the real one does, and sends
// SettingChanged; without a portal there is no answer.
#include "platform/desktop_appearance.h"

#include "private_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

class StandInPortal : public QDBusVirtualObject
{
public:
    std::atomic<uint> scheme{1};

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QVariantList args = message.arguments();
        if (message.interface() != kInterface || message.member() != QLatin1String("Read") || args.size() != 2
            || args[0].toString() != QLatin1String("org.freedesktop.appearance")
            || args[1].toString() != QLatin1String("color-scheme"))
            return false;
        // The portal's answer is a variant holding a variant holding the number.
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme.load())));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }
};

// A private bus with the stand-in portal answering on its own thread (the reader blocks).
class PortalBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_bus.ready())
            GTEST_SKIP() << "no dbus-daemon";
    }
    void TearDown() override
    {
        if (m_thread.isRunning()) {
            m_thread.quit();
            m_thread.wait();
        }
        delete m_portal;
    }
    void startPortal()
    {
        QDBusConnection bus = m_bus.connect(QStringLiteral("portal"));
        ASSERT_TRUE(bus.isConnected());
        m_portal = new StandInPortal;
        m_portal->moveToThread(&m_thread);
        m_thread.start();
        ASSERT_TRUE(bus.registerVirtualObject(kPath, m_portal));
        ASSERT_TRUE(bus.registerService(kService));
    }
    QDBusConnection client() { return m_bus.connect(QStringLiteral("client")); }
    void sendChange(const QString &nameSpace, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << nameSpace << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        m_bus.connect(QStringLiteral("portal")).send(signal);
    }

    test::PrivateBus m_bus;
    QThread m_thread;
    StandInPortal *m_portal = nullptr;
};

} // namespace

TEST_F(PortalBus, ReadsTheSchemeAndFollowsItsChanges)
{
    startPortal();
    PortalAppearance appearance(client());
    EXPECT_EQ(appearance.colorScheme(), DesktopAppearance::ColorScheme::dark);

    QSignalSpy changed(&appearance, &DesktopAppearance::colorSchemeChanged);
    sendChange(QStringLiteral("org.freedesktop.appearance"), 2);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(appearance.colorScheme(), DesktopAppearance::ColorScheme::light);
    // Another namespace's setting and an unchanged value are not news.
    sendChange(QStringLiteral("org.example.other"), 1);
    sendChange(QStringLiteral("org.freedesktop.appearance"), 2);
    sendChange(QStringLiteral("org.freedesktop.appearance"), 0);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(appearance.colorScheme(), DesktopAppearance::ColorScheme::noPreference);
}

TEST_F(PortalBus, WithoutAPortalThereIsNoAnswer)
{
    PortalAppearance appearance(client());
    EXPECT_EQ(appearance.colorScheme(), std::nullopt);
    PortalAppearance noBus(QDBusConnection(QStringLiteral("not connected")));
    EXPECT_EQ(noBus.colorScheme(), std::nullopt);
}
