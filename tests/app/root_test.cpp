// The root screen (locale, stream status, tray set-up), the tray's menu, and the host's quit rule.
#include "app_fixture.h"

#include "application.h"
#include "framework/app_exit.h"
#include "framework/ui/theme_look.h"
#include "i18n/importer.h"
#include "i18n/localization.h"
#include "i18n/my_i18n.h"
#include "platform/connectivity.h"
#include "platform/desktop_appearance.h"
#include "quit_rule.h"
#include "router/app_router.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "theme/theme_cross_fade.h"
#include "utils/player_manager.h"
#include "widget/system_tray.h"

#include <QAction>
#include <QGraphicsEffect>
#include <QImage>
#include <QVariantAnimation>
#include <QPixmap>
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
    FakeAppExit exits;
    Platform<AppExit>::Override exit{exits};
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
    EXPECT_EQ(exits.codes, std::vector<int>{0});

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

TEST_F(TrayTest, TheIconAppearsWhenATrayHostStartsLaterAndStaysOne)
{
    FakeClock clock;
    ClockOverride useClock(clock);
    bool host = false;
    QPixmap image(16, 16);
    image.fill(Qt::red);
    QWidget window;
    SystemTray tray(&window, nullptr, [&host] { return host; });
    tray.init(QStringLiteral("Quorvane"), QIcon(image));
    ASSERT_TRUE(tray.menu()) << "the menu is there before any icon";
    EXPECT_EQ(tray.icon(), nullptr);
    clock.advance(SystemTray::kTrayPoll * 3);
    EXPECT_EQ(tray.icon(), nullptr);

    host = true; // the panel starts
    clock.advance(SystemTray::kTrayPoll);
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_TRUE(tray.icon()->isVisible());
    EXPECT_EQ(clock.activeTimers(), 0) << "no more looking once found";
    clock.advance(SystemTray::kTrayPoll * 3);
    EXPECT_EQ(tray.findChildren<QSystemTrayIcon *>().size(), 1);
    // The late icon answers like one made at once: a right-click shows the window.
    window.hide();
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window.isVisible());

    // Set up again with the host there: an icon at once, still one, no polling.
    tray.init(QStringLiteral("Quorvane"), QIcon(image));
    EXPECT_NE(tray.icon(), nullptr);
    EXPECT_EQ(tray.findChildren<QSystemTrayIcon *>().size(), 1);
    EXPECT_EQ(clock.activeTimers(), 0);

    // A tray object that goes while it looks stops looking.
    host = false;
    {
        SystemTray waiting(&window);
        waiting.init(QStringLiteral("Quorvane"), QIcon(image));
        EXPECT_EQ(clock.activeTimers(), 1);
    }
    EXPECT_EQ(clock.activeTimers(), 0);
    host = true;
    clock.advance(SystemTray::kTrayPoll);
}

// The built-in catalogues, counting the loads; an unreadable source fails every load.
class CountedCatalogues : public CatalogueSource
{
public:
    QCoro::Task<> load() override
    {
        ++loads;
        if (unreadable)
            throw CatalogueError("unreadable");
        QCoro::Task<> builtIn = MyI18n::loadTranslations();
        co_await std::move(builtIn);
    }
    int loads = 0;
    bool unreadable = false;
};

class RootTest : public AppHomeTest
{
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        Platform<Connectivity>::set(std::make_shared<FakeConnectivity>());
    }
    // The root's container: the engine's stream status registers with the test.
    std::vector<Override> seams()
    {
        return {streamStatusRegistrationSeam.overrideWithValue(
            [this](std::function<void(int, int)> handler, qint64 session) {
                streamHandler = std::move(handler);
                registeredSession = session;
                ++registrations;
            })};
    }
    // A root in a shown window over seams(), built as start-up builds it.
    struct ShownRoot {
        explicit ShownRoot(std::vector<Override> seams) : container(std::move(seams))
        {
            awaitTask(container.read(themeServerProvider)->init());
            root = new Application(nullptr, &container);
            window.setCentralWidget(root);
            window.show();
            root->ensureBuilt();
        }
        ProviderContainer container;
        ProviderScope scope{container};
        QMainWindow window;
        Application *root = nullptr;
    };
    void TearDown() override
    {
        Platform<Connectivity>::set(nullptr);
        AppHomeTest::TearDown();
    }
    // Runs queued builds and loads until nothing is left; a root that rebuilt itself from its
    // own build would keep going.
    static void settle()
    {
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    TranslationsOverride keepTable;

    std::function<void(int, int)> streamHandler;
    qint64 registeredSession = -1;
    int registrations = 0;
};

