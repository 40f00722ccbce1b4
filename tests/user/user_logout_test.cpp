// The log-out and the account deletion: the order of the log-out's effects, navigation only while
// the context is shown (and never a second log-in page), a failing transfer step swallowed, the
// forced log-out after a 401 from devservice, and what an account deletion removes from disk.
#include "user_fixture.h"

#include "data/cloud_file_wrappers.h"
#include "databases/dao/dao_providers.h"
#include "ui/user/family_disk/family_disk_view_model.h"
#include "router/app_router.h"
#include "startup.h"
#include "ui/file/file_view_model.h"
#include "ui/file/paged_list_state.h"
#include "ui/user/user_center_holders.h"
#include "utils/data_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace qv;
using namespace qv::test;
using qv::dev::Fault;

namespace {

using Log = std::shared_ptr<QStringList>;

// A keyring that notes when a secret is cleared and then lets the in-memory store do the real
// work. The log is shared with the other recorders of the fixture, so all entries of one log-out
// land in one list, in the order of the calls.
class RecordingStore : public MemorySecureStore
{
public:
    explicit RecordingStore(Log log) : m_log(std::move(log)) { }
    QCoro::Task<bool> write(QString key, QString value) override
    {
        // Only an empty value counts as clearing, so a sign-in that writes a real token leaves no
        // entry. The key is not looked at: emptying or removing any key gives the same "token"
        // entry.
        if (value.isEmpty())
            m_log->append(QStringLiteral("token"));
        return MemorySecureStore::write(std::move(key), std::move(value));
    }
    QCoro::Task<bool> remove(QString key) override
    {
        m_log->append(QStringLiteral("token"));
        return MemorySecureStore::remove(std::move(key));
    }

private:
    Log m_log;
};

// Passes every call on to UserDAOImpl, so the rows really change and a test can check the table
// through a UserDAOImpl of its own. Only deleteAll() is noted, before the rows go.
class RecordingUserDao : public UserDAO
{
public:
    explicit RecordingUserDao(Log log) : m_log(std::move(log)) { }
    std::optional<User> findByUser() override { return m_real.findByUser(); }
    qint64 insert(const User &user) override { return m_real.insert(user); }
    int deleteAll() override
    {
        m_log->append(QStringLiteral("userTable"));
        return m_real.deleteAll();
    }

private:
    Log m_log;
    UserDAOImpl m_real;
};

// The transfer step: records its two calls; the first may fail.
struct RecordingTransfers {
    explicit RecordingTransfers(Log l) : log(std::move(l)) { }
    void operator()() const
    {
        // The main folders must be forgotten before the transfers stop.
        log->append(DataConfig::instance().mainCloudDownloadFolder ? QStringLiteral("uploads(folders kept)")
                                                                   : QStringLiteral("uploads"));
        // The throw sits between the two entries, so a log with "uploads" but no "downloads" shows
        // a step that began and was cut short.
        if (*fail)
            throw std::runtime_error("upload driver failed");
        log->append(QStringLiteral("downloads"));
    }
    Log log;
    // Shared, not a plain bool: overrides() puts a copy of this object into a std::function, and a
    // test sets the flag on the fixture's object afterwards. Both copies point at the same bool,
    // so the late change reaches the one that runs.
    std::shared_ptr<bool> fail = std::make_shared<bool>(false);
};

class Page : public QWidget
{
public:
    explicit Page(const QString &name) { setObjectName(name); }
};

class LogoutTest : public UserSessionTest
{
protected:
    void SetUp() override
    {
        // overrides() dereferences transfers as soon as log is set, so the two are made together
        // and before anything can call it.
        log = std::make_shared<QStringList>();
        transfers = std::make_shared<RecordingTransfers>(log);
        UserSessionTest::SetUp();
        // The settings store over a recording keyring.
        Settings::shutdown();
        store = std::make_shared<RecordingStore>(log);
        // The settings are opened again on a file of their own, now over the recording store.
        // Token writes made from here on pass through RecordingStore.
        awaitTask(Settings::initAppData(home.path() + QStringLiteral("/prefs2.json"), store));
        rootKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
        RouterConfig c;
        c.navigatorKey = rootKey;
        // The tests start on "/", so a later location of "/login" can only come from a navigation.
        c.initialLocation = QStringLiteral("/");
        c.routes = {RouteNode::go(QStringLiteral("/login"),
                                  [](const RouteState &) -> QWidget * { return new Page(QStringLiteral("login")); }),
                    RouteNode::go(QStringLiteral("/"),
                                  [](const RouteState &) -> QWidget * { return new Page(QStringLiteral("home")); }),
                    RouteNode::go(QStringLiteral("/other"),
                                  [](const RouteState &) -> QWidget * { return new Page(QStringLiteral("other")); })};
        router = std::make_shared<GoRouter>(std::move(c));
        router->view();
        // Made after the router, because overrides() copies the router pointer as it is at the
        // call; earlier it would still be null. The view model is tied to this container and so is
        // made anew right after it.
        container = std::make_unique<ProviderContainer>(overrides());
        vm = std::make_shared<TestUserViewModel>(*container);
    }
    void TearDown() override
    {
        // DataConfig is one instance for the whole process: main folders left in it would still be
        // set in the next test.
        DataConfig::instance().reset();
        UserSessionTest::TearDown();
        router.reset();
    }
    std::vector<Override> overrides() override
    {
        auto v = UserSessionTest::overrides();
        // Without a log there is nothing to record into, and the lines below would dereference a
        // null transfers. The plain overrides of the base fixture are returned then.
        if (!log)
            return v;
        v.push_back(userDaoProvider.overrideWith(
            [l = log](Ref &) -> std::shared_ptr<UserDAO> { return std::make_shared<RecordingUserDao>(l); }));
        // The std::function gets its own copy of the recorder; log and fail are shared pointers,
        // so the copy still writes to the fixture's list and obeys its flag.
        v.push_back(logoutTransferStopProvider.overrideWithValue(std::function<void()>(*transfers)));
        v.push_back(rootRouter.overrideWith([r = router](Ref &) { return r; }));
        return v;
    }
    // Every holder the log-out empties reports its change into the log.
    void recordHolders()
    {
        auto rec = [this](const char *name) {
            // The generic parameters accept the value type of any provider, so one recorder serves
            // all the holders below. It notes only that a change came, not what the new value is.
            return [l = log, n = QString::fromLatin1(name)](const auto *, const auto &) { l->append(n); };
        };
        // The subscriptions go into a member so that they outlive this function and are still
        // listening when the test logs out.
        subs.push_back(container->listen(appUserConfigProvider, rec("appUserConfig")));
        subs.push_back(container->listen(newActivityProvider, rec("newActivity")));
        subs.push_back(container->listen(vipConfigProvider, rec("vipConfig")));
        subs.push_back(container->listen(myMessageProvider, rec("myMessage")));
        subs.push_back(container->listen(myFamilyDiskProvider, rec("myFamilyDisk")));
        subs.push_back(container->listen(mianFolderCloudFileProvider, rec("rootList")));
    }
    // Fills every holder, the root list and the main folders, as a session leaves them.
    void fillSession()
    {
        // Default-made values are enough, as the tests ask only whether a holder has a value. The
        // quotas of vipConfigProvider are not set here; the tests that use this function call
        // signInDemo() first.
        container->notifier(appUserConfigProvider).setState(AppUserConfig());
        container->notifier(newActivityProvider).setState(Activity());
        container->notifier(myMessageProvider).setState(QList<Message>());
        container->notifier(myFamilyDiskProvider).setState(FamilyDiskData());
        CloudFileData folder;
        folder.fileId = 9;
        folder.title = QStringLiteral("f");
        container->notifier(mianFolderCloudFileProvider).setState({makeFolderHandle(folder)});
        // This is the folder the transfer step looks at: still set when the step runs, it turns
        // the entry "uploads" into "uploads(folders kept)".
        DataConfig::instance().mainCloudDownloadFolder = makeFolderHandle(folder);
        DataConfig::instance().mainUploadFolder = makeFolderHandle(folder);
    }

