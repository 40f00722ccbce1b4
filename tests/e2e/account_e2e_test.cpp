// The account session end to end: the application's own client (build settings, interceptors,
// the settings store over the desktop keyring) against devservice on the configured port, the
// real route table and the account pages in a window driven with QTest. Run inside a private
// D-Bus session with an unlocked keyring, on an X display (ctest does both):
//   tests/keyring/run_with_keyring.sh xvfb-run -a build/ci/bin/test_account_e2e
// A fresh profile opens on the log-in page under the first-entry activity; signing in with the
// demo account reaches "/"; a restart reads the token back from the keyring (never from the
// preferences); an account is registered by name; a password is reset with the code devservice
// issued and signed in with.
#include "skipped_exit.h"
#include "dev_cert.h"
#include "dev_service.h"
#include "dev_state.h"

#include "await_task.h"
#include "build_config.h"

#include "databases/app_database.h"
#include "databases/settings.h"
#include "framework/state.h"
#include "framework/ui/modal_route.h"
#include "http/app_http.h"
#include "platform/secure_store.h"
#include "router/app_router.h"
#include "ui/home/main_home_page.h"
#include "ui/notice/center_activity_dialog.h"
#include "ui/user/user_pages.h"
#include "ui/user/user_view_model.h"
#include "widget/form_widgets.h"
#include "zo_database/database_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QUrl>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The engine is not loaded here; its user token is a fixed text.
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

// The window of one run of the program: the route table over the stored token.
struct Program {
    Program()
        : container({userViewModelProvider.overrideWith(
              [](Ref &ref) -> std::shared_ptr<UserViewModel> { return std::make_shared<E2eUserViewModel>(ref); })})
        , scope(container)
    {
        router = container.read(rootRouter);
        window.resize(1000, 700);
        auto *l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(router->view());
        window.show();
    }
    template <class P>
    P *page() { return qobject_cast<P *>(container.read(navigatorKeyPrivder)->currentContext()); }
    QPushButton *button(QWidget *in, const char *name) { return in->findChild<QPushButton *>(QString::fromLatin1(name)); }

    ProviderContainer container;
    ProviderScope scope;
    std::shared_ptr<GoRouter> router;
    QWidget window;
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

TEST(AccountE2e, SignInRestartRegisterAndResetThePassword)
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
    const auto demo = dev::demoLogin(service);
    ASSERT_TRUE(demo);

    // The program's own client, trusting this run's certificate.
    AppHttp *client = AppHttp::init();
    client->setExtraCaFile(QString::fromStdString(cert));
    test::awaitTask(Settings::initAppData());
    DatabaseManager::instance().setFolder(work.path());
    AppDatabase::initSqlDatabase();

