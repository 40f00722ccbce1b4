// Start-up in order with fakes at its edges: the engine session, the device identifier, the
// network wait, the guarded analytics step, a failing step, the default download folder.
#include "app_fixture.h"
#include "fake_keyring.h"

#include "databases/dao/user_dao.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "platform/connectivity.h"
#include "platform/desktop_services.h"
#include "startup.h"
#include "utils/analytics_utils.h"
#include "utils/app_paths.h"
#include "utils/connectivity_utils.h"
#include "utils/encrypt_util.h"
#include "zo_database/database_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <cerrno>

using namespace qv;
using namespace qv::test;

namespace {

class StartupTest : public AppHomeTest
{
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        connectivity = std::make_shared<FakeConnectivity>(QList<ConnectivityResult>{ConnectivityResult::none});
        Platform<Connectivity>::set(connectivity);
        analytics = std::make_shared<FakeAnalytics>();
        Platform<Analytics>::set(analytics);
        Platform<ErrorSink>::set(nullptr);
    }
    void TearDown() override
    {
        Platform<ErrorSink>::set(nullptr);
        Startup::reset();
        Platform<Connectivity>::set(nullptr);
        Platform<Analytics>::set(nullptr);
        AppHomeTest::TearDown();
    }

    Startup::Steps steps()
    {
        Startup::Steps s;
        s.initMedia = [] {};
        s.initAppData = [this] { return initSettings(); };
        s.initAnalytics = [this] { Platform<Analytics>::get().initializeApp(QStringLiteral("quorvane"), {}); };
        s.runSession = [this](const QString &a, const QString &b, const QString &guid) {
            sessionArgs = {a, b, guid};
            return qint64(0x8000000000000123LL);
        };
        s.initDatabase = [] {};
        s.startProxy = []() -> QCoro::Task<void> { co_return; };
        s.runRoot = [this](ProviderContainer &) { ++roots; };
        s.trace = [this](const QString &step) { trace << step; };
        return s;
    }

    void storeToken()
    {
        openSettings();
        awaitTask(Settings::token(QStringLiteral("tok")));
    }

    std::shared_ptr<FakeConnectivity> connectivity;
    std::shared_ptr<FakeAnalytics> analytics;
    QStringList trace;
    QStringList sessionArgs;
    int roots = 0;
};

TEST_F(StartupTest, WithATokenStartsWithoutWaitingAndStoresTheEngineSession)
{
    storeToken();
    awaitTask(Startup::main(steps()));
    EXPECT_EQ(trace,
              (QStringList{QStringLiteral("initMedia"), QStringLiteral("initAppData"), QStringLiteral("analytics"),
                           QStringLiteral("configDownloadEngine"), QStringLiteral("initSqlDatabase"),
                           QStringLiteral("container"), QStringLiteral("theme"), QStringLiteral("translations"),
                           QStringLiteral("connectivityProvider"), QStringLiteral("proxy"), QStringLiteral("root")}));
    EXPECT_EQ(connectivity->checks, 0) << "no network check with a stored token";
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(analytics->appName, QStringLiteral("quorvane"));
    // The data folder goes to both folder parameters, with the identifier.
    ASSERT_EQ(sessionArgs.size(), 3);
    EXPECT_EQ(sessionArgs[0], sessionArgs[1]);
    EXPECT_TRUE(QDir(sessionArgs[0]).exists());
    EXPECT_EQ(sessionArgs[2], Settings::downloadEngineGuid());
    EXPECT_EQ(quint64(Settings::downloadEngineSession()), 0x8000000000000123ULL) << "all 64 bits kept";
    EXPECT_EQ(Settings::defaultFileSavePath(), home.path() + QStringLiteral("/Downloads/Quorvane"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QDir(Settings::defaultFileSavePath()).exists()) << "made with its missing parents";

    // The forced log-out reaches the account exit with the container.
    int exits = 0;
    SessionLogout logout([&exits](ProviderContainer &c, QWidget *) { exits += &c == Startup::container(); });
    logout.logOut();
    EXPECT_EQ(exits, 1);
}

TEST_F(StartupTest, WithoutATokenWaitsSecondBySecondForAConnection)
{
    FakeClock clock;
    ClockOverride use(clock);
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await Startup::main(steps());
        done = true;
    };
    spawn(run());
    EXPECT_TRUE(QTest::qWaitFor([&] { return connectivity->checks > 0; }, 30000));
    EXPECT_EQ(connectivity->checks, 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(connectivity->checks, 2);
    EXPECT_EQ(roots, 0);
    connectivity->set({ConnectivityResult::wifi});
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_EQ(connectivity->checks, 3);
    EXPECT_TRUE(done);
    EXPECT_EQ(roots, 1);
    EXPECT_FALSE(Settings::downloadEngineGuid().isEmpty());
}

// No connection ever reported (no default route): the wait ends after its bound, the root shows
// and the engine session still opens; the requests then fail with their own errors.
TEST_F(StartupTest, WithoutATokenOrANetworkStartsAfterTheBoundedWait)
{
    FakeClock clock;
    ClockOverride use(clock);
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await Startup::main(steps());
        done = true;
    };
    spawn(run());
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectivity->checks > 0; }, 30000));
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(ConnectivityUtils::kMaxWait);
    clock.advance(bound - std::chrono::milliseconds(1));
    EXPECT_EQ(roots, 0) << "still waiting just before the bound";
    EXPECT_FALSE(trace.contains(QStringLiteral("configDownloadEngine")));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(connectivity->checks, int(ConnectivityUtils::kMaxWait.count()) + 1) << "one check a second";
    EXPECT_EQ(sessionArgs.size(), 3);
}

