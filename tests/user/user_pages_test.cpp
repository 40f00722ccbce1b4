// The account pages offscreen against devservice: the placeholder until the configuration
// arrives, the start tasks once per page, the agreement gate at every showing, the validation
// tables with their toasts, the invitation code from the clipboard, the code button, the
// accounts sheet and a sign-in that reaches "/".
#include "user_fixture.h"

#include "framework/app_exit.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/modal_route.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "ui/home/main_home_view_model.h"
#include "ui/notice/center_activity_dialog.h"
#include "ui/user/account_form.h"
#include "ui/user/user_pages.h"
#include "widget/form_widgets.h"
#include "widget/placeholder_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace qv;
using namespace qv::test;

// The user area's routes (ui/user/user_routes.cpp).
namespace qv {
// Declared by hand, so it has to be kept in step with the definition: a changed parameter list
// would show up only when linking.
AreaRoutes userRoutes(const RouteKeys &);
}

namespace {

// An empty page for "/", so that a sign-in has somewhere to land. The tests look at the router's
// location, not at this widget.
class HomePage : public QWidget
{
public:
    HomePage() { setObjectName(QStringLiteral("home")); }
};

// Puts the real routes of the user area into a shown window, with the clipboard replaced and the
// network calls answered by devservice. Tests reach the current page through page<>(), act on its
// widgets by object name and read the result from the toast, the router or the requests received.
class PagesTest : public UserSessionTest
{
protected:
    void SetUp() override
    {
        UserSessionTest::SetUp();
        clipboard = std::make_shared<FakeClipboard>();
        // Set before the router and its pages exist, because the registration pages read the
        // clipboard when they build.
        Platform<Clipboard>::set(clipboard);
        rootKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
        RouterConfig c;
        c.navigatorKey = rootKey;
        c.initialLocation = QStringLiteral("/login");
        c.routes = qv::userRoutes(RouteKeys{rootKey, nullptr}).top;
        c.routes.push_back(
            RouteNode::go(QStringLiteral("/"), [](const RouteState &) -> QWidget * { return new HomePage; }));
        router = std::make_shared<GoRouter>(std::move(c));
        container = std::make_unique<ProviderContainer>(overrides());
        scope = std::make_unique<ProviderScope>(*container);
        // The view model of the base fixture is dropped. The pages and vm_() use the one that
        // userViewModelProvider makes in this container.
        vm.reset();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto *l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(router->view());
        window->show();
    }
    void TearDown() override
    {
        // Adding the router's view to the layout made the window its parent, so this deletes the
        // view with everything inside it. It comes first, while the router, the scope and the
        // container that the pages use are still there.
        window.reset();
        router.reset();
        scope.reset();
        Platform<Clipboard>::set(nullptr);
        UserSessionTest::TearDown();
    }
    std::vector<Override> overrides() override
    {
        auto v = UserSessionTest::overrides();
        // Captures this and reads the router when the provider is first asked, so it hands out
        // whatever router the fixture holds at that moment.
        v.push_back(rootRouter.overrideWith([this](Ref &) { return router; }));
        v.push_back(userViewModelProvider.overrideWith(
            [](Ref &ref) -> std::shared_ptr<UserViewModel> { return std::make_shared<TestUserViewModel>(ref); }));
        return v;
    }
    // Runs the loop until done() or a bounded number of turns (replies come over loopback).
    static bool until(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }
    // Null when the page on top is of another type, so tests check the result before they use it.
    template <class P> P *page() { return qobject_cast<P *>(rootKey->currentContext()); }
    QString toast()
    {
        // The second argument allows for no host. That case gives an empty string, the same as no
        // message, so a test can poll toast() without a null check.
        SnackBarHost *host = SnackBarHost::of(window.get(), false);
        return host ? host->currentText() : QString();
    }
    // Hiding one message may bring up the next one waiting, hence the loop. Without this call
    // before a step, the message of the step before could still be read and pass for the new one.
    void clearToasts()
    {
        if (SnackBarHost *host = SnackBarHost::of(window.get(), false))
            while (host->isShowing())
                host->hideCurrentSnackBar();
    }
    // Waits for the two things the first log-in page fetches: the configuration and its activity.
    // When it returns, the activity dialog is open over the page; tests that need the page free
    // call closeModals() next. A failing ASSERT here ends only this helper, not the test.
    void ready()
    {
        ASSERT_TRUE(until([&] { return container->read(homeDataProvider).has_value(); }));
        // devservice always has a first-entry activity, which the first log-in page shows.
        ASSERT_TRUE(until([&] { return window->findChild<CenterActivityDialog *>() != nullptr; }));
        QCoreApplication::processEvents();
    }
    void closeModals()
    {
        // Takes off the topmost modal until none is left. The loop relies on dismiss() removing
        // the route from the top at once.
        while (ModalRoute *r = ModalRoute::top(window.get()))
            r->dismiss();
        QCoreApplication::processEvents();
    }
    UserViewModel &vm_() { return *container->read(userViewModelProvider); }
    // Searches children at any depth by object name and type, a push button unless told otherwise.
    // A wrong name or type gives null.
    template <class W = QPushButton> W *find(QWidget *in, const char *name)
    {
        return in->findChild<W *>(QString::fromLatin1(name));
    }

