// The account information page offscreen against devservice: the rows for each kind of user,
// the nickname, e-mail binding and password sheets, and the deletion with what the service sees.
#include "user_fixture.h"
#include "settle.h"

#include "framework/ui/app_utils.h"
#include "framework/ui/modal_route.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "router/route_table.h"
#include "ui/user/user_info_page.h"
#include "widget/form_widgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace qv;
using namespace qv::test;

namespace qv {
// Declared by hand, so if the definition takes other parameters the build fails at link time, not
// while this source compiles.
AreaRoutes userInfoRoutes(const RouteKeys &);
}

namespace {

// Stands in for the log-in and home pages. The tests need a route to land on, not the real
// widgets.
class StubPage : public QWidget
{
public:
    explicit StubPage(const QString &name) { setObjectName(name); }
};

// An empty string means the account lacks that field. At least one of email and account must be
// set, because signInAs picks its log-in name from them.
struct Account {
    std::string email;
    std::string account;
    std::string phone;
    std::string password = "secret-1";
};

// Adds a router and a visible window to the signed-in session. The tests act through real widgets,
// then check the providers, the settings and the service's own records.
class InfoPageTest : public UserSessionTest
{
protected:
    // The base SetUp has already built a container and a view model. The container is built again
    // once the router exists, and the base's view model is dropped, because these tests take
    // theirs from the provider.
    void SetUp() override
    {
        UserSessionTest::SetUp();
        clipboard = std::make_shared<FakeClipboard>();
        Platform<Clipboard>::set(clipboard);
        rootKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
        RouterConfig c;
        c.navigatorKey = rootKey;
        c.initialLocation = QStringLiteral("/");
        // Changing the password and deleting the account both end on "/login", so the tests wait
        // for that location. It has to exist beside the home route.
        c.routes.push_back(RouteNode::go(QStringLiteral("/login"), [](const RouteState &) -> QWidget * {
            return new StubPage(QStringLiteral("login"));
        }));
        // The account page's routes hang under "/", which makes "/myInfo" reachable. The same
        // rootKey goes to the router configuration and to the route keys.
        c.routes.push_back(RouteNode::go(
            QStringLiteral("/"), [](const RouteState &) -> QWidget * { return new StubPage(QStringLiteral("home")); },
            qv::userInfoRoutes(RouteKeys{rootKey, nullptr}).home));
        router = std::make_shared<GoRouter>(std::move(c));
        container = std::make_unique<ProviderContainer>(overrides());
        scope = std::make_unique<ProviderScope>(*container);
        vm.reset();
        window = std::make_unique<QWidget>();
        window->resize(700, 800);
        auto *l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(router->view());
        window->show();
        QCoreApplication::processEvents();
    }
    // Order matters. Closing modals needs the window, and the window holds the router's view, so
    // it goes before the router. The scope refers to the container, which the base TearDown
    // destroys, so it goes before that call.
    void TearDown() override
    {
        closeModals();
        window.reset();
        router.reset();
        scope.reset();
        Platform<Clipboard>::set(nullptr);
        UserSessionTest::TearDown();
    }
    std::vector<Override> overrides() override
    {
        auto v = UserSessionTest::overrides();
        // The lambda captures this and reads router when the provider is evaluated. The base SetUp
        // calls overrides() while router is still null, so capturing the pointer by value there
        // would keep the null.
        v.push_back(rootRouter.overrideWith([this](Ref &) { return router; }));
        // The page gets the view model with the fixed engine token, so signing in through the
        // provider needs no running engine.
        v.push_back(userViewModelProvider.overrideWith(
            [](Ref &ref) -> std::shared_ptr<UserViewModel> { return std::make_shared<TestUserViewModel>(ref); }));
        return v;
    }
    // Keeps the event loop running while it polls, which lets replies and deferred deletions
    // arrive. It returns as soon as the condition holds; 30 seconds is just the ceiling.
    static bool until(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }

