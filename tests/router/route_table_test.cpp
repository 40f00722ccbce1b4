// The route table put together from areas of screens: the fixed order of locations whatever
// order the areas come in, the shell around the children of "/", and builders that read typed
// extras and leave a wrong or missing one to the error page.
#include "framework/state.h"
#include "router/app_router.h"
#include "router/route_table.h"
#include "router/router_error_page.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace qv {
// Areas of ui/route_areas.inc.
AreaRoutes userRoutes(const RouteKeys &keys);
AreaRoutes filesRoutes(const RouteKeys &keys);
AreaRoutes historyRoutes(const RouteKeys &keys);
AreaRoutes categoryRoutes(const RouteKeys &keys);
AreaRoutes userInfoRoutes(const RouteKeys &keys);
} // namespace qv

using namespace qv;

namespace {

// The tests' own extra type. Its id is copied into the built page, so an assertion can tell that
// this very Folder reached the builder and not a default one.
struct Folder {
    int id = 0;
};

// Has no Q_OBJECT of its own, so tests find it with dynamic_cast or by objectName rather than with
// qobject_cast.
class Page : public QLabel
{
public:
    // The label text copies name in the initializer list, which runs before the body moves name
    // into the object name. Moving it earlier would leave one of the two empty.
    explicit Page(QString name, int arg = 0) : QLabel(name), arg(arg) { setObjectName(std::move(name)); }
    int arg;
};

// Captures the name by value, because the builder is stored in the table and runs long after the
// caller's temporary string is gone. Each call makes a new page without a parent.
RouteBuilder page(const QString &name)
{
    return [name](const RouteState &) -> QWidget * { return new Page(name); };
}

// Flattens one level of nodes and does not go into children, so tests call it again on a node's
// routes. A shell is written as "<shell>" so that its position can be compared along with the
// others.
QStringList paths(const std::vector<RouteNode> &nodes)
{
    QStringList out;
    for (const RouteNode &n : nodes)
        out << (n.kind == RouteNode::Kind::shell ? QStringLiteral("<shell>") : n.path);
    return out;
}

class RouteTableTest : public ::testing::Test
{
protected:
    // The routes must have been built with this fixture's keys, since the root navigator is
    // registered under keys.root and shown() looks pages up through the same objects. The result
    // of view() is dropped; it is called here so that tests start with the view already asked for.
    std::unique_ptr<GoRouter> makeRouter(std::vector<RouteNode> routes, QString initial)
    {
        RouterConfig c;
        c.navigatorKey = keys.root;
        c.initialLocation = std::move(initial);
        c.routes = std::move(routes);
        auto router = std::make_unique<GoRouter>(std::move(c));
        router->view();
        return router;
    }
    // Prefers the shell's page and falls back to the root navigator only while the shell has no
    // context. A page lying over the shell on the root navigator is therefore not what it returns.
    QWidget *shown() const
    {
        return keys.shell->currentContext() ? keys.shell->currentContext() : keys.root->currentContext();
    }

