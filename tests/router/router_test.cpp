// The router over a small table shaped like the application's: log-in pages, a shell with nested
// routes, a player on the root navigator; the redirect rule; query values and typed extras.
#include "router/app_router.h"
#include "router/go_router.h"
#include "router/mobile_router.h"
#include "router/navigation_ext.h"
#include "router/router_error_page.h"

#include "framework/async.h"
#include "framework/clock.h"
#include "framework/ui/modal_route.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The extra that "/file/fileChild" requires. Its id ends up in Page::arg, where the tests read it
// back.
struct Folder {
    int id = 0;
};

// A page that remembers what it was built with.
class Page : public QLabel
{
public:
    explicit Page(QString name, int arg = 0) : QLabel(name), arg(arg) { setObjectName(std::move(name)); }
    int arg;
};

// Tests set token before makeRouter() when they want to start signed in, and may change it later,
// because the redirect reads the member on each navigation instead of a copy.
class RouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rootKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
        shellKey = std::make_shared<NavigatorKey>(QStringLiteral("shell"));
    }

    // An empty initial means the application's own choice: "/login" without a token, "/" with one.
    // A location given by the test still goes through the redirect, so a signed-in page needs the
    // token set first.
    std::unique_ptr<GoRouter> makeRouter(QString initial = {})
    {
        RouterConfig c;
        c.navigatorKey = rootKey;
        c.initialLocation = initial.isEmpty() ? AppRouter::initialLocation(token) : initial;
        // Holds this, so the router must not outlive the fixture. It passes the full location with
        // its query, not just the path, which is why "/login?x=1" is not taken for "/login".
        c.redirect = [this](const RouteState &s) { return AppRouter::redirect(token, s.location); };
        // The inner lambda keeps only the pointer to the name. That holds because the callers pass
        // string literals, which live as long as the program.
        auto page = [](const char *name) {
            return [name](const RouteState &) -> QWidget * { return new Page(QString::fromLatin1(name)); };
        };
        // Returning null is how a builder refuses a state: the router then shows its error page
        // instead of a screen without its folder.
        auto folderPage = [](const RouteState &s) -> QWidget * {
            const Folder *f = s.extraAs<Folder>();
            return f ? new Page(QStringLiteral("fileChild"), f->id) : nullptr;
        };
        // The player names rootKey although it is a top-level route, so it lies over the shell
        // rather than inside it. "/" has no builder and only carries the nested routes, which land
        // on the shell's navigator.
        c.routes = {
            RouteNode::go(
                QStringLiteral("/desktopPlayer"),
                [](const RouteState &s) -> QWidget * {
                    return s.extraAs<QStringList>()
                        ? new Page(QStringLiteral("player"), s.queryInt(QStringLiteral("index"), 0))
                        : nullptr;
                },
                {}, PageTransition::standard, rootKey),
            RouteNode::go(QStringLiteral("/login"), page("login")),
            RouteNode::go(QStringLiteral("/register"), page("register")),
            RouteNode::shell(
                shellKey,
                [](Navigator *content) {
                    auto *frame = new QWidget;
                    frame->setObjectName(QStringLiteral("shell"));
                    // Makes the navigator a descendant of the frame. topName() depends on it, as
                    // it searches the frame's children for a Navigator.
                    content->setParent(frame);
                    return frame;
                },
                {RouteNode::go(
                    QStringLiteral("/"), {},
                    {RouteNode::go(QStringLiteral("selectFileFolder"),
                                   [](const RouteState &s) -> QWidget * {
                                       return new Page(QStringLiteral("picker"), s.queryInt(QStringLiteral("mode"), 1));
                                   }),
                     RouteNode::go(QStringLiteral("file"), page("file"),
                                   {RouteNode::go(QStringLiteral("fileChild"), folderPage)}, PageTransition::none)})},
                PageTransition::none),
        };
        auto router = std::make_unique<GoRouter>(std::move(c));
        router->view();
        return router;
    }

    // Names the visible page together with where it sits: "shell>file" for a page within the
    // shell's frame, plain "login" for one directly on the root navigator. With no page on top it
    // gives an empty string.
    static QString topName(GoRouter &r)
    {
        Navigator *root = r.view();
        QWidget *top = root->top();
        if (top && top->objectName() == QLatin1String("shell")) {
            Navigator *shell = top->findChild<Navigator *>();
            return QStringLiteral("shell>") + (shell && shell->top() ? shell->top()->objectName() : QString());
        }
        return top ? top->objectName() : QString();
    }

    // Empty means signed out.
    QString token;
    std::shared_ptr<NavigatorKey> rootKey;
    std::shared_ptr<NavigatorKey> shellKey;
};

