// The user's messages and feedback offscreen against devservice: what each screen shows, what
// the service is asked, and what happens on a refusal or when no reply comes.
#include "user_fixture.h"
#include "settle.h"

#include "base/work_pool.h"
#include "framework/clock.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/modal_route.h"
#include "router/navigation_ext.h"
#include "router/navigator.h"
#include "ui/user/feedback/user_feedback_page.h"
#include "ui/user/messages/message_view_model.h"
#include "ui/user/messages/my_message_page.h"
#include "build_config.h"
#include "ui/home/main_home_page.h"
#include "ui/home/main_home_view_model.h"
#include "file_helper/file_utils.h"
#include "ui/user/user_center_holders.h"
#include "ui/user/user_page.h"
#include "ui/user/select_download_path_page.h"
#include "ui/user/user_settings_page.h"
#include "framework/ui/pop_menu.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "router/route_table.h"
#include "widget/form_widgets.h"

#include "tessik/nativee_global.h"
#include "tessik/tessik_bindings.h"

#include <QMenu>
#include <QRadioButton>
#include <cstring>
#include <QProgressBar>
#include <QTemporaryDir>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace qv;
using namespace qv::test;
using qv::dev::Fault;
using namespace std::chrono_literals;

namespace {

class CentreTest : public UserSessionTest
{
protected:
    // The fakes and the router exist before the base set-up runs, because the container comes from
    // there and overrides() hands the router out. Built later, the override would give a null
    // router.
    void SetUp() override
    {
        opener = std::make_shared<FakeUrlOpener>();
        Platform<UrlOpener>::set(opener);
        picker = std::make_shared<FakeFilePicker>();
        Platform<FilePicker>::set(picker);
        RouterConfig rc;
        rc.navigatorKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
        rc.initialLocation = QStringLiteral("/");
        std::vector<RouteNode> children;
        // The pages behind these locations are empty widgets, since the tests only ask which
        // location was reached. A menu row that leads to a name not listed here has no route to go
        // to.
        for (const char *name : {"myInfo", "dirty", "historyLog", "myShare", "myShareAlbum", "myStar", "myFamilyDisk"})
            children.push_back(
                RouteNode::go(QString::fromLatin1(name), [](const RouteState &) -> QWidget * { return new QWidget; }));
        // Signing out ends at this location.
        rc.routes.push_back(
            RouteNode::go(QStringLiteral("/login"), [](const RouteState &) -> QWidget * { return new QWidget; }));
        rc.routes.push_back(RouteNode::go(
            QStringLiteral("/"), [](const RouteState &) -> QWidget * { return new QWidget; }, std::move(children)));
        router = std::make_shared<GoRouter>(std::move(rc));
        UserSessionTest::SetUp();
        // The scope refers to the container, so it is made after the base set-up and released
        // before the base teardown.
        scope = std::make_unique<ProviderScope>(*container);
        container->read(userViewModelProvider); // the test's own, over the harness's client
        window = std::make_unique<QWidget>();
        window->resize(700, 800);
        auto *l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        // Shows the pages under test. It does not follow the router, so a page stays on it while
        // the router's location changes.
        nav = new Navigator({}, window.get());
        l->addWidget(nav);
        home = new QWidget;
        // The bottom page, from which the others are pushed and to which they return.
        nav->setPages({home});
        window->show();
        QCoreApplication::processEvents();
        // Signing in comes before the lookup of the user id, because the rows the tests add belong
        // to this user.
        signInDemo();
        service().withDb([&](QSqlDatabase &db) {
            // The id is read inside the service's database call. The messages are deleted in the
            // same step, so each test counts only those it adds.
            uid = dev::userByLogin(db, demoAccount().toStdString(), false)->id;
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM dev_messages"));
        });
    }
    // Takes things down against their dependencies: open dialogs first, then the window with its
    // pages, then the scope, and only then the container in the base. The router is let go after
    // the container, whose override shares it.
    void TearDown() override
    {
        closeModals();
        window.reset();
        scope.reset();
        UserSessionTest::TearDown();
        router.reset();
        Platform<UrlOpener>::set(nullptr);
        Platform<FilePicker>::set(nullptr);
    }
    // Adds to the base's list and does not replace it. The router's override captures this and
    // reads the member when it is called, so it returns whatever SetUp() has put there.
    std::vector<Override> overrides() override
    {
        auto v = UserSessionTest::overrides();
        v.push_back(userViewModelProvider.overrideWith(
            [](Ref &ref) -> std::shared_ptr<UserViewModel> { return std::make_shared<TestUserViewModel>(ref); }));
        v.push_back(rootRouter.overrideWith([this](Ref &) { return router; }));
        return v;
    }
    // Handles events while waiting and returns as soon as the condition holds; 30 seconds is only
    // the limit. The result has to be looked at, since a timeout is reported as false and not as a
    // failure.
    static bool until(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }
    // Lets requests that are not awaited go out and their replies arrive and be handled.
    void settle() { ASSERT_TRUE(test::settle(http(), window.get())) << "the client never came to rest"; }

    // Pushes from the page on top, or from home if there is none, and returns once the page is
    // visible. ensureBuilt() then makes its child widgets exist, so tests can look them up by name
    // at once.
    template <class P> P *push(P *page)
    {
        // The two widgets are passed as parameters and not captured: the lambda object is gone
        // after this statement, while the parameters live on in the coroutine until the page
        // closes. For the same reason it is started and not awaited.
        spawn([](QWidget *from, QWidget *to) -> QCoro::Task<> {
            QCoro::Task<std::any> shown = NavigationExt::to(from, to);
            co_await std::move(shown);
        }(nav->top() ? nav->top() : home, page));
        EXPECT_TRUE(until([&] { return page->isVisible(); }));
        page->ensureBuilt();
        return page;
    }
    bool onTop(QWidget *page) { return nav->top() == page; }

    // Adds one message for the signed-in user and returns its id. The text is the title followed
    // by " text", which the tests rely on when they check what is shown.
    std::int64_t addMessage(const std::string &title, int messageType, int taskType, bool read = false, int result = 0)
    {
        std::int64_t id = 0;
        service().withDb([&](QSqlDatabase &db) {
            dev::addMessage(db, uid, title, title + " text", messageType, taskType);
            QSqlQuery q(db);
            // Picks up the row just inserted by the highest id, in the same database call. The
            // read mark and the result are then set by an update, as the insert is given neither.
            q.exec(QStringLiteral("SELECT max(id) FROM dev_messages"));
            q.next();
            id = q.value(0).toLongLong();
            QSqlQuery u(db);
            u.prepare(QStringLiteral("UPDATE dev_messages SET is_read = ?, result = ? WHERE id = ?"));
            u.addBindValue(read ? 1 : 0);
            u.addBindValue(result);
            u.addBindValue(qint64(id));
            u.exec();
        });
        return id;
    }
    // Fetches the messages again and picks one by id. That fetch is a request of its own, so a
    // test that clears the log before calling this has to count one more. A missing id is recorded
    // as a failure and gives an empty message, not a crash.
    Message messageFor(std::int64_t id)
    {
        awaitTask(container->read(messageViewModelProvider)->fetchMessage());
        for (const Message &m : container->read(myMessageProvider).value_or(QList<Message>()))
            if (m.messageId == id)
                return m;
        ADD_FAILURE() << "no message " << id;
        return {};
    }
    // Level 0 is the user's entry and level 1 a reply to it; only a reply gets the reply text. The
    // time matters, because the page matches replies to entries by it.
    void addFeedbackRow(std::int64_t feedbackId, int level, const std::string &text, qint64 createTime, bool read)
    {
        service().withDb([&](QSqlDatabase &db) {
            dev::addFeedback(db, uid, feedbackId, level, text, level == 1 ? "回复" : "", createTime, read);
        });
    }
    // Empty both when there is no host and when the host shows nothing, so tests can use isEmpty()
    // for "no toast".
    QString toast()
    {
        SnackBarHost *host = SnackBarHost::of(window.get(), false);
        return host && host->isShowing() ? host->currentText() : QString();
    }
    // Repeats because another toast may take the place of the one hidden. A leftover would
    // otherwise be taken for the result of the next step.
    void clearToasts()
    {
        if (SnackBarHost *host = SnackBarHost::of(window.get(), false))
            while (host->isShowing())
                host->hideCurrentSnackBar();
    }
    // Dismisses from the top down until no dialog is left. It is also called by the teardown,
    // where the window may never have been made, hence the check for null.
    void closeModals()
    {
        while (ModalRoute *r = window ? ModalRoute::top(window.get()) : nullptr)
            r->dismiss();
        QCoreApplication::processEvents();
    }
    // Finds a widget anywhere in the window by name and gives null if there is none. Dialogs are
    // found too, so it tells whether a sheet is open.
    template <class W = QWidget> W *inWindow(const QString &name) { return window->findChild<W *>(name); }