TEST_F(RootTest, FirstBuildRegistersTheStreamStatusAndStartsInTheStoredLanguage)
{
    openSettings();
    awaitTask(Settings::i18nString(QStringLiteral("en")));
    awaitTask(Settings::downloadEngineSession(77));
    ShownRoot shown(seams());
    ProviderContainer &container = shown.container;
    Application *root = shown.root;

    EXPECT_EQ(MyI18n::translations().locale(), QStringLiteral("en"));
    EXPECT_EQ(container.read(rootRouter)->location(), QStringLiteral("/login"));
    EXPECT_EQ(root->contentBuilds(), 1) << "the catalogues were read before the first build";
    EXPECT_TRUE(root->tray() && root->tray()->menu());
    // No host set a window icon here: the tray still shows the program's picture.
    ASSERT_TRUE(QApplication::windowIcon().isNull());
    EXPECT_FALSE(root->tray()->iconImage().isNull());

    ASSERT_EQ(registrations, 1);
    EXPECT_EQ(registeredSession, 77);
    streamHandler(2, 5);
    EXPECT_EQ(container.read(playerRequestStateProvider), (PlayerReqestState{2, 5}));
    streamHandler(3, 9);
    EXPECT_EQ(container.read(playerRequestStateProvider), (PlayerReqestState{3, 9}));

    // A theme change repaints without building the content again or touching the tray.
    SystemTray *tray = root->tray();
    container.read(themeControllerProvider)->setThemeMode(ThemeMode::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              ThemeApply::paletteOf(flexThemeDark(*container.read(themeControllerProvider))).color(QPalette::Window));
    EXPECT_EQ(root->contentBuilds(), 1);
    EXPECT_EQ(root->tray(), tray);
    container.read(themeControllerProvider)->setThemeMode(ThemeMode::light);
    EXPECT_EQ(registrations, 1);
}

TEST_F(RootTest, ALanguageSwitchRebuildsTheContentOnceAndLoadsTheCataloguesOnce)
{
    openSettings();
    MyI18n::translations().clear(); // as in a new process: nothing loaded yet
    auto catalogues = std::make_shared<CountedCatalogues>();
    Platform<CatalogueSource>::Override source(catalogues);
    const int &loads = catalogues->loads;
    ShownRoot shown(seams());
    Application *root = shown.root;
    settle();
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(Localization::i18n(QStringLiteral("ok")), QStringLiteral("确定"));
    const int builds = root->contentBuilds();

    MyI18n::translations().setLocale(QStringLiteral("en"));
    settle();
    EXPECT_EQ(root->contentBuilds(), builds + 1);
    EXPECT_EQ(loads, 1) << "the first load brought English as well";
    EXPECT_EQ(Localization::i18n(QStringLiteral("ok")), QStringLiteral("OK"));
    EXPECT_EQ(QLocale().language(), QLocale::English) << "the toolkit's own texts follow";

    // Back and forth: one build each, still no load.
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    settle();
    MyI18n::translations().setLocale(QStringLiteral("en"));
    settle();
    EXPECT_EQ(root->contentBuilds(), builds + 3);
    EXPECT_EQ(loads, 1);
}

