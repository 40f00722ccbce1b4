// The home rail beside the shell's pages: tabs as locations, badges watching their own holders,
// the double back press, the first build and the account start-up (through fake plugs), the
// timers on the fake clock, the links the desktop hands over, and the content area's error page.
#include "ui/home/deep_link_source.h"
#include "ui/home/home_rail_seams.h"
#include "ui/home/main_home_page.h"

#include "databases/dao/dao_providers.h"
#include "framework/app_lifecycle.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/overlay_layer.h"
#include "i18n/my_i18n.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "router/back_hook.h"
#include "router/router_error_page.h"
#include "utils/data_config.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Runs the queued work without moving the fake clock. Deferred deletes are sent by name because
// plain event processing outside a running event loop leaves them queued, and widgets dropped with
// deleteLater would live on. Several rounds are needed since one event may post another.
void turn(int n = 3)
{
    for (int i = 0; i < n; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Answers look-ups with whatever the test put in `stored`. Inserting and deleting return fixed
// results and leave `stored` as it is.
class FakeUserDAO final : public UserDAO
{
public:
    std::optional<User> stored;
    std::optional<User> findByUser() override { return stored; }
    qint64 insert(const User &) override { return 1; }
    int deleteAll() override { return 0; }
};

// A step that completes when the test says so, or fails.
struct Gate {
    bool started = false;
    bool open = false;
    bool fail = false;
    // The task starts running as soon as it is called, so `started` is set before the caller gets
    // it back. Opening the gate is not enough to finish it: the loop looks again only when the
    // clock has moved 10 ms, which is why tests open it and then advance by 20 ms.
    QCoro::Task<void> wait()
    {
        started = true;
        while (!open)
            co_await Platform<Clock>::get().delay(std::chrono::milliseconds(10));
        if (fail)
            throw std::runtime_error("no reply");
    }
};

// Each name serves as the route's name and as the object name of the label shown there.
const QStringList kPages{QStringLiteral("file"), QStringLiteral("myTransfer"),   QStringLiteral("myDownload"),
                         QStringLiteral("user"), QStringLiteral("userSettings"), QStringLiteral("addCloudDownload")};

// Runs the real rail, shell frame and router against fakes. The provider overrides count the
// rail's outward calls in `calls` or hand it holders the test can set, so a test acts through
// press(), signIn(), the links or the clock and then reads the counters, the location and the
// snack bar. A test calls show() first and signIn() after it, because show() replaces the
// container and with it any state the holders had.
class HomeRailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests compare snack bar texts in Chinese, so the locale is fixed.
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        Platform<Clipboard>::set(clipboard);
        // DataConfig is shared by the whole process; a main folder left by another test would
        // change what the rail loads.
        DataConfig::instance().reset();
        // The load ends in one of three ways: it throws with folderFails, it stores a main folder
        // with folderLoads, or it completes without one when both are false.
        loadFolder = [this]() -> QCoro::Task<void> {
            ++calls["loadUserRootFolder"];
            if (folderFails)
                throw std::runtime_error("no reply");
            if (folderLoads)
                DataConfig::instance().mainCloudDownloadFolder = makeFolderHandle(CloudFileData());
            co_return;
        };
        container = std::make_unique<ProviderContainer>(railOverrides());
        scope = std::make_unique<ProviderScope>(*container);
    }

    // The user DAO and the rail's seams answer from the test: counted calls, holders of its own.
    std::vector<Override> railOverrides()
    {
        // The overrides read the members through `this` when they are called, so a test can change
        // dao->stored, loadFolder or the gates after the container exists.
        return {userDaoProvider.overrideWith([this](Ref &) -> std::shared_ptr<UserDAO> { return dao; }),
                railWatchSignedInSeam.overrideWithValue([this](Ref &ref) { return ref.watch(signedInHolder); }),
                railSetUserSeam.overrideWithValue([this](const User &) { ++calls["setUser"]; }),
                railInitializeSeam.overrideWithValue([this]() -> QCoro::Task<void> {
                    ++calls["initialize"];
                    co_return;
                }),
                railTokenLoginSeam.overrideWithValue([this]() -> QCoro::Task<void> {
                    ++calls["tokenLogin"];
                    co_return;
                }),
                railEnterApplicationSeam.overrideWithValue([this]() {
                    // The account start-up is held at this step until the test opens `enter`.
                    ++calls["enterApplication"];
                    return enter.wait();
                }),
                railLoadUserRootFolderSeam.overrideWithValue([this] { return loadFolder(); }),
                railFetchAppUserConfigInfoSeam.overrideWithValue([this]() -> QCoro::Task<void> {
                    ++calls["fetchAppUserConfigInfo"];
                    co_return;
                }),
                railNoticeSeam.overrideWithValue([this](QWidget *) -> QCoro::Task<void> {
                    ++calls["notice"];
                    co_return;
                }),
                railListenerClipboardSeam.overrideWithValue([this](QWidget *) { ++calls["listenerClipboard"]; }),
                railInitDownloadSeam.overrideWithValue([this] { ++calls["initDownload"]; }),
                railInitUploadSeam.overrideWithValue([this] { ++calls["initUpload"]; }),
                railTransferTickSeam.overrideWithValue([this] { ++calls["transferTick"]; }),
                railSetTransferPageShownSeam.overrideWithValue([this](bool shown) { transferShown = shown; }),
                railRefreshAllTasksSeam.overrideWithValue([this]() -> QCoro::Task<void> {
                    ++calls["refreshAllTasks"];
                    co_return;
                }),
                railCheckVipStatusSeam.overrideWithValue([this] { ++calls["checkVipStatus"]; }),
                railWatchUploadCountSeam.overrideWithValue([this](Ref &ref) { return ref.watch(uploads); }),
                railWatchDownloadCountSeam.overrideWithValue([this](Ref &ref) { return ref.watch(downloads); })};
    }

    void TearDown() override
    {
        // The window goes first so that the rail is torn down while its container and scope still
        // exist, and turn() carries out the deletes that were put off. The scope refers to the
        // container, so it is released before it.
        window.reset();
        router.reset();
        turn();
        scope.reset();
        container.reset();
        DataConfig::instance().reset();
        Platform<Clipboard>::set(nullptr);
    }

    // The shell with the rail on "/", the tab pages as its children.
    void show(const QString &location = QStringLiteral("/"))
    {
        RouteKeys keys{std::make_shared<NavigatorKey>(QStringLiteral("root")),
                       std::make_shared<NavigatorKey>(QStringLiteral("shell"))};
        AreaRoutes home;
        // The frame shares the fixture's link source, so links delivered before show() are still
        // there for the rail.
        home.shellFrame = [this](Navigator *content) -> QWidget * { return new HomeShellFrame(content, links); };
        AreaRoutes pages;
        for (const QString &name : kPages)
            pages.home.push_back(RouteNode::go(
                name,
                [name](const RouteState &) -> QWidget * {
                    // The name is captured by value because the builder runs long after the loop
                    // has ended.
                    auto *l = new QLabel(name);
                    l->setObjectName(name);
                    return l;
                },
                {}, PageTransition::none));
        // A top route lies outside the shell, so going to it removes the frame and the rail.
        pages.top.push_back(RouteNode::go(QStringLiteral("/login"), [](const RouteState &) { return new QLabel; }));
        RouterConfig c;
        c.navigatorKey = keys.root;
        c.initialLocation = location;
        c.routes = AppRouter::routes({home, pages}, keys);
        router = std::make_shared<GoRouter>(std::move(c));
        // Must come after the router is made and before its view is built into the window, so that
        // the rail finds this router in its container.
        overrideRouter();
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->view());
        setRootWindow(window.get());
        window->show();
        turn();
        // A plain pointer into the window: it is dead after window.reset() or after leaving the
        // shell, until the next show() finds the new rail.
        rail = window->findChild<MianHomePapge *>();
    }

    void overrideRouter()
    {
        // rootRouter reads the process router; this test's container gets its own.
        scope.reset();
        // The old scope is already released here, so the old container can be replaced. The new
        // one starts afresh: signed out, with both counts at 0.
        auto overrides = railOverrides();
        overrides.push_back(rootRouter.overrideWithValue(router));
        auto next = std::make_unique<ProviderContainer>(std::move(overrides));
        container = std::move(next);
        scope = std::make_unique<ProviderScope>(*container);
    }

    // Takes a tab index from 0 to 3. A failed ASSERT_TRUE leaves only this helper, and the calling
    // test goes on.
    void press(int tab)
    {
        static const char *const names[] = {"tab_file", "tab_transfer", "tab_download", "tab_profile"};
        auto *b = rail->findChild<QToolButton *>(QString::fromLatin1(names[tab]));
        ASSERT_TRUE(b);
        b->click();
        turn();
    }

    void signIn(bool yes)
    {
        // The new state is followed by turn(), so the rebuild it causes has happened when this
        // returns.
        container->notifier(signedInHolder).setState(yes);
        turn();
    }

    // Gives an empty string when there is no host or nothing is showing, so tests can check for
    // silence as well as for a text.
    QString snack() const
    {
        auto *host = SnackBarHost::of(window.get(), false);
        return host && host->isShowing() ? host->currentText() : QString();
    }

    // These are descriptions with a starting value; the current values live in the container.
    const StateProvider<bool> signedInHolder{QStringLiteral("signedIn"), [](Ref &) { return false; }};
    const StateProvider<qint64> uploads{QStringLiteral("uploads"), [](Ref &) { return qint64(0); }};
    const StateProvider<qint64> downloads{QStringLiteral("downloads"), [](Ref &) { return qint64(0); }};

    FakeClock clock;
    // Declared after the clock it installs, so it is undone before that clock is destroyed.
    ClockOverride useClock{clock};
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeUserDAO> dao = std::make_shared<FakeUserDAO>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<GoRouter> router;
    std::shared_ptr<DeepLinkSource> links = std::make_shared<DeepLinkSource>();
    std::unique_ptr<QWidget> window;
    MianHomePapge *rail = nullptr;
    // Reading a step that was never called gives 0, so tests compare without looking it up first.
    std::map<std::string, int> calls;
    std::optional<bool> transferShown;
    Gate enter;
    Gate folder; // a main-folder request the test holds open
    bool folderLoads = true;
    bool folderFails = false;
    std::function<QCoro::Task<void>()> loadFolder; // what the rail's main-folder load runs
};

