// The theme settings page offscreen over a real controller and store: the switch rules, the mode
// buttons, the scheme menu, the reset and the language menu.
#include "theme_fixture.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/overlay_layer.h"
#include "framework/ui/pop_menu.h"
#include "i18n/my_i18n.h"
#include "platform/secure_store.h"
#include "theme/const/app_color.h"
#include "theme/flex_theme.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "theme/theme_popup_menu.h"
#include "theme/theme_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;

namespace {

// Each pass delivers the events already posted to objects and then lets the event loop run.
// Handling one event can post another, so a single pass may stop halfway through a chain. The
// default of three passes lets a click, the controller's notification and the page's repaint
// follow each other before a test looks at the result.
void turn(int n = 3)
{
    for (int i = 0; i < n; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class ThemeSettingsTest : public ThemeStoreTest
{
protected:
    // The order matters here. The base class creates the directory, the preferences and the store
    // that everything below builds on, the controller has to be loaded before the container hands
    // it out, and the container has to exist before the page is built over it.
    void SetUp() override
    {
        ThemeStoreTest::SetUp();
        // Settings is reached through static calls, so its state outlives a single test. It is
        // shut down first and then opened over a file in this test's own directory, which keeps
        // one test's language from reaching the next.
        Settings::shutdown();
        awaitTask(Settings::initAppData(dir.filePath(QStringLiteral("settings.json")),
                                        std::make_shared<MemorySecureStore>()));
        // The translations are shared as well, and other tests here switch them to English, so
        // each test sets its starting locale itself.
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        controller = std::make_shared<ThemeController>(store);
        awaitTask(controller->loadAll());
        // The override captures this copy of the shared pointer instead of the fixture. The page
        // and the test therefore work on one and the same controller, and a test can change it
        // directly and watch the page follow.
        auto c = controller;
        // The second override puts a counter in place of the language refresh, so a test can tell
        // how often the page asked for one.
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{themeControllerProvider.overrideWith([c](Ref &) { return c; }),
                                  languageRefreshSeam.overrideWithValue([this](ProviderContainer &) { ++refreshes; })});
        scope = std::make_unique<ProviderScope>(*container);
        subscription =
            container->listen(themeControllerProvider, [this](const auto *, const auto &) { ++notifications; });
        window = std::make_unique<QWidget>();
        window->resize(600, 800);
        new QVBoxLayout(window.get());
        setRootWindow(window.get());
        // The window is the page's parent and deletes it, so the fixture keeps only a plain
        // pointer. The container is passed as a plain pointer too and must outlive the page.
        page = new ThemeSettings(window.get(), container.get());
        window->layout()->addWidget(page);
        window->show();
        turn();
        ThemeApply::apply(themeDataLight(*controller));
        // Building and showing the page may already have written or notified. Both records are
        // emptied as the last step, so a test counts only what it causes itself.
        store->writes.clear();
        notifications = 0;
    }
    // Takes things down in the reverse order of their use. The window goes first because the page
    // in it holds a plain pointer to the container. The subscription and the scope go before the
    // container they were made from, and Settings is closed last.
    void TearDown() override
    {
        window.reset();
        setRootWindow(nullptr);
        turn();
        subscription = {};
        scope.reset();
        container.reset();
        Settings::shutdown();
    }

    // Looks a widget up by its object name. A missing one is recorded as a failure that carries
    // the name, since a function returning a value cannot use the ASSERT macros.
    template <class W> W *find(const QString &name) const
    {
        auto *w = page->findChild<W *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QCheckBox *schemeTheming() const { return find<QCheckBox>(QStringLiteral("useApplicationColor")); }
    QCheckBox *subThemes() const { return find<QCheckBox>(QStringLiteral("openFZSettings")); }
    ThemeModeSwitch *modes() const { return page->findChild<ThemeModeSwitch *>(); }
    ThemePopupMenu *schemeMenu() const { return page->findChild<ThemePopupMenu *>(); }

    TranslationsOverride keepTable;
    std::shared_ptr<ThemeController> controller;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ProviderScope> scope;
    ProviderSubscription subscription;
    std::unique_ptr<QWidget> window;
    // Owned by the window. The language test deletes the page early and sets this to null, so
    // there it has to be checked before use.
    ThemeSettings *page = nullptr;
    int notifications = 0;
    int refreshes = 0;
};

// Traces one rule through three clicks: sub-themes may be on only while scheme theming is on.
// Switching scheme theming off clears them, and switching it on again enables their switch without
// restoring the earlier choice.
TEST_F(ThemeSettingsTest, SchemeThemingOffTakesTheSubThemesAlongAndTheyStayOff)
{
    ASSERT_TRUE(controller->useSchemeTheming());
    subThemes()->click();
    turn();
    EXPECT_TRUE(controller->useSubThemes());
    // The corner radius of the mode buttons shows that the page is really drawn anew: 12 with
    // sub-themes, 4 without them.
    for (auto *option : modes()->options())
        EXPECT_EQ(option->radius(), 12);

    schemeTheming()->click();
    turn();
    EXPECT_FALSE(controller->useSchemeTheming());
    EXPECT_FALSE(controller->useSubThemes()) << "turning scheme theming off turns the sub-themes off";
    EXPECT_FALSE(subThemes()->isChecked());
    EXPECT_FALSE(subThemes()->isEnabled()) << "the sub-theme switch waits for scheme theming";
    for (auto *option : modes()->options())
        EXPECT_EQ(option->radius(), 4);

    schemeTheming()->click();
    turn();
    EXPECT_TRUE(controller->useSchemeTheming());
    EXPECT_FALSE(controller->useSubThemes()) << "turning it on again leaves the sub-themes off";
    EXPECT_TRUE(subThemes()->isEnabled());
    // The first click writes useSubThemes. Switching off writes useSchemeTheming and then
    // useSubThemes, in that order. Switching on again writes useSchemeTheming alone, which makes
    // four writes in all.
    EXPECT_EQ(store->writes,
              (QStringList{QStringLiteral("useSubThemes"), QStringLiteral("useSchemeTheming"),
                           QStringLiteral("useSubThemes"), QStringLiteral("useSchemeTheming")}));
}

TEST_F(ThemeSettingsTest, ModeButtonsComeLightSystemDarkAndShowTheStoredMode)
{
    const auto options = modes()->options();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0]->accessibleName(), QStringLiteral("light"));
    EXPECT_EQ(options[1]->accessibleName(), QStringLiteral("system"));
    EXPECT_EQ(options[2]->accessibleName(), QStringLiteral("dark"));
    EXPECT_TRUE(options[1]->isChecked()) << "a fresh installation follows the desktop";

    // The page starts on system, the middle button, and the cases end there, so each click is a
    // real change of mode.
    const struct {
        int button;
        ThemeMode mode;
    } cases[] = {{2, ThemeMode::dark}, {0, ThemeMode::light}, {1, ThemeMode::system}};
    for (const auto &c : cases) {
        options[c.button]->click();
        turn();
        EXPECT_EQ(controller->themeMode(), c.mode) << c.button;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(options[i]->isChecked(), i == c.button) << c.button << " " << i;
    }
}

// The title and the menu follow different rules. The title joins an untranslated scheme name with
// a translated word, and the entries are scheme names alone.
TEST_F(ThemeSettingsTest, SchemeMenuListsEverySchemeUntranslatedInTheColoursOfTheThemeInUse)
{
    const auto &offered = AppColor::customSchemes();
    // A translation for a scheme name must not reach the menu; the page's own texts follow.
    Translations &t = MyI18n::translations();
    // The first scheme's own name is given a translation on purpose. If the menu passed its names
    // through the table, entry 0 would read "Translated" and the comparison below would fail.
    t.add({{QStringLiteral("en"),
            {{offered[0].name, QStringLiteral("Translated")},
             {QStringLiteral("colorTheme"), QStringLiteral("colour theme")}}}});
    t.setLocale(QStringLiteral("en"));
    turn();
    EXPECT_EQ(schemeMenu()->title(), offered[4].name + QStringLiteral(" colour theme"))
        << "a fresh installation shows the builder's second built-in scheme";

    // The circles depend on the brightness of the theme in use, so the menu is opened again after
    // each theme is applied.
    for (bool dark : {false, true}) {
        ThemeApply::apply(dark ? themeDataDark(*controller) : themeDataLight(*controller));
        schemeMenu()->click();
        turn();
        QMenu *menu = schemeMenu()->openMenu();
        ASSERT_NE(menu, nullptr);
        const auto actions = menu->actions();
        ASSERT_EQ(actions.size(), int(offered.size()));
        for (int i = 0; i < actions.size(); ++i) {
            // In the text of a QAction a single ampersand marks the shortcut letter, and a literal
            // one is written twice. Undoing the doubling gives the scheme's plain name back.
            EXPECT_EQ(actions[i]->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
                      offered[std::size_t(i)].name)
                << i;
            EXPECT_EQ(actions[i]->isChecked(), i == 4) << i;
            const QImage icon = actions[i]->icon().pixmap(ThemePopupMenu::kItemCircle).toImage();
            const QColor want = ThemePopupMenu::itemColor(offered[std::size_t(i)], dark);
            // The middle pixel lies well inside the circle, away from its smoothed edge.
            // QColor::rgb() reports full opacity, so only the colour itself is compared.
            EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2).rgb(), want.rgb()) << i << " dark " << dark;
        }
        menu->hide();
        turn();
        EXPECT_EQ(controller->schemeIndex(), 4) << "dismissing changes nothing";
    }

    schemeMenu()->click();
    turn();
    QMenu *menu = schemeMenu()->openMenu();
    ASSERT_NE(menu, nullptr);
    // The entries come in the order of the offered schemes, as the loop above checked, so entry 1
    // selects scheme index 1.
    menu->actions()[1]->trigger();
    menu->hide();
    turn();
    EXPECT_EQ(controller->schemeIndex(), 1);
    EXPECT_EQ(schemeMenu()->title(), offered[1].name + QStringLiteral(" colour theme"));
}