    std::shared_ptr<FakeClipboard> clipboard;
    std::shared_ptr<NavigatorKey> rootKey;
    std::shared_ptr<GoRouter> router;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
};

TEST_F(PagesTest, LogInPageDrawsTheFormAtOnceTakesTheAgreementLinksLaterAndStartsOncePerPage)
{
    auto opener = std::make_shared<FakeUrlOpener>();
    // Has to be in place before the first click on a link, so that addresses are collected in a
    // list instead of being opened on the machine.
    Platform<UrlOpener>::set(opener);
    QCoreApplication::processEvents();
    auto *login = page<UserLoginPage>();
    ASSERT_NE(login, nullptr);
    login->ensureBuilt();
    // The form is there before the configuration reply, with nothing in its place to wait on.
    ASSERT_FALSE(container->read(homeDataProvider).has_value());
    ASSERT_NE(login->accountField(), nullptr);
    EXPECT_TRUE(login->accountField()->isVisible());
    EXPECT_TRUE(find(login, "login")->isVisible());
    // Spinners may exist as long as none is visible. An empty list passes as well, since none_of
    // is true for it.
    const QList<LoadingWidget *> spinners = login->findChildren<LoadingWidget *>();
    EXPECT_TRUE(std::none_of(spinners.begin(), spinners.end(), [](LoadingWidget *w) { return w->isVisible(); }));
    auto *agreement = find<PrivacyAgreementWidget>(login, "agreement");
    ASSERT_NE(agreement, nullptr);
    // With QV_SHOTS set (a folder), the form as first drawn is saved there for a person to look at.
    if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty())
        window->grab().save(dir + QStringLiteral("/login_before_configuration.png"));
    agreement->privacyButton()->click();
    EXPECT_TRUE(opener->opened.isEmpty()) << "no address yet: the link opens nothing";

    ready();
    // The same form (not a second one) now opens the service's addresses.
    EXPECT_EQ(login->findChildren<PrivacyAgreementWidget *>().size(), 1);
    // Still the widget found before the reply, so the configuration was taken up in place and the
    // form was not made again.
    EXPECT_EQ(find<PrivacyAgreementWidget>(login, "agreement"), agreement);
    closeModals();
    agreement->privacyButton()->click();
    agreement->userButton()->click();
    // Compared as a whole list: the privacy address first, then the user agreement, and nothing
    // from the click made before the configuration came.
    EXPECT_EQ(opener->opened,
              (QList<QUrl>{QUrl(container->read(homeDataProvider)->config.privacyAgreement),
                           QUrl(container->read(homeDataProvider)->config.userAgreement)}));
    // value(0) gives an empty QUrl for an empty list, so the check fails instead of reading past
    // the end.
    EXPECT_TRUE(opener->opened.value(0).path().endsWith(QLatin1String("/agreement/privacy")));
    Platform<UrlOpener>::set(nullptr);

