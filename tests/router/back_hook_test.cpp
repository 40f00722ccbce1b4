// Back hooks: a screen allows or refuses a back request before the router pops, also when
// nothing could pop; each source of back requests goes through it; the log-in pages' "leave the
// program?" action ends the process through the tray's exit.
#include "router/app_router.h"
#include "router/back_hook.h"
#include "router/go_router.h"
#include "router/navigation_ext.h"

#include "framework/app_exit.h"
#include "framework/async.h"
#include "framework/ui/modal_route.h"

#include <QApplication>
#include <QFuture>
#include <QPromise>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

using namespace qv;

namespace {

void turn()
{
    // One pass may queue further work, such as a resumed coroutine that posts another event;
    // repeating it lets such short chains settle before a test looks at the result.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A page that counts the back keys that reach it (those the router left alone).
class Page : public QLabel
{
public:
    explicit Page(QString name) : QLabel(name)
    {
        setObjectName(std::move(name));
        setFocusPolicy(Qt::StrongFocus);
    }
    int keysSeen = 0;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // Counts only keys that got past the application-wide filter. Accepting the event keeps it
        // from travelling on to the parent widgets.
        ++keysSeen;
        e->accept();
    }
};

enum class Source { escape, mouseBack, altLeft, backArrow };
const char *name(Source s)
{
    switch (s) {
    case Source::escape:
        return "Escape";
    case Source::mouseBack:
        return "mouse back";
    case Source::altLeft:
        return "Alt+Left";
    case Source::backArrow:
        return "back arrow";
    }
    return "";
}

// A hook whose answer the test gives, at once or later with release().
struct Answer {
    int asked = 0;
    std::optional<bool> now; // none: wait for release()
    std::shared_ptr<QPromise<bool>> later;

    // The hook keeps a pointer to this Answer, so the Answer must still exist whenever the hook is
    // asked. `now` is read at each question, not when the hook is installed.
    BackHook::Decide decide()
    {
        return [this]() -> QCoro::Task<bool> {
            ++asked;
            if (now)
                co_return *now;
            later = std::make_shared<QPromise<bool>>();
            later->start();
            // The future is a local, kept in the coroutine's own frame. After the wait nothing is
            // read through the lambda's capture, which lives in the lambda object and not in that
            // frame.
            QFuture<bool> answer = later->future();
            co_return co_await answer;
        };
    }
    // Valid only after a question was asked with `now` empty, since that is what creates `later`.
    // The turn at the end lets the waiting coroutine resume, so callers can check the outcome
    // straight away.
    void release(bool allow)
    {
        later->addResult(allow);
        later->finish();
        turn();
    }
};

class BackHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rootKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
        shellKey = std::make_shared<NavigatorKey>(QStringLiteral("shell"));
        RouterConfig c;
        c.navigatorKey = rootKey;
        c.initialLocation = QStringLiteral("/login");
        auto page = [](const char *name) {
            return [name](const RouteState &) -> QWidget * { return new Page(QString::fromLatin1(name)); };
        };
        // The log-in page sits directly in the root navigator with nothing below it. The file
        // pages live in the shell's own navigator, nested so that /file/fileChild has /file
        // beneath it to pop to.
        c.routes = {
            RouteNode::go(QStringLiteral("/login"), page("login")),
            RouteNode::shell(
                shellKey,
                [](Navigator *content) {
                    auto *frame = new QWidget;
                    // shown() recognises the shell's frame by this object name.
                    frame->setObjectName(QStringLiteral("shell"));
                    auto *row = new QHBoxLayout(frame);
                    // The rail is inside the shell's frame but outside the content navigator, so a
                    // back request from it concerns the root navigator.
                    auto *rail = new QLabel(QStringLiteral("rail"), frame);
                    rail->setObjectName(QStringLiteral("rail"));
                    row->addWidget(rail);
                    row->addWidget(content);
                    return frame;
                },
                {RouteNode::go(QStringLiteral("/"), {},
                               {RouteNode::go(QStringLiteral("file"), page("file"),
                                              {RouteNode::go(QStringLiteral("fileChild"), page("fileChild"))},
                                              PageTransition::none)})},
                PageTransition::none),
        };
        router = std::make_shared<GoRouter>(std::move(c));
        window = std::make_unique<QWidget>();
        (new QVBoxLayout(window.get()))->addWidget(router->view());
        window->resize(600, 400);
        window->show();
        filter = new BackRequestFilter(window.get(), router); // the window owns it
        // Installed on the application, the filter sees events before whichever widget they are
        // sent to, including those that send() delivers directly.
        qApp->installEventFilter(filter);
    }
    void TearDown() override
    {
        // Done first, while the filter still exists: it is destroyed with the window below.
        qApp->removeEventFilter(filter);
        // A test that stopped early may leave its dialog open; it is dismissed and given a turn
        // before its window goes.
        if (ModalRoute *r = ModalRoute::top(window.get()))
            r->dismiss();
        turn();
        window.reset();
        turn();
    }

    // The screen the user sees: the root's top, or the shell's top inside the frame.
    QWidget *shown() const
    {
        QWidget *top = rootKey->currentContext();
        return top && top->objectName() == QLatin1String("shell") ? shellKey->currentContext() : top;
    }

    // Input events are delivered straight to the shown screen, so no test depends on keyboard
    // focus or an active window. The turn at the end means that a hook with a ready answer has
    // been dealt with on return, while one without is still waiting.
    void send(Source source)
    {
        QWidget *target = shown();
        switch (source) {
        case Source::escape: {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &e);
            break;
        }
        case Source::altLeft: {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
            QCoreApplication::sendEvent(target, &e);
            break;
        }
        case Source::mouseBack: {
            QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::BackButton, Qt::BackButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(target, &e);
            break;
        }
        // The arrow is no input event: it asks for the pop directly and does not pass through the
        // event filter. That makes it a separate path on which the hook must be asked too.
        case Source::backArrow:
            spawn(NavigationExt::cpop(target));
            break;
        }
        turn();
    }

    std::shared_ptr<NavigatorKey> rootKey;
    std::shared_ptr<NavigatorKey> shellKey;
    std::shared_ptr<GoRouter> router;
    std::unique_ptr<QWidget> window;
    BackRequestFilter *filter = nullptr;
    // Declared before the override that refers to it, so it outlives that override. Exits
    // requested during a test are recorded as codes here instead of ending the test process.
    FakeAppExit exitFake;
    Platform<AppExit>::Override exit{exitFake};
    std::vector<int> &exits = exitFake.codes;
};