TEST(AppRedirect, SignedOutUsersStayOnTheLogInPages)
{
    // Only the exact log-in paths are let through when signed out: a query or a trailing slash is
    // enough to be sent to "/login". With a token nothing is redirected, not even "/login" itself
    // or an unknown path, which is left to the error page.
    struct Case {
        const char *token;
        const char *location;
        const char *expected; // "" = no redirect
    } cases[] = {
        {"", "/file", "/login"},      {"", "/", "/login"},          {"", "/login", ""},           {"", "/register", ""},
        {"", "/accountRegister", ""}, {"", "/login?x=1", "/login"}, {"", "/register/", "/login"}, {"t", "/file", ""},
        {"t", "/login", ""},          {"t", "/nowhere", ""},
    };
    for (const Case &c : cases) {
        const auto r = AppRouter::redirect(QString::fromLatin1(c.token), QString::fromLatin1(c.location));
        // QString compares null and empty as equal, so a missing redirect matches the "" in the
        // table.
        EXPECT_EQ(r.value_or(QString()), QString::fromLatin1(c.expected)) << c.token << " " << c.location;
    }
    EXPECT_EQ(AppRouter::initialLocation(QString()), QStringLiteral("/login"));
    EXPECT_EQ(AppRouter::initialLocation(QStringLiteral("t")), QStringLiteral("/"));
}

TEST_F(RouterTest, WithoutATokenEveryLocationLandsOnTheLogIn)
{
    auto router = makeRouter();
    EXPECT_EQ(router->view()->top()->objectName(), QStringLiteral("login"));
    router->go(QStringLiteral("/file"));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
    router->go(QStringLiteral("/register"));
    EXPECT_EQ(router->location(), QStringLiteral("/register"));
    EXPECT_EQ(topName(*router), QStringLiteral("register"));
    // The redirect goes to the bare "/login", which then passes the rule, so the location ends up
    // without its query.
    router->go(QStringLiteral("/login?x=1"));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
}

TEST_F(RouterTest, ShellKeepsNestedPagesOnItsOwnNavigator)
{
    token = QStringLiteral("t");
    auto router = makeRouter();
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    Navigator *root = router->view();
    ASSERT_EQ(root->top()->objectName(), QStringLiteral("shell"));
    QWidget *shellFrame = root->top();
    EXPECT_EQ(shellKey->currentState()->depth(), 1); // "/" leaves the content area empty

    router->go(QStringLiteral("/file/fileChild"), Folder{7});
    // Compares the pointer, not the name: a rebuilt frame would also be called "shell" but would
    // lose whatever state its widgets hold.
    EXPECT_EQ(root->top(), shellFrame) << "the frame and its rail stay across navigations";
    EXPECT_EQ(root->depth(), 1);
    // The depth counts the whole chain of the location: the empty page of "/", then file, then
    // fileChild. That is what lets pop() go back to "/file" although the test went straight to the
    // child.
    EXPECT_EQ(shellKey->currentState()->depth(), 3);
    EXPECT_EQ(topName(*router), QStringLiteral("shell>fileChild"));
    EXPECT_EQ(static_cast<Page *>(shellKey->currentContext())->arg, 7);

    ASSERT_TRUE(router->canPop());
    router->pop();
    EXPECT_EQ(router->location(), QStringLiteral("/file"));
    EXPECT_EQ(topName(*router), QStringLiteral("shell>file"));

    // The player covers the window on the root navigator; popping it returns to the shell.
    router->go(QStringLiteral("/file"));
    // The task returned by push ends only once the player is popped, so it is spawned to let the
    // test go on. The page itself is already up when spawn returns, as the next line checks.
    spawn(router->push(QStringLiteral("/desktopPlayer?index=3"), QStringList{QStringLiteral("a")}));
    // The shell stays underneath as the first page and the player is the second, so popping
    // uncovers the same frame.
    EXPECT_EQ(root->depth(), 2);
    EXPECT_EQ(static_cast<Page *>(root->top())->arg, 3);
    router->pop();
    EXPECT_EQ(router->location(), QStringLiteral("/file"));
    EXPECT_EQ(root->top(), shellFrame);
}