    // Events are processed after each mark, so that the three marks give three builds and do not
    // merge into one. Together with the first build the count passes 3, while the start tasks and
    // the configuration request stay at one.
    for (int i = 0; i < 3; ++i) {
        login->markNeedsBuild();
        QCoreApplication::processEvents();
    }
    EXPECT_GT(login->buildCount(), 3);
    EXPECT_EQ(login->startTaskRuns(), 1);
    EXPECT_EQ(requestsTo("/home/appConfig"), 1);
    EXPECT_TRUE(Settings::wakelockEnabled());
}

TEST_F(PagesTest, TheAgreementHasToBeTickedAtEveryShowing)
{
    ready();
    // Ticked before the page is made: the new page unticks it.
    awaitTask(Settings::isAgreePrivateAgreement(true));
    // Going to another page and back makes a new log-in page, which clears the stored agreement
    // when it starts.
    router->go(QStringLiteral("/accountRegister"));
    QCoreApplication::processEvents();
    router->go(QStringLiteral("/login"));
    QCoreApplication::processEvents();
    auto *login = page<UserLoginPage>();
    login->ensureBuilt();
    ASSERT_NE(login, nullptr);
    closeModals();
    EXPECT_FALSE(Settings::isAgreePrivateAgreement());
    login->accountField()->setText(demoAccount());
    login->passwordField()->setText(demoPassword());
    find(login, "login")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast(), QStringLiteral("需要同意隐私协议"));
    // The agreement is tested before anything is sent, so the filled-in account and password never
    // leave the page.
    EXPECT_EQ(requestsTo("/user/login"), 0);
    // Ticked, the same press signs in and goes to "/".
    clearToasts();
    find<PrivacyAgreementWidget>(login, "agreement")->checkBox()->click();
    ASSERT_TRUE(Settings::isAgreePrivateAgreement());
    find(login, "login")->click();
    // The sign-in goes over the network, so the location is polled; a single turn of the event
    // loop would not be enough.
    EXPECT_TRUE(until([&] { return router->location() == QLatin1String("/"); }));
    EXPECT_TRUE(container->read(userProvider).has_value());
    // Back on "/login": a new page, unticked again.
    router->go(QStringLiteral("/login"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Settings::isAgreePrivateAgreement());
}