// A stored index can lie outside the menu. The custom slot shows the custom scheme's name, while
// one past it, 9999 and -1 fall back to the name of scheme 4.
TEST_F(ThemeSettingsTest, StoredIndexesTheMenuDoesNotOfferShowWhatTheThemeDraws)
{
    const auto &offered = AppColor::customSchemes();
    const struct {
        qint64 index;
        QString name;
    } cases[] = {
        {AppColor::customSlot(), controller->customScheme().name},
        {AppColor::customSlot() + 1, offered[4].name},
        {9999, offered[4].name},
        {-1, offered[4].name},
    };
    for (const auto &c : cases) {
        controller->setSchemeIndex(c.index);
        turn();
        EXPECT_EQ(schemeMenu()->title(), c.name + QStringLiteral(" colorTheme")) << c.index;
        schemeMenu()->click();
        turn();
        QMenu *menu = schemeMenu()->openMenu();
        ASSERT_NE(menu, nullptr);
        // No entry is checked, not even scheme 4 when the title names it as the fallback: the mark
        // follows the stored index and not the scheme drawn in its place.
        for (QAction *a : menu->actions())
            EXPECT_FALSE(a->isChecked()) << c.index;
        menu->hide();
        turn();
    }
}

TEST_F(ThemeSettingsTest, ResetWritesOnlyWhatDiffersAndNotifiesTwice)
{
    auto *reset = find<QPushButton>(QStringLiteral("resetThemeSettings"));
    // On a fresh store every setting already has its default, so the reset has nothing to write.
    // It still notifies twice, and the second round below expects the same number.
    reset->click();
    turn();
    EXPECT_TRUE(store->writes.isEmpty()) << store->writes.join(u',').toStdString();
    EXPECT_EQ(notifications, 2);

    controller->setThemeMode(ThemeMode::dark);
    controller->setSchemeIndex(1);
    controller->setUseSubThemes(true);
    controller->setPrimaryLight(Color(0xFF123456));
    // The setters above write and notify on their own, so both records are emptied again before
    // the reset is measured.
    store->writes.clear();
    notifications = 0;
    reset->click();
    turn();
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(controller->themeMode(), ThemeMode::system);
    EXPECT_EQ(controller->schemeIndex(), 4);
    EXPECT_TRUE(controller->useSchemeTheming());
    EXPECT_FALSE(controller->useSubThemes());
    // Four settings were changed and four keys are written. Three are checked by name below.
    // Scheme theming was never changed, so it adds no write.
    EXPECT_EQ(store->writes.size(), 4) << store->writes.join(u',').toStdString();
    EXPECT_TRUE(store->writes.contains(QStringLiteral("themeMode")));
    EXPECT_TRUE(store->writes.contains(QStringLiteral("schemeIndex")));
    EXPECT_TRUE(store->writes.contains(QStringLiteral("useSubThemes")));
    EXPECT_TRUE(modes()->options()[1]->isChecked());
}

