// The desktop's connectivity against a stand-in NetworkManager on a private bus: its properties
// are read once and its PropertiesChanged signals followed; when it leaves the bus the kernel's
// route tables answer instead (files here), and when it comes back it answers again.
#include "platform/connectivity.h"

#include "private_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
using C = ConnectivityResult;

// Used from two threads: the test changes the properties through set() while D-Bus calls are
// answered on the fixture's thread, so m_lock guards each access to the map.
class StandInNetworkManager : public QDBusVirtualObject
{
public:
    // Merges into what is there: keys given replace their old values, the others stay. After
    // wiredOnline(2), setting only "Metered" to 1 keeps "State" at 70.
    void set(const QVariantMap &properties)
    {
        QMutexLocker lock(&m_lock);
        m_properties.insert(properties);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Only a GetAll for the manager's own interface is answered; anything else is left
        // unhandled. value(0) yields an invalid variant for a call without arguments, so such a
        // call is refused too.
        if (message.interface() != kProperties || message.member() != QLatin1String("GetAll")
            || message.arguments().value(0).toString() != kService)
            return false;
        QMutexLocker lock(&m_lock);
        connection.send(message.createReply(QVariant::fromValue(m_properties)));
        return true;
    }

private:
    QMutex m_lock;
    QVariantMap m_properties;
};

// A private bus; the stand-in answers on its own thread, since the reader blocks.
class NetworkManagerBus : public ::testing::Test
{
protected:
    // A skip or a failed assertion leaves before the thread starts. TearDown() still runs then,
    // and quit() and wait() return at once on a thread that was never started.
    void SetUp() override
    {
        if (!m_bus.ready())
            GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(m_tables.isValid());
        writeTables(/*defaultRoute=*/false);
        m_thread.start();
    }
    void TearDown() override
    {
        m_thread.quit();
        m_thread.wait();
        delete m_manager;
    }

    QDBusConnection managerBus() { return m_bus.connect(QStringLiteral("manager")); }

    void startManager(const QVariantMap &properties)
    {
        QDBusConnection bus = managerBus();
        ASSERT_TRUE(bus.isConnected());
        // Made once and kept over stopManager(). moveToThread() has to be called from the thread
        // the object lives in, so a second start must not repeat it.
        if (!m_manager) {
            m_manager = new StandInNetworkManager;
            m_manager->moveToThread(&m_thread);
        }
        m_manager->set(properties);
        // The properties and the object come before the service name: a client that reacts to the
        // name's appearance finds an object ready to answer.
        ASSERT_TRUE(bus.registerVirtualObject(kPath, m_manager));
        ASSERT_TRUE(bus.registerService(kService));
    }
    void stopManager()
    {
        QDBusConnection bus = managerBus();
        bus.unregisterObject(kPath);
        ASSERT_TRUE(bus.unregisterService(kService));
    }
    // Needs an earlier startManager(). The stored map changes before the signal goes out, so a
    // GetAll made on hearing it agrees with it. The empty list at the end is the signal's
    // invalidated properties.
    void change(const QVariantMap &changed)
    {
        m_manager->set(changed);
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kProperties, QStringLiteral("PropertiesChanged"));
        signal << kService << changed << QStringList();
        managerBus().send(signal);
    }
    // Truncating replaces the earlier row, and the file is closed on return, so the next reader
    // sees the header and exactly one route.
    void writeTables(bool defaultRoute)
    {
        QFile v4(m_tables.filePath(QStringLiteral("route")));
        ASSERT_TRUE(v4.open(QIODevice::WriteOnly | QIODevice::Truncate));
        v4.write("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n");
        v4.write(defaultRoute ? "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                              : "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
    }
    DesktopConnectivity::Sources sources(bool withBus = true)
    {
        DesktopConnectivity::Sources s;
        // Without the bus, the reader gets a connection by a name that was never opened, which is
        // simply not connected. The lambda holds `this`, so the reader must not outlive the
        // fixture.
        s.bus = [this, withBus] {
            return withBus ? m_bus.connect(QStringLiteral("client")) : QDBusConnection(QStringLiteral("not connected"));
        };
        s.ipv4Routes = m_tables.filePath(QStringLiteral("route"));
        s.ipv6Routes = m_tables.filePath(QStringLiteral("ipv6_route")); // absent
        s.watchKernel = false; // the tables here are files: nothing to hear from the kernel
        return s;
    }

    test::PrivateBus m_bus;
    QThread m_thread;
    QTemporaryDir m_tables;
    StandInNetworkManager *m_manager = nullptr;
};