TEST_F(PagesTest, ARefusedSignInKeepsTheFieldsAndToastsTheServicesMessage)
{
    ready();
    closeModals();
    auto *login = page<UserLoginPage>();
    find<PrivacyAgreementWidget>(login, "agreement")->checkBox()->click();
    login->accountField()->setText(demoEmail());
    login->passwordField()->setText(QStringLiteral("wrong-password"));
    find(login, "login")->click();
    // This message comes with the service's reply, unlike the form's own checks, which are there
    // after one processEvents().
    ASSERT_TRUE(until([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), QStringLiteral("账号或密码错误"));
    // An e-mail address typed into the account field goes out with loginType 0, the same type the
    // reset test passes to login() together with an address.
    EXPECT_EQ(service().requestsTo("/user/login").back().json()["loginType"], 0);
    EXPECT_EQ(login->accountField()->text(), demoEmail());
    EXPECT_EQ(login->passwordField()->text(), QStringLiteral("wrong-password"));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
}

// One row of the tables below. An empty error means that the input passes; repeated stays unused
// in the e-mail table, whose check has no second password.
struct CheckCase {
    const char *name;
    bool agreed;
    QString account;
    QString password;
    QString repeated;
    std::optional<QString> error;
};

// The checks return the first error only, so their order is part of the behaviour. The first row
// breaks three rules at once, with no agreement, a one-letter account and an empty password, and
// has to give the message about the agreement.
TEST(AccountFormChecks, AccountRegistrationTestsRunInOrder)
{
    const QString pw = QStringLiteral("secret");
    // The rows sit on the limits: accounts of 6 and 18 characters pass, 5 and 19 do not. An
    // underscore is allowed, a hyphen is not, and neither is a letter like "é". Passwords need 6
    // characters ("secret" passes, "12345" fails), and the repetition is compared with case, so
    // "secreT" differs from "secret".
    const std::vector<CheckCase> cases = {
        {"not agreed comes first", false, QStringLiteral("a"), QString(), QString(),
         QStringLiteral("需要同意隐私协议才能继续")},
        {"five characters", true, QStringLiteral("abcde"), pw, pw, QStringLiteral("账号不能小于6位")},
        {"six pass", true, QStringLiteral("ab_c12"), pw, pw, std::nullopt},
        {"Chinese before length", true, QStringLiteral("用户名字很长很长很长很长很长很长很长很长很长"), pw, pw,
         QStringLiteral("账号不能包含中文")},
        {"eighteen pass", true, QStringLiteral("abcdefghijklmnopqr"), pw, pw, std::nullopt},
        {"nineteen", true, QStringLiteral("abcdefghijklmnopqrs"), pw, pw, QStringLiteral("账号不能大于18位")},
        {"hyphen", true, QStringLiteral("abc-def"), pw, pw, QStringLiteral("账号不能包含特殊字符")},
        {"non-ASCII letter", true, QStringLiteral("abcdéf"), pw, pw, QStringLiteral("账号不能包含特殊字符")},
        {"short password", true, QStringLiteral("abcdef"), QStringLiteral("12345"), QStringLiteral("12345"),
         QStringLiteral("密码太短了")},
        {"unequal", true, QStringLiteral("abcdef"), pw, QStringLiteral("secreT"),
         QStringLiteral("两次输入的密码不相同")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountForm::accountRegisterError(c.agreed, c.account, c.password, c.repeated), c.error);
    }
}

TEST(AccountFormChecks, EmailRegistrationAndResetTestsRunInOrder)
{
    const QString mail = QStringLiteral("a@example.com");
    // The order is agreement, address, password length. The first row also has a bad address and
    // an empty password, yet only the agreement is reported.
    const std::vector<CheckCase> registration = {
        {"not agreed", false, QStringLiteral("bad"), QString(), QString(), QStringLiteral("需要同意隐私协议才能继续")},
        {"bad address", true, QStringLiteral("bad"), QString(), QString(), QStringLiteral("邮箱不正确")},
        {"five characters", true, mail, QStringLiteral("12345"), QString(), QStringLiteral("密码太短了")},
        {"passes", true, mail, QStringLiteral("123456"), QString(), std::nullopt},
    };
    for (const auto &c : registration) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountForm::emailRegisterError(c.agreed, c.account, c.password), c.error);
    }
    // The reset check takes no agreement argument; it starts with the address and then tests the
    // password, with the same lower limit of 6.
    EXPECT_EQ(AccountForm::resetError(QStringLiteral("bad"), QString()), QStringLiteral("邮箱不正确"));
    EXPECT_EQ(AccountForm::resetError(mail, QStringLiteral("12345")), QStringLiteral("密码太短了"));
    EXPECT_EQ(AccountForm::resetError(mail, QStringLiteral("123456")), std::nullopt);
}