// Start-up reads the catalogues on a worker while its steps run: the root then finds every
// language they bring loaded, or waits for that read when it comes first, and reads none itself
// before its first frame.
TEST_F(RootTest, CataloguesReadAheadSpareTheRootItsOwnLoad)
{
    const QString startLocale = MyI18n::translations().locale();
    for (const bool rootComesFirst : {false, true}) {
        SCOPED_TRACE(rootComesFirst ? "the root comes while the read runs" : "the read ended first");
        openSettings();
        MyI18n::translations().clear();
        MyI18n::translations().setLocale(startLocale);
        auto catalogues = std::make_shared<CountedCatalogues>();
        Platform<CatalogueSource>::Override source(catalogues);
        // The read ahead ends on this loop at the earliest, so a root made before the loop turns
        // again comes while it runs.
        QCoro::Task<> readAhead = MyI18n::preloadTranslations();
        if (!rootComesFirst)
            awaitTask(std::move(readAhead));
        ShownRoot shown(seams());
        if (rootComesFirst)
            awaitTask(std::move(readAhead));
        settle();
        EXPECT_EQ(Localization::i18n(QStringLiteral("ok")), QStringLiteral("确定"));
        MyI18n::translations().setLocale(QStringLiteral("en"));
        settle();
        EXPECT_EQ(Localization::i18n(QStringLiteral("ok")), QStringLiteral("OK"));
        EXPECT_EQ(catalogues->loads, 0);
    }
}

TEST_F(RootTest, ALanguageWithoutACatalogueIsTriedOnceAndAFailedLoadLeavesTheRootAlone)
{
    openSettings();
    MyI18n::translations().clear();
    auto catalogues = std::make_shared<CountedCatalogues>();
    catalogues->unreadable = true;
    Platform<CatalogueSource>::Override source(catalogues);
    const int &loads = catalogues->loads;
    ShownRoot shown(seams());
    Application *root = shown.root;
    settle();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(Localization::i18n(QStringLiteral("ok")), QStringLiteral("ok")) << "identifiers are shown";
    const int builds = root->contentBuilds();

    MyI18n::translations().setLocale(QStringLiteral("en"));
    settle();
    EXPECT_EQ(loads, 2) << "English was not loaded yet";
    EXPECT_EQ(root->contentBuilds(), builds + 1);
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    settle();
    MyI18n::translations().setLocale(QStringLiteral("en"));
    settle();
    EXPECT_EQ(loads, 2) << "each language is tried once";
    EXPECT_EQ(root->contentBuilds(), builds + 3);
}

TEST_F(RootTest, TheApplicationFontIsScaledToEightTenthsOnce)
{
    struct FontRestore {
        QFont saved = QApplication::font();
        ~FontRestore() { QApplication::setFont(saved); }
    } restore;
    QFont desktop = QApplication::font();
    desktop.setPointSizeF(10);
    QApplication::setFont(desktop);
    openSettings();
    ShownRoot shown(seams());
    ProviderContainer &container = shown.container;
    Application *root = shown.root;
    settle();
    // The desktop's font is scaled, and the theme's text sizes applied over it follow the scale.
    const int body = qRound(ThemeApply::current().textTheme.get(TextRole::bodyMedium).size * Application::kTextScale);
    EXPECT_EQ(QApplication::font().pixelSize(), body);
    EXPECT_EQ(root->font().pixelSize(), body) << "the window's widgets follow";
    // So do the sizes the rows and headers name: the large title, the second line and its counters.
    EXPECT_EQ(ThemeLook::largeTitlePixelSize(), qRound(ThemeLook::kLargeTitlePixelSize * Application::kTextScale));
    EXPECT_EQ(ThemeLook::detailPixelSize(), qRound(ThemeLook::kDetailPixelSize * Application::kTextScale));
    EXPECT_EQ(ThemeLook::smallDetailPixelSize(), qRound(ThemeLook::kSmallDetailPixelSize * Application::kTextScale));

    // Built again, a theme applied again, and a second root: never scaled twice.
    MyI18n::translations().setLocale(QStringLiteral("en"));
    settle();
    ThemeApply::apply(ThemeApply::current());
    Application second(nullptr, &container);
    EXPECT_EQ(QApplication::font().pixelSize(), body);
}