const Source kSources[] = {Source::escape, Source::mouseBack, Source::altLeft, Source::backArrow};

TEST_F(BackHookTest, EverySourceAsksTheShownScreenBeforeItPops)
{
    for (Source source : kSources) {
        for (bool allow : {false, true}) {
            // An allowed pop leaves the router at /file, so each round navigates back to the child
            // page before installing its hook.
            router->go(QStringLiteral("/file/fileChild"));
            Answer answer;
            answer.now = allow;
            BackHook::install(shown(), answer.decide());
            send(source);
            EXPECT_EQ(answer.asked, 1) << name(source) << " allow=" << allow;
            EXPECT_EQ(router->location(), allow ? QStringLiteral("/file") : QStringLiteral("/file/fileChild"))
                << name(source) << " allow=" << allow;
        }
    }
}

// A screen that keeps Escape for its own controls (the video player's full screen) is not left by
// it; the other back requests still leave it.
TEST_F(BackHookTest, AScreenThatKeepsEscapeIsLeftByTheOtherRequestsOnly)
{
    for (Source source : kSources) {
        router->go(QStringLiteral("/file/fileChild"));
        // The mark is set on the page widget itself, after navigating, because it must be on the
        // screen that is shown when the request comes. No hook is installed here, so the other
        // three requests pop at once.
        shown()->setProperty("qvEscapeIsNotBack", true);
        send(source);
        EXPECT_EQ(router->location(),
                  source == Source::escape ? QStringLiteral("/file/fileChild") : QStringLiteral("/file"))
            << name(source);
    }
}

TEST_F(BackHookTest, WithNothingToPopTheHookIsStillAskedAndTheKeyTaken)
{
    ASSERT_EQ(router->location(), QStringLiteral("/login"));
    ASSERT_FALSE(router->canPop());
    // The cast holds because the /login route builds a Page.
    auto *login = static_cast<Page *>(shown());

    // Without a hook the key passes on to the page.
    send(Source::escape);
    EXPECT_EQ(login->keysSeen, 1);

    for (Source source : kSources) {
        for (bool allow : {false, true}) {
            Answer answer;
            answer.now = allow;
            BackHook::install(login, answer.decide()); // replaces the one before
            send(source);
            EXPECT_EQ(answer.asked, 1) << name(source) << " allow=" << allow;
            // Even a yes leaves the page in place, since there is nothing beneath it.
            EXPECT_EQ(shown(), login) << name(source);
        }
    }
    // The loop sent four more key presses (Escape and Alt+Left, each with both answers), yet the
    // count is still the 1 from before any hook was installed.
    EXPECT_EQ(login->keysSeen, 1) << "a hooked page's back keys go to the hook, not on";
}