// Answers at once, but holds the read of the session token until let go (a keyring still
// setting up its session).
class HeldTokenKeyring : public FakeKeyring
{
public:
    void read(const QString &key, Done done) override
    {
        if (key != QStringLiteral("session_token") || !m_holding)
            return FakeKeyring::read(key, std::move(done));
        m_held = [this, key, done = std::move(done)] { FakeKeyring::read(key, done); };
    }
    bool holding() const { return bool(m_held); }
    void letGo()
    {
        m_holding = false;
        if (m_held)
            std::exchange(m_held, {})();
    }

private:
    bool m_holding = true;
    std::function<void()> m_held;
};

// Signed in last time: the steps that need no token run while the keyring is read, and the root
// waits for its answer; a keyring that no longer holds the token brings the connection wait back
// before the root.
TEST_F(StartupTest, WithATokenLeftInTheKeyringTheStepsRunWhileItIsRead)
{
    const struct {
        const char *name;
        bool held;
    } cases[] = {{"the keyring still holds the token", true}, {"the token is gone from the keyring", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        storeToken(); // leaves the hint that a token is in the keyring
        Settings::shutdown();
        Startup::reset();
        trace.clear();
        roots = 0;
        connectivity->checks = 0;
        connectivity->set({ConnectivityResult::none});

        auto keyring = std::make_unique<HeldTokenKeyring>();
        HeldTokenKeyring *k = keyring.get();
        if (c.held)
            k->entries.insert(QStringLiteral("session_token"), QStringLiteral("tok"));
        auto slow = std::make_shared<KeyringSecureStore>(std::move(keyring), std::chrono::seconds(60));
        Startup::Steps s = steps();
        s.initAppData = [this, slow] {
            return Settings::openAppData(home.path() + QStringLiteral("/prefs.json"), slow);
        };
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await Startup::main(s);
            done = true;
        };
        spawn(run());
        ASSERT_TRUE(QTest::qWaitFor([&] { return trace.contains(QStringLiteral("proxy")); }, 30000));
        EXPECT_TRUE(k->holding());
        EXPECT_EQ(roots, 0) << "the root waits for the token";
        EXPECT_EQ(trace.count(QStringLiteral("configDownloadEngine")), 1);

        connectivity->set({ConnectivityResult::wifi});
        k->letGo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        EXPECT_EQ(roots, 1);
        EXPECT_EQ(Settings::token(), c.held ? QStringLiteral("tok") : QString());
        EXPECT_EQ(connectivity->checks > 0, !c.held);
        EXPECT_EQ(trace.contains(QStringLiteral("checkNetworkd")), !c.held);
        EXPECT_EQ(trace.last(), QStringLiteral("root"));
    }
}