TEST_F(RootTest, SystemModeFollowsTheDesktopsColourSchemeBothWays)
{
    openSettings();
    auto desktop = std::make_shared<FakeDesktopAppearance>(DesktopAppearance::ColorScheme::light);
    Platform<DesktopAppearance>::set(desktop);
    ShownRoot shown(seams());
    ProviderContainer &container = shown.container;
    Application *root = shown.root;
    settle();
    ASSERT_GE(root->contentBuilds(), 1);

    auto controller = container.read(themeControllerProvider);
    ASSERT_EQ(controller->themeMode(), ThemeMode::system);
    const QColor light = ThemeApply::paletteOf(flexThemeLight(*controller)).color(QPalette::Window);
    const QColor dark = ThemeApply::paletteOf(flexThemeDark(*controller)).color(QPalette::Window);
    ASSERT_NE(light, dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), light);
    desktop->set(DesktopAppearance::ColorScheme::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark);
    // Back to light: our own dark palette must not keep "system" dark.
    desktop->set(DesktopAppearance::ColorScheme::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), light);
    desktop->set(std::nullopt); // the portal went away: the desktop's own palette (light) decides
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), light);
    Platform<DesktopAppearance>::set(nullptr);
}

// A change of mode or colour scheme cross-fades the window: the old frame lies over the new one
// and fades out, and is deleted at the end; nothing in the window wears a graphics effect, during
// the fade or after it.
TEST_F(RootTest, AThemeChangeCrossFadesFromTheOldFrameAndLeavesNothingBehind)
{
    openSettings();
    ShownRoot shown(seams());
    settle();
    QMainWindow &window = shown.window;
    auto controller = shown.container.read(themeControllerProvider);
    const auto fades = [&] { return window.findChildren<ThemeCrossFade *>(); };
    const auto noEffects = [&] {
        for (QWidget *w : window.findChildren<QWidget *>())
            if (w->graphicsEffect())
                return false;
        return !window.graphicsEffect();
    };
    // Ends a fade the way its animation ends, and waits for its deletion.
    const auto finish = [&](ThemeCrossFade *fade) {
        QPointer<ThemeCrossFade> gone(fade);
        fade->animation()->setCurrentTime(ThemeCrossFade::kDurationMs);
        return QTest::qWaitFor([&] { return !gone; }, 30000);
    };
    EXPECT_TRUE(fades().isEmpty()) << "the first theme comes without a fade";
    controller->setThemeMode(ThemeMode::light);
    if (!fades().isEmpty()) {
        ASSERT_TRUE(finish(fades().first()));
    }
    controller->setThemeMode(ThemeMode::light);
    EXPECT_TRUE(fades().isEmpty()) << "no change of colours, no fade";

    const QImage light = window.grab().toImage();
    controller->setThemeMode(ThemeMode::dark);
    const QColor dark = ThemeApply::paletteOf(flexThemeDark(*controller)).color(QPalette::Window);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark) << "the new theme is on at once";
    ASSERT_EQ(fades().size(), 1);
    ThemeCrossFade *fade = fades().first();
    // The test moves the fade's time; the window takes its new palette from queued events.
    fade->animation()->pause();
    settle();
    EXPECT_TRUE(fade->isVisible());
    EXPECT_EQ(fade->geometry(), window.rect());
    EXPECT_EQ(fade->animation()->duration(), 200);
    EXPECT_EQ(window.grab().toImage(), light) << "it starts from the old frame";
    EXPECT_TRUE(noEffects());
    fade->animation()->setCurrentTime(100);
    EXPECT_GT(fade->opacity(), 0);
    EXPECT_LT(fade->opacity(), 1);
    EXPECT_NE(window.grab().toImage(), light);

    // A change during the fade starts again from what shows; one fade at a time.
    QPointer<ThemeCrossFade> first(fade);
    controller->setSchemeIndex(controller->schemeIndex() + 1);
    ASSERT_EQ(fades().size(), 1);
    EXPECT_FALSE(first);
    fade = fades().first();
    EXPECT_TRUE(noEffects());
    ASSERT_TRUE(finish(fade));
    EXPECT_TRUE(fades().isEmpty());
    EXPECT_TRUE(noEffects());

    // A window resized under the picture drops it at once.
    controller->setThemeMode(ThemeMode::light);
    ASSERT_EQ(fades().size(), 1);
    QPointer<ThemeCrossFade> resized(fades().first());
    window.resize(window.size() + QSize(40, 30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !resized; }, 30000));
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