    std::int64_t uid = 0;
    // Records addresses in place of opening a browser; cleared by the tests before each count.
    std::shared_ptr<FakeUrlOpener> opener;
    // Answers the folder chooser with whatever its directory member holds and counts how often it
    // was asked.
    std::shared_ptr<FakeFilePicker> picker;
    std::shared_ptr<GoRouter> router;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    // Belongs to the window and is not to be used after the window is reset.
    Navigator *nav = nullptr;
    QWidget *home = nullptr;
};

// ---- messages -------------------------------------------------------------------------------

TEST_F(CentreTest, MessageBottomBarFollowsResultAndTaskType)
{
    using Bar = MessageDetailsPage::BottomBar;
    // The result is looked at first: 1 is joined and 2 is declined whatever the task type. With
    // another result the task type decides, so {3, 2} gives the answer buttons and {5, 0} gives an
    // empty bar.
    struct Case {
        int result;
        int taskType;
        Bar bar;
    } cases[] = {
        {1, 1, Bar::joined},        {1, 0, Bar::joined},        {2, 1, Bar::declined}, {2, 0, Bar::declined},
        {0, 1, Bar::answerButtons}, {3, 2, Bar::answerButtons}, {0, 0, Bar::empty},    {5, 0, Bar::empty},
    };
    for (const Case &c : cases) {
        Message m;
        m.messageId = 1;
        m.title = QStringLiteral("t");
        // A message already read must not send a read request, which the count after the loop
        // confirms for all eight cases.
        m.isRead = true;
        m.messageResult = c.result;
        m.taskType = c.taskType;
        EXPECT_EQ(MessageDetailsPage::bottomBar(m), c.bar) << c.result << "/" << c.taskType;
        // The page is never shown, so the checks ask isVisibleTo(&page), which tells whether a
        // part would be visible if the page were. isVisible() would be false for all of them.
        MessageDetailsPage page(m, nullptr, container.get());
        page.ensureBuilt();
        const bool text = c.bar == Bar::joined || c.bar == Bar::declined;
        EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("result"))->isVisibleTo(&page), text);
        EXPECT_EQ(page.findChild<QPushButton *>(QStringLiteral("accept"))->isVisibleTo(&page),
                  c.bar == Bar::answerButtons);
        EXPECT_EQ(page.findChild<QPushButton *>(QStringLiteral("decline"))->isVisibleTo(&page),
                  c.bar == Bar::answerButtons);
        // The bar keeps its height in each case, also when it is empty, so the text above does not
        // move.
        EXPECT_EQ(page.findChild<QWidget *>(QStringLiteral("bottomBar"))->height(), 66);
    }
    EXPECT_EQ(requestsTo("/user/message/read"), 0) << "read messages send nothing";
}