TEST_F(StartupTest, AFailingStepStopsBeforeTheRoot)
{
    storeToken();
    Startup::Steps s = steps();
    s.initDatabase = [] { throw std::runtime_error("disk full"); };
    EXPECT_THROW(awaitTask(Startup::main(s)), std::runtime_error);
    EXPECT_EQ(trace.last(), QStringLiteral("initSqlDatabase"));
    EXPECT_EQ(roots, 0);
    EXPECT_EQ(Startup::container(), nullptr);
}

// The program's own database step: a start to the sign-in form opens no database (and loads no
// SQLite); a start that signs in opens it then, with its tables.
TEST_F(StartupTest, TheDatabaseOpensAtStartOnlyWhenTheStartSignsIn)
{
    struct Case {
        const char *name;
        bool token;
        bool opened;
    };
    const Case cases[] = {{"no token: the sign-in form", false, false}, {"a kept token", true, true}};
    DatabaseManager &db = DatabaseManager::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        db.setFolder(folder.path());
        if (c.token)
            storeToken();
        else
            openSettings();
        Startup::defaultSteps(nullptr).initDatabase();
        EXPECT_EQ(db.isOpen(), c.opened);
        EXPECT_EQ(QFileInfo::exists(db.filePath()), c.opened);
        // Either way the first use finds the tables.
        User user;
        user.uid = QStringLiteral("u1");
        UserDAOImpl().insert(user);
        EXPECT_TRUE(UserDAOImpl().findByUser().has_value());
        db.close();
        db.setTables(nullptr);
        Settings::shutdown();
    }
}

TEST_F(StartupTest, AFailingAnalyticsStartLeavesTheHooksOutAndGoesOn)
{
    storeToken();
    analytics->failInit = true;
    awaitTask(Startup::main(steps()));
    EXPECT_EQ(roots, 1);
    reportUncaughtError(std::make_exception_ptr(std::runtime_error(AnalyticsUtils::kNullCheckText)));
    EXPECT_TRUE(analytics->errors.isEmpty()) << "no hook was installed";
}

TEST_F(StartupTest, HooksReportOnlyNullCheckErrorsAndTheProcessGoesOn)
{
    storeToken();
    awaitTask(Startup::main(steps()));
    const std::string nullCheck = std::string("boom: ") + AnalyticsUtils::kNullCheckText;
    reportUncaughtError(std::make_exception_ptr(std::runtime_error(nullCheck)));
    reportUncaughtError(std::make_exception_ptr(std::runtime_error("other")));
    ASSERT_EQ(analytics->errors.size(), 1);
    EXPECT_EQ(analytics->fatalErrors, 0);
    AnalyticsUtils::reportFrameworkError(QString::fromStdString(nullCheck));
    AnalyticsUtils::reportFrameworkError(QStringLiteral("layout overflow"));
    EXPECT_EQ(analytics->frameworkErrors.size(), 1);
}

// An uncaught error's record, as printed, carries the stack it was reported from: a crash report
// for a null-check error, the plain warning for any other.
TEST_F(StartupTest, AnUncaughtErrorIsPrintedWithItsStack)
{
    storeToken();
    awaitTask(Startup::main(steps()));
    Platform<Analytics>::set(std::make_shared<PrintingAnalytics>());
    struct Case {
        std::string error;
        const char *heading;
    };
    const Case cases[] = {
        {std::string("boom: ") + AnalyticsUtils::kNullCheckText, "crash report (non-fatal): "},
        {"disk gone", "uncaught error: "},
    };
    static QStringList *printed = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heading);
        QStringList lines;
        printed = &lines;
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { printed->append(text); });
        reportUncaughtError(std::make_exception_ptr(std::runtime_error(c.error)));
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        printed = nullptr;

        ASSERT_EQ(lines.size(), 1) << lines.join(QStringLiteral(" | ")).toStdString();
        const QStringList record = lines[0].split(QLatin1Char('\n'));
        EXPECT_EQ(record[0], QLatin1String(c.heading) + QString::fromStdString(c.error));
        // Below the error, one frame a line: this test's call and the callers that led to it.
        const QRegularExpression frame(QStringLiteral("^(.+\\(.*\\) )?\\[0x[0-9a-f]+\\]$"));
        const QStringList frames = record.mid(1);
        EXPECT_GE(frames.size(), 3) << lines[0].toStdString();
        for (const QString &f : frames)
            EXPECT_TRUE(frame.match(f).hasMatch()) << f.toStdString();
    }
}