TEST_F(HomeRailTest, TabsMoveTheLocationAndKeepTheRail)
{
    show();
    ASSERT_TRUE(rail);
    signIn(true);
    struct Case {
        int tab;
        QString location;
        bool transferShown;
        int refreshes; // server task list refreshes this press adds
        int vipChecks;
    };
    // The rows run in order on one rail, and each depends on the tab the row before it left
    // selected.
    const Case cases[] = {
        {1, QStringLiteral("/myTransfer"), true, 2, 0},
        {1, QStringLiteral("/myTransfer"), true, 0, 0}, // pressed again: no change, navigation only
        {2, QStringLiteral("/myDownload"), false, 0, 0},
        {3, QStringLiteral("/user"), false, 0, 1},
        {3, QStringLiteral("/user"), false, 0, 0},
        {0, QStringLiteral("/file"), false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        // The counters grow over the whole test, so each row compares the difference: after the
        // first row has added 2 refreshes, the second must add 0.
        const int refreshes = calls["refreshAllTasks"];
        const int vip = calls["checkVipStatus"];
        press(c.tab);
        EXPECT_EQ(router->location(), c.location);
        // A rail that has reported nothing yet counts as not showing the transfer page.
        EXPECT_EQ(transferShown.value_or(false), c.transferShown);
        EXPECT_EQ(calls["refreshAllTasks"] - refreshes, c.refreshes);
        EXPECT_EQ(calls["checkVipStatus"] - vip, c.vipChecks);
        EXPECT_EQ(rail->shownIndex(), c.tab);
        EXPECT_EQ(window->findChild<MianHomePapge *>(), rail) << "the rail stays";
    }
}

TEST_F(HomeRailTest, FileTabWithoutAUserOnlySelects)
{
    show();
    // The first build opens /file, so the test moves away first; otherwise an unchanged location
    // would prove nothing about the file tab.
    press(2);
    EXPECT_EQ(router->location(), QStringLiteral("/myDownload")) << "the other tabs go regardless";
    press(0);
    EXPECT_EQ(rail->shownIndex(), 0);
    EXPECT_EQ(router->location(), QStringLiteral("/myDownload"));
}

TEST_F(HomeRailTest, BadgesShowTheirCountsAndRebuildAlone)
{
    show();
    auto *up = rail->findChild<CountBadge *>(QStringLiteral("badge_upload"));
    auto *down = rail->findChild<CountBadge *>(QStringLiteral("badge_download"));
    ASSERT_TRUE(up && down);
    EXPECT_FALSE(up->isVisible());
    EXPECT_FALSE(down->isVisible());
    // Taken after show(), so the builds of the start-up are not counted against the badges.
    const int railBuilds = rail->buildCount();
    container->notifier(downloads).setState(12);
    turn();
    EXPECT_TRUE(down->isVisible());
    EXPECT_EQ(down->text(), QStringLiteral("12"));
    EXPECT_FALSE(up->isVisible());
    container->notifier(uploads).setState(3);
    turn();
    EXPECT_EQ(up->text(), QStringLiteral("3"));
    // Going back to 0 hides the badge again, not just its text.
    container->notifier(downloads).setState(0);
    turn();
    EXPECT_FALSE(down->isVisible());
    EXPECT_EQ(rail->buildCount(), railBuilds) << "a count rebuilds its badge, not the rail";
}

TEST_F(HomeRailTest, SecondBackPressWithinTwoSecondsGoesAhead)
{
    show();
    // One gap on each side of the two second window: after 1500 ms the second press goes ahead,
    // after 2500 ms it counts as a first press again and is refused.
    for (auto gap : {std::chrono::milliseconds(1500), std::chrono::milliseconds(2500)}) {
        SCOPED_TRACE(gap.count());
        clock.advance(std::chrono::seconds(5)); // any earlier press forgotten
        turn();
        // Empty means the question has not been answered yet, which the checks tell apart from a
        // refusal.
        std::optional<bool> first;
        std::optional<bool> second;
        // The coroutine writes through a reference and uses the captured `this`, so both results
        // and the lambda itself must live until the answer is in; all three last for the whole
        // loop pass.
        auto ask = [this](std::optional<bool> &out) -> QCoro::Task<void> {
            QCoro::Task<bool> t = BackHook::allows(rail->parentWidget()->parentWidget(), Navigator::of(rail));
            out = co_await std::move(t);
        };
        spawn(ask(first));
        turn();
        EXPECT_EQ(first, false);
        EXPECT_EQ(snack(), QStringLiteral("再按一次退出"));
        clock.advance(gap);
        turn();
        spawn(ask(second));
        turn();
        EXPECT_EQ(second, gap < MianHomePapge::kBackWindow) << "within 2 s the request goes ahead";
    }
}

TEST_F(HomeRailTest, EscapeTheContentAreaCannotTakeReachesTheRail)
{
    show();
    signIn(true);
    press(1);
    BackRequestFilter filter(window.get(), router);
    // Installed on the application, so it sees the key events sent to the rail before the rail
    // does.
    qApp->installEventFilter(&filter);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The first Escape is spent on leaving /myTransfer, so no exit hint may appear. Only the
    // second, with nothing left to pop, gets the rail's answer.
    QCoreApplication::sendEvent(rail, &esc);
    turn();
    EXPECT_EQ(router->location(), QStringLiteral("/")) << "the content area takes the first: back to its empty page";
    EXPECT_EQ(snack(), QString());
    EXPECT_TRUE(router->takesBackRequest()) << "nothing to pop, but the rail's hook answers";
    QCoreApplication::sendEvent(rail, &esc);
    turn();
    qApp->removeEventFilter(&filter);
    EXPECT_EQ(snack(), QStringLiteral("再按一次退出"));
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    EXPECT_EQ(window->findChild<MianHomePapge *>(), rail);
}

TEST_F(HomeRailTest, FirstBuildWithAndWithoutAStoredUser)
{
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        calls.clear();
        // Set before show(), since the rail asks for the stored user in its first build.
        dao->stored = stored ? std::optional<User>(User()) : std::nullopt;
        show();
        EXPECT_EQ(calls["initialize"], 1);
        EXPECT_EQ(calls["tokenLogin"], 1);
        EXPECT_EQ(router->location(), QStringLiteral("/file")) << "after the token log-in, whatever its result";
        EXPECT_EQ(calls["setUser"], stored ? 1 : 0);
        EXPECT_EQ(calls["initDownload"], stored ? 1 : 0);
        EXPECT_EQ(calls["initUpload"], stored ? 1 : 0);
        // Called with or without a stored user, unlike setUser and the two transfer set-ups, which
        // need one.
        EXPECT_EQ(calls["enterApplication"], 1);
        EXPECT_TRUE(rail->tickTimerRunning());
        // The old rail must be gone before the next pass builds another, or its timers and
        // listeners would take part in the new counts.
        window.reset();
        turn();
    }
}

