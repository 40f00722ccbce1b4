// The activity card in the whole program after a re-sign-in: it waits while a click is on its way
// and while a dialog is up, so the press on "退出登录" ends in its own confirmation instead of on
// the card; once the window is free it shows over the settings page, and Escape or the mouse's
// back button closes it. A card still waiting when its rail goes (signed out) never shows and
// comes again at the next sign-in. Input goes through the window system, as a user's does.
#include "window_run.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/modal_route.h"
#include "router/go_router.h"
#include "ui/home/main_home_page.h"
#include "ui/notice/activity_dialogs.h"
#include "widget/lottie_widget.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kSettings = QStringLiteral("/userSettings");

class NoticeWindow : public SignedInWindow
{
protected:
    void SetUp() override
    {
        // The first entry shows the plain notice (the harness closes it); the second shows the
        // activity, as for a user who signs in again.
        SignedInWindow::SetUp();
        if (IsSkipped())
            return;
        // Its plain notice may come after the harness looked for it: closed whenever it is up,
        // until the service has it marked seen.
        ASSERT_TRUE(WindowRun::waitFor([&] {
            run.closeModals();
            return seen("2001");
        }));
        ASSERT_TRUE(run.go(kSettings));
        clickRow(QStringLiteral("logoutRow"));
        WindowRun::click(shownNamed(QStringLiteral("okButton")));
        ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/login"); }));
        // The re-sign-in's own notice is held back here; each test asks for it where it needs it,
        // as the rail's three-hour tick does.
        dev::Fault held;
        held.kind = dev::Fault::CodeInBody;
        held.code = 500;
        held.pathPrefix = "/home/notice";
        held.times = 1;
        run.service().setFault(held);
        run.signInDemo();
        run.service().clearFault();
        ASSERT_TRUE(run.go(kSettings));
    }

    QWidget *card() { return run.shown<QWidget>(QStringLiteral("activityDialog")); }

    template <class W = QPushButton> W *shownNamed(const QString &name)
    {
        W *w = nullptr;
        EXPECT_TRUE(WindowRun::waitFor([&] { return (w = run.shown<W>(name)) != nullptr; })) << name.toStdString();
        return w;
    }

    // Where a press at the centre of the named control meets it, once its page has come to rest.
    QPoint restingCentre(QWidget *w)
    {
        QPoint at;
        EXPECT_TRUE(WindowRun::waitFor([&] {
            for (QPropertyAnimation *a : run.window().findChildren<QPropertyAnimation *>())
                if (a->propertyName() == "pos" && a->state() == QAbstractAnimation::Running)
                    return false;
            at = w->mapTo(&run.window(), w->rect().center());
            QWidget *hit = run.window().childAt(at);
            return hit == w || w->isAncestorOf(hit);
        }));
        return at;
    }

    void clickRow(const QString &name)
    {
        QWidget *row = shownNamed(name);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(run.window().windowHandle(), Qt::LeftButton, {}, restingCentre(row));
    }

    // The notice asked for by the rail, as its three-hour tick does; returns once it is fetched.
    void askNotice()
    {
        auto *rail = run.window().findChild<MianHomePapge *>();
        ASSERT_NE(rail, nullptr);
        const std::size_t before = run.service().requestsTo("/home/notice").size();
        spawn(NoticeFlow::notice(rail));
        ASSERT_TRUE(WindowRun::waitFor([&] { return run.service().requestsTo("/home/notice").size() > before; }));
    }

    // The activity is offered again on the next request, as to an account that has not seen it
    // (once the last showing has been marked seen: that request is on its way on its own).
    void forgetSeen()
    {
        ASSERT_TRUE(WindowRun::waitFor([&] { return activitySeen(); }));
        run.service().withDb(
            [](QSqlDatabase &db) { dev::Sql(db, "DELETE FROM dev_notice_seen WHERE code = '1001'").exec(); });
    }

    bool seen(const char *code)
    {
        bool marked = false;
        run.service().withDb([&](QSqlDatabase &db) {
            dev::Sql q(db, "SELECT COUNT(*) FROM dev_notice_seen WHERE code = ?");
            q.bind(std::string(code)).exec();
            marked = q.next() && q.i(0) > 0;
        });
        return marked;
    }
    bool activitySeen() { return seen("1001"); }