    Log log;
    std::shared_ptr<RecordingTransfers> transfers;
    std::shared_ptr<NavigatorKey> rootKey;
    std::shared_ptr<GoRouter> router;
    std::vector<ProviderSubscription> subs;
};

TEST_F(LogoutTest, EffectsComeInOrderAndTheLogInPageFollows)
{
    signInDemo();
    fillSession();
    // Cleared after the sign-in and the filling, with the listeners attached only afterwards, so
    // the list holds nothing but the log-out's own entries.
    log->clear();
    recordHolders();
    QWidget context;
    await(vm->exitAccount(&context));
    const QStringList expected = {QStringLiteral("token"),         QStringLiteral("userTable"),
                                  QStringLiteral("appUserConfig"), QStringLiteral("newActivity"),
                                  QStringLiteral("vipConfig"),     QStringLiteral("myMessage"),
                                  QStringLiteral("myFamilyDisk"),  QStringLiteral("rootList"),
                                  QStringLiteral("uploads"),       QStringLiteral("downloads")};
    // The whole list is compared, so a missing, doubled or swapped entry fails. The plain
    // "uploads" also proves that the main folders were forgotten before the transfers were
    // stopped.
    EXPECT_EQ(*log, expected);
    EXPECT_TRUE(Settings::token().isEmpty());
    // Asked through a fresh UserDAOImpl, so the answer comes from the table and not from anything
    // the view model or a provider still holds.
    EXPECT_FALSE(UserDAOImpl().findByUser());
    EXPECT_FALSE(DataConfig::instance().mainUploadFolder);
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
}

TEST_F(LogoutTest, ASecondLogOutLeavesTheShownLogInPageAsItIs)
{
    QWidget context;
    await(vm->exitAccount(&context));
    ASSERT_EQ(router->location(), QStringLiteral("/login"));
    QWidget *page = rootKey->currentContext();
    ASSERT_NE(page, nullptr);
    await(vm->exitAccount(&context));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
    // The location alone would read "/login" even if a second log-in page had replaced the first.
    // The widget pointer has to stay the same too.
    EXPECT_EQ(rootKey->currentContext(), page);
}

TEST_F(LogoutTest, WithoutAContextEverythingIsClearedButNothingNavigates)
{
    signInDemo();
    fillSession();
    auto context = std::make_unique<QWidget>();
    // A QPointer turns null when its widget is destroyed. exitAccount() thus gets what it would
    // get if the page had been closed before the log-out came to navigate.
    QPointer<QWidget> gone(context.get());
    context.reset();
    await(vm->exitAccount(gone));
    EXPECT_TRUE(Settings::token().isEmpty());
    EXPECT_FALSE(UserDAOImpl().findByUser());
    EXPECT_FALSE(container->read(appUserConfigProvider));
    EXPECT_FALSE(container->read(vipConfigProvider));
    EXPECT_TRUE(container->read(mianFolderCloudFileProvider).isEmpty());
    EXPECT_FALSE(DataConfig::instance().mainCloudDownloadFolder);
    // "downloads" is the last entry of the transfer step, so finding it shows that the step ran to
    // its end without a context.
    EXPECT_TRUE(log->contains(QStringLiteral("downloads")));
    EXPECT_EQ(router->location(), QStringLiteral("/"));
}

TEST_F(LogoutTest, RepliesOnTheirWayAtTheLogOutFillNothingAfterIt)
{
    signInDemo();
    // Something of this account for each fetch to bring back.
    service().withDb([&](QSqlDatabase &db) {
        const std::int64_t uid = dev::userByLogin(db, demoAccount().toStdString(), false)->id;
        dev::addMessage(db, uid, "message", "text", 0, 0);
        dev::addFeedback(db, uid, 1, 0, "entry", "", 1000, true);
    });
    auto family = container->read(familyViewModelProvider);
    // The disk is created up front, so that the family disk fetch below has something to bring
    // back.
    ASSERT_TRUE(awaitTask(family->familyDiskOperation(FamilyDiskOperation::create)).success);

    struct Case {
        const char *name;
        std::string path;
        // The family disk entry is itself a coroutine, and a coroutine lambda keeps its captures
        // in the closure, not in its frame. The closures live in cases, which outlasts each fetch;
        // a temporary closure would leave dangling references.
        std::function<QCoro::Task<void>()> fetch;
        std::function<bool()> emptied;
    } cases[] = {
        {"messages", "/user/message", [&] { return vm->fetchMessage(); },
         [&] { return !container->read(myMessageProvider); }},
        {"feedback", "/user/feedback", [&] { return vm->getFeedback(); },
         [&] { return container->read(userFeedbackDataProvider).isEmpty(); }},
        {"user configuration", "/user/appUserConfig", [&] { return vm->fetchAppUserConfigInfo(); },
         [&] { return !container->read(appUserConfigProvider); }},
        {"quotas", "/home/payInfo", [&] { return QCoro::Task<void>(vm->requestVipConfigData()); },
         [&] { return !container->read(vipConfigProvider); }},
        {"family disk",
         "/user/familyDisk/myFamilyDisk",
         [&]() -> QCoro::Task<void> { co_await family->myFamilyDisk(); },
         [&] { return !container->read(myFamilyDiskProvider); }},
        {"main folders", "/cloudFile/searchCloudFile",
         [&] { return container->read(fileViewModelProvider)->loadUserRootFolder(); },
         [&] { return !DataConfig::instance().mainCloudDownloadFolder && !DataConfig::instance().mainUploadFolder; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended in a log-out, so each one needs a session of its own.
        signInDemo();
        // The reply is made before the log-out and arrives after it.
        service().setFault(Fault{.kind = Fault::Hold, .pathPrefix = c.path, .times = 1});
        // A QCoro task starts running at the call, so the request goes out here. It is awaited
        // only after the log-out, which leaves the reply open in between.
        QCoro::Task<void> fetching = c.fetch();
        // Once one answer is held, the service has already made it for the valid session. Logging
        // out earlier could let the request fail instead, and the case would then prove nothing
        // about late replies.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service().heldAnswers() == 1; }, 30000));
        QWidget context;
        await(vm->exitAccount(&context));
        service().releaseHeld();
        // The fetch has to finish before the holder is read; otherwise the check could pass simply
        // because the late reply had not been handled yet.
        await(std::move(fetching));
        EXPECT_TRUE(c.emptied());
    }
}

TEST_F(LogoutTest, AFailingTransferStepIsSwallowedAndTheLogOutGoesOn)
{
    *transfers->fail = true;
    QWidget context;
    await(vm->exitAccount(&context));
    // contains() compares whole entries, so "uploads(folders kept)" would not satisfy this check.
    EXPECT_TRUE(log->contains(QStringLiteral("uploads")));
    EXPECT_FALSE(log->contains(QStringLiteral("downloads"))); // one guarded step: it ends at the error
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
}

TEST_F(LogoutTest, AReplySayingTheTokenIsNoLongerValidEndsOnTheLogInPage)
{
    signInDemo();
    const QString token = held()->token;
    ASSERT_FALSE(token.isEmpty());
    QWidget context;
    FakeForcedLogout logout;
    // The fake stands for the forced log-out and is given the real work to do, on this test's
    // container and context, so the effects below can be checked.
    logout.onLogOut = [&] { SessionLogout::exitAccount(*container, &context); };
    Platform<ForcedLogout>::Override useLogout(logout);
    // The service forgets the session while the client still holds its token, so the next call
    // with that token is refused.
    service().removeSession(token.toStdString());
    const ResponseResult r = await(vm->tokenLogin());
    EXPECT_FALSE(r.success);
    // The forced log-out is started but not awaited by the callback, so it may still be running
    // when tokenLogin() returns. The test therefore waits for the navigation, for up to 30
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return router->location() == QLatin1String("/login"); }, 30000));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
    EXPECT_TRUE(Settings::token().isEmpty());
    // Settings::token() could be empty in memory while the keyring still had the value, so the
    // store itself is asked as well.
    EXPECT_FALSE(std::static_pointer_cast<MemorySecureStore>(store)->value(QStringLiteral("session_token")));
    EXPECT_FALSE(UserDAOImpl().findByUser());
}