    // Makes the account on the service, signs in with it and opens "/myInfo".
    void signInAs(const Account &a)
    {
        // The account is written straight into the service's database. createAccount is given no
        // phone, so a second statement fills it in by the new id.
        service().withDb([&](QSqlDatabase &db) {
            const auto id = dev::createAccount(db, a.email, a.account, "nick", a.password);
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE dev_users SET phone = ? WHERE id = ?"));
            q.addBindValue(QString::fromStdString(a.phone));
            q.addBindValue(qint64(id));
            q.exec();
        });
        const bool byEmail = !a.email.empty();
        const ResponseResult r = awaitTask(container->read(userViewModelProvider)
                                               ->login(QString::fromStdString(byEmail ? a.email : a.account),
                                                       byEmail ? 0 : 1, QString::fromStdString(a.password)));
        ASSERT_TRUE(r.success) << r.messageText().toStdString();
        // Forgets the log-in requests, so that later counts cover just what the page itself
        // caused.
        service().clearLog();
        router->go(QStringLiteral("/myInfo"));
        ASSERT_TRUE(until([&] { return page() != nullptr; }));
        // Callers look up rows as soon as this returns, so the page is built and pending events
        // are handled first.
        page()->ensureBuilt();
        QCoreApplication::processEvents();
    }
    // Null until the navigation has created the page. It is searched for afresh on each call, so
    // no pointer to a page from an earlier case is kept.
    UserInfoPage *page() { return window->findChild<UserInfoPage *>(); }
    // Needs an open page. A hidden row is found too, so a non-null result says nothing about
    // visibility.
    UserInfoRow *row(const char *name) { return page()->findChild<UserInfoRow *>(QString::fromLatin1(name)); }
    // Asks whether a row is visible relative to the page, which does not depend on the window
    // being exposed. Names come out in the order of the list below, so the result does not prove
    // the layout order.
    QStringList shownRows()
    {
        QStringList names;
        for (const char *n :
             {"nicknameRow", "idRow", "emailRow", "phoneRow", "accountRow", "bindingRow", "passwordRow", "deleteRow"})
            if (row(n)->isVisibleTo(page()))
                names << QString::fromLatin1(n);
        return names;
    }
    template <class W = QWidget> W *inWindow(const QString &name) { return window->findChild<W *>(name); }
    // Empty both when there is no snack bar host and when the host has no text, so waiting for a
    // non-empty toast covers a host that appears late.
    QString toast()
    {
        SnackBarHost *host = SnackBarHost::of(window.get(), false);
        return host ? host->currentText() : QString();
    }
    // Loops because hiding one message may bring up another. Without this, a wait for a non-empty
    // toast would end at once on the previous step's message.
    void clearToasts()
    {
        if (SnackBarHost *host = SnackBarHost::of(window.get(), false))
            while (host->isShowing())
                host->hideCurrentSnackBar();
    }
    // Works from the top modal down until none is left. The null check on window lets TearDown
    // call it even if SetUp stopped before the window was made.
    void closeModals()
    {
        while (ModalRoute *r = window ? ModalRoute::top(window.get()) : nullptr)
            r->dismiss();
        QCoreApplication::processEvents();
    }
    // Reads the code from the service's table in place of a mailbox. The address is lowercased for
    // the lookup, and the result is empty when no row matches.
    std::string codeFor(const QString &email, int type)
    {
        std::string code;
        service().withDb([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT code FROM dev_verify_codes WHERE email = ? AND type = ?"));
            q.addBindValue(email.toLower());
            q.addBindValue(type);
            if (q.exec() && q.next())
                code = q.value(0).toString().toStdString();
        });
        return code;
    }
    // Asks the service's database and not the client, so a deletion counts only when the account
    // is really gone there.
    bool accountExists(const std::string &login, bool byEmail)
    {
        bool exists = false;
        service().withDb([&](QSqlDatabase &db) { exists = dev::userByLogin(db, login, byEmail).has_value(); });
        return exists;
    }