    // One pair is shared by the areas, the table and the router configuration of a test.
    // GoogleTest makes a new fixture for each test, so no navigator carries over, and the keys
    // outlive a router held as a local in the test body.
    RouteKeys keys{std::make_shared<NavigatorKey>(QStringLiteral("root")),
                   std::make_shared<NavigatorKey>(QStringLiteral("shell"))};
};

TEST_F(RouteTableTest, TheBuiltScreensHaveRoutesAndEveryOtherLocationShowsTheErrorPage)
{
    // Every area but the rail's: the rail's frame needs the app's state to build, and without it
    // the shell holds the children of "/" on its own.
    const auto table = AppRouter::routes(
        {userRoutes(keys), filesRoutes(keys), historyRoutes(keys), categoryRoutes(keys), userInfoRoutes(keys)}, keys);
    EXPECT_EQ(paths(table),
              (QStringList{QStringLiteral("/login"), QStringLiteral("/register"), QStringLiteral("/accountRegister"),
                           QStringLiteral("<shell>")}));
    // A fatal check, because front() on an empty vector is undefined. The shell's single child is
    // "/", and the screens hang below it with relative paths, hence "file" and not "/file" in the
    // list.
    ASSERT_EQ(table.back().routes.size(), 1u);
    const QStringList home = paths(table.back().routes.front().routes);
    // Looks only for presence, so further routes may be added to these areas without breaking the
    // test. Order is checked in the next test.
    for (const char *location : {"file", "myPhoto", "myVideo", "historyLog", "myInfo", "myFeedback", "userSettings",
                                 "user", "search", "myStar", "dirty"})
        EXPECT_TRUE(home.contains(QString::fromLatin1(location))) << location;
    // Container and scope are declared before the router so that they are destroyed after it and
    // still stand while its widgets go away.
    ProviderContainer container;
    ProviderScope scope(container);
    auto router = makeRouter(table, QStringLiteral("/nowhere"));
    // The first location is a path that none of the areas passed above supplies, and the last
    // shows that a known first segment is not enough: "/historyLog" exists, but the whole path has
    // to match.
    for (const char *location : {"/myFamilyDiskChild", "/nowhere", "/historyLog/nowhere"}) {
        router->go(QString::fromLatin1(location));
        auto *error = qobject_cast<RouterErrorPage *>(router->view()->top());
        ASSERT_TRUE(error) << location;
        EXPECT_EQ(error->state().path, QString::fromLatin1(location));
    }
}

TEST_F(RouteTableTest, AreasInAnyOrderGiveTheTableInItsOwnOrder)
{
    // Pushed and passed in an order that differs from the expected one: "/accountRegister" goes in
    // before "/login" but has to come out after "/register". A table that merely joined the areas
    // would fail.
    AreaRoutes player, user, files, misc;
    player.top.push_back(RouteNode::go(QStringLiteral("/desktopPlayer"), page(QStringLiteral("player"))));
    player.home.push_back(RouteNode::go(QStringLiteral("playVideo"), page(QStringLiteral("playVideo"))));
    user.top.push_back(RouteNode::go(QStringLiteral("/accountRegister"), page(QStringLiteral("accountRegister"))));
    user.top.push_back(RouteNode::go(QStringLiteral("/login"), page(QStringLiteral("login"))));
    user.top.push_back(RouteNode::go(QStringLiteral("/register"), page(QStringLiteral("register"))));
    user.home.push_back(RouteNode::go(QStringLiteral("user"), page(QStringLiteral("user"))));
    user.home.push_back(RouteNode::go(QStringLiteral("myFamilyDiskChild"), page(QStringLiteral("family"))));
    files.home.push_back(RouteNode::go(QStringLiteral("file"), page(QStringLiteral("file"))));
    files.home.push_back(RouteNode::go(QStringLiteral("search"), page(QStringLiteral("search"))));
    files.home.push_back(RouteNode::go(QStringLiteral("selectFileFolder"), page(QStringLiteral("picker"))));
    // Stands for a path without a place in the fixed order. It is pushed before "myTransfer" and
    // its area is passed first, yet it must come out last instead of being dropped.
    misc.home.push_back(RouteNode::go(QStringLiteral("notListed"), page(QStringLiteral("notListed"))));
    misc.home.push_back(RouteNode::go(QStringLiteral("myTransfer"), page(QStringLiteral("transfer"))));

    const auto table = AppRouter::routes({misc, files, user, player}, keys);
    EXPECT_EQ(paths(table),
              (QStringList{QStringLiteral("/desktopPlayer"), QStringLiteral("/login"), QStringLiteral("/register"),
                           QStringLiteral("/accountRegister"), QStringLiteral("<shell>")}));
    ASSERT_EQ(table.back().routes.size(), 1u);
    const RouteNode &home = table.back().routes.front();
    EXPECT_EQ(home.path, QStringLiteral("/"));
    EXPECT_FALSE(home.builder) << "\"/\" leaves the content area empty";
    EXPECT_EQ(paths(home.routes),
              (QStringList{QStringLiteral("myFamilyDiskChild"), QStringLiteral("selectFileFolder"),
                           QStringLiteral("search"), QStringLiteral("myTransfer"), QStringLiteral("playVideo"),
                           QStringLiteral("user"), QStringLiteral("file"), QStringLiteral("notListed")}));
    EXPECT_EQ(table.back().navigatorKey, keys.shell);
    EXPECT_EQ(table.back().transition, PageTransition::none);

    // Without a rail yet, the shell's pages still show on the shell's navigator.
    auto router = makeRouter(table, QStringLiteral("/login"));
    EXPECT_EQ(router->view()->top()->objectName(), QStringLiteral("login"));
    router->go(QStringLiteral("/search"));
    ASSERT_TRUE(keys.shell->currentContext());
    EXPECT_EQ(keys.shell->currentContext()->objectName(), QStringLiteral("search"));
}

TEST_F(RouteTableTest, OneAreaGivesTheFrameAroundTheShellPages)
{
    AreaRoutes rail, files;
    rail.shellFrame = [](Navigator *content) {
        auto *frame = new QWidget;
        frame->setObjectName(QStringLiteral("rail"));
        // The frame must take the navigator as its child, or the content would neither show inside
        // it nor be destroyed with it.
        content->setParent(frame);
        return frame;
    };
    files.home.push_back(RouteNode::go(QStringLiteral("file"), page(QStringLiteral("file"))));
    auto router = makeRouter(AppRouter::routes({files, rail}, keys), QStringLiteral("/"));
    EXPECT_EQ(router->view()->top()->objectName(), QStringLiteral("rail"));
    router->go(QStringLiteral("/file"));
    EXPECT_EQ(router->view()->top()->objectName(), QStringLiteral("rail"));
    EXPECT_EQ(keys.shell->currentContext()->objectName(), QStringLiteral("file"));

    // The rail alone already makes "/" a location.
    EXPECT_EQ(paths(AppRouter::routes({rail}, keys)), QStringList{QStringLiteral("<shell>")});
}

TEST_F(RouteTableTest, TypedExtrasReachTheScreenOrShowTheErrorPage)
{
    AreaRoutes area;
    area.home.push_back(
        RouteNode::go(QStringLiteral("fileChild"), withExtra<Folder>([](const Folder &f, const RouteState &) {
                          // Runs only when the extra holds a Folder, so the reference needs no
                          // check here; the wrapper deals with the other cases.
                          return new Page(QStringLiteral("folder"), f.id);
                      })));
    area.home.push_back(RouteNode::go(
        QStringLiteral("selectFileFolder"), withOptionalExtra<Folder>([](const Folder *f, const RouteState &s) {
            // Negating the query value keeps the two sources apart: Folder{3} gives 3, "mode=2"
            // without an extra gives -2, and no mode at all gives -1 through the default of 1.
            return new Page(QStringLiteral("picker"), f ? f->id : -s.queryInt(QStringLiteral("mode"), 1));
        })));
    auto router = makeRouter(AppRouter::routes({area}, keys), QStringLiteral("/"));

    // The extra must hold exactly a Folder: the plain int 7 is refused although Folder{7} is
    // accepted. For the optional form an empty extra is fine, but one of another type is still an
    // error and does not count as missing.
    struct Case {
        const char *location;
        std::any extra;
        int arg; // -100: the error page
    } cases[] = {
        {"/fileChild", Folder{7}, 7},
        {"/fileChild", std::any(), -100},
        {"/fileChild", QStringLiteral("folder"), -100},
        {"/fileChild", 7, -100},
        {"/selectFileFolder", Folder{3}, 3},
        {"/selectFileFolder?mode=2", std::any(), -2},
        {"/selectFileFolder", std::any(), -1},
        {"/selectFileFolder", QStringLiteral("folder"), -100},
    };
    // One router serves all cases in turn, so a good location must also recover from the error
    // page left by the one before it.
    for (const Case &c : cases) {
        router->go(QString::fromLatin1(c.location), c.extra);
        if (c.arg == -100) {
            // While the shell shows, the error fills its content area and the frame stays.
            EXPECT_TRUE(qobject_cast<RouterErrorPage *>(router->view()->top())
                        || qobject_cast<RouterErrorPage *>(keys.shell->currentContext()))
                << c.location;
            continue;
        }
        auto *p = dynamic_cast<Page *>(shown());
        ASSERT_TRUE(p) << c.location;
        EXPECT_EQ(p->arg, c.arg) << c.location;
    }

    // Checks the reader without a router: an empty extra and an int both give a null pointer, and
    // only a stored Folder gives a pointer to it.
    RouteState state;
    EXPECT_EQ(extraAs<Folder>(state), nullptr);
    state.extra = 5;
    EXPECT_EQ(extraAs<Folder>(state), nullptr);
    state.extra = Folder{9};
    ASSERT_TRUE(extraAs<Folder>(state));
    EXPECT_EQ(extraAs<Folder>(state)->id, 9);
}

} // namespace
