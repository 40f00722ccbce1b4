// A look at the settings pages: the theme page light and dark, with its scheme menu open and in
// English, and the account page with and without an e-mail address, its sheets and the deletion
// dialog, saved as pictures.
//   xvfb-run -a -s '-screen 0 1280x800x24' build/ci/bin/qv_pages_gallery /tmp/pages-gallery
#include "await_task.h"

#include "databases/settings.h"
#include "framework/ui/overlay_layer.h"
#include "i18n/my_i18n.h"
#include "platform/desktop_appearance.h"
#include "platform/secure_store.h"
#include "theme/flex_theme.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "theme/theme_popup_menu.h"
#include "theme/theme_settings.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/modal_route.h"
#include "ui/user/user_info_page.h"
#include "ui/user/user_view_model.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

using namespace qv;

namespace {

// Walks the settings pages in one straight run through main, with no coroutine and no app.exec():
// change something, call turn() to deliver the events it caused, then save a picture. Settings
// live in a temporary folder and a store in memory, and asynchronous calls are waited for on the
// spot with awaitTask. Theme changes go through the controller; a listener on its provider applies
// the matching light or dark theme to the application. The theme page comes first and is then
// deleted to make room in the same window for the account page.
void turn()
{
    // Handling one event can post others, such as a layout request that leads to a repaint, so one
    // pass may not be enough. No time is waited here, so timers get no further than the time that
    // has really passed.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void save(QWidget *w, const QString &file, QMenu *menu = nullptr)
{
    // The screen's own pixels where there is one: grab() leaves out children drawn through a
    // graphics effect (the code button's fade).
    QScreen *screen = w->screen();
    // The && pair as a whole is the condition: without a screen, or on a platform other than xcb,
    // the picture comes from grab().
    QPixmap shot =
        screen && QGuiApplication::platformName() == QLatin1String("xcb") ? screen->grabWindow(w->winId()) : w->grab();
    // The painter goes out of scope with this block, so it has finished with the pixmap before
    // save is called.
    if (menu) {
        // Popups are windows of their own: drawn onto the page where they stand.
        QPainter p(&shot);
        // Turns the menu's screen position into the page's own: with the page at (100, 50) and the
        // menu at (140, 200) it is drawn at (40, 150).
        p.drawPixmap(w->mapFromGlobal(menu->pos()), menu->grab());
    }
    shot.save(file);
    std::printf("%s\n", qPrintable(file));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pages-gallery");
    QDir().mkpath(out);
    Platform<DesktopAppearance>::set(std::make_shared<FakeDesktopAppearance>());
    // Starts out empty and is removed when main returns, so no earlier run's settings reach the
    // pictures.
    QTemporaryDir dir;
    test::awaitTask(
        Settings::initAppData(dir.filePath(QStringLiteral("p.json")), std::make_shared<MemorySecureStore>()));
    test::awaitTask(Settings::i18nString(QStringLiteral("zh")));
    test::awaitTask(MyI18n::loadTranslations());
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    // Settings are initialised above because this lambda hands out their preferences whenever the
    // store asks.
    auto store = std::make_shared<ThemeServicePrefs>([] { return &Settings::preferences(); });
    test::awaitTask(store->init());
    auto controller = std::make_shared<ThemeController>(store);
    test::awaitTask(controller->loadAll());
    ProviderContainer container({themeControllerProvider.overrideWith([controller](Ref &) { return controller; })});
    ProviderScope scope(container);
    auto apply = [&] {
        const bool dark = ThemeApply::isDark(controller->themeMode());
        ThemeApply::apply(dark ? flexThemeDark(*controller) : flexThemeLight(*controller));
    };
    auto sub = container.listen(themeControllerProvider, [&](const auto *, const auto &) { apply(); });
    // Called once by hand so that the loaded theme is in place before the window is built; later
    // changes come through the listener.
    apply();

    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(560, 720);
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    setRootWindow(&window);
    auto *page = new ThemeSettings(&window, &container);
    window.layout()->addWidget(page);
    window.show();
    turn();

    controller->setThemeMode(ThemeMode::light);
    turn();
    save(&window, out + QStringLiteral("/theme-light.png"));
    controller->setUseSubThemes(true);
    turn();
    save(&window, out + QStringLiteral("/theme-light-subthemes.png"));
    controller->setThemeMode(ThemeMode::dark);
    controller->setSchemeIndex(0);
    turn();
    save(&window, out + QStringLiteral("/theme-dark.png"));
    auto *schemes = page->findChild<ThemePopupMenu *>();
    // The click has to return with the menu still open, because the next lines photograph it and
    // then hide it.
    schemes->click();
    turn();
    save(&window, out + QStringLiteral("/theme-dark-scheme-menu.png"), schemes->openMenu());
    schemes->openMenu()->hide();
    controller->setUseSchemeTheming(false);
    controller->setUseSubThemes(false);
    controller->setThemeMode(ThemeMode::light);
    MyI18n::translations().setLocale(QStringLiteral("en"));
    turn();
    save(&window, out + QStringLiteral("/theme-english-plain.png"));

    // The account page, without a service: the rows of two users and the sheets over them.
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    controller->setUseSchemeTheming(true);
    // Also takes the page out of the window's layout. schemes was a child of it and must not be
    // used from here on.
    delete page;
    installLoadingOverlay();
    User user;
    user.uid = QStringLiteral("10086421");
    // The tags are part of the nickname, so the picture shows whether the row treats it as plain
    // text.
    user.nickname = QStringLiteral("<b>不是粗体</b> 小明");
    user.account = QStringLiteral("xiaoming");
    user.phone = QStringLiteral("13800000000");
    // Set before the page is created, so its first build already has a user, one without an e-mail
    // address.
    container.notifier(userProvider).setState(user);
    auto *info = new UserInfoPage(&window, &container);
    window.layout()->addWidget(info);
    info->show();
    turn();
    save(&window, out + QStringLiteral("/account-no-email.png"));
    auto shot = [&](const char *row, const QString &file) {
        // row must be the object name of an existing UserInfoRow, as the result is used without a
        // check.
        info->findChild<UserInfoRow *>(QString::fromLatin1(row))->click();
        turn();
        save(&window, out + file);
        // Clears every open route, also when one click opened several. The loop ends only if
        // dismiss() takes the route off the top straight away.
        while (ModalRoute *r = ModalRoute::top(&window))
            r->dismiss();
        turn();
    };
    shot("bindingRow", QStringLiteral("/account-binding-sheet.png"));
    user.email = QStringLiteral("xiaoming@example.com");
    // Handing the changed user to the provider is what brings the new address to the page; editing
    // the local variable is not enough.
    container.notifier(userProvider).setState(user);
    turn();
    save(&window, out + QStringLiteral("/account-email.png"));
    shot("nicknameRow", QStringLiteral("/account-nickname-sheet.png"));
    shot("passwordRow", QStringLiteral("/account-password-sheet.png"));
    shot("deleteRow", QStringLiteral("/account-delete-dialog.png"));
    controller->setThemeMode(ThemeMode::dark);
    MyI18n::translations().setLocale(QStringLiteral("en"));
    turn();
    save(&window, out + QStringLiteral("/account-dark-english.png"));
    return 0;
}