TEST_F(CentreTest, OpeningAMessageReadsItOnlyWhenUnreadAndShowsItsTextsPlain)
{
    // The title holds markup on purpose; the labels must show the tags as characters.
    const auto unread = addMessage("<b>unread</b>", 1, 0);
    const auto read = addMessage("read", 0, 0, true);
    auto *list = push(new MyMessagePage(nullptr, container.get()));
    // Waits for the list page's own fetch, so that it cannot arrive after the log is cleared and
    // be counted below.
    ASSERT_TRUE(until([&] { return list->model()->rowCount() == 2; }));
    service().clearLog();

    // messageFor() runs before the page is made and accounts for the one fetch expected here.
    auto *page = push(new MessageDetailsPage(messageFor(read), nullptr, container.get()));
    settle();
    EXPECT_EQ(requestsTo("/user/message/read"), 0);
    EXPECT_EQ(requestsTo("/user/message"), 1) << "only the test's own fetch";
    spawn(NavigationExt::cpop(page));
    ASSERT_TRUE(until([&] { return onTop(list); }));

    service().clearLog();
    page = push(new MessageDetailsPage(messageFor(unread), nullptr, container.get()));
    // Two fetches this time: the one of messageFor() and the one that follows the read request.
    ASSERT_TRUE(until([&] { return requestsTo("/user/message") == 2; })) << "the read request's fetch";
    ASSERT_EQ(requestsTo("/user/message/read"), 1);
    // The id travels as a string in "data", not as a number.
    EXPECT_EQ(service().requestsTo("/user/message/read").front().json()["data"], std::to_string(unread));
    auto *title = page->findChild<QLabel *>(QStringLiteral("messageTitle"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<b>unread</b>"));
    EXPECT_TRUE(title->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("messageText"))->text(), QStringLiteral("<b>unread</b> text"));
    // The list page lies behind and reads this provider. The mark changes there because of the new
    // fetch, without the page asking for anything itself.
    ASSERT_TRUE(until([&] {
        const auto held = container->read(myMessageProvider);
        return held && std::all_of(held->begin(), held->end(), [](const Message &m) { return m.isRead; });
    })) << "the list behind follows the fetch";
}

TEST_F(CentreTest, LongPressOpensTheSheetByHoldRightClickOrMenuKey)
{
    // Installed before the page is made, so that the page's timers run on this clock. A hold then
    // takes no real time and its length is exact.
    FakeClock clock;
    ClockOverride installed(clock);
    addMessage("a", 0, 0);
    auto *list = push(new MyMessagePage(nullptr, container.get()));
    ASSERT_TRUE(until([&] { return list->model()->rowCount() == 1; }));
    QListView *view = list->listView();
    const QPoint at = view->visualRect(list->model()->index(0)).center();
    // Three ways open the sheet and one does not; the short click stands among them to show that a
    // press below the hold time still opens the message.
    enum How { hold, shortClick, rightClick, menuKey };
    for (How how : {hold, shortClick, rightClick, menuKey}) {
        switch (how) {
        case hold:
            // The button stays down for exactly the hold time, which is enough. The release that
            // follows must not open the message as well, as the check for the list on top shows.
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
            clock.advance(MyMessagePage::kHoldTime);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
            break;
        case shortClick:
            // Half the hold time: the timer has not run out, so the release makes it a click.
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
            clock.advance(MyMessagePage::kHoldTime / 2);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
            break;
        case rightClick:
            QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
            QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
            break;
        case menuKey:
            // The key acts on the current row, which has to be set first, as no mouse press has
            // chosen it.
            view->setCurrentIndex(list->model()->index(0));
            QTest::keyClick(view, Qt::Key_Menu);
            break;
        }
        QCoreApplication::processEvents();
        if (how == shortClick) {
            ASSERT_TRUE(until([&] { return qobject_cast<MessageDetailsPage *>(nav->top()) != nullptr; }))
                << "a click opens it";
            EXPECT_FALSE(inWindow(QStringLiteral("messageOperationSheet")));
            // Goes back to the list, because the next way is tried on the same row.
            spawn(NavigationExt::cpop(nav->top()));
            ASSERT_TRUE(until([&] { return onTop(list); }));
        } else {
            // The sheet lies over the window and is no page of the navigator, so the list is still
            // on top.
            ASSERT_TRUE(until([&] { return inWindow(QStringLiteral("messageOperationSheet")) != nullptr; })) << how;
            EXPECT_TRUE(onTop(list)) << how;
            closeModals();
            ASSERT_TRUE(until([&] { return inWindow(QStringLiteral("messageOperationSheet")) == nullptr; }));
        }
    }
}

TEST_F(CentreTest, DeletingFromTheSheet)
{
    // A refusal is an answer: it is shown, and the list is fetched again although the sheet stays
    // open. Without any reply nothing is shown and nothing is fetched.
    struct Case {
        const char *name;
        Fault::Kind fault;
        bool closes;
        bool toasts;
        int fetches;
    } cases[] = {
        {"accepted", Fault::None, true, true, 1},
        {"refused", Fault::CodeInBody, false, true, 1},
        {"no reply", Fault::Drop, false, false, 0},
    };
    for (const Case &c : cases) {
        // The sheet of the case before goes a turn after its route closed.
        ASSERT_TRUE(until([&] { return inWindow(QStringLiteral("messageOperationSheet")) == nullptr; }));
        // A new message for each case, since the accepted deletion removes its own.
        const auto id = addMessage(c.name, 0, 0, true);
        // The fetch inside messageFor() is finished before the sheet opens, and the log is cleared
        // after that, so the fetches counted below come from the deletion alone.
        spawn(showBottomMessageOpertaionDialog(home, messageFor(id)));
        ASSERT_TRUE(until([&] { return inWindow(QStringLiteral("messageOperationSheet")) != nullptr; }));
        auto *shown = inWindow(QStringLiteral("messageOperationSheet"));
        clearToasts();
        service().clearLog();
        if (c.fault != Fault::None)
            service().setFault(Fault{.kind = c.fault, .code = 500, .pathPrefix = "/user/message/delete", .times = 1});
        shown->findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
        ASSERT_TRUE(until([&] { return requestsTo("/user/message/delete") == 1; })) << c.name;
        // Two of the cases expect that something does not happen. That can be told only after the
        // replies have arrived and been handled.
        settle();
        EXPECT_EQ(inWindow(QStringLiteral("messageOperationSheet")) == nullptr, c.closes) << c.name;
        EXPECT_EQ(!toast().isEmpty(), c.toasts) << c.name;
        EXPECT_EQ(requestsTo("/user/message"), c.fetches) << c.name;
        EXPECT_EQ(service().requestsTo("/user/message/delete").front().json()["data"], std::to_string(id));
        // The fault and the sheet are removed so that the next case starts without either; in two
        // cases the sheet is still open here.
        service().clearFault();
        closeModals();
    }
}

TEST_F(CentreTest, ClearingAll)
{
    addMessage("a", 0, 0);
    addMessage("b", 0, 0);
    auto *list = push(new MyMessagePage(nullptr, container.get()));
    ASSERT_TRUE(until([&] { return list->model()->rowCount() == 2; }));
    auto *clear = list->findChild<QToolButton *>(QStringLiteral("clearButton"));
    EXPECT_TRUE(clear->isVisibleTo(list));
    // Used for the refused and the accepted attempt. The ASSERT inside leaves only this lambda;
    // the waits that follow in the test catch a question that never came.
    auto confirm = [&] {
        clear->click();
        ASSERT_TRUE(until([&] { return inWindow<QPushButton>(QStringLiteral("okButton")) != nullptr; }));
        inWindow<QPushButton>(QStringLiteral("okButton"))->click();
    };

    // Cancelled: nothing is sent.
    clear->click();
    ASSERT_TRUE(until([&] { return inWindow<QPushButton>(QStringLiteral("cancelButton")) != nullptr; }));
    // Cleared after the question is open and before it is answered, so whatever the cancel sends
    // would be seen.
    service().clearLog();
    inWindow<QPushButton>(QStringLiteral("cancelButton"))->click();
    settle();
    EXPECT_EQ(requestsTo("/user/message/clearAll"), 0);

    // Refused: the list stays and the reply is shown.
    service().setFault(
        Fault{.kind = Fault::CodeInBody, .code = 500, .pathPrefix = "/user/message/clearAll", .times = 1});
    confirm();
    ASSERT_TRUE(until([&] { return requestsTo("/user/message/clearAll") == 1; }));
    settle();
    // The rows are taken away only after the service has agreed, so a refusal has nothing to
    // restore.
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_FALSE(toast().isEmpty());
    service().clearFault();

    // Accepted: empty at once, no fetch; the button goes with the rows.
    service().clearLog();
    confirm();
    // The provider holds an optional list: no value means not loaded, which is different from an
    // empty list, so both are checked.
    ASSERT_TRUE(
        until([&] { return container->read(myMessageProvider) && container->read(myMessageProvider)->isEmpty(); }));
    settle();
    // The list is emptied on the client's side; a fetch would only bring back what is already
    // known.
    EXPECT_EQ(requestsTo("/user/message"), 0);
    EXPECT_FALSE(clear->isVisibleTo(list));
    EXPECT_TRUE(list->findChild<QWidget *>(QStringLiteral("empty"))->isVisibleTo(list));
}

TEST_F(CentreTest, AcceptingReloadsTheFoldersDecliningDoesNot)
{
    // Both answers go through the same steps, so that the reload of the folders is the only
    // difference in the expected requests besides resultOk.
    for (const bool accept : {true, false}) {
        // Result 0 with task type 1 is what makes the page show its two answer buttons.
        const auto id = addMessage(accept ? "invite a" : "invite b", 1, 1, true);
        auto *page = push(new MessageDetailsPage(messageFor(id), nullptr, container.get()));
        // After messageFor(), whose fetch is of no interest here.
        service().clearLog();
        page->findChild<QPushButton *>(accept ? QStringLiteral("accept") : QStringLiteral("decline"))->click();
        ASSERT_TRUE(until([&] { return onTop(home); })) << "the page closes";
        // Read as soon as the page has closed, without letting the client settle: the reload has
        // to be under way by then.
        EXPECT_EQ(requestsTo("/cloudFile/searchCloudFile"), accept ? 1 : 0);
        ASSERT_EQ(requestsTo("/user/message/action"), 1);
        const Json body = service().requestsTo("/user/message/action").front().json();
        EXPECT_EQ(body["data"], std::to_string(id));
        // The answer itself is a boolean inside "other", while the message id is again a string in
        // "data".
        EXPECT_EQ(body["other"]["resultOk"], accept);
    }
    // No reply: the page stays.
    const auto id = addMessage("invite c", 1, 1, true);
    auto *page = push(new MessageDetailsPage(messageFor(id), nullptr, container.get()));
    service().setFault(Fault{.kind = Fault::Drop, .pathPrefix = "/user/message/action", .times = 1});
    page->findChild<QPushButton *>(QStringLiteral("accept"))->click();
    // At least one, as this wait only makes sure that the lost request was sent; what matters is
    // the page staying afterwards.
    ASSERT_TRUE(until([&] { return requestsTo("/user/message/action") >= 1; }));
    settle();
    EXPECT_TRUE(onTop(page));
}

TEST_F(CentreTest, AFetchThatAnswersLastUndoesNeitherALaterFetchNorAClear)
{
    auto vm = container->read(messageViewModelProvider);
    // meanwhile runs while the first fetch's answer is held back. titles is what must remain after
    // that answer arrives: it lists only "old", so taking it would lose "new" in one case and
    // bring back a cleared list in the other.
    struct Case {
        const char *name;
        std::function<void()> meanwhile;
        std::vector<std::string> titles;
    } cases[] = {
        {"a later fetch",
         [&] {
             addMessage("new", 0, 0);
             awaitTask(vm->fetchMessage());
         },
         {"new", "old"}},
        {"clearing all", [&] { awaitTask(vm->clearAll(window.get())); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with no messages, so "old" is the only one when the first fetch is
        // answered.
        service().withDb([](QSqlDatabase &db) { QSqlQuery(db).exec(QStringLiteral("DELETE FROM dev_messages")); });
        addMessage("old", 0, 0);
        // The first fetch's list is made at once and sent only after the other step's reply.
        service().setFault(Fault{.kind = Fault::Hold, .pathPrefix = "/user/message", .times = 1});
        // The task starts running when it is created and is kept to be awaited later. Awaiting it
        // here would wait for a reply that is released only further down.
        QCoro::Task<void> first = vm->fetchMessage();
        // Makes sure the held answer is already composed, without the later message. The fault was
        // for one request only, so the requests of meanwhile() pass, although
        // /user/message/clearAll begins with the same path.
        ASSERT_TRUE(until([&] { return service().heldAnswers() == 1; }));
        c.meanwhile();
        service().releaseHeld();
        // The late reply has been handled in full once this returns; only then are the titles
        // worth reading.
        awaitTask(std::move(first));
        std::vector<std::string> titles;
        for (const Message &m : container->read(myMessageProvider).value_or(QList<Message>()))
            titles.push_back(m.title.toStdString());
        // Sorted because the order of the list is not what is tested; the expected titles are
        // written in sorted order.
        std::ranges::sort(titles);
        EXPECT_EQ(titles, c.titles);
        clearToasts();
    }
}

// ---- feedback -------------------------------------------------------------------------------

TEST_F(CentreTest, FeedbackRowsAreTheUsersEntriesFlaggedByUnreadRepliesOfTheSameTime)
{
    // The service's own entries would change the row count and the flags, so the table starts
    // empty.
    service().withDb([](QSqlDatabase &db) { QSqlQuery(db).exec(QStringLiteral("DELETE FROM dev_feedback")); });
    // A reply flags an entry when it is unread and has the entry's time. Entry 1 at 3000 has an
    // unread reply at 3000 and is flagged; the reply of entry 3 is unread too, but at 1500 against
    // 1000.
    addFeedbackRow(1, 0, "answered, unread", 3000, true);
    addFeedbackRow(1, 1, "reply 1", 3000, false);
    addFeedbackRow(2, 0, "answered, read", 2000, true);
    addFeedbackRow(2, 1, "reply 2", 2000, true);
    addFeedbackRow(3, 0, "reply at another time", 1000, true);
    addFeedbackRow(3, 1, "reply 3", 1500, false);
    // Has no reply of its own and is flagged all the same, through the unread reply to entry 1 at
    // the same time. The feedback id takes no part in the match.
    addFeedbackRow(4, 0, "same time as 1", 3000, true);
    // Neither an entry nor a reply: it is missing from the four rows and from the three replies
    // counted at the end.
    addFeedbackRow(5, 2, "level 2", 900, false);
    auto *page = push(new UserFeedbackPage(nullptr, container.get()));
    ASSERT_TRUE(until([&] { return page->model()->rowCount() == 4; }));
    const Json body = service().requestsTo("/user/feedback/operation").front().json();
    EXPECT_EQ(body["operation"], 1);
    // Page and size are sent as strings.
    EXPECT_EQ(body["other"], (Json{{"page", "0"}, {"size", "100"}}));
    // Keyed by text, so the check does not depend on the order of the rows.
    QMap<QString, bool> flags;
    for (int i = 0; i < page->model()->rowCount(); ++i)
        flags[page->model()->at(i).messages] = page->hasUnreadReply(i);
    EXPECT_EQ(flags,
              (QMap<QString, bool>{{QStringLiteral("answered, unread"), true},
                                   {QStringLiteral("answered, read"), false},
                                   {QStringLiteral("reply at another time"), false},
                                   {QStringLiteral("same time as 1"), true}}));
    EXPECT_EQ(container->read(feedbackReplyDataProvider).size(), 3) << "level 1 only";
}

TEST_F(CentreTest, FeedbackTextIsAtMost256CharactersAsTheUserCountsThem)
{
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // one
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The limit counts characters as the user sees them. A QString counts UTF-16 units, of which
    // an emoji needs more than one, so a limit on its size would cut the 256 emoji that must be
    // kept whole.
    struct Case {
        const char *name;
        QString typed;
        QString kept;
    } cases[] = {
        {"256 CJK", QString(256, QChar(0x4E2D)), QString(256, QChar(0x4E2D))},
        {"257 CJK", QString(257, QChar(0x4E2D)), QString(256, QChar(0x4E2D))},
        {"256 emoji", smile.repeated(256), smile.repeated(256)},
        {"257 emoji", smile.repeated(257), smile.repeated(256)},
        {"joined emoji", family.repeated(256) + QStringLiteral("x"), family.repeated(256)},
    };
    auto *page = push(new UserFeedbackPage(nullptr, container.get()));
    for (const Case &c : cases) {
        // Started and not awaited, because the dialog stays open until closeModals() dismisses it.
        spawn(createUserFeedback(page, container.get()));
        ASSERT_TRUE(until([&] { return inWindow<QLineEdit>(QStringLiteral("field0")) != nullptr; }));
        auto *field = inWindow<QLineEdit>(QStringLiteral("field0"));
        // Put in at the cursor as one edit, like a paste, so the field has to shorten a long text
        // and not merely refuse further keys.
        field->insert(c.typed);
        EXPECT_EQ(field->text(), c.kept) << c.name;
        // Counted with the program's own function: 257 typed characters give min(256, 257) = 256,
        // and the joined emoji followed by "x" lose exactly the "x".
        EXPECT_EQ(userCharacters(field->text()), std::min(256, userCharacters(c.typed))) << c.name;
        closeModals();
        // The old field must be gone, or the next case would find it and add to its text.
        ASSERT_TRUE(until([&] { return inWindow<QLineEdit>(QStringLiteral("field0")) == nullptr; }));
    }
}

TEST_F(CentreTest, SendingFeedbackAndReadingItsReply)
{
    auto *page = push(new UserFeedbackPage(nullptr, container.get()));
    // Waits for the page's first list request, so that it is not counted among those of the first
    // submission.
    ASSERT_TRUE(until([&] { return requestsTo("/user/feedback/operation") == 1; }));
    // Goes through the button and the dialog as a user does. The log is cleared at the start,
    // which is why the checks after each call can count from zero, and it returns only when the
    // follow-up fetches have been handled.
    auto send = [&](const QString &text) {
        clearToasts();
        service().clearLog();
        page->findChild<QPushButton *>(QStringLiteral("createFeedback"))->click();
        ASSERT_TRUE(until([&] { return inWindow<QLineEdit>(QStringLiteral("field0")) != nullptr; }));
        inWindow<QLineEdit>(QStringLiteral("field0"))->insert(text);
        inWindow<QPushButton>(QStringLiteral("okButton"))->click();
        ASSERT_TRUE(until([&] { return requestsTo("/user/feedback") == 1; }));
        settle();
    };
    // Empty text goes out too; the service refuses it: nothing shown, no fetch.
    send(QString());
    const Json sent = service().requestsTo("/user/feedback").front().json();
    // The one text typed fills both fields of the request, so an empty text leaves both empty.
    EXPECT_EQ(sent["title"], "");
    EXPECT_EQ(sent["message"], "");
    EXPECT_TRUE(toast().isEmpty());
    EXPECT_EQ(requestsTo("/user/feedback/operation"), 0);
    EXPECT_EQ(page->model()->rowCount(), 0);

    send(QStringLiteral("<i>slow</i> uploads"));
    EXPECT_FALSE(toast().isEmpty());
    // The new row comes from the fetch that follows an accepted submission; the refused one above
    // made no such fetch.
    ASSERT_TRUE(until([&] { return page->model()->rowCount() == 1; }));
    EXPECT_TRUE(page->hasUnreadReply(0)) << "devservice answers at once";

    // The reply sheet: the reply listed, then a fetch that clears the flag.
    service().clearLog();
    // Passes the entry as it is now listed. The sheet stays open while the checks run, so it is
    // started and not awaited.
    spawn(showBottomFeedbackReplyDialog(page, page->model()->at(0)));
    ASSERT_TRUE(until([&] { return inWindow(QStringLiteral("heading")) != nullptr; }));
    auto *text = inWindow<QLabel>(QStringLiteral("replyText"));
    ASSERT_TRUE(text);
    // The reply is shown as plain characters, like the messages, whatever markup it holds.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_FALSE(text->text().isEmpty());
    const Json asked = service().requestsTo("/user/feedback/operation").front().json();
    // The same path serves both uses: operation 1 lists the feedback, and operation 2 asks for the
    // replies to one entry.
    EXPECT_EQ(asked["operation"], 2);
    EXPECT_EQ(asked["feedbackId"], page->model()->at(0).feedbackId);
    // The page behind loses its flag while the sheet is still open, since both look at the same
    // providers.
    ASSERT_TRUE(until([&] { return !page->hasUnreadReply(0); }));
    closeModals();

    // Refused: "adminNotReply".
    service().setFault(
        Fault{.kind = Fault::CodeInBody, .code = 500, .pathPrefix = "/user/feedback/operation", .times = 1});
    spawn(showBottomFeedbackReplyDialog(page, page->model()->at(0)));
    ASSERT_TRUE(until([&] {
        auto *none = inWindow<QLabel>(QStringLiteral("adminNotReply"));
        // Existing is not enough; the label has to be the part that is shown.
        return none && none->isVisible();
    }));
    EXPECT_FALSE(inWindow(QStringLiteral("heading")));
    service().clearFault();
}

// ---- settings -------------------------------------------------------------------------------

TEST_F(CentreTest, DownloadFolderPicks)
{
    // A folder that exists and can be written to, removed again at the end of the test.
    QTemporaryDir writable;
    const QString before = QStringLiteral("/kept/before");
    // Need not exist: a stored path is not checked here, only a newly picked one.
    awaitTask(Settings::defaultFileSavePath(before));
    // No value stands for a cancelled chooser, and an empty path is treated the same way. A folder
    // that is missing keeps the old setting and says so. The writable one comes last because it
    // changes the setting that the other cases expect to find unchanged.
    struct Case {
        const char *name;
        std::optional<QString> picked;
        QString stored;
        bool toasts;
    } cases[] = {
        {"cancelled", std::nullopt, before, false},
        {"empty", QString(), before, false},
        {"missing", QStringLiteral("/no/such/folder"), before, true},
        {"writable", writable.path(), writable.path(), false},
    };
    auto *page = push(new DownloadConfig(nullptr, container.get()));
    auto *row = page->findChild<QPushButton *>(QStringLiteral("folderRow"));
    for (const Case &c : cases) {
        clearToasts();
        picker->directory = c.picked;
        row->click();
        // Shows that the click reached the chooser; without it, "nothing changed" would pass for a
        // row that does nothing. The count is put back for the next case.
        ASSERT_TRUE(until([&] { return picker->directoryPicks > 0; }));
        picker->directoryPicks = 0;
        // The choice is stored through the settings file, off the UI loop.
        settle();
        (void)until([&] {
            return Settings::defaultFileSavePath() == c.stored
                && row->findChild<QLabel *>(QStringLiteral("subtitle"))->text() == c.stored
                && !toast().isEmpty() == c.toasts;
        });
        // The wait before this is not asserted. The three checks repeat its parts one by one, so a
        // failure names the one that is wrong.
        EXPECT_EQ(Settings::defaultFileSavePath(), c.stored) << c.name;
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("subtitle"))->text(), c.stored) << c.name;
        EXPECT_EQ(!toast().isEmpty(), c.toasts) << c.name;
        if (c.toasts) {
            EXPECT_TRUE(toast().contains(*c.picked)) << "the toast names the folder";
        }
    }
}

// The chooser lists folders on a thread of its own, never the work pool's (a listing that hangs
// on a dead mount would hold a pool thread and the exit), its loading state showing while a
// listing runs, and keeps the window going meanwhile. One listing runs at a time: a folder opened
// meanwhile waits, replaced by one opened after it, and a listing of a folder the user has walked
// away from is dropped.
TEST_F(CentreTest, DownloadFolderChooserListsOnItsOwnThreadOneAtATimeAndDropsStaleListings)
{
    // What the listing thread and the test share, held by a shared pointer because a listing may
    // still be running when the test's own variables are gone. All access by the two helpers and
    // the listing goes through the mutex.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        QSet<QString> open; // folders whose listing may end
        // One entry for each listing that began, in order. Counting a folder in it tells whether
        // its listing ever ran.
        QStringList asked;
        bool onUiThread = false;
    };
    auto gate = std::make_shared<Gate>();
    const Qt::HANDLE ui = QThread::currentThreadId();
    // Takes the place of reading the disk. It notes the folder and then blocks until the test
    // opens the gate for it, which makes a hanging listing repeatable. The result is named after
    // the folder, as "c-child" for c, so a stale result can be told from the right one.
    std::function<QStringList(const QString &)> list = [gate, ui](const QString &folder) {
        std::unique_lock lock(gate->mutex);
        gate->asked << folder;
        // Once true it stays true, so one check at the end covers each listing.
        gate->onUiThread = gate->onUiThread || QThread::currentThreadId() == ui;
        // The condition is tested under the lock before waiting, so a folder released before its
        // listing begins does not block at all.
        gate->released.wait(lock, [&] { return gate->open.contains(folder); });
        return QStringList{QFileInfo(folder).fileName() + QStringLiteral("-child")};
    };
    const auto asked = [gate](const QString &folder) {
        std::lock_guard lock(gate->mutex);
        return gate->asked.count(folder);
    };
    const auto release = [gate](const QString &folder) {
        std::lock_guard lock(gate->mutex);
        gate->open << folder;
        gate->released.notify_all();
    };
    // A container of its own, so that only this page gets the blocking listing.
    ProviderContainer own(std::vector<Override>{localSubfoldersProvider.overrideWithValue(list)});
    const QString a = QStringLiteral("/chooser/a"), b = QStringLiteral("/chooser/b"), c = QStringLiteral("/chooser/c");
    // A failed step still lets the listing go.
    const std::shared_ptr<void> releaseAll(nullptr, [&](void *) {
        // A shared pointer made from null still calls its deleter at the end of the scope, also
        // when an ASSERT leaves the test early. A blocked thread is let go this way.
        for (const QString &folder : {a, b, c})
            release(folder);
    });
    // The folder does not exist on disk; the replaced listing is the only thing that answers for
    // it.
    auto page = std::make_unique<SelectDownloadPathPage>(QDir(a), window.get(), &own);
    page->resize(window->size());
    page->show();
    page->ensureBuilt();
    auto *loading = page->findChild<QWidget *>(QStringLiteral("loading"));
    ASSERT_TRUE(loading);
    // From here on the listing of a is inside its wait, so the loading state can be examined for
    // as long as needed.
    ASSERT_TRUE(until([&] { return asked(a) == 1; }));
    EXPECT_FALSE(page->listed());
    EXPECT_TRUE(loading->isVisible());
    EXPECT_FALSE(page->listView()->isVisible());
    // A listing running on the pool would be counted here as an active thread, because it is
    // blocked at this moment.
    EXPECT_EQ(workPool().activeThreadCount(), 0) << "the listing holds a thread of the work pool";
    // A picture for a person to look at, when asked for.
    const QString pictures = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        QCoreApplication::sendPostedEvents(); // the layout, before the picture
        window->grab().save(pictures + QStringLiteral("/select_download_path_listing.png"));
    }

    // b waits behind the listing that hangs, and c takes its place.
    page->openFolder(b);
    page->openFolder(c);
    settle();
    // Neither has begun while a is still blocked. b was replaced by c before its turn came.
    EXPECT_EQ(asked(b) + asked(c), 0) << "a second listing ran beside the first";
    // The listing of a now ends and makes room for the waiting one. Its result belongs to a folder
    // that has been left, so it must not be shown.
    release(a);
    ASSERT_TRUE(until([&] { return asked(c) == 1; }));
    EXPECT_FALSE(page->listed()) << "the listing of a, left, was taken";
    release(c);
    // Waits for the loading widget to go as well, since the checks below expect the list in its
    // place.
    ASSERT_TRUE(until([&] { return page->listed() && !loading->isVisible(); }));
    EXPECT_EQ(page->folder(), c);
    EXPECT_EQ(page->model()->rows(), QList<QString>{QStringLiteral("c-child")});
    EXPECT_TRUE(page->listView()->isVisible());
    if (!pictures.isEmpty())
        window->grab().save(pictures + QStringLiteral("/select_download_path_listed.png"));
    settle();
    // Checked after settling, so a listing of b that merely started late would still be found.
    EXPECT_EQ(asked(b), 0) << "the replaced listing ran";
    EXPECT_EQ(page->model()->rows(), QList<QString>{QStringLiteral("c-child")});
    EXPECT_FALSE(gate->onUiThread);
}