TEST(AccountFormChecks, InvitationCodeIsThePartAfterTheLastPrefix)
{
    const QString p = AccountForm::invitationPrefix();
    // Only the two ends of the prefix are pinned down here; the host between them comes from
    // invitationPrefix() itself.
    EXPECT_TRUE(p.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(p.endsWith(QStringLiteral("/invited/?invitation-code=")));
    EXPECT_EQ(AccountForm::invitationCodeIn(p + QStringLiteral("ABC")), QStringLiteral("ABC"));
    // With two links in one text, the last prefix counts and all that follows it is the code: "X "
    // is skipped and "Y" is returned.
    EXPECT_EQ(
        AccountForm::invitationCodeIn(QStringLiteral("see ") + p + QStringLiteral("X ") + p + QStringLiteral("Y")),
        QStringLiteral("Y"));
    // The path and the query match, but the host does not, so the whole prefix has to be found and
    // not just its tail.
    EXPECT_EQ(AccountForm::invitationCodeIn(QStringLiteral("https://elsewhere/invited/?invitation-code=Z")),
              std::nullopt);
    EXPECT_EQ(AccountForm::invitationCodeIn(QString()), std::nullopt);
}

TEST_F(PagesTest, RegistrationPagesToastTheirChecksAndTakeTheInvitationCodeFromTheClipboard)
{
    // The link follows other text, as in a pasted chat message. It is set before the registration
    // pages are opened, since they read it while building.
    clipboard->value = QStringLiteral("join me: ") + AccountForm::invitationPrefix() + QStringLiteral("INV42");
    ready();
    router->go(QStringLiteral("/accountRegister"));
    QCoreApplication::processEvents();
    auto *accountPage = page<UserAccountRegisterPage>();
    ASSERT_NE(accountPage, nullptr);
    ASSERT_NE(accountPage->invitationField(), nullptr);
    EXPECT_EQ(accountPage->invitationField()->text(), QStringLiteral("INV42"));
    // An edit is replaced again at the next build while the link stays on the clipboard.
    accountPage->invitationField()->setText(QStringLiteral("edited"));
    accountPage->markNeedsBuild();
    QCoreApplication::processEvents();
    EXPECT_EQ(accountPage->invitationField()->text(), QStringLiteral("INV42"));

    // The form is still empty here, so more than one check would fail. The agreement comes first
    // and gives the toast.
    find(accountPage, "submit")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast(), QStringLiteral("需要同意隐私协议才能继续"));
    find<PrivacyAgreementWidget>(accountPage, "agreement")->checkBox()->click();
    accountPage->accountField()->setText(QStringLiteral("abc-def"));
    // The earlier toast has to go first, or the next check could read the old message.
    clearToasts();
    find(accountPage, "submit")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast(), QStringLiteral("账号不能包含特殊字符"));
    // Both presses so far were stopped by the page's own checks, so the service has seen no
    // registration.
    EXPECT_EQ(requestsTo("/user/register"), 0);
    // A valid form registers and signs in.
    accountPage->accountField()->setText(QStringLiteral("page_user1"));
    accountPage->passwordField()->setText(QStringLiteral("secret1"));
    accountPage->repeatField()->setText(QStringLiteral("secret1"));
    find(accountPage, "submit")->click();
    ASSERT_TRUE(until([&] { return router->location() == QLatin1String("/"); }));
    // back() needs at least one recorded request. The wait above provides for that: "/" is reached
    // only after the registration and the sign-in.
    const auto body = service().requestsTo("/user/register").back().json();
    EXPECT_EQ(body["invitationCode"], "INV42");
    EXPECT_EQ(body["account"], "page_user1");

    // The e-mail page from the header's switch.
    router->go(QStringLiteral("/register"));
    QCoreApplication::processEvents();
    auto *mailPage = page<UserRegisterPage>();
    ASSERT_NE(mailPage, nullptr);
    EXPECT_EQ(mailPage->invitationField()->text(), QStringLiteral("INV42"));
    mailPage->emailField()->setText(QStringLiteral("not-an-address"));
    clearToasts();
    // The log-in page clears the agreement at each showing, but this page does not. With the tick
    // still stored, the address is the first check to fail.
    find(mailPage, "submit")->click();
    QCoreApplication::processEvents();
    // The agreement was ticked on the other page and stays stored.
    EXPECT_EQ(toast(), QStringLiteral("邮箱不正确"));
}