// A reply saying the log-in is no longer valid while start-up runs (here during the proxy step,
// with the container made but no root) only clears the token: the account exit waits for the root.
TEST_F(StartupTest, AForcedLogoutBeforeTheRootIsShownLeavesTheAccountAlone)
{
    storeToken();
    int exits = 0;
    SessionLogout logout([&exits](ProviderContainer &, QWidget *) { ++exits; });
    Startup::Steps s = steps();
    s.startProxy = [&logout]() -> QCoro::Task<void> {
        logout.logOut();
        co_return;
    };
    awaitTask(Startup::main(s));
    EXPECT_EQ(exits, 0);
    logout.logOut();
    EXPECT_EQ(exits, 1);
}

// Another program on the proxy's port: start-up prints why there is no proxy and goes on to the
// root without one.
TEST_F(StartupTest, WithTheProxyPortTakenStartsWithoutTheProxy)
{
    storeToken();
    QTcpServer holder;
    if (!holder.listen(QHostAddress(QHostAddress::LocalHost), 4041)) {
        ASSERT_EQ(holder.serverError(), QAbstractSocket::AddressInUseError) << "held already, which serves as well";
    }
    static QStringList *printed = nullptr;
    QStringList lines;
    printed = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { printed->append(text); });
    Startup::Steps s = steps();
    s.startProxy = Startup::defaultSteps(nullptr).startProxy;
    awaitTask(Startup::main(s));
    qInstallMessageHandler(previous);
    printed = nullptr;

    EXPECT_EQ(roots, 1);
    EXPECT_EQ(trace.last(), QStringLiteral("root"));
    EXPECT_EQ(lines.filter(QStringLiteral("serverSocket")),
              QStringList{QStringLiteral("serverSocket 处理异常") + qt_error_string(EADDRINUSE)});
}

class GuidTest : public AppHomeTest
{
};

TEST_F(GuidTest, PreferenceFirstThenSecureStoreThenANewOne)
{
    openSettings();
    const QString key = QString::fromLatin1(SecureStore::kDeviceIdKey);

    // Both empty: a new one of 12 hex digits and the suffix, stored in both places.
    const QString made = awaitTask(EncryptUtil::getGUID());
    EXPECT_EQ(made.size(), 16);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{12}204Q$")).match(made).hasMatch()) << made.toStdString();
    EXPECT_EQ(store->value(key), made);
    EXPECT_EQ(Settings::downloadEngineGuid(), made);

    // In the preference: the secure store is not read.
    const int reads = store->reads;
    EXPECT_EQ(awaitTask(EncryptUtil::getGUID()), made);
    EXPECT_EQ(store->reads, reads);

    // Only the preference lost: it comes back from the secure store and is copied back.
    awaitTask(Settings::downloadEngineGuid(QString()));
    EXPECT_EQ(awaitTask(EncryptUtil::getGUID()), made);
    QCoreApplication::processEvents();
    EXPECT_EQ(Settings::downloadEngineGuid(), made);
    EXPECT_EQ(store->writes, 1) << "the identifier is never replaced";
}

TEST_F(GuidTest, DownloadFolderStaysOnceStored)
{
    openSettings();
    awaitTask(Settings::defaultFileSavePath(QStringLiteral("/media/disk/films")));
    awaitTask(AppPaths::settingsDefaultSavePath());
    EXPECT_EQ(Settings::defaultFileSavePath(), QStringLiteral("/media/disk/films"));
}

TEST(AppPathsTest, DefaultFolderForADownloadsPath)
{
    struct Case {
        const char *downloads;
        const char *expected;
    } cases[] = {
        {"/Users/a/Library/Containers/b/Data/Downloads", "/Users/a/Downloads/Quorvane"},
        {"/Users/a/Downloads", "/Users/a/Downloads/Quorvane"},
        {"/home/u/Downloads/", "/home/u/Downloads/Quorvane"},
        // A folder merely named Library is the user's own choice.
        {"/home/u/Library/Downloads", "/home/u/Library/Downloads/Quorvane"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppPaths::defaultSavePathFor(QString::fromLatin1(c.downloads)), QString::fromLatin1(c.expected));
}

} // namespace