TEST_F(CentreTest, SimultaneousDownloadsMenuAndBackgroundSwitch)
{
    auto *page = push(new DownloadConfig(nullptr, container.get()));
    auto *button = page->findChild<QPushButton *>(QStringLiteral("simultaneous"));
    EXPECT_EQ(button->text(), QStringLiteral("5")) << "the default";
    auto *background = page->findChild<SwitchBox *>(QStringLiteral("background"));
    EXPECT_FALSE(background->isChecked());
    // The menu offers 1 to 10, so the stored number is the index plus one: index 0 stores 1 and
    // index 9 stores 10. No index closes the menu without a choice and leaves the 10 of the case
    // before, so the order matters.
    struct Case {
        std::optional<int> index;
        qint64 stored;
    } cases[] = {{0, 1}, {9, 10}, {std::nullopt, 10}, {3, 4}};
    for (const Case &c : cases) {
        button->click();
        // The menu opens after the click and not within it, so it has to be waited for before it
        // is read.
        ASSERT_TRUE(until([] { return openIntPopmenu() != nullptr; }));
        QMenu *menu = openIntPopmenu();
        ASSERT_EQ(menu->actions().size(), 10);
        EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("1"));
        EXPECT_EQ(menu->actions().back()->text(), QStringLiteral("10"));
        if (c.index)
            menu->actions()[*c.index]->trigger();
        // Triggering an action from code does not close the menu, and the case without an index
        // triggers nothing, so it is hidden here in both.
        menu->hide();
        ASSERT_TRUE(until([] { return openIntPopmenu() == nullptr; }));
        // The choice is stored through the settings file, off the UI loop.
        settle();
        (void)until([&] {
            return Settings::simultaneousMaxDownload() == c.stored && button->text() == QString::number(c.stored);
        });
        // These report what the wait above, whose result is ignored, did not reach.
        EXPECT_EQ(Settings::simultaneousMaxDownload(), c.stored);
        EXPECT_EQ(button->text(), QString::number(c.stored));
    }
    background->click();
    ASSERT_TRUE(until([] { return Settings::allowBackgroundDownload(); }));
    background->click();
    ASSERT_TRUE(until([] { return !Settings::allowBackgroundDownload(); }));
}

