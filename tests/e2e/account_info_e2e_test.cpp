// The account information and theme settings pages in the whole program (window_run.h), against
// devservice on the configured port with the token in the desktop keyring.
// A new nickname, an e-mail binding with the code devservice issued, dark mode, another scheme
// and English survive a restart; a new password signs out and signs in; the deletion leaves no
// remembered account.
#include "window_run.h"

#include "await_task.h"

#include "databases/settings.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/pop_menu.h"
#include "i18n/my_i18n.h"
#include "router/go_router.h"
#include "theme/theme_controller.h"
#include "theme/theme_popup_menu.h"
#include "theme/theme_settings.h"
#include "ui/user/user_center_holders.h"
#include "ui/user/user_info_page.h"
#include "ui/user/user_view_model.h"
#include "widget/form_widgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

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

class AccountInfoE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!run.ready())
            GTEST_SKIP() << run.skipReason().toStdString();
        run.service().withDb([](QSqlDatabase &db) { dev::createAccount(db, "", "e2e_info", "first", "secret-1"); });
    }

    UserInfoPage *info() { return run.shown<UserInfoPage>(); }
    UserInfoRow *row(const char *name) { return info()->findChild<UserInfoRow *>(QString::fromLatin1(name)); }
    template <class W = QWidget> W *find(const char *name) { return run.find<W>(QString::fromLatin1(name)); }
    void openInfo()
    {
        ASSERT_TRUE(run.go(QStringLiteral("/myInfo")));
        ASSERT_TRUE(WindowRun::waitFor([&] { return info() != nullptr; }));
    }

    WindowRun run;
};

