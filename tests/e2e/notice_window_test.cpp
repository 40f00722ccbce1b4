// The activity card in the whole program: it waits while a click is on its way and while a
// dialog is up, so the press on "退出登录" ends in its own confirmation instead of on the card;
// once the window is free it shows, and Escape or the mouse's back button closes it. A restart
// signed in shows it again on its own, as each new rail asks for the current notice.
#include "window_run.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/modal_route.h"
#include "router/go_router.h"
#include "ui/notice/activity_dialogs.h"
#include "widget/lottie_widget.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class NoticeWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!run.ready())
            GTEST_SKIP() << run.skipReason().toStdString();
        run.start();
        // The first rail shows the plain notice, which the harness closes; from here on the
        // activity is the only notice.
        run.signInDemo();
        run.service().withDb([](QSqlDatabase &db) { dev::Sql(db, "DELETE FROM dev_notices WHERE code NOT LIKE '1%'").exec(); });
    }

    // The activity shown again on the next request, as for an account that has not seen it.
    void forgetSeen()
    {
        run.service().withDb([](QSqlDatabase &db) { dev::Sql(db, "DELETE FROM dev_notice_seen").exec(); });
    }

    QWidget *card() { return run.shown<QWidget>(QStringLiteral("activityDialog")); }

    void askNotice()
    {
        requests = run.service().requestsTo("/home/notice").size();
        spawn(NoticeFlow::notice(&run.window()));
        ASSERT_TRUE(WindowRun::waitFor([&] { return run.service().requestsTo("/home/notice").size() > requests; }));
    }

    WindowRun run;
    std::size_t requests = 0;
};

TEST_F(NoticeWindow, WaitsForTheClickAndTheDialogThenClosesWithEscapeAndTheBackButton)
{
    ASSERT_TRUE(run.go(QStringLiteral("/userSettings")));
    QPushButton *logout = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (logout = run.shown<QPushButton>(QStringLiteral("logoutRow"))); }));
    // The page has come to rest: the row itself is what a press at its centre meets.
    const QPoint centre = logout->rect().center();
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return run.window().childAt(logout->mapTo(&run.window(), centre)) == logout; }));
    int clicks = 0;
    QObject::connect(logout, &QPushButton::clicked, logout, [&clicks] { ++clicks; });
    forgetSeen();

    // The press is down when the notice comes: the card waits for the release.
    QTest::mousePress(logout, Qt::LeftButton, {}, logout->rect().center());
    askNotice();
    ASSERT_TRUE(WindowRun::waitFor([&] { return NoticeFlow::waitingForWindow() == 1; }));
    EXPECT_EQ(card(), nullptr);
    QTest::mouseRelease(logout, Qt::LeftButton, {}, logout->rect().center());
    EXPECT_EQ(clicks, 1) << "the click reached the row";

    // The click reached the row: its confirmation is up, and the card still waits behind it.
    QWidget *confirm = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (confirm = run.shown<QWidget>(QStringLiteral("dialogCard"))); }));
    EXPECT_EQ(card(), nullptr);
    EXPECT_EQ(NoticeFlow::waitingForWindow(), 1);
    run.screenshot(QStringLiteral("notice_waits_behind_dialog"));

    // Cancelled: still signed in on the settings page, and now the card comes.
    WindowRun::click(confirm->findChild<QPushButton *>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return card() != nullptr; }));
    EXPECT_EQ(NoticeFlow::waitingForWindow(), 0);
    EXPECT_FALSE(Settings::token().isEmpty());
    EXPECT_EQ(run.router().location(), QStringLiteral("/userSettings"));
    auto *animation = card()->findChild<LottieWidget *>();
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(WindowRun::waitFor([&] { return animation->isRunning(); }));
    run.screenshot(QStringLiteral("notice_activity_card"));

    QTest::keyClick(card(), Qt::Key_Escape);
    ASSERT_TRUE(WindowRun::waitFor([&] { return card() == nullptr && ModalRoute::top(&run.window()) == nullptr; }));
    // Escape closed the card only: no back navigation under it.
    EXPECT_EQ(run.router().location(), QStringLiteral("/userSettings"));

    // A free window shows it at once; the back button closes it.
    forgetSeen();
    askNotice();
    ASSERT_TRUE(WindowRun::waitFor([&] { return card() != nullptr; }));
    QTest::mouseClick(card(), Qt::BackButton, {}, QPoint(5, 5));
    ASSERT_TRUE(WindowRun::waitFor([&] { return card() == nullptr && ModalRoute::top(&run.window()) == nullptr; }));
    EXPECT_EQ(run.router().location(), QStringLiteral("/userSettings"));

    // A click beside the card does not close it.
    forgetSeen();
    askNotice();
    ASSERT_TRUE(WindowRun::waitFor([&] { return card() != nullptr; }));
    QTest::mouseClick(ModalRoute::top(&run.window()), Qt::LeftButton, {}, QPoint(3, 3));
    QApplication::processEvents();
    EXPECT_NE(card(), nullptr);
    run.closeModals();
}

TEST_F(NoticeWindow, ARestartSignedInShowsTheActivityOfTheNewRail)
{
    run.stop();
    forgetSeen();
    run.start();
    // The activity is marked seen once its card has been opened.
    const auto seen = [&] {
        bool marked = false;
        run.service().withDb([&](QSqlDatabase &db) {
            dev::Sql q(db, "SELECT COUNT(*) FROM dev_notice_seen WHERE code = '1001'");
            q.exec();
            marked = q.next() && q.i(0) > 0;
        });
        return marked;
    };
    EXPECT_TRUE(WindowRun::waitFor(seen));
}

} // namespace