    QString token;
    {
        Program run;
        ASSERT_EQ(AppRouter::initialLocation(Settings::token()), QStringLiteral("/login"));
        ASSERT_TRUE(waitFor([&] { return run.window.findChild<CenterActivityDialog *>() != nullptr; }));
        auto *activity = run.window.findChild<CenterActivityDialog *>();
        QTest::mouseClick(run.button(activity, "know"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return ModalRoute::top(&run.window) == nullptr; }));
        auto *login = run.page<UserLoginPage>();
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(waitFor([&] { return login->accountField() != nullptr; }));
        login->findChild<PrivacyAgreementWidget *>()->checkBox()->click();
        QTest::keyClicks(login->accountField(), QString::fromStdString(demo->account));
        QTest::keyClicks(login->passwordField(), QString::fromStdString(demo->password));
        QTest::mouseClick(run.button(login, "login"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.router->location() == QLatin1String("/"); }));
        token = Settings::token();
        ASSERT_FALSE(token.isEmpty());
        // Signed in: the rail stands beside the content area and the account's notice comes up.
        ASSERT_TRUE(waitFor([&] { return run.window.findChild<MianHomePapge *>() != nullptr; }));
        const bool notice = waitFor([&] { return ModalRoute::top(&run.window) != nullptr; });
        EXPECT_TRUE(notice) << "the rail shows the current notice";
        if (const QByteArray shots = qgetenv("QV_E2E_SHOTS"); !shots.isEmpty())
            run.window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/signed_in_rail.png"));
        EXPECT_NE(run.window.findChild<MianHomePapge *>(), nullptr) << "the rail stays";
    }
    // A restart: the stored token comes back from the keyring, and "/" is where the program opens.
    Settings::shutdown();
    test::awaitTask(Settings::initAppData());
    EXPECT_EQ(Settings::token(), token);
    EXPECT_EQ(test::awaitTask(Settings::secureStore().read(QStringLiteral("session_token"))), token);
    EXPECT_EQ(AppRouter::initialLocation(Settings::token()), QStringLiteral("/"));
    Settings::flush();
    // No preference file of the profile holds the token or the password.
    QDirIterator it(QDir::homePath(), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains(token.toUtf8())) << f.fileName().toStdString();
        EXPECT_FALSE(text.contains(QByteArray::fromStdString(demo->password))) << f.fileName().toStdString();
    }

    {
        Program run;
        EXPECT_EQ(run.router->location(), QStringLiteral("/"));
        // Register an account by name, from the log-in page's link (which fetches the
        // configuration the registration pages need).
        run.router->go(QStringLiteral("/login"));
        ASSERT_TRUE(waitFor([&] { return run.window.findChild<CenterActivityDialog *>() != nullptr; }));
        QTest::mouseClick(run.button(run.window.findChild<CenterActivityDialog *>(), "know"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return ModalRoute::top(&run.window) == nullptr; }));
        ASSERT_TRUE(waitFor([&] { return run.page<UserLoginPage>() && run.page<UserLoginPage>()->accountField(); }));
        QTest::mouseClick(run.button(run.page<UserLoginPage>(), "toRegister"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.page<UserAccountRegisterPage>() != nullptr; }));
        auto *reg = run.page<UserAccountRegisterPage>();
        ASSERT_TRUE(waitFor([&] { return reg->accountField() != nullptr; }));
        reg->findChild<PrivacyAgreementWidget *>()->checkBox()->click();
        QTest::keyClicks(reg->accountField(), QStringLiteral("e2e_user_1"));
        QTest::keyClicks(reg->passwordField(), QStringLiteral("secret-1"));
        QTest::keyClicks(reg->repeatField(), QStringLiteral("secret-1"));
        QTest::mouseClick(run.button(reg, "submit"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.router->location() == QLatin1String("/"); }));
        EXPECT_EQ(run.container.read(userProvider)->account, QStringLiteral("e2e_user_1"));

        // Reset the demo password with the code devservice issued, then sign in with it.
        run.router->go(QStringLiteral("/login"));
        ASSERT_TRUE(waitFor([&] { return run.page<UserLoginPage>() != nullptr; }));
        auto *login = run.page<UserLoginPage>();
        ASSERT_TRUE(waitFor([&] { return login->accountField() != nullptr; }));
        // The new log-in page shows the activity again.
        ASSERT_TRUE(waitFor([&] { return run.window.findChild<CenterActivityDialog *>() != nullptr; }));
        QTest::mouseClick(run.button(run.window.findChild<CenterActivityDialog *>(), "know"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return ModalRoute::top(&run.window) == nullptr; }));
        QTest::mouseClick(run.button(login, "forgetPassword"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.window.findChild<ForgetPasswordPage *>() != nullptr; }));
        auto *reset = run.window.findChild<ForgetPasswordPage *>();
        reset->ensureBuilt();
        QTest::keyClicks(reset->emailField(), QString::fromStdString(demo->email));
        QTest::mouseClick(reset->codeButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return reset->codeButton()->counting(); }));
        const QString code = issuedCode(service, 2);
        ASSERT_EQ(code.size(), 6);
        QTest::keyClicks(reset->passwordField(), QStringLiteral("new-secret-2"));
        QTest::keyClicks(reset->codeField(), code);
        QPointer<ForgetPasswordPage> alive(reset);
        QTest::mouseClick(run.button(reset, "ok"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !alive || !alive->isVisible(); }));
        login->findChild<PrivacyAgreementWidget *>()->checkBox()->click();
        QTest::keyClicks(login->accountField(), QString::fromStdString(demo->email));
        QTest::keyClicks(login->passwordField(), QStringLiteral("new-secret-2"));
        QTest::mouseClick(run.button(login, "login"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.router->location() == QLatin1String("/"); }));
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
