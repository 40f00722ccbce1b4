// The account information and theme settings pages end to end: the application's root (theme,
// language, route table) with its own client against devservice on the configured port, the
// token in a keyring on a private D-Bus session, on an X display (ctest does both):
//   tests/keyring/run_with_keyring.sh xvfb-run -a build/ci/bin/test_account_info_e2e
// A new nickname, an e-mail binding with the code devservice issued, dark mode, another scheme
// and English survive a restart; a new password signs out and signs in; the deletion leaves no
// remembered account.
#include "skipped_exit.h"
#include "dev_cert.h"
#include "dev_service.h"
#include "dev_state.h"

#include "await_task.h"
#include "build_config.h"

#include "application.h"
#include "databases/app_database.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/state.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/overlay_layer.h"
#include "framework/ui/pop_menu.h"
#include "http/app_http.h"
#include "i18n/my_i18n.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "theme/theme_controller.h"
#include "theme/theme_popup_menu.h"
#include "theme/theme_settings.h"
#include "ui/notice/center_activity_dialog.h"
#include "ui/user/user_info_page.h"
#include "ui/user/user_view_model.h"
#include "widget/form_widgets.h"
#include "zo_database/database_manager.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace qv;

namespace {

class E2eUserViewModel : public UserViewModel
{
public:
    using UserViewModel::UserViewModel;
    QString engineUserToken() const override { return QStringLiteral("e2e-engine-token"); }
};

bool waitFor(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 15000);
}

// One run of the program: its root over the stored settings.
struct Program {
    Program()
        : container({userViewModelProvider.overrideWith(
              [](Ref &ref) -> std::shared_ptr<UserViewModel> { return std::make_shared<E2eUserViewModel>(ref); })})
        , scope(container)
    {
        test::awaitTask(container.read(themeServerProvider)->init());
        container.read(themeControllerProvider);
        window.resize(1000, 760);
        auto *l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        setRootWindow(&window);
        installLoadingOverlay();
        root = new Application(nullptr, &container);
        l->addWidget(root);
        window.show();
        root->ensureBuilt();
        router = container.read(rootRouter);
    }
    ~Program() { setRootWindow(nullptr); }
    UserInfoPage *info() { return window.findChild<UserInfoPage *>(); }
    UserInfoRow *row(const char *name) { return info()->findChild<UserInfoRow *>(QString::fromLatin1(name)); }
    template <class W = QWidget>
    W *find(const char *name) { return window.findChild<W *>(QString::fromLatin1(name)); }
    // notices: how many notice requests this run of the program makes with the ones before.
    void openInfo(dev::DevService &service, std::size_t notices)
    {
        // The rail's first show opens the files tab once the account has started, and its notice
        // of the day opens the activity dialog over everything: let both come first, so neither
        // takes the window away from the page (or eats a click) afterwards.
        if (router->location() != QStringLiteral("/file")) {
            router->go(QStringLiteral("/"));
            (void)QTest::qWaitFor([&] { return router->location() == QStringLiteral("/file"); }, 10000);
        }
        if (service.requestsTo("/home/notice").size() < notices) {
            (void)QTest::qWaitFor([&] { return service.requestsTo("/home/notice").size() >= notices; }, 10000);
            (void)QTest::qWaitFor([&] { return ModalRoute::top(&window) != nullptr; }, 1500);
        }
        router->go(QStringLiteral("/myInfo"));
        ASSERT_TRUE(waitFor([&] { return info() != nullptr && info()->isVisible(); }));
        while (ModalRoute *r = ModalRoute::top(&window))
            r->dismiss();
    }

    ProviderContainer container;
    ProviderScope scope;
    QWidget window;
    Application *root = nullptr;
    std::shared_ptr<GoRouter> router;
};

QString issuedCode(dev::DevService &service, int type)
{
    QString code;
    service.withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT code FROM dev_verify_codes WHERE type = ?"));
        q.addBindValue(type);
        q.exec();
        if (q.next())
            code = q.value(0).toString();
    });
    return code;
}

} // namespace