TEST_F(AccountInfoE2e, NicknameBindingThemeLanguagePasswordAndDeletion)
{
    run.start();
    run.signIn(QStringLiteral("e2e_info"), QStringLiteral("secret-1"));
    openInfo();

    // A new nickname.
    QTest::mouseClick(row("nicknameRow"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return find<QLineEdit>("nickname") != nullptr; }));
    auto *nickname = find<QLineEdit>("nickname");
    nickname->selectAll();
    QTest::keyClicks(nickname, QStringLiteral("E2E nick"));
    QTest::mouseClick(find("nicknameSheet")->findChild<QToolButton *>(QStringLiteral("done")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return row("nicknameRow")->value() == QStringLiteral("E2E nick"); }));

    // An e-mail address with the code devservice issued.
    ASSERT_TRUE(WindowRun::waitFor([&] { return find("nicknameSheet") == nullptr; }));
    QTest::mouseClick(row("bindingRow"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return find<QLineEdit>("email") != nullptr; }));
    QTest::keyClicks(find<QLineEdit>("email"), QStringLiteral("e2e-info@example.com"));
    QTest::mouseClick(find<SecondTimerButton>("codeButton"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return find<SecondTimerButton>("codeButton")->counting(); }));
    ASSERT_TRUE(WindowRun::waitFor([&] { return !issuedCode(run.service(), 1).isEmpty(); }))
        << "the code is issued when its reply comes";
    QTest::keyClicks(find<QLineEdit>("code"), issuedCode(run.service(), 1));
    QTest::mouseClick(find<QPushButton>("bind"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return row("emailRow")->isVisibleTo(info()); }));
    EXPECT_EQ(row("emailRow")->value(), QStringLiteral("e2e-info@example.com"));
    EXPECT_FALSE(row("bindingRow")->isVisibleTo(info()));

    // The theme page, as the user goes there: the rail's settings button, then the theme row;
    // there dark, another scheme, English.
    ASSERT_TRUE(WindowRun::waitFor([&] { return find("bindingSheet") == nullptr; }));
    run.closeModals();
    QTest::mouseClick(find<QToolButton>("settings"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QLatin1String("/userSettings"); }));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<QPushButton>(QStringLiteral("themeRow")) != nullptr; }));
    QTest::mouseClick(run.shown<QPushButton>(QStringLiteral("themeRow")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<ThemeSettings>() != nullptr; }));
    QPointer<ThemeSettings> theme = run.shown<ThemeSettings>();
    QTest::mouseClick(theme->findChild<ThemeModeOption *>(QStringLiteral("themeMode_dark")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return QApplication::palette().color(QPalette::Window).lightness() < 128; }));
    // The page is built again in the new look: take the scheme button it shows then.
    ThemePopupMenu *schemes = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        schemes = theme->findChild<ThemePopupMenu *>();
        return schemes && schemes->isVisible();
    }));
    QTest::mouseClick(schemes, Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return schemes->openMenu() != nullptr; }));
    schemes->openMenu()->actions()[1]->trigger();
    schemes->openMenu()->hide();
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.container().read(themeControllerProvider)->schemeIndex() == 1; }));
    QTest::mouseClick(theme->findChild<QPushButton *>(QStringLiteral("language")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return openIntPopmenu() != nullptr; }));
    QMenu *menu = openIntPopmenu();
    run.container().notifier(vipConfigProvider).setState(std::nullopt);
    menu->actions()[1]->trigger();
    menu->hide();
    ASSERT_TRUE(WindowRun::waitFor([&] { return MyI18n::translations().locale() == QLatin1String("en"); }));
    EXPECT_TRUE(WindowRun::waitFor([&] {
        auto *title = theme->findChild<QWidget *>(QStringLiteral("title"));
        return title && title->accessibleName() == QStringLiteral("Theme settings");
    })) << "the shown page follows at once";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).lightness() < 128, true) << "dark";
    // The language change asks for the membership configuration again; let it end before the
    // restart.
    EXPECT_TRUE(WindowRun::waitFor([&] { return run.container().read(vipConfigProvider).has_value(); }));

    // A restart, as a new process: the nickname, the address, the look and the language are
    // still there.
    Settings::flush();
    run.stop();
    Settings::shutdown();
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    run.start();
    EXPECT_EQ(MyI18n::translations().locale(), QStringLiteral("en"));
    auto controller = run.container().read(themeControllerProvider);
    EXPECT_EQ(controller->themeMode(), ThemeMode::dark);
    EXPECT_EQ(controller->schemeIndex(), 1);
    openInfo();
    ASSERT_TRUE(WindowRun::waitFor([&] { return row("nicknameRow")->value() == QStringLiteral("E2E nick"); }));
    EXPECT_EQ(row("emailRow")->value(), QStringLiteral("e2e-info@example.com"));
    EXPECT_EQ(row("passwordRow")->label(), QStringLiteral("Change password"));

    // A new password signs out; it signs in again.
    QTest::mouseClick(row("passwordRow"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return find<QLineEdit>("password") != nullptr; }));
    QTest::keyClicks(find<QLineEdit>("password"), QStringLiteral("secret-2"));
    QTest::mouseClick(find("passwordSheet")->findChild<QToolButton *>(QStringLiteral("done")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QLatin1String("/login"); }));
    EXPECT_TRUE(Settings::token().isEmpty());
    run.signIn(QStringLiteral("e2e-info@example.com"), QStringLiteral("secret-2"), 0);
    EXPECT_FALSE(Settings::token().isEmpty());
    EXPECT_FALSE(Settings::accounts().isEmpty());

    // The deletion: the log-in page then offers no remembered account.
    openInfo();
    QTest::mouseClick(row("deleteRow"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return find<QLineEdit>("field0") != nullptr; }));
    QTest::keyClicks(find<QLineEdit>("field0"), QStringLiteral("e2e-info@example.com"));
    QTest::mouseClick(find<QPushButton>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QLatin1String("/login"); }));
    EXPECT_TRUE(Settings::accounts().isEmpty());
    bool exists = true;
    run.service().withDb(
        [&](QSqlDatabase &db) { exists = dev::userByLogin(db, "e2e-info@example.com", true).has_value(); });
    EXPECT_FALSE(exists);
}

} // namespace