TEST_F(CentreTest, PlayHistoryUploadSwitchAndItsSyncOutcome)
{
    using Outcome = NetworkConfigPage::SyncOutcome;
    // Any answer counts as done, also a refusal; only a missing reply counts as failed. The switch
    // itself stays on in all three cases.
    struct Case {
        const char *name;
        Fault::Kind fault;
        Outcome outcome;
    } cases[] = {
        {"accepted", Fault::None, Outcome::done},
        {"refused counts as done", Fault::CodeInBody, Outcome::done},
        {"no reply fails", Fault::Drop, Outcome::failed},
    };
    for (const Case &c : cases) {
        // The case before leaves the switch on, and clicking it would then turn it off.
        awaitTask(Settings::allowUploadOpenLog(false));
        // A fresh page each time: the status lives only as long as its page.
        auto *page = push(new NetworkConfigPage(nullptr, container.get()));
        auto *box = page->findChild<SwitchBox *>(QStringLiteral("upload"));
        EXPECT_FALSE(box->isChecked());
        // No status at all until the switch is turned on, which is different from running.
        EXPECT_FALSE(page->shownStatus());
        service().clearLog();
        if (c.fault != Fault::None)
            service().setFault(
                Fault{.kind = c.fault, .code = 500, .pathPrefix = "/cloudFile/openLogOperation", .times = 1});
        box->click();
        // Passes over the running state, whose length depends on the reply, and waits for the
        // outcome.
        ASSERT_TRUE(until([&] { return page->shownStatus() && *page->shownStatus() != Outcome::running; })) << c.name;
        EXPECT_EQ(*page->shownStatus(), c.outcome) << c.name;
        EXPECT_TRUE(Settings::allowUploadOpenLog()) << c.name << ": stays on";
        EXPECT_GE(requestsTo("/cloudFile/openLogOperation"), 1) << c.name;
        service().clearFault();

        // The loop variable is a reference into the array, so comparing addresses picks the last
        // case. The status to be cleared there is the failed one.
        if (&c == &cases[2]) {
            service().clearLog();
            box->click(); // off
            ASSERT_TRUE(until([] { return !Settings::allowUploadOpenLog(); }));
            settle();
            // Turning the switch off removes the old outcome along with it.
            EXPECT_FALSE(page->shownStatus());
            EXPECT_EQ(requestsTo("/cloudFile/openLogOperation"), 0) << "off sends nothing";
        }
        spawn(NavigationExt::cpop(page));
        ASSERT_TRUE(until([&] { return onTop(home); }));
    }
}