    std::shared_ptr<FakeClipboard> clipboard;
    std::shared_ptr<NavigatorKey> rootKey;
    std::shared_ptr<GoRouter> router;
    // Built on *container, so it must be released before the container is.
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
};

// The binding row stands in for a missing e-mail: it shows for the account-only user and not for
// the two who have an address. Phone and account rows show only when their value is set.
TEST_F(InfoPageTest, RowsFollowWhatTheAccountHasAndShowServiceTextsAsPlainText)
{
    const struct {
        const char *name;
        Account account;
        const char *rows;
    } cases[] = {
        {"everything",
         {"all@example.com", "allfields", "13800000000"},
         "nicknameRow,idRow,emailRow,phoneRow,accountRow,passwordRow,deleteRow"},
        {"e-mail only", {"<b>mail</b>@example.com", "", ""}, "nicknameRow,idRow,emailRow,passwordRow,deleteRow"},
        {"account only", {"", "onlyname", ""}, "nicknameRow,idRow,accountRow,bindingRow,passwordRow,deleteRow"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No user is held before the first case, so signing out is conditional.
        if (container->read(userProvider))
            awaitTask(container->read(userViewModelProvider)->exitAccount(nullptr));
        // Leaves the old account page. Otherwise signInAs could find that page and stop waiting
        // before the new one opens.
        router->go(QStringLiteral("/"));
        QCoreApplication::processEvents();
        signInAs(c.account);
        EXPECT_EQ(shownRows().join(QLatin1Char(',')), QString::fromLatin1(c.rows));
        const User user = *container->read(userProvider);
        EXPECT_EQ(row("idRow")->value(), user.uid);
        // Checked for the account-only user too, whose e-mail row is hidden but still readable and
        // must hold an empty value.
        EXPECT_EQ(row("emailRow")->value(), QString::fromStdString(c.account.email));
        // With automatic text format, "<b>mail</b>@example.com" would be drawn as bold text and
        // its tags would vanish.
        for (QLabel *l : page()->findChildren<QLabel *>(QStringLiteral("value")))
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }

    // "复制" puts the identifier on the clipboard.
    page()->findChild<QPushButton *>(QStringLiteral("copy"))->click();
    // The page still open belongs to the last case, and so does the user held by the provider.
    EXPECT_EQ(clipboard->text(), container->read(userProvider)->uid);
    EXPECT_EQ(toast(), QStringLiteral("复制成功"));
}

TEST_F(InfoPageTest, NicknameSheetRefusesEmptySendsSpacesAndStaysOpenOnARefusal)
{
    signInAs({"nick@example.com", "nickname1", ""});
    row("nicknameRow")->click();
    QCoreApplication::processEvents();
    auto *field = inWindow<QLineEdit>(QStringLiteral("nickname"));
    ASSERT_NE(field, nullptr);
    // "nick" is the nickname signInAs gives to new accounts, so the sheet starts from the current
    // value.
    EXPECT_EQ(field->text(), QStringLiteral("nick"));
    auto *sheet = inWindow(QStringLiteral("nicknameSheet"));
    auto done = [&] { sheet->findChild<QToolButton *>(QStringLiteral("done"))->click(); };

    // The empty value is refused on the client: the toast appears and the request count stays at
    // zero.
    field->clear();
    done();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast(), QStringLiteral("内容不能为空"));
    EXPECT_EQ(requestsTo("/user/operation"), 0);

    clearToasts();
    // One character over the limit of 48. The client lets it through, so the refusal comes from
    // the service and this becomes the first logged request.
    field->setText(QString(49, QLatin1Char('n')));
    done();
    ASSERT_TRUE(until([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), QStringLiteral("昵称长度应为1到48个字符"));
    EXPECT_NE(inWindow(QStringLiteral("nicknameSheet")), nullptr) << "a refusal keeps the sheet open";
    EXPECT_EQ(container->read(userProvider)->nickname, QStringLiteral("nick"));

    // Spaces only are sent (the client does not trim); this service refuses them.
    clearToasts();
    field->setText(QStringLiteral("   "));
    done();
    ASSERT_TRUE(until([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), QStringLiteral("昵称长度应为1到48个字符"));
    EXPECT_NE(inWindow(QStringLiteral("nicknameSheet")), nullptr);

    // Surrounding spaces go out as typed; the page shows the value the reply carries.
    field->setText(QStringLiteral(" 新 昵称 "));
    done();
    // Success is recognised by the sheet leaving the window. The toast would not do as a signal,
    // since the refusal's text may still be showing.
    ASSERT_TRUE(until([&] { return inWindow(QStringLiteral("nicknameSheet")) == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(userProvider)->nickname, QStringLiteral("新 昵称"));
    EXPECT_EQ(row("nicknameRow")->value(), QStringLiteral("新 昵称"));
    const auto sent = service().requestsTo("/user/operation");
    // The three are the 49 letters, the three spaces and the padded name. The empty attempt never
    // left the client. Index 0 is the long name, so the checks below start at 1.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(dev::Json::parse(sent[1].body)["data"], "   ");
    EXPECT_EQ(dev::Json::parse(sent[2].body)["data"], " 新 昵称 ");
}

TEST_F(InfoPageTest, BindingSheetChecksTheAddressAndTheBindingRowBecomesTheEmailRow)
{
    signInAs({"", "bindme", ""});
    row("bindingRow")->click();
    QCoreApplication::processEvents();
    auto *email = inWindow<QLineEdit>(QStringLiteral("email"));
    auto *code = inWindow<QLineEdit>(QStringLiteral("code"));
    auto *codeButton = inWindow<SecondTimerButton>(QStringLiteral("codeButton"));
    auto *bind = inWindow<QPushButton>(QStringLiteral("bind"));
    ASSERT_TRUE(email && code && codeButton && bind);

    // An empty toast here means that the text is not compared, though some message must still
    // appear. The accepted address comes last because it starts the button's countdown, which
    // would get in the way of further clicks.
    const struct {
        QString address;
        QString toast;
        bool counting;
    } codeCases[] = {
        {QStringLiteral("not-an-address"), QStringLiteral("邮箱不正确"), false},
        {demoEmail(), QStringLiteral("该邮箱已被使用"), false},
        {QStringLiteral("fresh@example.com"), QString(), true},
    };
    for (const auto &c : codeCases) {
        SCOPED_TRACE(c.address.toStdString());
        clearToasts();
        email->setText(c.address);
        codeButton->click();
        ASSERT_TRUE(until([&] { return !toast().isEmpty(); }));
        if (!c.toast.isEmpty()) {
            EXPECT_EQ(toast(), c.toast);
        }
        // The countdown must start only after the service accepts, so that a refused address can
        // be corrected and tried again at once.
        EXPECT_EQ(codeButton->counting(), c.counting);
    }
    // The two are the demo address, refused as taken, and the fresh one. The malformed address is
    // stopped on the client.
    EXPECT_EQ(requestsTo("/user/register/verifyCodeSend"), 2) << "a bad address asks nothing";

    clearToasts();
    code->setText(QStringLiteral("000000"));
    bind->click();
    ASSERT_TRUE(until([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), QStringLiteral("验证码错误或已过期"));
    EXPECT_NE(inWindow(QStringLiteral("bindingSheet")), nullptr);
    EXPECT_TRUE(row("bindingRow")->isVisibleTo(page()));

    code->setText(QString::fromStdString(codeFor(QStringLiteral("fresh@example.com"), 1)));
    bind->click();
    ASSERT_TRUE(until([&] { return inWindow(QStringLiteral("bindingSheet")) == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(row("bindingRow")->isVisibleTo(page()));
    EXPECT_TRUE(row("emailRow")->isVisibleTo(page()));
    EXPECT_EQ(row("emailRow")->value(), QStringLiteral("fresh@example.com"));
}

TEST_F(InfoPageTest, PasswordSheetWantsSixCharactersAndEndsOnTheLogInPage)
{
    signInAs({"pw@example.com", "", ""});
    row("passwordRow")->click();
    QCoreApplication::processEvents();
    auto *field = inWindow<QLineEdit>(QStringLiteral("password"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    auto *eye = field->findChild<QToolButton *>(QStringLiteral("eye"));
    ASSERT_NE(eye, nullptr);
    // The eye button toggles: the first click shows the password, the second hides it again.
    eye->click();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    eye->click();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    auto done = [&] {
        inWindow(QStringLiteral("passwordSheet"))->findChild<QToolButton *>(QStringLiteral("done"))->click();
    };

    // Five characters, one short of the minimum. The client refuses, and the count below confirms
    // that nothing was sent.
    field->setText(QStringLiteral("12345"));
    done();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast(), QStringLiteral("密码长度错误"));
    EXPECT_EQ(requestsTo("/user/operation"), 0);

    field->setText(QStringLiteral("654321"));
    done();
    // A changed password ends the session: the router moves to the log-in page and the stored
    // token is emptied.
    ASSERT_TRUE(until([&] { return router->location() == QLatin1String("/login"); }));
    EXPECT_TRUE(Settings::token().isEmpty());
    // The account was created with "secret-1", so logging in with "654321" proves that the service
    // stored the new password.
    const ResponseResult again = awaitTask(
        container->read(userViewModelProvider)->login(QStringLiteral("pw@example.com"), 0, QStringLiteral("654321")));
    EXPECT_TRUE(again.success) << again.messageText().toStdString();
}

TEST_F(InfoPageTest, DeletionNeedsTheExactAddressOrALongEnoughAccountName)
{
    enum class Answer { type, cancel };
    // An empty toast means no text is compared. "five5" is the correct name and is still refused,
    // because it has five characters and six are needed; "sixsix" just passes.
    const struct {
        const char *name;
        Account account;
        Answer answer;
        QString typed;
        bool deleted;
        QString toast;
    } cases[] = {
        {"e-mail typed", {"gone@example.com", "", ""}, Answer::type, QStringLiteral("gone@example.com"), true, {}},
        {"e-mail in other case",
         {"case@example.com", "", ""},
         Answer::type,
         QStringLiteral("CASE@example.com"),
         false,
         QStringLiteral("邮箱不正确")},
        {"account of six", {"", "sixsix", ""}, Answer::type, QStringLiteral("sixsix"), true, {}},
        {"account of five",
         {"", "five5", ""},
         Answer::type,
         QStringLiteral("five5"),
         false,
         QStringLiteral("邮箱不正确")},
        {"wrong",
         {"wrong@example.com", "", ""},
         Answer::type,
         QStringLiteral("other@example.com"),
         false,
         QStringLiteral("邮箱不正确")},
        {"empty", {"", "emptyentry", ""}, Answer::type, QString(), false, QStringLiteral("邮箱不正确")},
        {"cancel", {"cancel@example.com", "", ""}, Answer::cancel, QString(), false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (container->read(userProvider))
            awaitTask(container->read(userViewModelProvider)->exitAccount(nullptr));
        router->go(QStringLiteral("/"));
        QCoreApplication::processEvents();
        // A refusal from the case before leaves the same text on screen, which would let a missing
        // toast pass unnoticed.
        clearToasts();
        signInAs(c.account);
        row("deleteRow")->click();
        QCoreApplication::processEvents();
        auto *field = inWindow<QLineEdit>(QStringLiteral("field0"));
        ASSERT_NE(field, nullptr);
        // The prompt names what has to be typed: the address if the account has one, otherwise the
        // account name.
        EXPECT_EQ(field->placeholderText(), c.account.email.empty() ? QStringLiteral("账号") : QStringLiteral("email"));
        field->setText(c.typed);
        inWindow<QPushButton>(c.answer == Answer::type ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))
            ->click();
        // Only a deletion involves the service and needs waiting for. The other answers are
        // settled in the client, so handling pending events is enough.
        if (c.deleted) {
            ASSERT_TRUE(until([&] { return router->location() == QLatin1String("/login"); }));
        }
        QCoreApplication::processEvents();
        // signInAs cleared the log, so this is exactly what the dialog caused: one request for an
        // accepted answer and none for a refusal or a cancel.
        EXPECT_EQ(requestsTo("/user/clearUserInfo"), c.deleted ? 1 : 0);
        const bool byEmail = !c.account.email.empty();
        EXPECT_EQ(accountExists(byEmail ? c.account.email : c.account.account, byEmail), !c.deleted);
        if (!c.toast.isEmpty()) {
            EXPECT_EQ(toast(), c.toast);
        }
        if (c.deleted) {
            EXPECT_TRUE(Settings::token().isEmpty());
            EXPECT_TRUE(Settings::accounts().isEmpty()) << "no remembered account is offered";
        }
        // Removes a dialog that is still open, so that the next case's search for "field0" cannot
        // find the old field.
        closeModals();
    }
}

// Checks the rule directly, without a service or a window. Either the address or the account name
// is accepted when the user has both.
TEST(UserInfoPageConfirmation, AcceptsOnlyTheExactAddressOrAnAccountNameOfSixCharacters)
{
    User withBoth;
    withBoth.email = QStringLiteral("a@b.cn");
    withBoth.account = QStringLiteral("abcdef");
    User shortName;
    shortName.account = QStringLiteral("abcde");
    User wideName;
    wideName.account = QStringLiteral("名字六个字符"); // six characters, more bytes
    // Comparison is exact, so a leading space or a capital letter fails. The empty entry for
    // shortName matters because that user's e-mail is empty as well: plain equality would accept
    // it.
    const struct {
        const User *user;
        QString typed;
        bool accepted;
    } cases[] = {
        {&withBoth, QStringLiteral("a@b.cn"), true},       {&withBoth, QStringLiteral("abcdef"), true},
        {&withBoth, QStringLiteral(" a@b.cn"), false},     {&withBoth, QStringLiteral("A@b.cn"), false},
        {&shortName, QStringLiteral("abcde"), false},      {&shortName, QString(), false},
        {&wideName, QStringLiteral("名字六个字符"), true}, {&withBoth, QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UserInfoPage::confirmationAccepted(*c.user, c.typed), c.accepted) << c.typed.toStdString();
}

} // namespace

// ---- the theme page's language against devservice ---------------------------------------------

#include "app_wiring.h"
#include "framework/ui/pop_menu.h"
#include "i18n/my_i18n.h"
#include "theme/theme_controller.h"
#include "theme/theme_settings.h"

#include <QMenu>

namespace {

// The interceptor sends the stored language, as the program's does.
class ThemeLanguageTest : public InfoPageTest
{
protected:
    // What a language switch refreshes, joined as the program joins it.
    std::vector<Override> overrides() override
    {
        // The program's wiring comes first and the test's own overrides are appended to it, so the
        // refresh links are the real ones while the HTTP client, router and view model stay the
        // harness's.
        auto v = appWiring();
        for (auto &o : InfoPageTest::overrides())
            v.push_back(std::move(o));
        return v;
    }
    std::optional<UserInterceptor::Session> interceptorSession() override
    {
        auto s = InfoPageTest::interceptorSession();
        // A function and not a stored string, so it gives the language the settings hold at the
        // moment it is called.
        s->language = [] { return Settings::i18nString(); };
        return s;
    }
    void TearDown() override
    {
        // The translations are shared by the whole process. A language left at "en" would carry
        // over into later tests, which compare Chinese texts.
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        InfoPageTest::TearDown();
    }
    std::vector<dev::LoggedRequest> payInfo() { return service().requestsTo("/home/payInfo"); }
};

TEST_F(ThemeLanguageTest, AChosenLanguageAsksForTheMembershipConfigurationInThatLanguage)
{
    awaitTask(container->read(themeServerProvider)->init());
    // Starts from Chinese, so the first pick of English is a real change.
    awaitTask(Settings::i18nString(QStringLiteral("zh")));
    service().clearLog();
    enum class Then { pick, dismiss, close };
    // The cases run in order and share the stored language. Index 0 is Chinese and 1 is English.
    // Picking English twice still asks again the second time. The last case must stay last,
    // because the checks after the loop describe its outcome.
    const struct {
        const char *name;
        Then then;
        int index;
        const char *wantHeader; // nullptr: no request
    } cases[] = {
        {"english", Then::pick, 1, "en"},
        {"same again", Then::pick, 1, "en"},
        {"chinese", Then::pick, 0, "zh"},
        {"dismissed", Then::dismiss, 0, nullptr},
        {"page closed first", Then::close, 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *page = new ThemeSettings(window.get(), container.get());
        window->layout()->addWidget(page);
        page->show();
        QCoreApplication::processEvents();
        // Cleared after the page is up, so requests made while opening it are not counted as the
        // result of a choice.
        service().clearLog();
        page->findChild<QPushButton *>(QStringLiteral("language"))->click();
        QCoreApplication::processEvents();
        QMenu *menu = openIntPopmenu();
        ASSERT_NE(menu, nullptr);
        if (c.then == Then::close) {
            // The page goes away while its menu is open, and the action is triggered afterwards.
            // The menu must therefore outlive the page, and the handler must cope with the page
            // being gone.
            delete page;
            // Makes the delete at the end of the loop do nothing in this case.
            page = nullptr;
        }
        if (c.then != Then::dismiss)
            menu->actions()[c.index]->trigger();
        // For the dismissed case this is the whole action: the menu closes with nothing chosen.
        menu->hide();
        if (c.wantHeader) {
            // Waits for the log to hold exactly one request, then compares the language that
            // request carried with the one just picked.
            ASSERT_TRUE(until([&] { return payInfo().size() == 1; }));
            EXPECT_EQ(payInfo().front().header("Accept-Language"), c.wantHeader);
        } else {
            // A request, if one were started, has then been answered.
            ASSERT_TRUE(test::settle(http(), window.get()));
            EXPECT_TRUE(payInfo().empty());
        }
        delete page;
    }
    // The last case picked English after its page was gone. Storing the choice does not need the
    // page, but switching the translations does, so the locale stays at the "zh" set by the third
    // case.
    EXPECT_EQ(Settings::i18nString(), QStringLiteral("en")) << "the closed page's choice is stored";
    EXPECT_EQ(MyI18n::translations().locale(), QStringLiteral("zh")) << "but not switched to";
}

} // namespace