// A page slides in unless its route says otherwise: the shell says none, and its content route
// "/" (which asks for the standard one) does not make the frame slide after log-in.
TEST_F(RouterTest, TheShellComesInWithoutASlideAfterLogIn)
{
    auto router = makeRouter();
    // The view is put in a shown window of real size, so that transitions run as they do on
    // screen.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(router->view());
    window.resize(400, 300);
    window.show();
    // A slide is recognised by a QPropertyAnimation somewhere below the top page. It must be asked
    // right after go(), before the event loop can run the animation to its end.
    const auto slides = [&] { return router->view()->top()->findChild<QPropertyAnimation *>() != nullptr; };
    router->go(QStringLiteral("/register"));
    EXPECT_TRUE(slides()) << "an ordinary route slides in";
    // Takes effect at the next go() without a new router, as a real log-in does.
    token = QStringLiteral("t");
    router->go(QStringLiteral("/"));
    ASSERT_EQ(router->view()->top()->objectName(), QStringLiteral("shell"));
    EXPECT_FALSE(slides());
}

TEST_F(RouterTest, QueryValuesAndExtrasAreCheckedBeforeAScreenIsBuilt)
{
    token = QStringLiteral("t");
    auto router = makeRouter();
    router->go(QStringLiteral("/selectFileFolder"));
    EXPECT_EQ(static_cast<Page *>(shellKey->currentContext())->arg, 1) << "mode defaults to 1";
    // A value that is not a number is treated like a missing one and gives the default of 1,
    // rather than 0 or an error.
    router->go(QStringLiteral("/selectFileFolder?mode=x"));
    EXPECT_EQ(static_cast<Page *>(shellKey->currentContext())->arg, 1);
    router->go(QStringLiteral("/selectFileFolder?mode=2"));
    EXPECT_EQ(static_cast<Page *>(shellKey->currentContext())->arg, 2);
    // An empty list is enough, because the builder checks the type of the extra and not its
    // contents.
    router->go(QStringLiteral("/desktopPlayer"), QStringList{});
    EXPECT_EQ(static_cast<Page *>(router->view()->top())->arg, 0) << "index defaults to 0";

    // A folder page reached without its folder, or with another kind of extra, is an error.
    for (std::any extra : {std::any(), std::any(QStringLiteral("folder"))}) {
        // Both extras make folderPage return null, the first for holding nothing and the second
        // for holding a string.
        router->go(QStringLiteral("/file/fileChild"), extra);
        EXPECT_TRUE(qobject_cast<RouterErrorPage *>(router->view()->top()));
    }
    router->go(QStringLiteral("/nowhere"));
    auto *error = qobject_cast<RouterErrorPage *>(router->view()->top());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->state().path, QStringLiteral("/nowhere"));
}