// Storing the choice and switching to it are separate steps. A choice made after the page is gone
// is still stored, but the locale stays as it was and no refresh is asked for.
TEST_F(ThemeSettingsTest, LanguageMenuStoresTheChoiceAndSwitchesOnlyWhileThePageIsShown)
{
    enum class Then { pick0, pick1, dismiss, closeThenPick1 };
    const struct {
        const char *name;
        std::optional<QString> stored;
        Then then;
        std::optional<QString> wantStored;
        QString wantLocale;
        int wantRefreshes;
    } cases[] = {
        {"chinese", QStringLiteral("en"), Then::pick0, QStringLiteral("zh"), QStringLiteral("zh"), 1},
        {"english", QStringLiteral("zh"), Then::pick1, QStringLiteral("en"), QStringLiteral("en"), 1},
        {"same again", QStringLiteral("zh"), Then::pick0, QStringLiteral("zh"), QStringLiteral("zh"), 1},
        {"dismissed", QStringLiteral("zh"), Then::dismiss, QStringLiteral("zh"), QStringLiteral("zh"), 0},
        {"closed meanwhile", QStringLiteral("zh"), Then::closeThenPick1, QStringLiteral("en"), QStringLiteral("zh"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The page is null only after a case that deleted it. Building it again here lets such a
        // case stand anywhere in the table.
        if (!page) {
            page = new ThemeSettings(window.get(), container.get());
            window->layout()->addWidget(page);
            page->show();
        }
        // Stored language and shown locale start out equal, so any difference between them
        // afterwards comes from the case itself.
        awaitTask(Settings::i18nString(*c.stored));
        MyI18n::translations().setLocale(*c.stored);
        refreshes = 0;
        turn();
        find<QPushButton>(QStringLiteral("language"))->click();
        turn();
        QMenu *menu = openIntPopmenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Chinese Simplified"));
        EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("English"));
        if (c.then == Then::closeThenPick1) {
            // The page is deleted while its menu is open. The menu has to survive that, because
            // its entry is triggered a few lines further down.
            delete page;
            page = nullptr;
            turn();
        }
        if (c.then != Then::dismiss)
            menu->actions()[c.then == Then::pick0 ? 0 : 1]->trigger();
        menu->hide();
        turn();
        EXPECT_EQ(Settings::i18nString(), c.wantStored);
        EXPECT_EQ(MyI18n::translations().locale(), c.wantLocale);
        EXPECT_EQ(refreshes, c.wantRefreshes);
        if (page) {
            EXPECT_EQ(find<QPushButton>(QStringLiteral("language"))->text(),
                      ThemeSettings::languageName(Settings::i18nString()));
        }
    }
}

// Anything that is not a form of English counts as Chinese: en_US and EN give English, while de,
// an empty code and no code at all give Chinese Simplified.
TEST(ThemeSettingsLanguageName, NamesTheLanguageTheTextsAreShownIn)
{
    const struct {
        std::optional<QString> code;
        const char *name;
    } cases[] = {
        {QStringLiteral("zh"), "Chinese Simplified"},
        {QStringLiteral("en"), "English"},
        {QStringLiteral("en_US"), "English"},
        {QStringLiteral("zh-TW"), "Chinese Simplified"},
        {QStringLiteral("EN"), "English"},
        {QStringLiteral("de"), "Chinese Simplified"},
        {QString(), "Chinese Simplified"},
        {std::nullopt, "Chinese Simplified"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ThemeSettings::languageName(c.code), QString::fromLatin1(c.name))
            << c.code.value_or(QStringLiteral("-")).toStdString();
}

} // namespace