TEST_F(HomeRailTest, AccountStartUpRunsItsStepsInOrderAndStopsAtAFailure)
{
    struct Case {
        const char *name;
        bool folderFails;
        int configFetches;
        int notices;
        bool timerB;
    };
    // A load that ends without a folder is no failure: the first case also loads none, yet goes on
    // to the config, the notice and the timer. Only the thrown error stops the chain.
    const Case cases[] = {{"all steps", false, 1, 1, true}, {"folder load without a reply", true, 0, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // A closed gate again, as the previous pass left it open.
        enter = Gate();
        folderFails = c.folderFails;
        folderLoads = false;
        show();
        EXPECT_TRUE(enter.started);
        EXPECT_EQ(calls["notice"], 0) << "nothing before enterApplication completes";
        enter.open = true;
        // Enough for the gate's 10 ms wait to run out and see that it is open.
        clock.advance(std::chrono::milliseconds(20));
        turn();
        EXPECT_EQ(calls["fetchAppUserConfigInfo"], c.configFetches);
        EXPECT_EQ(calls["notice"], c.notices);
        EXPECT_EQ(rail->noticeTimerRunning(), c.timerB);
        window.reset();
        turn();
    }
}

TEST_F(HomeRailTest, TimersTickUntilTheRailGoes)
{
    show();
    enter.open = true;
    clock.advance(std::chrono::milliseconds(20));
    turn();
    ASSERT_TRUE(rail->noticeTimerRunning());
    // The timer fires here too, but with nobody signed in the transfer step is not reached.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(calls["transferTick"], 0) << "no user: the tick ends at once";
    signIn(true);
    clock.advance(std::chrono::seconds(3));
    // One tick a second: three seconds signed in give three calls.
    EXPECT_EQ(calls["transferTick"], 3);
    // The start-up has already shown one notice, so only the increase is checked.
    const int notices = calls["notice"];
    clock.advance(MianHomePapge::kNoticeEvery);
    EXPECT_EQ(calls["notice"], notices + 1) << "timer B: the notice every three hours";

    // Leaving the shell disposes the rail and both timers with it.
    const int activeBefore = clock.activeTimers();
    router->go(QStringLiteral("/login"));
    turn();
    EXPECT_FALSE(window->findChild<MianHomePapge *>());
    // At least two fewer, for the tick and the notice timer; other timers may end at the same
    // time.
    EXPECT_LE(clock.activeTimers(), activeBefore - 2);
    const int ticks = calls["transferTick"];
    // Three more hours would bring many ticks if the timer were still running.
    clock.advance(MianHomePapge::kNoticeEvery);
    EXPECT_EQ(calls["transferTick"], ticks);
}

TEST_F(HomeRailTest, DeepLinks)
{
    struct Case {
        const char *link;
        bool signedIn;
        const char *startAt;
        bool folder;
        const char *location; // after the link; empty: unchanged
        const char *clipboard; // after the link
    };
    // A link the rail can use opens the add page when a user is signed in and the main folder is
    // held. Without either, it goes to the clipboard and the location stays. On the add page
    // already, or with a scheme like mailto, neither changes.
    const Case cases[] = {
        {"ed2k://|file|a.iso|1|ABC|/", true, "/file", true, "/addCloudDownload", ""},
        {"magnet:?xt=urn:btih:abc", false, "/file", true, "", "magnet:?xt=urn:btih:abc"},
        {"magnet:?xt=urn:btih:abc", true, "/addCloudDownload", true, "", ""},
        {"mailto:a@b.c", true, "/file", true, "", ""},
        {"ftp://h/x", true, "/file", false, "", "ftp://h/x"}, // no main folder: kept for later
        {"https://h/", true, "/file", true, "", ""}, // padded past any link's length: refused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        // Compares the pointers, not the text, to pick out the last row; its link gets 10 * 1024 *
        // 1024 = 10,485,760 letters appended.
        const bool overlong = c.link == cases[5].link;
        const QString link = QString::fromLatin1(c.link) + QString(overlong ? 10 * 1024 * 1024 : 0, u'a');
        // Clipboard and main folder outlast a pass, so both are cleared before the next rail is
        // built.
        clipboard->setText(QString());
        DataConfig::instance().reset();
        folderLoads = c.folder;
        show();
        signIn(c.signedIn);
        router->go(QString::fromLatin1(c.startAt));
        turn();
        // Read after the move to the start page, so the check below sees only what the link did.
        const QString before = router->location();
        links->deliver(link);
        turn();
        EXPECT_EQ(snack() == QStringLiteral("输入的链接错误"), overlong);
        if (*c.location) {
            // Only the beginning is compared, because the location carries the link in its `url`
            // query; that is checked on its own next.
            EXPECT_TRUE(router->location().startsWith(QString::fromLatin1(c.location)))
                << router->location().toStdString();
            EXPECT_TRUE(router->state().query(QStringLiteral("url")) == QString::fromLatin1(c.link));
        } else {
            EXPECT_EQ(router->location(), before);
        }
        EXPECT_EQ(clipboard->text(), QString::fromLatin1(c.clipboard));
        window.reset();
        turn();
    }
}

TEST_F(HomeRailTest, ALinkBeforeTheRailWaitsForIt)
{
    // Of the two early links only the magnet link may have an effect. With nobody signed in, that
    // effect is the clipboard.
    links->deliver(QStringLiteral("mailto:x"));
    links->deliver(QStringLiteral("magnet:?xt=urn:btih:1"));
    show();
    EXPECT_TRUE(links->pending().isEmpty());
    EXPECT_EQ(clipboard->text(), QStringLiteral("magnet:?xt=urn:btih:1")) << "nobody signed in";
}

TEST_F(HomeRailTest, AnUnmatchedLocationBelowTheShellKeepsTheRail)
{
    show();
    router->go(QStringLiteral("/myNowhere"));
    turn();
    EXPECT_EQ(window->findChild<MianHomePapge *>(), rail);
    auto *frame = window->findChild<HomeShellFrame *>();
    ASSERT_TRUE(frame);
    // Searched for below the frame, not the window, so an error page that replaced the whole shell
    // would not pass.
    EXPECT_TRUE(frame->findChild<RouterErrorPage *>()) << "the error fills the content area";
}

// Counts the paint events its watched widgets receive.
class PaintCounter : public QObject
{
public:
    // Returning false lets the event go on, so the watched widgets still paint as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted[watched];
        return false;
    }
    std::map<QObject *, int> painted;
};