// The engine's entry is a plain function pointer, which cannot carry a captured variable, so the
// calls are noted in a global.
std::vector<uint64_t> g_cleared;
// Has the signature the engine's function is called with here: one session number.
void recordClear(uint64_t session)
{
    g_cleared.push_back(session);
}

TEST_F(CentreTest, ClearingTheCacheTellsTheEngineOnceConfirmed)
{
    // The resolver knows a single symbol and gives null for the others, so the page can be tested
    // without the engine's library.
    Platform<TessikBindings>::set(std::make_shared<TessikBindings>([](const char *symbol) -> void * {
        return std::strcmp(symbol, "zelt_session_clear_stream_cache") == 0 ? reinterpret_cast<void *>(&recordClear)
                                                                           : nullptr;
    }));
    // A global keeps its contents between runs of the test in one process, so it is emptied first.
    g_cleared.clear();
    // The session to be cleared is read from the settings; the 42 stored here has to arrive at the
    // engine's function unchanged.
    awaitTask(Settings::downloadEngineSession(42));
    auto *page = push(new UserSettingsPage(nullptr, container.get()));
    auto *clean = page->findChild<QPushButton *>(QStringLiteral("cleanRow"));
    clean->click();
    ASSERT_TRUE(until([&] { return inWindow<QPushButton>(QStringLiteral("cancelButton")) != nullptr; }));
    inWindow<QPushButton>(QStringLiteral("cancelButton"))->click();
    settle();
    EXPECT_TRUE(g_cleared.empty()) << "cancelled";
    clean->click();
    ASSERT_TRUE(until([&] { return inWindow<QRadioButton>(QStringLiteral("choice0")) != nullptr; }));
    // A choice is made before the dialog is confirmed.
    inWindow<QRadioButton>(QStringLiteral("choice0"))->click();
    inWindow<QPushButton>(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(until([&] { return g_cleared.size() == 1; }));
    EXPECT_EQ(g_cleared.front(), 42u);
    EXPECT_FALSE(toast().isEmpty());
    // The base and this fixture's teardown are not told about these bindings, so the test takes
    // them out itself.
    Platform<TessikBindings>::set(nullptr);
}

TEST_F(CentreTest, SignOutAsksFirst)
{
    auto *page = push(new UserSettingsPage(nullptr, container.get()));
    auto *logout = page->findChild<QPushButton *>(QStringLiteral("logoutRow"));
    ASSERT_TRUE(logout);
    logout->click();
    ASSERT_TRUE(until([&] { return inWindow<QPushButton>(QStringLiteral("cancelButton")) != nullptr; }));
    inWindow<QPushButton>(QStringLiteral("cancelButton"))->click();
    settle();
    // The token tells whether the user is signed in; it is still there after the question was
    // cancelled.
    EXPECT_FALSE(Settings::token().isEmpty()) << "cancelled";
    logout->click();
    ASSERT_TRUE(until([&] { return inWindow<QPushButton>(QStringLiteral("okButton")) != nullptr; }));
    inWindow<QPushButton>(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(until([] { return Settings::token().isEmpty(); }));
    // The location changes after the token is gone, so it is waited for separately.
    ASSERT_TRUE(until([&] { return router->location() == QStringLiteral("/login"); }));
    // The quotas belong to the user who left and are dropped with the session.
    EXPECT_FALSE(container->read(vipConfigProvider));
}

TEST_F(CentreTest, AgreementAndHelpAddressesOpenOnlyOverHttp)
{
    struct Case {
        const char *address;
        bool opens;
    } cases[] = {
        {"", false},
        {"http://example.com/a", true},
        {"https://example.com/b", true},
        {"HTTPS://example.com/c", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"https://", false},
    };
    for (const Case &c : cases) {
        // The openings are counted for each address on its own.
        opener->opened.clear();
        EXPECT_EQ(openWebAddress(QString::fromLatin1(c.address)), c.opens) << c.address;
        EXPECT_EQ(opener->opened.size(), c.opens ? 1 : 0) << c.address;
    }
    EXPECT_EQ(UserPage::helpAddress(QString()),
              QStringLiteral("https://") + QString::fromUtf8(build::kWebHost) + QStringLiteral("/2024/01/22/faq/"));
    // A configured address is returned as it is; only an empty one is replaced by the default
    // built from the host name.
    EXPECT_EQ(UserPage::helpAddress(QStringLiteral("https://help.example/")), QStringLiteral("https://help.example/"));
}

// ---- user page ------------------------------------------------------------------------------

TEST_F(CentreTest, StorageProgressIsTheRawQuotientOrZero)
{
    // A quota of 0 gives 0 even with 5,000,000,000 bytes used, which avoids a division by zero.
    // Above the quota the value is not cut: 300 of 100 gives 3.0, and it is left to the progress
    // bar to stop at its end.
    struct Case {
        qint64 used, quota;
        double fraction;
    } cases[] = {{0, 0, 0}, {5'000'000'000, 0, 0}, {50, 100, 0.5}, {300, 100, 3.0}, {0, 100, 0}};
    for (const Case &c : cases) {
        User u;
        u.hasCloudFileSize = c.used;
        EXPECT_DOUBLE_EQ(UserPage::userFileSizeProgress(u, c.quota), c.fraction) << c.used << "/" << c.quota;
    }
}

TEST_F(CentreTest, UserHeaderForEachKindOfUser)
{
    // The bar shows used / quota in thousandths. A member is measured against the larger quota,
    // 500 of 1000 giving 500; another user against the smaller one, 50 of 100 giving 500 too; 300
    // of 100 stops at 1000.
    struct Case {
        const char *name;
        QString nickname;
        int isVip;
        qint64 used;
        qint64 maxQuota, minQuota;
        QString shownName;
        int bar; // of 1000
    } cases[] = {
        {"member", QStringLiteral("<b>Ann</b>"), 1, 500, 1000, 100, QStringLiteral("<b>Ann</b>"), 500},
        {"not a member uses the smaller quota", QStringLiteral("Bob"), 0, 50, 1000, 100, QStringLiteral("Bob"), 500},
        {"empty nickname", QString(), 0, 0, 1000, 100, QStringLiteral("U_NewFriend"), 0},
        {"quota 0", QStringLiteral("Cy"), 0, 5000, 1000, 0, QStringLiteral("Cy"), 0},
        {"above the quota", QStringLiteral("Di"), 0, 300, 1000, 100, QStringLiteral("Di"), 1000},
    };
    auto *page = push(new UserPage(nullptr, container.get()));
    for (const Case &c : cases) {
        User u = container->read(userProvider).value_or(User());
        u.nickname = c.nickname;
        u.isVip = c.isVip;
        u.hasCloudFileSize = c.used;
        // Set for every case, so a hidden expiry date is the result of isVip and not of a missing
        // time.
        u.vipTime = 1'700'000'000'000;
        VipConfig vip;
        vip.userMaxHaveSize = c.maxQuota;
        vip.userMinHaveSize = c.minQuota;
        // The state is put into the providers directly; the page follows it without a request to
        // the service.
        container->notifier(userProvider).setState(u);
        container->notifier(vipConfigProvider).setState(vip);
        QCoreApplication::processEvents();
        // The header may be made anew for the changed state, so the parts are built and looked up
        // again in each case.
        page->ensureBuilt();
        ASSERT_TRUE(until([&] { return page->findChild<QLabel *>(QStringLiteral("nickname")) != nullptr; }));
        auto *header = page->findChild<QWidget *>(QStringLiteral("userHeader"));
        ASSERT_TRUE(until([&] { return page->findChild<QLabel *>(QStringLiteral("nickname"))->text() == c.shownName; }))
            << c.name;
        EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("nickname"))->textFormat(), Qt::PlainText);
        EXPECT_EQ(header->findChild<QWidget *>(QStringLiteral("crown"))->isVisibleTo(page), c.isVip == 1) << c.name;
        EXPECT_EQ(header->findChild<QLabel *>(QStringLiteral("expiry"))->isVisibleTo(page), c.isVip == 1) << c.name;
        // The same choice as the page has to make, written out for the expected text.
        const qint64 quota = c.isVip == 1 ? c.maxQuota : c.minQuota;
        EXPECT_EQ(header->findChild<QLabel *>(QStringLiteral("size"))->text(),
                  FileUtils::filesize(c.used) + QStringLiteral(" / ") + FileUtils::filesize(quota))
            << c.name;
        EXPECT_EQ(header->findChild<QProgressBar *>(QStringLiteral("sizeBar"))->value(), c.bar) << c.name;
    }
    // No quota configuration: only the loading placeholder.
    container->notifier(vipConfigProvider).setState(std::nullopt);
    // Without the quotas the rest of the page is hidden, which is why the tests of the page
    // further down first set an empty VipConfig.
    ASSERT_TRUE(until([&] { return page->findChild<QWidget *>(QStringLiteral("loading"))->isVisibleTo(page); }));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("scroll"))->isVisibleTo(page));
}