TEST_F(PagesTest, CodeButtonCallbacks)
{
    ready();
    router->go(QStringLiteral("/register"));
    QCoreApplication::processEvents();
    auto *mailPage = page<UserRegisterPage>();
    ASSERT_NE(mailPage, nullptr);
    mailPage->emailField()->setText(QStringLiteral("bad"));
    // The returned value tells the button whether to start its countdown. A bad address gives
    // false and never reaches the service.
    EXPECT_EQ(awaitTask(mailPage->onCodeButton(ButtonTimerState::start)), false);
    EXPECT_EQ(toast(), QStringLiteral("邮箱不正确"));
    EXPECT_EQ(requestsTo("/user/register/verifyCodeSend"), 0);
    mailPage->emailField()->setText(QStringLiteral("newbie@example.com"));
    EXPECT_EQ(awaitTask(mailPage->onCodeButton(ButtonTimerState::start)), true);
    EXPECT_EQ(requestsTo("/user/register/verifyCodeSend"), 1);
    // A refused request: the service's message and no countdown.
    clearToasts();
    mailPage->emailField()->setText(demoEmail());
    EXPECT_EQ(awaitTask(mailPage->onCodeButton(ButtonTimerState::start)), false);
    EXPECT_EQ(toast(), QStringLiteral("该邮箱已被使用"));
    // The end of the countdown offers the account registration.
    EXPECT_EQ(awaitTask(mailPage->onCodeButton(ButtonTimerState::end)), false);
    QCoreApplication::processEvents();
    ModalRoute *dialog = ModalRoute::top(window.get());
    ASSERT_NE(dialog, nullptr);
    // A click beside the dialog does not close it, so the question has to be answered with one of
    // its buttons.
    EXPECT_FALSE(dialog->barrierDismissible());
    find(dialog, "okButton")->click();
    EXPECT_TRUE(until([&] { return router->location() == QLatin1String("/accountRegister"); }));

    // The reset page: "emailError" for a bad address, type 2, nothing at the end.
    auto *reset = new ForgetPasswordPage(nullptr, container.get());
    // The page is made without a parent, so this pointer owns it and deletes it at the end of the
    // test, while the fixture's container is still alive.
    std::unique_ptr<QWidget> holder(reset);
    // The page is never shown or routed to, so its fields have to be built by hand before they are
    // used.
    reset->ensureBuilt();
    reset->emailField()->setText(QStringLiteral("bad"));
    clearToasts();
    EXPECT_EQ(awaitTask(reset->onCodeButton(ButtonTimerState::start)), false);
    reset->emailField()->setText(demoEmail());
    EXPECT_EQ(awaitTask(reset->onCodeButton(ButtonTimerState::start)), true);
    // The type tells the service what the code is for. The reset test asks for the same type 2
    // when it requests a code for a new password.
    EXPECT_EQ(service().requestsTo("/user/register/verifyCodeSend").back().query.find("type=2") != std::string::npos,
              true);
    EXPECT_EQ(awaitTask(reset->onCodeButton(ButtonTimerState::end)), false);
    EXPECT_EQ(reset->codeField()->maxLength(), 6);
}

TEST_F(PagesTest, AccountsSheetChoosesForgetsAndClears)
{
    // Stored before the page is looked at, because the history button is visible only while there
    // are accounts to offer.
    awaitTask(Settings::accounts({QStringLiteral("first"), QStringLiteral("second")}));
    ready();
    closeModals();
    auto *login = page<UserLoginPage>();
    login->passwordField()->setText(QStringLiteral("kept"));
    auto *history = find(login, "historyAccounts");
    ASSERT_TRUE(history->isVisible());
    history->click();
    QCoreApplication::processEvents();
    auto *sheet = window->findChild<_ShowBottomHisotryAccountDialog *>();
    ASSERT_NE(sheet, nullptr);
    // Two accounts give 180 and an empty sheet gives 60 further down, so the two rows add 120
    // between them.
    EXPECT_EQ(sheet->sheetHeight(), 180);
    auto *second = sheet->findChild<QPushButton *>(QStringLiteral("account:second"));
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return login->accountField()->text() == QLatin1String("second"); }));
    // Choosing an account fills in the account field only; a password already typed is left alone.
    EXPECT_EQ(login->passwordField()->text(), QStringLiteral("kept"));

    // A long press (here the context menu) forgets an account and keeps the sheet open.
    history->click();
    QCoreApplication::processEvents();
    // Looked up again, because the choice above closed the first sheet and the pointer to it must
    // not be used any more.
    sheet = window->findChild<_ShowBottomHisotryAccountDialog *>();
    ASSERT_NE(sheet, nullptr);
    for (const char *name : {"account:first", "account:second"}) {
        auto *row = sheet->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(row, nullptr);
        // The signal is emitted directly, so no real mouse button has to be held. The position
        // does not matter for the result.
        Q_EMIT row->customContextMenuRequested(QPoint(1, 1));
        // mid(8) cuts off the eight characters of "account:", so "account:first" becomes "first",
        // the name as stored in the settings.
        ASSERT_TRUE(until([&] { return !Settings::accounts().contains(QString::fromLatin1(name).mid(8)); }));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(sheet->sheetHeight(), 60);
    // Forgetting the last account leaves the sheet open, though it has no rows any more.
    EXPECT_NE(ModalRoute::top(window.get()), nullptr);
    // The clear button closes it; the page's button is then gone.
    find(sheet, "clearAccounts")->click();
    EXPECT_TRUE(until([&] { return ModalRoute::top(window.get()) == nullptr; }));
    // The same button found at the start is asked, so the page that stayed below the sheet has to
    // hide it once the accounts are gone.
    EXPECT_TRUE(until([&] { return !history->isVisible(); }));
}