TEST_F(HomeRailTest, TheCardsShadowIsPaintedAroundItAndAPageRepaintLeavesTheFrameAlone)
{
    show();
    auto *frame = window->findChild<HomeShellFrame *>();
    ASSERT_TRUE(frame);
    QWidget *card = frame->card();
    ASSERT_TRUE(card);
    // findChildren leaves out the frame itself, so it is appended.
    QList<QWidget *> shell = frame->findChildren<QWidget *>();
    shell.append(frame);
    for (QWidget *w : shell)
        EXPECT_EQ(w->graphicsEffect(), nullptr) << qPrintable(w->objectName());

    // The shadow darkens the frame's margin beside the card, not the frame beyond it.
    const QImage shot = frame->grab().toImage();
    // With QV_SHOTS set (a folder), the frame is saved there for a person to look at.
    if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty())
        shot.save(dir + QStringLiteral("/home_shell_shadow.png"));
    // Half-way down the card, away from its corners, where the shadow curves.
    const int y = card->geometry().center().y();
    // QRect::right() is the last column inside, so one more is the first column outside the card.
    const int beside = card->geometry().right() + 1;
    const int beyond = frame->width() - 1;
    // The shadow reaches six pixels out, so the column it is compared with must lie farther away.
    ASSERT_GT(beyond, beside + 6);
    EXPECT_LT(qGray(shot.pixel(beside, y)), qGray(shot.pixel(beyond, y)));

    // Pixel for pixel, the edge is six translucent outlines around the card, 2 points down, each
    // a point wider and fainter (the frame draws it from the parts of a small picture).
    QImage expected(shot.size(), QImage::Format_ARGB32_Premultiplied);
    // The top right corner supplies the plain background colour that the outlines are drawn on.
    expected.fill(shot.pixel(frame->width() - 1, 0));
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        QColor shade = frame->palette().color(QPalette::Shadow);
        const QRectF lifted = QRectF(card->geometry().translated(0, 2));
        for (int i = 1; i <= 6; ++i) {
            // The weights 6, 5, 4, 3, 2, 1 add up to 21, so the six alphas add up to 0.24: about
            // 0.069 for the innermost outline and 0.011 for the outermost.
            shade.setAlphaF(0.24 * (7 - i) / 21.0);
            p.setPen(QPen(shade, 1));
            // The half point puts the one point wide pen on the middle of a pixel: for i = 1 it
            // covers exactly the first pixel around the lifted card.
            p.drawRoundedRect(lifted.adjusted(-i + 0.5, -i + 0.5, i - 0.5, i - 0.5), i, i);
        }
    }
    const QRect inCard = card->geometry();
    int compared = 0;
    // Covers the full height, from the card's left edge to the frame's right edge; the part to the
    // left of the card is not compared.
    for (int py = 0; py < shot.height(); ++py)
        for (int px = inCard.left(); px < shot.width(); ++px) {
            if (inCard.contains(px, py))
                continue; // the card covers it
            const QRgb got = shot.pixel(px, py), want = expected.pixel(px, py);
            ++compared;
            // The three channels together may differ by 3, which leaves room for rounding in the
            // blending.
            ASSERT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want))
                          + std::abs(qBlue(got) - qBlue(want)),
                      3)
                << "at " << px << "," << py;
        }
    // Makes sure the loop compared more than one ring of pixels around the card and did not pass
    // by skipping everything.
    EXPECT_GT(compared, 2 * (inCard.width() + inCard.height()));

    // A page repainting inside the card leaves the frame alone (a shadow effect on the card would
    // render the card and blur it into the frame again).
    QLabel *page = nullptr;
    for (QLabel *l : card->findChildren<QLabel *>())
        if (l->isVisible())
            page = l;
    ASSERT_TRUE(page);
    PaintCounter counter;
    frame->installEventFilter(&counter);
    page->installEventFilter(&counter);
    // repaint() paints at once, unlike update(), so the counts can be read without a turn().
    page->repaint();
    EXPECT_EQ(counter.painted[page], 1);
    // A widget that received no paint event has no entry yet, and reading it gives 0.
    EXPECT_EQ(counter.painted[frame], 0);
}