TEST_F(CentreTest, MessageBadgeCountsUnread)
{
    container->notifier(vipConfigProvider).setState(VipConfig());
    auto *page = push(new UserPage(nullptr, container.get()));
    auto *badge = page->findChild<CountBadge *>(QStringLiteral("messageBadge"));
    ASSERT_TRUE(badge);
    // Makes unread messages first and read ones after them, with ids counted from 1. messages(3,
    // 7) gives ten messages of which the first three are unread.
    auto messages = [](int unread, int read) {
        QList<Message> list;
        for (int i = 0; i < unread + read; ++i) {
            Message m;
            m.messageId = i + 1;
            m.isRead = i >= unread;
            list << m;
        }
        return list;
    };
    // A hidden badge counts as an empty text, so a number left in it while hidden is not mistaken
    // for a shown one.
    auto shown = [&] { return badge->isVisibleTo(page) ? badge->text() : QString(); };
    EXPECT_EQ(shown(), QString()) << "not loaded";
    container->notifier(myMessageProvider).setState(messages(3, 7));
    ASSERT_TRUE(until([&] { return shown() == QStringLiteral("3"); }));
    // With messages present but none unread, the badge disappears and does not show 0.
    container->notifier(myMessageProvider).setState(messages(0, 4));
    ASSERT_TRUE(until([&] { return shown().isEmpty(); }));
}

TEST_F(CentreTest, ActivityTile)
{
    container->notifier(vipConfigProvider).setState(VipConfig());
    // The activity code is always set, so the marquee text is the only difference between the two
    // configurations.
    auto config = [](const char *marquee) {
        AppUserConfig c;
        c.marqueeText = QString::fromLatin1(marquee);
        c.activityCode = QStringLiteral("code-1");
        return c;
    };
    Activity held;
    // The blanks are there to be trimmed and the tags to be shown as characters.
    held.title = QStringLiteral("  <b>Hot</b>  ");
    held.message = QStringLiteral("text");
    // The tile needs a configuration with a marquee text. An activity already held is used as it
    // is, so none of the three cases sends a request.
    struct Case {
        const char *name;
        std::optional<AppUserConfig> config;
        std::optional<Activity> activity;
        bool shown;
        int requests;
    } cases[] = {
        {"no configuration", std::nullopt, held, false, 0},
        {"empty marquee", config(""), held, false, 0},
        {"held activity", config("m"), held, true, 0},
    };
    for (const Case &c : cases) {
        // Both states are set before the page is made, so the tile finds them when it is first
        // built.
        container->notifier(appUserConfigProvider).setState(c.config);
        container->notifier(newActivityProvider).setState(c.activity);
        service().clearLog();
        auto *page = push(new UserPage(nullptr, container.get()));
        auto *tile = page->findChild<UserActivityTile *>(QStringLiteral("activityTile"));
        ASSERT_TRUE(tile) << c.name;
        tile->ensureBuilt();
        // The expected count is 0, and that can be trusted only when nothing is left on its way.
        settle();
        auto *row = tile->findChild<QAbstractButton *>(QStringLiteral("activity"));
        EXPECT_EQ(row->isVisibleTo(page), c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(row->text(), QStringLiteral("<b>Hot</b>")) << "trimmed, as text";
            EXPECT_FALSE(row->icon().isNull()) << "the hot picture is in the resources";
        }
        EXPECT_EQ(requestsTo("/home//notice"), c.requests) << c.name;
        spawn(NavigationExt::cpop(page));
        ASSERT_TRUE(until([&] { return onTop(home); }));
    }
    // Nothing held and the request fails: asked once, not again and again.
    container->notifier(appUserConfigProvider).setState(config("m"));
    container->notifier(newActivityProvider).setState(std::nullopt);
    service().clearLog();
    // The path prefix covers everything under /home, so the request for the activity is refused
    // however it ends.
    service().setFault(Fault{.kind = Fault::CodeInBody, .code = 500, .pathPrefix = "/home", .times = -1});
    auto *page = push(new UserPage(nullptr, container.get()));
    page->findChild<UserActivityTile *>(QStringLiteral("activityTile"))->ensureBuilt();
    // Counts by a part of the path and not by the whole of it.
    auto asked = [&] {
        int n = 0;
        for (const auto &r : service().requests())
            n += r.path.find("notice") != std::string::npos;
        return n;
    };
    ASSERT_TRUE(until([&] { return asked() >= 1; }));
    settle();
    // The count after one rest is compared with the count after another. A tile that asks again on
    // each failure would have sent more by then.
    const int settled = asked();
    settle();
    EXPECT_EQ(asked(), settled) << "no new request without a real rebuild";
    EXPECT_LE(settled, 2);
    service().clearFault();
}