// Account deletion over a download folder: what a refused and an accepted deletion leave.
class DeletionTest : public LogoutTest
{
protected:
    void SetUp() override
    {
        LogoutTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(downloads()));
        ASSERT_TRUE(QDir().mkpath(outside()));
        // Makes Downloads the folder that downloads are saved in. The rows below are chosen by how
        // their paths lie relative to it.
        awaitTask(Settings::defaultFileSavePath(downloads()));
        touch(downloads() + QStringLiteral("/a.txt"));
        ASSERT_TRUE(QDir().mkpath(downloads() + QStringLiteral("/dir/sub")));
        touch(downloads() + QStringLiteral("/dir/sub/b.txt"));
        touch(outside() + QStringLiteral("/escape.txt"));
        touch(outside() + QStringLiteral("/upload-source.txt"));
        touch(downloads() + QStringLiteral("/unnamed.txt"));
        touch(outside() + QStringLiteral("/target/kept.txt"));
        // A link inside the download folder whose target lies outside. Deleting through it would
        // take kept.txt along; deleting the link alone leaves that file.
        ASSERT_TRUE(QFile::link(outside() + QStringLiteral("/target"), downloads() + QStringLiteral("/link")));
        add(1, FileStatus::download, downloads() + QStringLiteral("/a.txt"));
        add(2, FileStatus::download, downloads() + QStringLiteral("/dir"));
        add(3, FileStatus::download, downloads() + QStringLiteral("/gone.txt"));
        // The text of this path starts with the download folder, yet it resolves to
        // outside/escape.txt. A plain comparison of the beginning would take it for a file inside.
        add(4, FileStatus::download, downloads() + QStringLiteral("/../outside/escape.txt"));
        // The path ends in a slash, so fileName() gives an empty title and the row points at the
        // download folder itself. Removing it would take unnamed.txt too, a file that no row
        // mentions.
        add(5, FileStatus::download, downloads() + QStringLiteral("/"));
        add(6, FileStatus::download, downloads() + QStringLiteral("/link"));
        // An upload row points at the user's own source file, which has to survive the deletion of
        // the account.
        add(7, FileStatus::upload, outside() + QStringLiteral("/upload-source.txt"));
        awaitTask(Settings::accounts(QStringList{QStringLiteral("demo")}));
    }
    QString downloads() const { return home.path() + QStringLiteral("/Downloads"); }
    QString outside() const { return home.path() + QStringLiteral("/outside"); }
    static void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    static void add(qint64 fileId, FileStatus status, const QString &url)
    {
        CloudFileData r;
        r.fileId = fileId;
        r.status = qint64(status);
        r.url = url;
        r.title = QFileInfo(url).fileName();
        ASSERT_EQ(CloudFileDAOImpl().insertUrl(r), 1);
    }
    // QFileInfo::exists() follows links and is false when the target is missing. The second test
    // lets such a link count as present, so a false result means that the link itself is gone.
    static bool exists(const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }
};