TEST_F(HomeRailTest, SignOutAndClosingTearTheRailDownWhole)
{
    // The rail's clean-ups stop its own timers and close its tab listener: they run while the
    // rail is still whole (an AddressSanitizer + UBSan build reports a member call on a rail that
    // is already gone otherwise).
    const char *const ways[] = {"sign-out: the shell is left for the log-in page", "the window closes"};
    for (const char *way : ways) {
        SCOPED_TRACE(way);
        calls.clear();
        // Taken before show(), so it serves as the level to return to once the rail is gone.
        const int timersBefore = clock.activeTimers();
        show();
        signIn(true);
        enter.open = true;
        clock.advance(std::chrono::milliseconds(20));
        turn();
        ASSERT_TRUE(rail);
        ASSERT_TRUE(rail->tickTimerRunning());
        ASSERT_TRUE(rail->noticeTimerRunning());
        // These become null when the objects are deleted, which the plain `rail` pointer does not.
        QPointer<MianHomePapge> watched(rail);
        QPointer<CountBadge> badge(rail->findChild<CountBadge *>());
        ASSERT_TRUE(badge);
        // Compares pointers into the same array, which is enough to tell the two ways apart.
        if (way == ways[0]) {
            signIn(false);
            router->go(QStringLiteral("/login"));
        } else {
            window.reset();
        }
        turn();
        EXPECT_FALSE(watched);
        EXPECT_FALSE(badge);
        EXPECT_EQ(clock.activeTimers(), timersBefore) << "no timer of the rail outlives it";
        const int ticks = calls["transferTick"];
        const int notices = calls["notice"];
        transferShown.reset();
        // The container outlives the rail, so changing the tab index here would still reach a
        // listener that had been left open.
        container->notifier(homeIndexStateProvider).setState(1);
        clock.advance(MianHomePapge::kNoticeEvery);
        turn();
        EXPECT_FALSE(transferShown.has_value()) << "the tab listener went with the rail";
        EXPECT_EQ(calls["transferTick"], ticks);
        EXPECT_EQ(calls["notice"], notices);
        // Needed after the sign-out way, where the window still stands; after the other it does
        // nothing.
        window.reset();
        turn();
    }
}

