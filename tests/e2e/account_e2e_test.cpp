// The account session in the whole program (window_run.h): the program's own start-up, client
// and settings store over the desktop keyring, against devservice on the configured port.
// A fresh profile opens on the log-in page under the first-entry activity; signing in with the
// demo account through the form reaches "/"; a restart reads the token back from the keyring
// (never from the preferences); an account is registered by name; a password is reset with the
// code devservice issued and signed in with.
#include "window_run.h"

#include "await_task.h"

#include "databases/settings.h"
#include "framework/ui/modal_route.h"
#include "platform/secure_store.h"
#include "router/app_router.h"
#include "router/go_router.h"
#include "ui/home/main_home_page.h"
#include "ui/notice/center_activity_dialog.h"
#include "ui/user/user_pages.h"
#include "ui/user/user_view_model.h"
#include "services/user_provider.h"
#include "widget/form_widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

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

class AccountE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!run.ready())
            GTEST_SKIP() << run.skipReason().toStdString();
    }

    template <class P> P *page()
    {
        return qobject_cast<P *>(run.container().read(navigatorKeyPrivder)->currentContext());
    }
    static QPushButton *button(QWidget *in, const char *name)
    {
        return in->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // The log-in page's first-entry activity (an activity: its code begins with "1", unlike the
    // rail's plain notice, which may still be up): it comes over the page; "know" closes it.
    void closeFirstEntryActivity()
    {
        CenterActivityDialog *first = nullptr;
        ASSERT_TRUE(WindowRun::waitFor([&] {
            for (auto *d : run.window().findChildren<CenterActivityDialog *>())
                if (d->isVisible() && d->activity().code.startsWith(QLatin1Char('1')))
                    first = d;
            return first != nullptr;
        }));
        QTest::mouseClick(button(first, "know"), Qt::LeftButton);
        run.closeModals();
        ASSERT_TRUE(WindowRun::waitFor([&] { return ModalRoute::top(&run.window()) == nullptr; }));
    }

    WindowRun run;
};

TEST_F(AccountE2e, SignInRestartRegisterAndResetThePassword)
{
    const auto demo = run.demo();
    ASSERT_TRUE(demo);
    run.start();
    ASSERT_EQ(AppRouter::initialLocation(Settings::token()), QStringLiteral("/login"));

    // Through the log-in form, as a user signs in.
    closeFirstEntryActivity();
    auto *login = page<UserLoginPage>();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(WindowRun::waitFor([&] { return login->accountField() != nullptr; }));
    login->findChild<PrivacyAgreementWidget *>()->checkBox()->click();
    QTest::keyClicks(login->accountField(), QString::fromStdString(demo->account));
    QTest::keyClicks(login->passwordField(), QString::fromStdString(demo->password));
    std::size_t notices = run.noticeRequests();
    QTest::mouseClick(button(login, "login"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/file"); }));
    const QString token = Settings::token();
    ASSERT_FALSE(token.isEmpty());
    // Signed in: the rail stands beside the content area and the account's notice comes up.
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.find<MianHomePapge>() != nullptr; }));
    EXPECT_TRUE(WindowRun::waitFor([&] { return ModalRoute::top(&run.window()) != nullptr; }))
        << "the rail shows the current notice";
    run.screenshot(QStringLiteral("signed_in_rail"));
    EXPECT_NE(run.find<MianHomePapge>(), nullptr) << "the rail stays";
    run.closeNotice(notices);

    // A restart, as a new process: the stored token comes back from the keyring, and "/" is
    // where the program opens.
    run.stop();
    Settings::shutdown();
    run.start();
    EXPECT_EQ(Settings::token(), token);
    EXPECT_EQ(awaitTask(Settings::secureStore().read(QStringLiteral("session_token"))), token);
    EXPECT_EQ(AppRouter::initialLocation(Settings::token()), QStringLiteral("/"));
    EXPECT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/file"); }));
    Settings::flush();
    // No preference file of the profile holds the token or the password.
    QDirIterator it(run.home(), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains(token.toUtf8())) << f.fileName().toStdString();
        EXPECT_FALSE(text.contains(QByteArray::fromStdString(demo->password))) << f.fileName().toStdString();
    }

    // Register an account by name, from the log-in page's link (which fetches the configuration
    // the registration pages need).
    run.router().go(QStringLiteral("/login"));
    closeFirstEntryActivity();
    ASSERT_TRUE(WindowRun::waitFor([&] { return page<UserLoginPage>() && page<UserLoginPage>()->accountField(); }));
    QTest::mouseClick(button(page<UserLoginPage>(), "toRegister"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return page<UserAccountRegisterPage>() != nullptr; }));
    auto *reg = page<UserAccountRegisterPage>();
    ASSERT_TRUE(WindowRun::waitFor([&] { return reg->accountField() != nullptr; }));
    reg->findChild<PrivacyAgreementWidget *>()->checkBox()->click();
    QTest::keyClicks(reg->accountField(), QStringLiteral("e2e_user_1"));
    QTest::keyClicks(reg->passwordField(), QStringLiteral("secret-1"));
    QTest::keyClicks(reg->repeatField(), QStringLiteral("secret-1"));
    notices = run.noticeRequests();
    QTest::mouseClick(button(reg, "submit"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/file"); }));
    run.closeNotice(notices);
    ASSERT_TRUE(run.container().read(userProvider).has_value());
    EXPECT_EQ(run.container().read(userProvider)->account, QStringLiteral("e2e_user_1"));

    // Reset the demo password with the code devservice issued, then sign in with it.
    run.router().go(QStringLiteral("/login"));
    ASSERT_TRUE(WindowRun::waitFor([&] { return page<UserLoginPage>() != nullptr; }));
    login = page<UserLoginPage>();
    ASSERT_TRUE(WindowRun::waitFor([&] { return login->accountField() != nullptr; }));
    // The new log-in page shows the activity again.
    closeFirstEntryActivity();
    QTest::mouseClick(button(login, "forgetPassword"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.find<ForgetPasswordPage>() != nullptr; }));
    auto *reset = run.find<ForgetPasswordPage>();
    reset->ensureBuilt();
    QTest::keyClicks(reset->emailField(), QString::fromStdString(demo->email));
    QTest::mouseClick(reset->codeButton(), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return reset->codeButton()->counting(); }));
    ASSERT_TRUE(WindowRun::waitFor([&] { return issuedCode(run.service(), 2).size() == 6; }));
    const QString code = issuedCode(run.service(), 2);
    QTest::keyClicks(reset->passwordField(), QStringLiteral("new-secret-2"));
    QTest::keyClicks(reset->codeField(), code);
    QPointer<ForgetPasswordPage> alive(reset);
    QTest::mouseClick(button(reset, "ok"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return !alive || !alive->isVisible(); }));
    login->findChild<PrivacyAgreementWidget *>()->checkBox()->click();
    QTest::keyClicks(login->accountField(), QString::fromStdString(demo->email));
    QTest::keyClicks(login->passwordField(), QStringLiteral("new-secret-2"));
    QTest::mouseClick(button(login, "login"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/file"); }));
    EXPECT_FALSE(Settings::token().isEmpty());
}

} // namespace