TEST_F(DeletionTest, RefusedDeletionTouchesNothingAcceptedRemovesOnlyWhatLiesInside)
{
    signInDemo();
    QWidget context;
    await(vm->claerUserInfo(&context, QStringLiteral("not-my-account")));
    // Seven is the number of rows added in SetUp(): the refused call has removed none.
    EXPECT_EQ(CloudFileDAOImpl().findAllCloudFile().size(), 7);
    EXPECT_TRUE(exists(downloads() + QStringLiteral("/a.txt")));
    EXPECT_FALSE(Settings::token().isEmpty());
    EXPECT_EQ(router->location(), QStringLiteral("/"));

    // The same call with the account's own address is accepted. From here on all rows go, but only
    // files inside the download folder go with them.
    await(vm->claerUserInfo(&context, demoEmail()));
    EXPECT_TRUE(CloudFileDAOImpl().findAllCloudFile().isEmpty());
    EXPECT_TRUE(Settings::accounts().isEmpty());
    EXPECT_FALSE(exists(downloads() + QStringLiteral("/a.txt")));
    EXPECT_FALSE(exists(downloads() + QStringLiteral("/dir")));
    EXPECT_FALSE(exists(downloads() + QStringLiteral("/link"))); // the link itself
    EXPECT_TRUE(exists(outside() + QStringLiteral("/target/kept.txt"))); // never followed
    EXPECT_TRUE(exists(outside() + QStringLiteral("/escape.txt"))); // "../" title: row only
    EXPECT_TRUE(exists(downloads())); // empty title: row only
    EXPECT_TRUE(exists(downloads() + QStringLiteral("/unnamed.txt")));
    EXPECT_TRUE(exists(outside() + QStringLiteral("/upload-source.txt")));
    EXPECT_TRUE(Settings::token().isEmpty());
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
}

} // namespace