TEST_F(RouterTest, RedirectLoopsEndOnTheErrorPage)
{
    RouterConfig c;
    c.initialLocation = QStringLiteral("/a");
    // Declared before the router because the redirect keeps a reference to it.
    int hops = 0;
    // Sends "/a" to "/b" and anything else back to "/a", so it has no resting point. Calls one to
    // five lead to /b, /a, /b, /a, /b; the sixth asks for /a once more and is refused, which makes
    // hops 6.
    c.redirect = [&hops](const RouteState &s) -> std::optional<QString> {
        ++hops;
        return s.path == QLatin1String("/a") ? QStringLiteral("/b") : QStringLiteral("/a");
    };
    c.routes = {RouteNode::go(QStringLiteral("/a"), [](const RouteState &) { return new QWidget; })};
    GoRouter router(std::move(c));
    auto *error = qobject_cast<RouterErrorPage *>(router.view()->top());
    ASSERT_TRUE(error);
    EXPECT_EQ(hops, 6) << "five redirects followed, the sixth refused";
}

TEST_F(RouterTest, PushCompletesWithThePoppedValue)
{
    auto router = makeRouter();
    // Two layers tell three outcomes apart: no optional while the push is still waiting, an empty
    // any when it ended without a value, and a filled any when the page was popped with one.
    std::optional<std::any> result;
    // The lambda is a named variable on purpose. A coroutine lambda's captures live in the closure
    // object and not in the coroutine frame, so a temporary closure would be gone by the time push
    // resumes it.
    auto wait = [&]() -> QCoro::Task<> { result = co_await router->push(QStringLiteral("/register")); };
    spawn(wait());
    EXPECT_EQ(router->location(), QStringLiteral("/register"));
    router->pop(42);
    // Lets pending events run before the result is read, so the test does not depend on the
    // waiting coroutine resuming inside pop().
    QCoreApplication::processEvents();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::any_cast<int>(*result), 42);
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
    EXPECT_FALSE(router->canPop());

    // A go replacing the pushed page ends its push without a value.
    result.reset();
    spawn(wait());
    router->go(QStringLiteral("/login"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}

TEST_F(RouterTest, ErrorPageCountsDownAndReturns)
{
    // Clock and override come before the router, so the error page's countdown runs on the fake
    // clock from its start and the clock outlives the page.
    FakeClock clock;
    ClockOverride use(clock);
    token = QStringLiteral("t");
    // The query is there to show that returning restores the full location "/register?x" and not
    // just the path.
    auto router = makeRouter(QStringLiteral("/register?x"));
    spawn(router->push(QStringLiteral("/nowhere")));
    auto *error = qobject_cast<RouterErrorPage *>(router->view()->top());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->countdownText(), QStringLiteral("应用将在5秒后自动返回"));
    EXPECT_TRUE(error->messageText().contains(QStringLiteral("/nowhere")));
    // Five one-second steps take the counter from 5 to 0 and the page is still up afterwards. The
    // return comes with the step after that, so 0 is shown for one second too.
    for (int expected : {4, 3, 2, 1, 0}) {
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(error->remaining(), expected);
    }
    EXPECT_EQ(router->view()->top(), error);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(router->location(), QStringLiteral("/register?x"));
}

TEST_F(RouterTest, ErrorPageWithNothingToReturnToStopsAtZeroAndDropsTheCountdown)
{
    FakeClock clock;
    ClockOverride use(clock);
    token = QStringLiteral("t");
    // The error page is the first and only page here, so there is no earlier location for the
    // countdown to go back to.
    auto router = makeRouter(QStringLiteral("/nowhere"));
    auto *error = qobject_cast<RouterErrorPage *>(router->view()->top());
    ASSERT_TRUE(error);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(error->remaining(), 0);
    EXPECT_FALSE(error->countdownHidden());
    // Further seconds must not take the counter below 0. The countdown text, still visible when 0
    // was reached, is hidden now, and the page stays.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(error->remaining(), 0);
    EXPECT_TRUE(error->countdownHidden());
    EXPECT_EQ(router->view()->top(), error);
}