TEST_F(HomeRailTest, TheRailAsksForOneMainFolderAtATime)
{
    folderLoads = false;
    // Replaces the default load before the rail exists, so the request hangs on `folder` until the
    // test opens it.
    loadFolder = [this] {
        ++calls["loadUserRootFolder"];
        return folder.wait();
    };
    show();
    container->notifier(appLifecycleStateProvider).setState(AppLifecycleState::resumed);
    turn();
    ASSERT_EQ(calls["loadUserRootFolder"], 1);
    // Rebuilds while the request runs: watched changes and the window coming back.
    for (bool user : {true, false, true}) {
        // Three passes with a sign-in change and a return to the window each give the rail many
        // reasons to ask again while the first request is open.
        signIn(user);
        container->notifier(appLifecycleStateProvider).setState(AppLifecycleState::inactive);
        turn();
        container->notifier(appLifecycleStateProvider).setState(AppLifecycleState::resumed);
        turn();
    }
    EXPECT_EQ(calls["loadUserRootFolder"], 1) << "one request in flight";

    // It ends without a folder: the next rebuild may ask again, once.
    folder.fail = true;
    folder.open = true;
    // Lets the waiting request see the open gate and throw.
    clock.advance(std::chrono::milliseconds(20));
    turn();
    // The clipboard check follows a loaded folder, so a failed load must not start it.
    EXPECT_EQ(calls["listenerClipboard"], 0);
    // Closed again, so the next request stays in flight and the two rebuilds that follow add one
    // call, not two.
    folder = Gate();
    signIn(false);
    signIn(true);
    EXPECT_EQ(calls["loadUserRootFolder"], 2);
}

TEST_F(HomeRailTest, ClipboardCheckWaitsForTheMainFolderAndOnlyWhileActive)
{
    folderLoads = true;
    show();
    container->notifier(appLifecycleStateProvider).setState(AppLifecycleState::inactive);
    turn();
    // Counted after the window went inactive, since the first build may already have run the
    // check.
    const int before = calls["listenerClipboard"];
    signIn(true); // a watched change rebuilds, but the window is not active
    EXPECT_EQ(calls["listenerClipboard"], before);
    // Drops the folder loaded earlier, so that coming back to the window has to load it again.
    DataConfig::instance().reset();
    const int loads = calls["loadUserRootFolder"];
    container->notifier(appLifecycleStateProvider).setState(AppLifecycleState::resumed);
    turn();
    EXPECT_EQ(calls["loadUserRootFolder"], loads + 1) << "no main folder yet: loaded first";
    EXPECT_EQ(calls["listenerClipboard"], before + 1);
    signIn(false); // the folder is held now: the check starts at once
    EXPECT_EQ(calls["loadUserRootFolder"], loads + 1);
    // One check came from the return to the window and one from this rebuild, while the load count
    // stays where it was.
    EXPECT_EQ(calls["listenerClipboard"], before + 2);
}

} // namespace