TEST_F(PagesTest, ResetPageChecksThenPopsAfterASuccess)
{
    const QString mail = demoEmail(); // devservice forgets the demo password once it changes
    ready();
    closeModals();
    auto *login = page<UserLoginPage>();
    // Typed only to be found again at the end: if the text is still there, the reset page was
    // popped off and this log-in page is the same one.
    login->accountField()->setText(QStringLiteral("typed"));
    find(login, "forgetPassword")->click();
    ASSERT_TRUE(until([&] { return window->findChild<ForgetPasswordPage *>() != nullptr; }));
    auto *reset = window->findChild<ForgetPasswordPage *>();
    reset->ensureBuilt();
    reset->emailField()->setText(QStringLiteral("bad"));
    find(reset, "ok")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast(), QStringLiteral("邮箱不正确"));
    reset->emailField()->setText(mail);
    reset->passwordField()->setText(QStringLiteral("12345"));
    clearToasts();
    find(reset, "ok")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast(), QStringLiteral("密码太短了"));
    // A wrong code: the service's message, the page stays with its fields.
    reset->passwordField()->setText(QStringLiteral("secret9"));
    reset->codeField()->setText(QStringLiteral("000000"));
    clearToasts();
    find(reset, "ok")->click();
    // The code is checked by the service, so the toast arrives with the reply. The toasts were
    // cleared just before, which makes any text a new one.
    ASSERT_TRUE(until([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(reset->passwordField()->text(), QStringLiteral("secret9"));
    // The right code (from devservice's table) resets and pops back to the log-in page.
    ASSERT_TRUE(awaitTask(vm_().sendEmailVerifyCode(mail, 2)).success);
    QString code;
    // No mail is read in the test, so the code comes straight from the service's table. If there
    // is no row, code stays empty and the ASSERT below stops the test.
    service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT code FROM dev_verify_codes WHERE type = 2"));
        if (q.next())
            code = q.value(0).toString();
    });
    ASSERT_FALSE(code.isEmpty());
    reset->codeField()->setText(code);
    // After the pop the page may be hidden or already deleted. The QPointer turns null in the
    // second case, so the wait below covers both without touching a dead widget.
    QPointer<ForgetPasswordPage> alive(reset);
    find(reset, "ok")->click();
    ASSERT_TRUE(until([&] { return !alive || !alive->isVisible(); }));
    EXPECT_EQ(login->accountField()->text(), QStringLiteral("typed"));
    // Signing in with the new password proves that the service really changed it and the page did
    // not merely close.
    EXPECT_TRUE(awaitTask(vm_().login(mail, 0, QStringLiteral("secret9"))).success);
}