// The numbers are unsigned so that they travel as D-Bus type "u". With this wired connection the
// tests expect wifi for metered 2 and mobile for 1.
QVariantMap wiredOnline(uint metered)
{
    return {{QStringLiteral("State"), 70u},
            {QStringLiteral("PrimaryConnectionType"), QStringLiteral("802-3-ethernet")},
            {QStringLiteral("Metered"), metered}};
}

} // namespace

TEST_F(NetworkManagerBus, ReadsTheManagersStateAndTellsEachChangeOfTheAnswer)
{
    startManager(wiredOnline(2));
    DesktopConnectivity connectivity(sources());
    EXPECT_EQ(connectivity.checkConnectivity(), QList<C>{C::wifi});
    EXPECT_EQ(connectivity.source(), DesktopConnectivity::Source::networkManager);

    QSignalSpy told(&connectivity, &Connectivity::connectivityChanged);
    change({{QStringLiteral("Metered"), 1u}});
    ASSERT_TRUE(told.wait(5000));
    EXPECT_EQ(told.takeFirst().at(0).value<QList<C>>(), QList<C>{C::mobile});
    EXPECT_EQ(connectivity.checkConnectivity(), QList<C>{C::mobile});

    // A change that leaves the answer as it was is not news; the next one that alters it is.
    change({{QStringLiteral("PrimaryConnectionType"), QStringLiteral("bluetooth")}});
    // Metered is still 1, so the bluetooth change leaves the answer at mobile, and only this one
    // turns it to none. Had the first been told, wait() would have returned on it and the entry
    // would read mobile.
    change({{QStringLiteral("State"), 20u}});
    ASSERT_TRUE(told.wait(5000));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.takeFirst().at(0).value<QList<C>>(), QList<C>{C::none});
}

TEST_F(NetworkManagerBus, WhenTheManagerLeavesTheKernelsRoutesAnswerUntilItComesBack)
{
    startManager(wiredOnline(2));
    DesktopConnectivity connectivity(sources());
    // Loaded before the spy exists, so the first entry in `told` comes from the manager's leaving.
    connectivity.loadBackend();
    QSignalSpy told(&connectivity, &Connectivity::connectivityChanged);

    stopManager(); // the tables hold no default route
    ASSERT_TRUE(told.wait(5000));
    EXPECT_EQ(told.takeFirst().at(0).value<QList<C>>(), QList<C>{C::none});
    EXPECT_EQ(connectivity.source(), DesktopConnectivity::Source::kernel);
    // No signal announces the new table, as watchKernel is off; the wifi answer shows that the
    // file is read again when asked.
    writeTables(true);
    EXPECT_EQ(connectivity.checkConnectivity(), QList<C>{C::wifi});

    writeTables(false);
    // Metered 1 gives mobile, which differs from both answers the routes gave above, none and
    // wifi, so it can only come from the manager.
    startManager(wiredOnline(1));
    ASSERT_TRUE(told.wait(5000));
    EXPECT_EQ(told.takeFirst().at(0).value<QList<C>>(), QList<C>{C::mobile});
    EXPECT_EQ(connectivity.source(), DesktopConnectivity::Source::networkManager);
}

TEST_F(NetworkManagerBus, WithoutTheManagerTheKernelsRoutesAnswerAndUnreadableTablesBlockNothing)
{
    DesktopConnectivity onBus(sources()); // a bus without the manager
    EXPECT_EQ(onBus.checkConnectivity(), QList<C>{C::none});
    EXPECT_EQ(onBus.source(), DesktopConnectivity::Source::kernel);

    DesktopConnectivity noBus(sources(false));
    // Written after the reader was made but before it is asked, which is early enough because the
    // tables are read at the check.
    writeTables(true);
    EXPECT_EQ(noBus.checkConnectivity(), QList<C>{C::wifi});

    DesktopConnectivity::Sources unreadable = sources(false);
    // With neither table readable the answer is wifi, while a readable table without a default
    // route gave none: not knowing counts as online.
    unreadable.ipv4Routes = m_tables.filePath(QStringLiteral("missing"));
    DesktopConnectivity nothingToRead(unreadable);
    EXPECT_EQ(nothingToRead.checkConnectivity(), QList<C>{C::wifi});
}