TEST(MobileRouterTest, EveryValueIsEncodedAndReadsBackWhole)
{
    // Holds the characters that would break an unencoded query: "&" and "#" would cut the link
    // short, "+" could come back as a space, and its own folderId and parentPath could replace the
    // real values 5 and parent.
    const QString link = QStringLiteral("magnet:?xt=urn:btih:AB&dn=a+b c#x&folderId=9&parentPath=/evil");
    const QString parent = QStringLiteral("/我的 下载/a&b");
    const QString location = MobileRouter::addCloudDownload(5, parent, link);
    EXPECT_TRUE(location.startsWith(QStringLiteral("/addCloudDownload?folderId=5&parentPath=")));
    const RouteState s = GoRouter::parse(location);
    EXPECT_EQ(s.path, QStringLiteral("/addCloudDownload"));
    // The default of -1 differs from the expected 5, so a missing value cannot pass for a correct
    // one.
    EXPECT_EQ(s.queryInt(QStringLiteral("folderId"), -1), 5);
    EXPECT_EQ(s.query(QStringLiteral("parentPath")), parent);
    EXPECT_EQ(s.query(QStringLiteral("url")), link);

    EXPECT_EQ(MobileRouter::myFamilyDiskTask(true), QStringLiteral("/myFamilyDiskTask?isAdmin=true"));
    EXPECT_EQ(MobileRouter::myFamilyDiskTaskChild(false),
              QStringLiteral("/myFamilyDiskTask/myFamilyDiskTaskChild?isAdmin=false"));
    // Both lines pass true as the default: the first must get false from the written value, the
    // second true because the value is absent.
    EXPECT_FALSE(GoRouter::parse(MobileRouter::myFamilyDiskTask(false)).queryBool(QStringLiteral("isAdmin"), true));
    EXPECT_TRUE(GoRouter::parse(QStringLiteral("/myFamilyDiskTask")).queryBool(QStringLiteral("isAdmin"), true));
}

TEST_F(RouterTest, ScreensPushedOutsideTheTableReturnTheirValue)
{
    token = QStringLiteral("t");
    auto router = makeRouter(QStringLiteral("/file"));
    // Any widget in the shell's navigator will do as the starting point; the new screen opens on
    // the navigator that holds it, hence "shell>pushed".
    QWidget *file = shellKey->currentContext();
    std::optional<std::any> result;
    auto open = [&]() -> QCoro::Task<> {
        result = co_await NavigationExt::to(file, new Page(QStringLiteral("pushed")));
    };
    spawn(open());
    EXPECT_EQ(topName(*router), QStringLiteral("shell>pushed"));
    QWidget *pushed = shellKey->currentContext();
    // Popped without a value, so the waiting task ends with an empty any.
    spawn(NavigationExt::cpop(pushed));
    QCoreApplication::processEvents();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(topName(*router), QStringLiteral("shell>file"));
    EXPECT_EQ(router->location(), QStringLiteral("/file")) << "a pushed screen is not a location";
    // Outside any navigator nothing pops.
    QWidget loose;
    spawn(NavigationExt::cpop(&loose));
    EXPECT_EQ(topName(*router), QStringLiteral("shell>file"));
}