// A back request on the log-in and both registration pages asks "确定要离开吗?"; OK ends the
// process (here a fake exit), cancel keeps the page; the forgotten-password page just pops.
TEST_F(PagesTest, BackRequestOnTheSignedOutPagesAsksBeforeEndingTheProgram)
{
    FakeAppExit exitFake;
    // While this override lives, the program's exit goes to the fake, which only collects the
    // codes; a real exit would end the test run.
    Platform<AppExit>::Override exit(exitFake);
    std::vector<int> &exits = exitFake.codes;
    ready();
    closeModals();
    for (const char *location : {"/login", "/register", "/accountRegister"}) {
        SCOPED_TRACE(location);
        // A new log-in page would fetch its activity again: stay on the one shown.
        if (router->location() != QLatin1String(location))
            router->go(QString::fromLatin1(location));
        QCoreApplication::processEvents();
        QWidget *shown = rootKey->currentContext();
        // Cancel goes first, then OK. As the exit is faked, the page is still there after OK, and
        // the next location can follow.
        for (const char *button : {"cancelButton", "okButton"}) {
            exits.clear();
            // Starts as true, so the false expected below can only come from maybePop() having
            // finished.
            bool popped = true;
            auto back = [&]() -> QCoro::Task<> { popped = co_await router->maybePop(); };
            // Started without waiting, because maybePop() finishes only once the dialog is
            // answered, and the lines below do that. The closure back keeps the captures and has
            // to live until then.
            spawn(back());
            ASSERT_TRUE(until([&] { return ModalRoute::top(window.get()) != nullptr; }));
            ModalRoute *dialog = ModalRoute::top(window.get());
            QStringList texts;
            for (QLabel *l : dialog->findChildren<QLabel *>())
                texts << l->text();
            EXPECT_TRUE(texts.contains(QStringLiteral("确定要离开吗?")));
            QTest::mouseClick(find(dialog, button), Qt::LeftButton);
            ASSERT_TRUE(until([&] { return ModalRoute::top(window.get()) == nullptr; }));
            // Gives the waiting coroutine a turn, so that popped is written before it is read.
            QCoreApplication::processEvents();
            // False for both buttons: OK asks for the end of the program and does not pop the page
            // either.
            EXPECT_FALSE(popped);
            // OK has to give one exit with code 0 and cancel none. The list is emptied for each
            // button, so nothing is carried over.
            EXPECT_EQ(exits,
                      QString::fromLatin1(button) == QLatin1String("okButton") ? std::vector<int>{0}
                                                                               : std::vector<int>{});
            EXPECT_EQ(rootKey->currentContext(), shown);
        }
    }
}

// The message is shown as the service wrote it, whatever it holds: Markdown, markup and links are
// plain text (Markdown is rendered only on the Markdown page), never anchors.
TEST_F(PagesTest, NoticeDialogShowsTheMessageUnchangedAndClosesOnlyByItsButton)
{
    // Three kinds of text that a label could take for more than text: Markdown, HTML with a link,
    // and an image with a local file address.
    const char *const messages[] = {
        "# 新用户活动\n\n注册即送会员体验。",
        "<b>not bold</b> <a href=\"https://example.com/a\">link</a>",
        "a ![x](file:///etc/hostname) b [web](https://example.com/a) *em* `code`",
    };
    for (const char *text : messages) {
        SCOPED_TRACE(text);
        Activity a;
        a.title = QStringLiteral("t");
        a.subtitle = QStringLiteral("s");
        a.message = QString::fromUtf8(text);
        bool closed = false;
        // The closure refers to a and closed of this turn, so the turn must not end before the
        // dialog does. The wait for closed at the bottom makes sure of it.
        auto run = [&]() -> QCoro::Task<> {
            co_await showCenterActivityDialog(window.get(), a);
            closed = true;
        };
        spawn(run());
        QCoreApplication::processEvents();
        // The dialog of this case: closed ones go only later.
        CenterActivityDialog *dialog = nullptr;
        // The window may hold dialogs of earlier turns and the log-in page's own activity, so the
        // match is by visibility and by message.
        for (auto *d : window->findChildren<CenterActivityDialog *>())
            if (d->isVisible() && d->activity().message == a.message)
                dialog = d;
        ASSERT_NE(dialog, nullptr);
        auto *message = dialog->findChild<QLabel *>(QStringLiteral("message"));
        // A QLabel guesses the format by default and would draw the "<b>" message as rich text.
        // The fixed plain format keeps every character as it was sent.
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_EQ(message->text(), a.message);
        EXPECT_EQ(message->accessibleName(), a.message);
        EXPECT_FALSE(ModalRoute::top(window.get())->barrierDismissible());
        dialog->findChild<QPushButton *>(QStringLiteral("know"))->click();
        EXPECT_TRUE(until([&] { return closed; }));
    }
}

} // namespace
