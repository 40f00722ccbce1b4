// The root screen (locale, stream status, tray set-up), the tray's menu, and the host's quit rule.
#include "app_fixture.h"

#include "application.h"
#include "i18n/my_i18n.h"
#include "platform/connectivity.h"
#include "quit_rule.h"
#include "router/app_router.h"
#include "theme/theme_controller.h"
#include "utils/player_manager.h"
#include "widget/system_tray.h"

#include <QAction>
#include <QMainWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    return texts;
}

class TrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedExit = SystemTray::exitProcess();
        SystemTray::exitProcess() = [this](int code) { exits.push_back(code); };
    }
    void TearDown() override { SystemTray::exitProcess() = savedExit; }
    std::function<void(int)> savedExit;
    std::vector<int> exits;
};

TEST_F(TrayTest, MenuShowsHidesAndQuits)
{
    QWidget window;
    SystemTray tray(&window);
    tray.init(QStringLiteral("Quorvane"), QIcon());
    ASSERT_TRUE(tray.menu());
    EXPECT_EQ(actionTexts(tray.menu()),
              (QStringList{QStringLiteral("显示窗口"), QStringLiteral("隐藏窗口"), QStringLiteral("退出应用")}));
    // No tray host here: the program runs on without an icon.
    EXPECT_EQ(tray.icon() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());

    tray.menu()->actions().at(0)->trigger();
    EXPECT_TRUE(window.isVisible());
    tray.menu()->actions().at(1)->trigger();
    EXPECT_FALSE(window.isVisible());
    tray.menu()->actions().at(2)->trigger();
    EXPECT_EQ(exits, std::vector<int>{0});

    // A right-click shows the window without the menu; a click opens the menu.
    tray.handleEvent(SystemTray::eventName(QSystemTrayIcon::Context));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray.menu()->isVisible());
    tray.handleEvent(SystemTray::eventName(QSystemTrayIcon::Trigger));
    EXPECT_TRUE(tray.menu()->isVisible());
    tray.menu()->hide();

    // Set up again: the same menu, still one.
    QMenu *first = tray.menu();
    tray.init(QStringLiteral("Quorvane"), QIcon());
    QCoreApplication::processEvents();
    EXPECT_NE(tray.menu(), first);
    EXPECT_EQ(actionTexts(tray.menu()).size(), 3);
}

class RootTest : public AppHomeTest
{
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        Connectivity::setInstance(std::make_shared<FakeConnectivity>());
        savedRegister = Application::registerStreamStatus();
        Application::registerStreamStatus() = [this](std::function<void(int, int)> handler, qint64 session) {
            streamHandler = std::move(handler);
            registeredSession = session;
            ++registrations;
        };
    }
    void TearDown() override
    {
        Application::registerStreamStatus() = savedRegister;
        Connectivity::setInstance(nullptr);
        AppHomeTest::TearDown();
    }

    std::function<void(std::function<void(int, int)>, qint64)> savedRegister;
    std::function<void(int, int)> streamHandler;
    qint64 registeredSession = -1;
    int registrations = 0;
};

TEST_F(RootTest, FirstBuildRegistersTheStreamStatusAndStartsInTheStoredLanguage)
{
    openSettings();
    awaitTask(Settings::i18nString(QStringLiteral("en")));
    awaitTask(Settings::downloadEngineSession(77));
    ProviderContainer container;
    ProviderScope scope(container);
    awaitTask(container.read(themeServerProvider)->init());

    QMainWindow window;
    auto *root = new Application(nullptr, &container);
    window.setCentralWidget(root);
    window.show();
    root->ensureBuilt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->contentBuilds() >= 2; }, 5000));

    EXPECT_EQ(MyI18n::translations().locale(), QStringLiteral("en"));
    EXPECT_EQ(container.read(rootRouter)->location(), QStringLiteral("/login"));
    EXPECT_EQ(root->contentBuilds(), 2) << "built at once and again after the catalogues loaded";
    EXPECT_TRUE(root->tray() && root->tray()->menu());

    ASSERT_EQ(registrations, 1);
    EXPECT_EQ(registeredSession, 77);
    streamHandler(2, 5);
    EXPECT_EQ(container.read(playerRequestStateProvider), (PlayerReqestState{2, 5}));
    streamHandler(3, 9);
    EXPECT_EQ(container.read(playerRequestStateProvider), (PlayerReqestState{3, 9}));

    // A theme change repaints without building the content again or touching the tray.
    SystemTray *tray = root->tray();
    container.read(themeControllerProvider)->setThemeMode(ThemeMode::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), themeDataDark(*container.read(themeControllerProvider)).color(QPalette::Window));
    EXPECT_EQ(root->contentBuilds(), 2);
    EXPECT_EQ(root->tray(), tray);
    container.read(themeControllerProvider)->setThemeMode(ThemeMode::light);
    EXPECT_EQ(registrations, 1);
    MyI18n::translations().setLocale(QStringLiteral("zh"));
}

TEST(QuitRuleTest, FirstQuitMinimisesTheSecondEnds)
{
    QWidget window;
    window.show();
    QuitRule rule(&window);
    qApp->installEventFilter(&rule);
    QEvent quit(QEvent::Quit);
    EXPECT_TRUE(rule.eventFilter(qApp, &quit)) << "the quit is cancelled";
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(rule.decide(), QuitRule::Answer::terminateNow) << "already minimised";
    qApp->removeEventFilter(&rule);

    QuitRule none(nullptr);
    EXPECT_EQ(none.decide(), QuitRule::Answer::terminateNow);
}

TEST(QuitRuleTest, ClosingTheWindowIsAQuitRequest)
{
    QWidget window;
    window.show();
    int ends = 0;
    QuitRule rule(&window, [&ends] { ++ends; });
    window.installEventFilter(&rule);
    window.close();
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(window.isVisible()) << "the close was turned into a minimise";
    EXPECT_TRUE(window.isMinimized());
    window.close();
    EXPECT_FALSE(window.isVisible()) << "closing the minimised window ends the program";
    EXPECT_EQ(ends, 1);
}

} // namespace