// A screen that pops itself once its work is done (a reply came) pops nothing when the user went
// on meanwhile: the router moved to another location, dropping the screen, or another screen
// came up over it. What the user went to stays.
TEST_F(RouterTest, AScreenPoppingItselfLateLeavesWhatTheUserWentTo)
{
    token = QStringLiteral("t");
    enum class Meanwhile { nothing, routerWentElsewhere, screenPushedOver };
    const struct {
        const char *name;
        Meanwhile meanwhile;
        const char *top; // after the late pop
        const char *location;
    } cases[] = {
        {"still on top", Meanwhile::nothing, "shell>file", "/file"},
        {"the router went elsewhere", Meanwhile::routerWentElsewhere, "shell>fileChild", "/file/fileChild"},
        {"a screen came up over it", Meanwhile::screenPushedOver, "shell>over", "/file"},
    };
    // Each case gets its own router on the same keys. The previous one is destroyed at the end of
    // its turn, before the next registers its navigators.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto router = makeRouter(QStringLiteral("/file"));
        spawn(NavigationExt::to(shellKey->currentContext(), new Page(QStringLiteral("details"))));
        // A QPointer becomes null when the widget is destroyed, so the check below can tell a
        // screen that was dropped but still exists from one already deleted.
        QPointer<QWidget> details = shellKey->currentContext();
        // A widget inside the screen asks, as a page's button or its task does.
        auto *inside = new QWidget(details);
        switch (c.meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::routerWentElsewhere:
            // Replaces the stack under "/file" and so drops the details screen, while its child
            // still holds the call to come.
            router->go(QStringLiteral("/file/fileChild"), Folder{1});
            break;
        case Meanwhile::screenPushedOver:
            spawn(NavigationExt::to(details, new Page(QStringLiteral("over"))));
            break;
        }
        // Fatal, because inside is a child of details: if the screen had been deleted at once, the
        // late pop below would use a dangling pointer.
        ASSERT_TRUE(details) << "a dropped screen goes later, not while its work is still on";
        spawn(NavigationExt::cpop(inside));
        QCoreApplication::processEvents();
        // Only in the first case is details still on top, so only there does the late pop uncover
        // "file". In the others the page the user went to must remain, and the location with it.
        EXPECT_EQ(topName(*router), QLatin1String(c.top));
        EXPECT_EQ(router->location(), QLatin1String(c.location));
    }
}

TEST_F(RouterTest, DesktopBackRequestsPopUnlessSomethingModalIsOpen)
{
    token = QStringLiteral("t");
    auto router = makeRouter(QStringLiteral("/file/fileChild"));
    // The router's own extra check sends a folder-less start to the error page; start proper.
    router->go(QStringLiteral("/file/fileChild"), Folder{1});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(router->view());
    window.resize(400, 300);
    window.show();
    // The filter wants a shared pointer, but the unique_ptr owns the router. The empty deleter
    // lends it out without a second delete.
    std::shared_ptr<GoRouter> shared(router.get(), [](GoRouter *) {});
    BackRequestFilter filter(&window, shared);
    // Installed on the application, so it sees an event before the widget it is sent to, whichever
    // page that is.
    qApp->installEventFilter(&filter);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers at once and leaves ownership with the caller, so an event on the stack is
    // fine and the location can be checked on the next line.
    QCoreApplication::sendEvent(shellKey->currentContext(), &escape);
    EXPECT_EQ(router->location(), QStringLiteral("/file"));

    // The pop before has used up the child page, so each kind of request starts again from
    // "/file/fileChild"; otherwise a second pop would go one level further.
    router->go(QStringLiteral("/file/fileChild"), Folder{1});
    QKeyEvent altLeft(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
    QCoreApplication::sendEvent(shellKey->currentContext(), &altLeft);
    EXPECT_EQ(router->location(), QStringLiteral("/file"));

    router->go(QStringLiteral("/file/fileChild"), Folder{1});
    QMouseEvent back(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::BackButton, Qt::BackButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(shellKey->currentContext(), &back);
    EXPECT_EQ(router->location(), QStringLiteral("/file"));

    // A plain Left arrow is no back request; an open sheet keeps its own Escape.
    router->go(QStringLiteral("/file/fileChild"), Folder{1});
    // The same key as above without Alt. The arrow belongs to whatever has the focus, so the
    // location must stay.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(shellKey->currentContext(), &left);
    EXPECT_EQ(router->location(), QStringLiteral("/file/fileChild"));
    // With the sheet open over the window, the filter has to leave Escape alone, or one key press
    // would also pop the page underneath.
    auto *route = openModalRoute(&window, new QLabel(QStringLiteral("sheet")), ModalRoute::Placement::centre,
                                 QColor(0, 0, 0, 80), true);
    // A new event, since the first has been delivered already and keeps its accepted flag.
    QKeyEvent escape2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(shellKey->currentContext(), &escape2);
    EXPECT_EQ(router->location(), QStringLiteral("/file/fileChild"));
    route->close();
    qApp->removeEventFilter(&filter);
}

} // namespace