TEST_F(BackHookTest, AnAnswerStillComingHoldsFurtherRequestsAndCountsOnlyForItsScreen)
{
    router->go(QStringLiteral("/file/fileChild"));
    // `now` stays empty, so the first request leaves its question open while the next two arrive.
    Answer answer;
    BackHook::install(shown(), answer.decide());
    send(Source::escape);
    send(Source::altLeft);
    send(Source::backArrow);
    EXPECT_EQ(answer.asked, 1) << "one question at a time";
    EXPECT_EQ(router->location(), QStringLiteral("/file/fileChild"));
    answer.release(true);
    // The two requests made meanwhile were dropped, not queued: one yes pops exactly one screen.
    EXPECT_EQ(router->location(), QStringLiteral("/file"));

    // The screen changed while the hook was asking: the late yes pops nothing.
    router->go(QStringLiteral("/file/fileChild"));
    Answer slow;
    BackHook::install(shown(), slow.decide());
    send(Source::escape);
    // Going away and back restores the same location, but the screen that was asked about has left
    // the stack in between. An answer must therefore be matched to its screen; comparing locations
    // would let the late yes pop the new page.
    router->go(QStringLiteral("/file"));
    router->go(QStringLiteral("/file/fileChild"));
    slow.release(true);
    EXPECT_EQ(router->location(), QStringLiteral("/file/fileChild"));
}

TEST_F(BackHookTest, AHookAnswersForItsOwnNavigatorOnly)
{
    // The back arrow of the rail pops the window's navigator, whose top is the shell's frame:
    // the refusing hook of the file page inside the shell is not asked.
    router->go(QStringLiteral("/file"));
    Answer fileAnswer;
    fileAnswer.now = false;
    BackHook::install(shellKey->currentContext(), fileAnswer.decide());
    // The root navigator's top is the shell's frame here, and the rail is looked up inside it.
    auto *rail = rootKey->currentContext()->findChild<QWidget *>(QStringLiteral("rail"));
    ASSERT_NE(rail, nullptr);
    // send() would target the file page, so the rail's request is made by hand.
    spawn(NavigationExt::cpop(rail));
    turn();
    EXPECT_EQ(fileAnswer.asked, 0);
    // A back request on the file page is its hook's to answer.
    send(Source::escape);
    EXPECT_EQ(fileAnswer.asked, 1);

    // A hook on a widget inside the screen counts for that screen.
    router->go(QStringLiteral("/file/fileChild"));
    // The hook sits on a child label while the request goes to the page around it, so the hook has
    // to be found through the screen that contains its widget.
    auto *inner = new QLabel(shown());
    Answer innerAnswer;
    innerAnswer.now = false;
    BackHook::install(inner, innerAnswer.decide());
    send(Source::mouseBack);
    EXPECT_EQ(innerAnswer.asked, 1);
    EXPECT_EQ(router->location(), QStringLiteral("/file/fileChild"));
}

TEST_F(BackHookTest, LeavingTheLogInPageAsksAndEndsTheProgramOnOk)
{
    QWidget *login = shown();
    BackHook::install(login, BackHook::confirmExit(login));
    // Two ways to decline come first, then two confirmations. The same hook serves all four
    // rounds, so it must be able to ask again after either answer. A confirmed exit is recorded
    // with code 0, a declined one records nothing.
    struct Case {
        Source source;
        const char *button; // null: the dialog's own Escape dismisses it
        std::vector<int> exits;
    } cases[] = {
        {Source::escape, "cancelButton", {}},
        {Source::mouseBack, nullptr, {}},
        {Source::altLeft, "okButton", {0}},
        {Source::escape, "okButton", {0}},
    };
    for (const Case &c : cases) {
        // `exits` refers to the fake's own list, so clearing it makes each round count only its
        // own exits.
        exits.clear();
        send(c.source);
        // send() has returned while the hook still waits for the dialog, which is why the dialog
        // can be examined and answered here.
        ModalRoute *dialog = ModalRoute::top(window.get());
        ASSERT_NE(dialog, nullptr) << name(c.source);
        QStringList texts;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            texts << l->text();
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Quorvane"), QStringLiteral("确定要离开吗?")}));
        EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->text(), QStringLiteral("确定"));
        EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(), QStringLiteral("cancel"));
        if (c.button) {
            QTest::mouseClick(dialog->findChild<QPushButton *>(QString::fromLatin1(c.button)), Qt::LeftButton);
        } else {
            // Sent to the dialog's content, this Escape must close the dialog and not count as
            // another back request for the page; the check for no open route below would find a
            // second dialog.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog->content(), &escape);
        }
        turn();
        EXPECT_EQ(ModalRoute::top(window.get()), nullptr) << name(c.source);
        EXPECT_EQ(exits, c.exits) << name(c.source);
        EXPECT_EQ(shown(), login) << "the page stays (the real exit never returns)";
    }
}

} // namespace