TEST(AccountInfoE2e, NicknameBindingThemeLanguagePasswordAndDeletion)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a private D-Bus session with a keyring (run_with_keyring.sh)";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::string cert = QString(work.path() + QStringLiteral("/cert.pem")).toStdString();
    const std::string key = QString(work.path() + QStringLiteral("/key.pem")).toStdString();
    std::string error;
    ASSERT_TRUE(dev::generateDevCertificate(cert, key, &error)) << error;
    ASSERT_TRUE(QDir().mkpath(work.path() + QStringLiteral("/service")));
    dev::DevService service(QString(work.path() + QStringLiteral("/service")).toStdString());
    service.setIdleConnectionTimeout(1); // the client keeps its connections: stop() waits that long
    const QUrl base(QString::fromUtf8(build::kApiBaseUrl));
    if (base.host() != QLatin1String("127.0.0.1") || !service.start(base.port(), cert, key))
        GTEST_SKIP() << "the configured API address is not a free loopback port";
    service.withDb([](QSqlDatabase &db) { dev::createAccount(db, "", "e2e_info", "first", "secret-1"); });

    AppHttp *client = AppHttp::init();
    client->setExtraCaFile(QString::fromStdString(cert));
    test::awaitTask(Settings::initAppData());
    test::awaitTask(Settings::i18nString(QStringLiteral("zh")));
    DatabaseManager::instance().setFolder(work.path());
    AppDatabase::initSqlDatabase();

    {
        Program run;
        // The log-in page of a fresh profile shows the first-entry activity: close it when it comes.
        waitFor([&] { return run.window.findChild<CenterActivityDialog *>() != nullptr; });
        while (ModalRoute *r = ModalRoute::top(&run.window))
            r->dismiss();
        const ResponseResult in = test::awaitTask(
            run.container.read(userViewModelProvider)->login(QStringLiteral("e2e_info"), 1, QStringLiteral("secret-1")));
        ASSERT_TRUE(in.success) << in.messageText().toStdString();
        run.openInfo(service, 1);

        // A new nickname.
        QTest::mouseClick(run.row("nicknameRow"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.find<QLineEdit>("nickname") != nullptr; }));
        auto *nickname = run.find<QLineEdit>("nickname");
        nickname->selectAll();
        QTest::keyClicks(nickname, QStringLiteral("E2E nick"));
        QTest::mouseClick(run.find("nicknameSheet")->findChild<QToolButton *>(QStringLiteral("done")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.row("nicknameRow")->value() == QStringLiteral("E2E nick"); }));

        // An e-mail address with the code devservice issued.
        ASSERT_TRUE(waitFor([&] { return run.find("nicknameSheet") == nullptr; }));
        QTest::mouseClick(run.row("bindingRow"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.find<QLineEdit>("email") != nullptr; }));
        QTest::keyClicks(run.find<QLineEdit>("email"), QStringLiteral("e2e-info@example.com"));
        QTest::mouseClick(run.find<SecondTimerButton>("codeButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.find<SecondTimerButton>("codeButton")->counting(); }));
        ASSERT_TRUE(waitFor([&] { return !issuedCode(service, 1).isEmpty(); })) << "the code is issued when its reply comes";
        QTest::keyClicks(run.find<QLineEdit>("code"), issuedCode(service, 1));
        QTest::mouseClick(run.find<QPushButton>("bind"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.row("emailRow")->isVisibleTo(run.info()); }));
        EXPECT_EQ(run.row("emailRow")->value(), QStringLiteral("e2e-info@example.com"));
        EXPECT_FALSE(run.row("bindingRow")->isVisibleTo(run.info()));

        // The theme page: dark, another scheme, English.
        ASSERT_TRUE(waitFor([&] { return run.find("bindingSheet") == nullptr; }));
        // As the user goes there: the rail's settings button, then the theme row.
        // The activity dialog the rail's start may have opened meanwhile stands in the way: close it.
        while (ModalRoute *r = ModalRoute::top(&run.window))
            r->dismiss();
        QTest::mouseClick(run.find<QToolButton>("settings"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.router->location() == QLatin1String("/userSettings"); }));
        ASSERT_TRUE(waitFor([&] { return run.find<QPushButton>("themeRow") && run.find<QPushButton>("themeRow")->isVisible(); }));
        QTest::mouseClick(run.find<QPushButton>("themeRow"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.window.findChild<ThemeSettings *>() && run.window.findChild<ThemeSettings *>()->isVisible(); }));
        QPointer<ThemeSettings> theme = run.window.findChild<ThemeSettings *>();
        QTest::mouseClick(theme->findChild<ThemeModeOption *>(QStringLiteral("themeMode_dark")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return QApplication::palette().color(QPalette::Window).lightness() < 128; }));
        // The page is built again in the new look: take the scheme button it shows now.
        QTest::qWait(200);
        ThemePopupMenu *schemes = nullptr;
        ASSERT_TRUE(waitFor([&] {
            schemes = theme->findChild<ThemePopupMenu *>();
            return schemes && schemes->isVisible();
        }));
        QTest::mouseClick(schemes, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return schemes->openMenu() != nullptr; }));
        schemes->openMenu()->actions()[1]->trigger();
        schemes->openMenu()->hide();
        QTest::mouseClick(theme->findChild<QPushButton *>(QStringLiteral("language")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return openIntPopmenu() != nullptr; }));
        QMenu *menu = openIntPopmenu();
        menu->actions()[1]->trigger();
        menu->hide();
        ASSERT_TRUE(waitFor([&] { return MyI18n::translations().locale() == QLatin1String("en"); }));
        EXPECT_TRUE(waitFor([&] {
            auto *title = theme->findChild<QWidget *>(QStringLiteral("title"));
            return title && title->accessibleName() == QStringLiteral("Theme settings");
        })) << "the shown page follows at once";
        EXPECT_EQ(QApplication::palette().color(QPalette::Window).lightness() < 128, true) << "dark";
        // The language change asked for the membership configuration; let it end before the
        // settings store is closed for the restart.
        EXPECT_TRUE(waitFor([&] { return !service.requestsTo("/home/payInfo").empty(); }));
        QTest::qWait(500);
        Settings::flush();
    }

    // A restart: the nickname, the address, the look and the language are still there.
    Settings::shutdown();
    test::awaitTask(Settings::initAppData());
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    {
        Program run;
        EXPECT_EQ(MyI18n::translations().locale(), QStringLiteral("en"));
        auto controller = run.container.read(themeControllerProvider);
        EXPECT_EQ(controller->themeMode(), ThemeMode::dark);
        EXPECT_EQ(controller->schemeIndex(), 1);
        // What the home rail does at its first show, until it exists: the token log-in.
        test::awaitTask(run.container.read(userViewModelProvider)->enterApplication());
        run.openInfo(service, 2);
        ASSERT_TRUE(waitFor([&] { return run.row("nicknameRow")->value() == QStringLiteral("E2E nick"); }));
        EXPECT_EQ(run.row("emailRow")->value(), QStringLiteral("e2e-info@example.com"));
        EXPECT_EQ(run.row("passwordRow")->label(), QStringLiteral("Change password"));

        // A new password signs out; it signs in again.
        QTest::mouseClick(run.row("passwordRow"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.find<QLineEdit>("password") != nullptr; }));
        QTest::keyClicks(run.find<QLineEdit>("password"), QStringLiteral("secret-2"));
        QTest::mouseClick(run.find("passwordSheet")->findChild<QToolButton *>(QStringLiteral("done")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.router->location() == QLatin1String("/login"); }));
        EXPECT_TRUE(Settings::token().isEmpty());
        const ResponseResult again = test::awaitTask(run.container.read(userViewModelProvider)
                                                         ->login(QStringLiteral("e2e-info@example.com"), 0, QStringLiteral("secret-2")));
        ASSERT_TRUE(again.success) << again.messageText().toStdString();
        EXPECT_FALSE(Settings::accounts().isEmpty());

        // The deletion: the log-in page then offers no remembered account.
        while (ModalRoute *r = ModalRoute::top(&run.window))
            r->dismiss();
        run.openInfo(service, 2);
        QTest::mouseClick(run.row("deleteRow"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.find<QLineEdit>("field0") != nullptr; }));
        QTest::keyClicks(run.find<QLineEdit>("field0"), QStringLiteral("e2e-info@example.com"));
        QTest::mouseClick(run.find<QPushButton>("okButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.router->location() == QLatin1String("/login"); }));
        EXPECT_TRUE(Settings::accounts().isEmpty());
        bool exists = true;
        service.withDb([&](QSqlDatabase &db) { exists = dev::userByLogin(db, "e2e-info@example.com", true).has_value(); });
        EXPECT_FALSE(exists);
    }
    Settings::shutdown();
    DatabaseManager::instance().close();
    service.stop();
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return qv::test::runAllTestsForCtest();
}
