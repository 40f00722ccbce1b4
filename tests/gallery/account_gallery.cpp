// The account screens against devservice in-process, saved as pictures: the log-in page loading
// and ready (with the first-entry activity), the remembered accounts, a toast, both
// registration pages and the forgotten-password page. Run it under Xvfb:
//   xvfb-run -a -s '-screen 0 1280x800x24' build/ci/bin/qv_account_gallery /tmp/account-gallery
#include "dev_service_fixture.h"

#include "databases/app_database.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/state.h"
#include "framework/ui/modal_route.h"
#include "http/http_client_provider.h"
#include "i18n/my_i18n.h"
#include "platform/secure_store.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "theme/flex_theme.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "ui/home/main_home_view_model.h"
#include "ui/notice/center_activity_dialog.h"
#include "ui/user/user_pages.h"
#include "widget/form_widgets.h"
#include "zo_database/database_manager.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace qv {
// Declared by hand, so the signature must stay the same as the definition's or the program fails
// to link.
AreaRoutes userRoutes(const RouteKeys &);
}

using namespace qv;

namespace {

// Pending events are handled first so that layout changes and updates already posted are in the
// picture. The folder must exist, and the name's ending picks the image format.
void save(QWidget *w, const QString &dir, const QString &name)
{
    QCoreApplication::processEvents();
    w->grab().save(dir + QLatin1Char('/') + name);
}

} // namespace

// Settings, database and service are set up before the router builds its first page. The pictures
// follow one walk through the pages, so a step moved or left out changes those after it.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("account-gallery");
    QDir().mkpath(dir);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(14);
    QApplication::setFont(font);
    // waitFor() runs the event loop until the coroutine ends, so the translations are loaded
    // before a locale is chosen.
    QCoro::waitFor(MyI18n::loadTranslations());
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    ThemeController theme(nullptr);
    ThemeApply::apply(themeDataLight(theme));

    AppHttp::registerJsonFactories();
    // The folder is deleted with this object, so each run starts without saved settings. It is
    // declared before the harness and the container and so outlives them.
    QTemporaryDir home;
    QCoro::waitFor(
        Settings::initAppData(home.path() + QStringLiteral("/prefs.json"), std::make_shared<MemorySecureStore>()));
    QCoro::waitFor(Settings::i18nString(QStringLiteral("zh")));
    DatabaseManager::instance().setFolder(home.path());
    AppDatabase::initSqlDatabase();
    // The token and the engine guid are read from Settings at each call, so a change made during
    // the run is seen.
    test::DevServiceHarness harness(true, {},
                                    UserInterceptor::Session{[] { return Settings::token(); },
                                                             [] { return std::optional<QString>(); },
                                                             [] { return Settings::downloadEngineGuid(); }, [] {}});

    // The key is shared with the router's config and later gives access to the page on show.
    auto rootKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
    RouterConfig c;
    c.navigatorKey = rootKey;
    c.initialLocation = QStringLiteral("/login");
    c.routes = userRoutes(RouteKeys{rootKey, nullptr}).top;
    auto router = std::make_shared<GoRouter>(std::move(c));
    // The container gets the address of the harness's client, so the harness must outlive it.
    // Pages that ask for the root router get the one whose view is in the window.
    ProviderContainer container({httpClientProvider.overrideWithValue(&harness.http()),
                                 rootRouter.overrideWith([router](Ref &) { return router; })});
    ProviderScope scope(container);
    // Stored before the window exists, so that the sheet of remembered accounts has an entry to
    // show.
    QCoro::waitFor(Settings::accounts({QStringLiteral("demo"), QStringLiteral("demo@example.com")}));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    window.resize(1000, 680);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router->view());
    window.show();
    QCoreApplication::processEvents();
    // Taken straight after the window appears, without waiting for the service, to catch the page
    // while it loads.
    save(&window, dir, QStringLiteral("01_login_loading.png"));

    // A timeout after 10 s only warns, and the walk goes on; the second picture then lacks the
    // activity.
    if (!QTest::qWaitFor([&] { return window.findChild<CenterActivityDialog *>() != nullptr; }, 10000))
        qWarning("no first-entry activity arrived");
    QTest::qWait(400);
    save(&window, dir, QStringLiteral("02_login_activity.png"));
    while (ModalRoute *r = ModalRoute::top(&window))
        r->dismiss();
    QTest::qWait(300);
    // This needs the log-in page to be the current one, so it comes before the first navigation.
    auto *login = qobject_cast<UserLoginPage *>(rootKey->currentContext());
    login->accountField()->setText(QStringLiteral("demo"));
    login->passwordField()->setText(QStringLiteral("secret"));
    save(&window, dir, QStringLiteral("03_login_ready.png"));

    login->findChild<QPushButton *>(QStringLiteral("login"))->click();
    // Long enough for the toast to appear and well short of the time after which it hides.
    QTest::qWait(400);
    save(&window, dir, QStringLiteral("04_toast.png"));

    login->findChild<QPushButton *>(QStringLiteral("historyAccounts"))->click();
    QTest::qWait(500);
    save(&window, dir, QStringLiteral("05_accounts_sheet.png"));
    while (ModalRoute *r = ModalRoute::top(&window))
        r->dismiss();
    // Outlasts a toast of three seconds, so that it does not show up in the next picture.
    QTest::qWait(3500);

    login->findChild<QPushButton *>(QStringLiteral("forgetPassword"))->click();
    QTest::qWait(600);
    save(&window, dir, QStringLiteral("06_reset.png"));

    router->go(QStringLiteral("/register"));
    QTest::qWait(600);
    save(&window, dir, QStringLiteral("07_register_email.png"));
    router->go(QStringLiteral("/accountRegister"));
    QTest::qWait(600);
    save(&window, dir, QStringLiteral("08_register_account.png"));

    // The locale changes before the log-in page is opened again, so the page comes up in English.
    MyI18n::translations().setLocale(QStringLiteral("en"));
    router->go(QStringLiteral("/login"));
    QTest::qWait(800);
    // The activity may come up again on this visit; with no route open the loop does nothing.
    while (ModalRoute *r = ModalRoute::top(&window))
        r->dismiss();
    QTest::qWait(300);
    save(&window, dir, QStringLiteral("09_login_english.png"));
    return 0;
}