TEST_F(CentreTest, MenuRowsPushTheirLocations)
{
    container->notifier(vipConfigProvider).setState(VipConfig());
    auto *page = push(new UserPage(nullptr, container.get()));
    // The names of the rows and where each leads; each location is one of the empty routes made in
    // SetUp().
    struct Case {
        const char *row;
        const char *location;
    } cases[] = {{"familyDiskRow", "/myFamilyDisk"},
                 {"historyRow", "/historyLog"},
                 {"shareRow", "/myShare"},
                 {"albumRow", "/myShareAlbum"},
                 {"starRow", "/myStar"}};
    for (const Case &c : cases) {
        // Each row starts from the root, so a location reached by the row before cannot pass for
        // this one's.
        router->go(QStringLiteral("/"));
        page->findChild<QAbstractButton *>(QString::fromLatin1(c.row))->click();
        EXPECT_TRUE(until([&] { return router->location() == QString::fromLatin1(c.location); })) << c.row;
    }
    // The header opens the account page.
    router->go(QStringLiteral("/"));
    auto *header = page->findChild<QWidget *>(QStringLiteral("userHeader"));
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_TRUE(until([&] { return router->location() == QStringLiteral("/myInfo"); }));

    // The recycle bin: the used size is asked for once it is closed, whatever happened there.
    router->go(QStringLiteral("/"));
    service().clearLog();
    page->findChild<QAbstractButton *>(QStringLiteral("trashRow"))->click();
    ASSERT_TRUE(until([&] { return router->location() == QStringLiteral("/dirty"); }));
    settle();
    // While the bin is open the size is not asked for; the request belongs to its closing.
    EXPECT_EQ(requestsTo("/user/operation"), 0);
    // Leaving the location ends the push that the row is waiting for, and the size is asked for
    // after that.
    router->pop();
    ASSERT_TRUE(until([&] { return requestsTo("/user/operation") == 1; }));
    EXPECT_EQ(service().requestsTo("/user/operation").front().json()["operationType"], 3);

    // Help and discussion: nothing without a configuration, the addresses otherwise.
    container->notifier(homeDataProvider).setState(std::nullopt);
    page->findChild<QAbstractButton *>(QStringLiteral("helpRow"))->click();
    page->findChild<QAbstractButton *>(QStringLiteral("discussionRow"))->click();
    EXPECT_TRUE(opener->opened.isEmpty());
    // Only the discussion link is set. The help address stays empty, so its row opens the default
    // one.
    HomeData data;
    data.config.qunLink = QStringLiteral("https://chat.example/g");
    container->notifier(homeDataProvider).setState(data);
    page->findChild<QAbstractButton *>(QStringLiteral("helpRow"))->click();
    page->findChild<QAbstractButton *>(QStringLiteral("discussionRow"))->click();
    // Two openings in the order of the clicks; the clicks made without a configuration added none.
    ASSERT_EQ(opener->opened.size(), 2);
    EXPECT_EQ(opener->opened[0].toString(), UserPage::helpAddress(QString()));
    EXPECT_EQ(opener->opened[1].toString(), QStringLiteral("https://chat.example/g"));
}

TEST_F(CentreTest, ReportSendsTheReasonAndTheLink)
{
    container->notifier(vipConfigProvider).setState(VipConfig());
    auto *page = push(new UserPage(nullptr, container.get()));
    // Only the magnet link is sent. The other text is turned down on the client's side, so the
    // service never sees it.
    struct Case {
        const char *link;
        int sent;
    } cases[] = {{"magnet:?xt=urn:btih:abc", 1}, {"not a link", 0}};
    for (const Case &c : cases) {
        service().clearLog();
        page->findChild<QAbstractButton *>(QStringLiteral("reportRow"))->click();
        ASSERT_TRUE(until([&] { return inWindow<QLineEdit>(QStringLiteral("field1")) != nullptr; }));
        EXPECT_FALSE(inWindow<QLineEdit>(QStringLiteral("field0"))->text().isEmpty()) << "the reason starts filled";
        inWindow<QLineEdit>(QStringLiteral("field1"))->setText(QString::fromLatin1(c.link));
        inWindow<QPushButton>(QStringLiteral("okButton"))->click();
        // One case expects no request, which needs a client at rest before counting.
        settle();
        EXPECT_EQ(requestsTo("/user/fileBlackList"), c.sent) << c.link;
        // Closes whatever is still open, so the next case finds the fields of its own dialog.
        closeModals();
    }
    // Cancelled: nothing.
    service().clearLog();
    page->findChild<QAbstractButton *>(QStringLiteral("reportRow"))->click();
    ASSERT_TRUE(until([&] { return inWindow<QPushButton>(QStringLiteral("cancelButton")) != nullptr; }));
    inWindow<QPushButton>(QStringLiteral("cancelButton"))->click();
    settle();
    EXPECT_EQ(requestsTo("/user/fileBlackList"), 0);
}

TEST_F(CentreTest, TimersOverTwoShowingsOfTheTab)
{
    // All the waiting below is done by moving this clock. It is installed before the first page,
    // so that both pages' timers use it.
    FakeClock clock;
    ClockOverride installed(clock);
    container->notifier(vipConfigProvider).setState(VipConfig());
    auto fetches = [&] { return requestsTo("/user/message"); };
    service().clearLog();
    auto *first = push(new UserPage(nullptr, container.get()));
    // The first page closes after 10 of the 30 seconds of its delay, so that delay is still
    // running when the second page opens.
    clock.advance(10s);
    spawn(NavigationExt::cpop(first));
    ASSERT_TRUE(until([&] { return onTop(home); }));
    settle();
    auto *second = push(new UserPage(nullptr, container.get()));
    settle();
    EXPECT_EQ(fetches(), 0);
    // The delays are kept by a provider and not by the page, so closing the first page did not end
    // its delay.
    EXPECT_EQ(container->read(userTabDelayProvider)->pending(), 2) << "each showing starts its own delay";
    // Now 30 seconds after the first showing and 20 after the second, so only one fetch is due.
    // Ten more seconds complete the second delay.
    clock.advance(20s); // the first delay ends, its page long gone
    ASSERT_TRUE(until([&] { return fetches() == 1; }));
    clock.advance(10s); // the second
    ASSERT_TRUE(until([&] { return fetches() == 2; }));
    EXPECT_TRUE(until([&] { return requestsTo("/home/payInfo") >= 2; })) << "the quotas are read again";
    service().clearLog();
    // 40 seconds have passed and the second page opened at 10, so this reaches exactly its full
    // period. The first page's period would have ended 10 seconds sooner and made a second fetch;
    // the count of 1 shows that it did not.
    clock.advance(UserPage::kMessagePeriod - 30s); // the second page's period; the first's is cancelled
    ASSERT_TRUE(until([&] { return fetches() == 1; }));
    settle();
    EXPECT_EQ(fetches(), 1);
    spawn(NavigationExt::cpop(second));
    ASSERT_TRUE(until([&] { return onTop(home); }));
    settle(); // the page goes, and its period with it
    service().clearLog();
    // A full period with no page shown. A timer that had outlived its page would fetch here.
    clock.advance(UserPage::kMessagePeriod);
    settle();
    EXPECT_EQ(fetches(), 0) << "no page, no period";
}

} // namespace