    bool cardClosed() { return card() == nullptr && ModalRoute::top(&run.window()) == nullptr; }
};

TEST_F(NoticeWindow, WaitsForTheClickAndTheDialogThenEscapeAndTheBackButtonCloseIt)
{
    QPushButton *logout = shownNamed(QStringLiteral("logoutRow"));
    ASSERT_NE(logout, nullptr);
    const QPoint at = restingCentre(logout);
    int clicks = 0;
    QObject::connect(logout, &QPushButton::clicked, logout, [&clicks] { ++clicks; });
    ASSERT_FALSE(activitySeen());

    // The press is down when the activity arrives: the card waits for the release.
    QWindow *window = run.window().windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    askNotice();
    ASSERT_TRUE(WindowRun::waitFor([&] { return NoticeFlow::waitingForWindow() == 1; }));
    EXPECT_EQ(card(), nullptr);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 1) << "the click reached 退出登录";

    // The click opened its confirmation, and the card still waits behind it.
    QWidget *confirm = shownNamed<QWidget>(QStringLiteral("dialogCard"));
    ASSERT_NE(confirm, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(card(), nullptr);
    EXPECT_EQ(NoticeFlow::waitingForWindow(), 1);
    run.screenshot(QStringLiteral("notice_waits_behind_dialog"));

    // Cancelled: still signed in on the settings page, and now the card comes.
    WindowRun::click(confirm->findChild<QPushButton *>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return card() != nullptr; }));
    EXPECT_EQ(NoticeFlow::waitingForWindow(), 0);
    EXPECT_FALSE(Settings::token().isEmpty());
    EXPECT_EQ(run.router().location(), kSettings);
    EXPECT_TRUE(WindowRun::waitFor([&] { return activitySeen(); }));
    auto *animation = card()->findChild<LottieWidget *>();
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(WindowRun::waitFor([&] { return animation->isRunning(); }));
    run.screenshot(QStringLiteral("notice_activity_card"));

    // Escape closes the card only: no back navigation under it.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(WindowRun::waitFor([&] { return cardClosed(); }));
    EXPECT_EQ(run.router().location(), kSettings);

    // A free window shows it at once; the mouse's back button closes it, the page stays.
    forgetSeen();
    askNotice();
    ASSERT_TRUE(WindowRun::waitFor([&] { return card() != nullptr; }));
    QTest::mouseClick(window, Qt::BackButton, {}, QPoint(5, 5));
    ASSERT_TRUE(WindowRun::waitFor([&] { return cardClosed(); }));
    EXPECT_EQ(run.router().location(), kSettings);

    // A click beside the card does not close it.
    forgetSeen();
    askNotice();
    ASSERT_TRUE(WindowRun::waitFor([&] { return card() != nullptr; }));
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_NE(card(), nullptr);
    run.closeModals();
}

TEST_F(NoticeWindow, ACardWaitingWhenTheUserSignsOutNeverShowsAndComesAtTheNextSignIn)
{
    clickRow(QStringLiteral("logoutRow"));
    QPushButton *ok = shownNamed(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    askNotice();
    ASSERT_TRUE(WindowRun::waitFor([&] { return NoticeFlow::waitingForWindow() == 1; }));

    // Signed out with the card waiting: its rail goes, and the card with it.
    WindowRun::click(ok);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/login"); }));
    ASSERT_TRUE(WindowRun::waitFor([&] { return NoticeFlow::waitingForWindow() == 0; }));
    QApplication::processEvents();
    // (The log-in page's own first-entry activity may be up: it is not the card.)
    EXPECT_EQ(card(), nullptr);
    EXPECT_FALSE(activitySeen()) << "a card never shown is not marked seen";

    // The next sign-in's rail offers it again.
    const std::size_t cancels = run.service().requestsTo("/home/notice/cancel").size();
    run.signInDemo();
    EXPECT_TRUE(WindowRun::waitFor([&] { return activitySeen(); }));
    EXPECT_GT(run.service().requestsTo("/home/notice/cancel").size(), cancels);
}

TEST_F(NoticeWindow, ARestartSignedInShowsTheActivityOfTheNewRail)
{
    run.stop();
    run.start();
    // The harness closes the card the new rail opened; it was marked seen when it showed.
    EXPECT_TRUE(WindowRun::waitFor([&] { return activitySeen(); }));
}

} // namespace
