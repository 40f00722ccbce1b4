// The account view model against devservice: what each operation puts on the wire (keys in
// their order), what it does to the held user, the overlay, the token log-in decision, the
// remembered accounts and what the debug output may hold.
#include "user_fixture.h"

#include "framework/loading_helper.h"
#include "framework/ui/app_utils.h"
#include "ui/home/main_home_view_model.h"
#include "ui/user/user_center_holders.h"

#include <QTest>

#include <QCryptographicHash>
#include <QFile>
#include <QLoggingCategory>
#include <QUrlQuery>

#include <functional>

using namespace qv;
using namespace qv::test;

namespace {

// Lists the keys in iteration order, which is what the order checks below compare. Anything that
// isn't an object gives an empty list, so a missing or malformed body fails the prefix comparison
// instead of being iterated.
std::vector<std::string> keysOf(const dev::Json &obj)
{
    std::vector<std::string> keys;
    if (obj.is_object())
        for (const auto &[k, v] : obj.items())
            keys.push_back(k);
    return keys;
}

// The caller's keys come first, in the caller's order; the client appends its own after them.
::testing::AssertionResult startsWith(const std::vector<std::string> &keys, const std::vector<std::string> &expected)
{
    // The size test must come first: std::equal gets just the beginning of keys and would read
    // past its end if keys were shorter. Keys {a, b, c} against {a, b} pass, {b, a} against {a, b}
    // fail, and trailing extra keys don't matter.
    if (keys.size() >= expected.size() && std::equal(expected.begin(), expected.end(), keys.begin()))
        return ::testing::AssertionSuccess();
    // The actual keys go into the failure text, because the bare boolean would not show whether a
    // key is missing or out of order.
    std::string all;
    for (const auto &k : keys)
        all += k + ",";
    return ::testing::AssertionFailure() << "keys were " << all;
}

// One request to check: call starts the operation, path is where exactly one request must arrive,
// keys is the required prefix of its body's keys, and check looks at single values. An empty check
// is allowed and skipped.
struct BodyCase {
    const char *name;
    // Holds coroutine lambdas. Their captures live in the closure and not in the coroutine frame,
    // so the case table has to outlive the task; the loop keeps to this by awaiting the task while
    // the table is still in scope.
    std::function<QCoro::Task<void>(UserViewModel &, UserSessionTest &)> call;
    const char *path;
    std::vector<std::string> keys;
    std::function<void(const dev::Json &)> check;
};

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class UserBodies : public UserSessionTest
{
};

// Runs a table of operations one after another on one signed-in view model, so a case starts from
// whatever state the previous ones left behind.
TEST_F(UserBodies, EveryBodyCarriesItsKeysInOrder)
{
    // Some operations send nothing without a held user, as WithoutAUserNothingIsSent shows for
    // userOperation, so the sign-in has to come before the table runs.
    signInDemo();
    // The log-in lambdas capture these by reference, so they are declared ahead of the table and
    // outlive it.
    const QString email = demoEmail(), account = demoAccount(), password = demoPassword();
    const std::vector<BodyCase> cases = {
        {"login by e-mail",
         [&](UserViewModel &vm, UserSessionTest &) -> QCoro::Task<void> { co_await vm.login(email, 0, password); },
         "/user/login",
         {"account", "loginType", "password", "os"},
         [](const dev::Json &b) {
             EXPECT_EQ(b["loginType"], 0);
             EXPECT_EQ(b["os"], 3);
         }},
        {"login by name",
         [&](UserViewModel &vm, UserSessionTest &) -> QCoro::Task<void> { co_await vm.login(account, 1, password); },
         "/user/login",
         {"account", "loginType", "password", "os"},
         [](const dev::Json &b) { EXPECT_EQ(b["loginType"], 1); }},
        {"register by e-mail",
         [](UserViewModel &vm, UserSessionTest &) -> QCoro::Task<void> {
             co_await vm.register_(QStringLiteral("new@example.com"), QStringLiteral("INV"), QStringLiteral("secret1"),
                                   QString());
         },
         "/user/register",
         {"account", "registerType", "invitationCode", "os", "password", "verifyCode"},
         [](const dev::Json &b) {
             EXPECT_EQ(b["registerType"], 0);
             EXPECT_EQ(b["verifyCode"], "");
         }},
        {"register by name",
         [](UserViewModel &vm, UserSessionTest &) -> QCoro::Task<void> {
             co_await vm.accountRegister(QStringLiteral("someone_1"), QString(), QStringLiteral("secret1"));
         },
         "/user/register",
         {"account", "registerType", "invitationCode", "userToken", "password"},
         [](const dev::Json &b) {
             EXPECT_EQ(b["registerType"], 1);
             EXPECT_EQ(b["userToken"], "engine-token");
             // Registration by name shares its path with registration by e-mail but has another
             // body: userToken takes a place and os is left out altogether.
             EXPECT_FALSE(b.contains("os"));
         }},
        {"reset",
         [](UserViewModel &vm, UserSessionTest &) -> QCoro::Task<void> {
             // The keys are deliberately not in alphabetical order: an object type that sorts its
             // keys would put email first and fail the comparison in the check.
             Json other = Json::object();
             other["verifyCode"] = "123456";
             other["findType"] = 0;
             other["email"] = "demo@example.com";
             co_await vm.forgetPassword(nullptr, QStringLiteral("secret2"), other);
         },
         "/user/forgetPassword",
         {"data", "other"},
         [](const dev::Json &b) {
             EXPECT_EQ(keysOf(b["other"]), (std::vector<std::string>{"verifyCode", "findType", "email"}));
         }},
        {"binding",
         [](UserViewModel &vm, UserSessionTest &) -> QCoro::Task<void> {
             co_await vm.bindingEmail(QStringLiteral("other@example.com"), QStringLiteral("000000"));
         },
         "/user/binding",
         {"data", "type", "verifyCode"},
         [](const dev::Json &b) { EXPECT_EQ(b["type"], 0); }},
        {"operation",
         [](UserViewModel &vm, UserSessionTest &) -> QCoro::Task<void> {
             co_await vm.userOperation(QStringLiteral("x"), 2);
         },
         "/user/operation",
         {"operationType", "data", "other"},
         [](const dev::Json &b) { EXPECT_TRUE(b["other"].is_object() && b["other"].empty()); }},
        {"user configuration",
         [](UserViewModel &vm, UserSessionTest &) -> QCoro::Task<void> { co_await vm.fetchAppUserConfigInfo(); },
         "/user/appUserConfig",
         {"os"},
         {}},
        {"report",
         [](UserViewModel &vm, UserSessionTest &) -> QCoro::Task<void> {
             co_await vm.jubao(nullptr, QStringLiteral("why"), QStringLiteral("http://x/y"));
         },
         "/user/fileBlackList",
         {"because", "link"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Two paths appear in two cases each, and the sign-in may have left entries as well, so
        // the log is emptied to make the count of one belong to this case alone.
        service().clearLog();
        await(c.call(*vm, *this));
        const auto sent = service().requestsTo(c.path);
        // Has to be an ASSERT, since front() on an empty list is undefined.
        ASSERT_EQ(sent.size(), 1u);
        const dev::Json body = sent.front().json();
        EXPECT_TRUE(startsWith(keysOf(body), c.keys));
        if (c.check)
            c.check(body);
    }
}

// Checks the query string and not a body: an unknown device identifier must still be sent as a
// present but empty guid.
TEST_F(UserBodies, CodeRequestWithoutDeviceIdentifierSendsAnEmptyGuid)
{
    // Precondition of the test: with a stored identifier the guid would not be expected to be
    // empty.
    ASSERT_TRUE(Settings::downloadEngineGuid().isEmpty());
    const ResponseResult r = await(vm->sendEmailVerifyCode(QStringLiteral("fresh@example.com"), 0));
    EXPECT_TRUE(r.success);
    const auto sent = service().requestsTo("/user/register/verifyCodeSend");
    ASSERT_EQ(sent.size(), 1u);
    const QUrlQuery query(QString::fromStdString(sent.front().query));
    // queryItemValue returns an empty string both for an absent item and for an empty one, so
    // presence is checked separately.
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("guid")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("guid")), QString());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("type")), QStringLiteral("0"));
    // A refused request: failure with the service's message.
    const ResponseResult refused = await(vm->sendEmailVerifyCode(demoEmail(), 0));
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.messageText().isEmpty());
}

// Follows one log-in to the places it touches: the held user, the keyring, the preferences file
// and the database row. The token may appear in the first two but not in the last two.
TEST_F(UserBodies, LoginHoldsTheUserStoresTheTokenInTheKeyringAndTheRowWithoutIt)
{
    const ResponseResult r = await(vm->login(demoEmail(), 0, demoPassword()));
    ASSERT_TRUE(r.success);
    EXPECT_TRUE(r.messageText().isEmpty());
    const auto user = held();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->token.isEmpty());
    // The inner call reads the current token and the outer one stores that same value again, which
    // changes nothing but gives a task to wait on.
    awaitTask(Settings::token(Settings::token())); // let the started write land
    EXPECT_EQ(store->value(QStringLiteral("session_token")).value_or(QString()), user->token);
    // The file is read straight from disk below, so pending settings have to be written out first.
    Settings::flush();
    QFile prefs(home.path() + QStringLiteral("/prefs.json"));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QByteArray written = prefs.readAll();
    // Searches the raw bytes of the file, so a leak is found under whatever key it was written.
    EXPECT_FALSE(written.contains(user->token.toUtf8()));
    EXPECT_FALSE(written.contains(demoPassword().toUtf8()));
    const auto row = UserDAOImpl().findByUser();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->uid, user->uid);
    EXPECT_TRUE(row->token.isEmpty());
    // A refused log-in keeps everything as it was.
    const ResponseResult refused = await(vm->login(demoEmail(), 0, QStringLiteral("wrong-password")));
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.messageText().isEmpty());
    // Compares the optionals, so the user must both still be held and be equal to the one from
    // before the refused log-in.
    EXPECT_EQ(held(), user);
}

// One userOperation call: overlay tells whether the loading overlay must be visible while it runs,
// and check compares the held user before and after.
struct OperationCase {
    const char *name;
    int operation;
    QString data;
    bool overlay;
    std::function<void(const User &before, const User &after)> check;
};

// Drives userOperation through its indexes with a successful reply, then once with a refusal. The
// held user is carried from case to case.
TEST_F(UserBodies, UserOperationChangesTheHeldUserByIndex)
{
    signInDemo();
    const std::vector<OperationCase> cases = {
        {"rename takes the reply's name", 0, QStringLiteral("  新名字  "), true,
         [](const User &, const User &a) { EXPECT_EQ(a.nickname, QStringLiteral("新名字")); }},
        {"avatar", 1, QStringLiteral("https://img/x.png"), true,
         [](const User &, const User &a) { EXPECT_EQ(a.avatar, QStringLiteral("https://img/x.png")); }},
        {"expiry", 2, QString(), true, [](const User &b, const User &a) { EXPECT_EQ(a.vipTime, b.vipTime); }},
        {"used size without overlay", 3, QString(), false,
         [](const User &, const User &a) { EXPECT_GT(a.hasCloudFileSize, 0); }},
        {"password changes nothing held", 4, QStringLiteral("secret-new"), true,
         [](const User &b, const User &a) { EXPECT_EQ(a, b); }},
        {"status", 6, QString(), true,
         [](const User &b, const User &a) {
             EXPECT_EQ(a.vipTime, b.vipTime);
             EXPECT_EQ(a.isVip, b.isVip);
         }},
        {"clear uploading", 8, QString(), true, [](const User &b, const User &a) { EXPECT_EQ(a, b); }},
        {"clear upload history", 9, QString(), true, [](const User &b, const User &a) { EXPECT_EQ(a, b); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied anew for each case, because an earlier one such as the rename has already changed
        // the held user.
        const User before = *held();
        // Not awaited yet: a QCoro task starts running at the call and goes on until its first
        // suspension, so the overlay can be observed while the request is still under way.
        auto task = vm->userOperation(c.data, c.operation);
        EXPECT_EQ(Platform<LoadingOverlay>::get().isShowing(), c.overlay);
        const ResponseResult r = await(std::move(task));
        EXPECT_TRUE(r.success) << r.messageText().toStdString();
        // By the time the task is finished the overlay must be gone, whether or not this operation
        // showed it.
        EXPECT_FALSE(Platform<LoadingOverlay>::get().isShowing());
        ASSERT_TRUE(held());
        c.check(before, *held());
    }
    // A refused operation leaves the user as it was.
    const User before = *held();
    // An empty name for operation 0 is what gets the refusal here.
    const ResponseResult refused = await(vm->userOperation(QString(), 0));
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.messageText().isEmpty());
    EXPECT_EQ(*held(), before);
}

// With nobody held both calls fail before sending, but differently: userOperation gives no
// message, while checkVipStatus gives a fixed text.
TEST_F(UserBodies, WithoutAUserNothingIsSent)
{
    const ResponseResult op = await(vm->userOperation(QStringLiteral("x"), 0));
    EXPECT_FALSE(op.success);
    EXPECT_TRUE(op.messageText().isEmpty());
    const ResponseResult vip = await(vm->checkVipStatus());
    EXPECT_FALSE(vip.success);
    EXPECT_EQ(vip.messageText(), QStringLiteral("user is null"));
    EXPECT_EQ(requestsTo("/user/operation"), 0);
}

// Success depends on whether the refreshed expiry is later than the held one, while the refreshed
// values are published in either case.
TEST_F(UserBodies, CheckVipStatusPublishesTheRefreshAndSucceedsOnlyOnALaterExpiry)
{
    signInDemo();
    // An expiry the service will not confirm: the answer is older, so failure, yet published.
    const User stale = held()->copyWith([](User &u) {
        // No expiry can be later than the largest qint64, so the comparison must come out as a
        // failure.
        u.vipTime = std::numeric_limits<qint64>::max();
        // A negative size serves as a marker: finding it replaced by zero or more shows that the
        // reply was published despite the failure.
        u.hasCloudFileSize = -1;
    });
    container->notifier(userProvider).setState(stale);
    ResponseResult r = await(vm->checkVipStatus());
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.messageText().isEmpty());
    EXPECT_LT(held()->vipTime, stale.vipTime);
    EXPECT_GE(held()->hasCloudFileSize, 0);
    // A lower held expiry: the refresh is later, so success.
    container->notifier(userProvider).setState(held()->copyWith([](User &u) { u.vipTime = -1; }));
    r = await(vm->checkVipStatus());
    EXPECT_TRUE(r.success);
    // One request per call, the failed one included; the last of them carries operation 6, the
    // status operation from the table above.
    EXPECT_EQ(requestsTo("/user/operation"), 2);
    EXPECT_EQ(service().requestsTo("/user/operation").back().json()["operationType"], 6);
}

// A combination of stored token and held user. In the table a token log-in is expected exactly
// when the stored token differs from the held one, with nobody held counting as an empty token.
struct EnterCase {
    const char *name;
    bool storedToken;
    // sameToken means the held user keeps the token from the demo sign-in, whether or not that
    // token is stored; the last case pairs it with an empty store.
    enum { none, sameToken, otherToken } heldUser;
    bool expectTokenLogin;
};

TEST_F(UserBodies, EnterApplicationDecidesOnTokenLogin)
{
    signInDemo();
    // Copied out before the loop, since the cases overwrite the held user and enterApplication may
    // replace it too.
    const User user = *held();
    const QString token = user.token;
    const std::vector<EnterCase> cases = {
        {"nothing stored, nobody held", false, EnterCase::none, false},
        {"stored, nobody held", true, EnterCase::none, true},
        {"stored, held with the same token", true, EnterCase::sameToken, false},
        {"stored, held with another token", true, EnterCase::otherToken, true},
        {"nothing stored, somebody held", false, EnterCase::sameToken, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Awaited so that the token is settled before enterApplication makes its decision.
        awaitTask(Settings::token(c.storedToken ? token : QString()));
        std::optional<User> h;
        if (c.heldUser == EnterCase::sameToken)
            h = user;
        else if (c.heldUser == EnterCase::otherToken)
            h = user.copyWith([](User &u) { u.token = QStringLiteral("another"); });
        // For EnterCase::none the optional is still empty here, which clears the user left over
        // from the previous case.
        container->notifier(userProvider).setState(h);
        // Cleared after the set-up, so that the count covers nothing but enterApplication.
        service().clearLog();
        await(vm->enterApplication());
        EXPECT_EQ(requestsTo("/user/tokenLogin"), c.expectTokenLogin ? 1 : 0);
    }
}

TEST_F(UserBodies, RegistrationWithoutAReplyIsAFailureWithoutMessage)
{
    dev::Fault f;
    f.kind = dev::Fault::HttpStatus;
    f.code = 502;
    // The prefix covers both registrations below, as they post to the same path, so one fault
    // serves for the two calls.
    f.pathPrefix = "/user/register";
    service().setFault(f);
    const ResponseResult byMail = await(
        vm->register_(QStringLiteral("a@example.com"), QString(), QStringLiteral("secret1"), QStringLiteral("1")));
    const ResponseResult byName =
        await(vm->accountRegister(QStringLiteral("someone_2"), QString(), QStringLiteral("secret1")));
    for (const ResponseResult &r : {byMail, byName}) {
        EXPECT_FALSE(r.success);
        EXPECT_TRUE(r.messageText().isEmpty());
    }
    // A failed registration must leave no trace: no held user, no overlay still showing and no
    // remembered account.
    EXPECT_FALSE(held());
    EXPECT_FALSE(Platform<LoadingOverlay>::get().isShowing());
    EXPECT_TRUE(Settings::accounts().isEmpty());
}

// A successful registration by name needs no separate log-in: the account is held and remembered
// right away.
TEST_F(UserBodies, AccountRegistrationSignsTheNewAccountIn)
{
    const ResponseResult r =
        await(vm->accountRegister(QStringLiteral("newcomer_1"), QStringLiteral("INV"), QStringLiteral("secret1")));
    ASSERT_TRUE(r.success) << r.messageText().toStdString();
    ASSERT_TRUE(held());
    EXPECT_EQ(held()->account, QStringLiteral("newcomer_1"));
    EXPECT_EQ(Settings::accounts(), QStringList{QStringLiteral("newcomer_1")});
}

// A series of sign-ins and the list of remembered accounts expected after it, in order.
struct AccountsCase {
    const char *name;
    std::vector<std::pair<QString, bool>> signIns; // account text (demo password), whether it is right
    QStringList remembered;
};

// An account is appended on its first successful sign-in and stays in place afterwards: mail,
// name, mail gives {mail, name}, as the third sign-in neither adds nor moves anything.
TEST_F(UserBodies, RememberedAccountsFollowTheSignIns)
{
    const QString mail = demoEmail(), name = demoAccount();
    const std::vector<AccountsCase> cases = {
        {"one", {{name, true}}, {name}},
        {"same twice is kept once", {{name, true}, {name, true}}, {name}},
        {"new text appended at the end", {{name, true}, {mail, true}}, {name, mail}},
        {"order of first sign-in kept", {{mail, true}, {name, true}, {mail, true}}, {mail, name}},
        {"refused sign-in not remembered", {{QStringLiteral("nobody_here"), false}, {name, true}}, {name}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the list and waits for it, so that accounts from the previous case don't show up
        // in this one.
        awaitTask(Settings::accounts(QStringList()));
        for (const auto &[text, right] : c.signIns) {
            // The text decides the login type: with an @ it is sent as 0, the e-mail type,
            // otherwise as 1, the name type.
            const ResponseResult r = await(vm->login(text, text.contains(QLatin1Char('@')) ? 0 : 1,
                                                     right ? demoPassword() : QStringLiteral("wrong-password")));
            EXPECT_EQ(r.success, right);
        }
        EXPECT_EQ(Settings::accounts(), c.remembered);
    }
}

// Neither the session token nor the password may reach the debug output of a sign-in.
TEST_F(UserBodies, SignInDebugOutputHoldsNoTokenAndNoPassword)
{
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture; it
    // reaches the local list through this static pointer instead.
    static QStringList *lines = nullptr;
    QStringList captured;
    lines = &captured;
    // Turns debug output on for the categories, since a line that is filtered out would never
    // reach the handler and the test would prove nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (lines)
            lines->append(m);
    });
    const ResponseResult r = await(vm->login(demoAccount(), 1, demoPassword()));
    // The token log-in and a refused log-in are captured too, as they also handle a token and a
    // password.
    await(vm->tokenLogin());
    await(vm->login(demoAccount(), 1, QStringLiteral("wrong-pass-xyz")));
    // The handler, the filter rules and the pointer are put back before the first ASSERT: a
    // failing ASSERT returns from the test at once and would leave the handler pointing at a
    // destroyed list.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    lines = nullptr;
    ASSERT_TRUE(r.success);
    const QString token = held()->token;
    // Every string contains the empty string, so an empty token would make the search below fail
    // on any captured line.
    ASSERT_FALSE(token.isEmpty());
    for (const QString &line : captured) {
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        EXPECT_FALSE(line.contains(demoPassword())) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("wrong-pass-xyz"))) << line.toStdString();
    }
}

} // namespace

namespace {

// The application configuration: fetched once per process, a reply without one fails and is
// tried again, and the search configuration follows only with a stored token.
TEST_F(UserBodies, ApplicationConfigurationIsFetchedOnceAndTheSearchConfigurationOnlyWithAToken)
{
    MianHomeViewModel home(*container);
    dev::Fault empty;
    empty.kind = dev::Fault::NotJson;
    // Well-formed JSON with a success code but null data, so the failure has to come from the
    // missing configuration and not from parsing or the status.
    empty.body = R"({"code":200,"msg":"","data":null})";
    empty.pathPrefix = "/home/appConfig";
    empty.times = 1;
    service().setFault(empty);
    // Written out instead of using EXPECT_THROW so that the message can be compared as well.
    try {
        await(home.initialize());
        ADD_FAILURE() << "a reply without a configuration must fail";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "home data not can is null1");
    }
    // The failed attempt must not leave a value behind, or the next initialize would have no
    // reason to fetch again.
    EXPECT_FALSE(container->read(homeDataProvider));
    service().clearFault();
    await(home.initialize());
    await(home.initialize());
    EXPECT_TRUE(container->read(homeDataProvider));
    // Three calls but two requests: the failed one and the first successful one. The third call
    // finds the configuration already there.
    EXPECT_EQ(requestsTo("/home/appConfig"), 2);
    EXPECT_EQ(requestsTo("/home/search_config"), 0);

    signInDemo();
    MianHomeViewModel again(*container);
    // Removes the held configuration so that the new view model goes through the whole fetch
    // again, this time with a stored token.
    container->notifier(homeDataProvider).setState(std::nullopt);
    await(again.initialize());
    // Polls while events are processed, because the search configuration may arrive after
    // initialize has finished; ten seconds is the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return container->read(searchConfigDataProvider).has_value(); }, 10000));
    EXPECT_EQ(requestsTo("/home/search_config"), 1);
}

} // namespace

namespace {

// A torrent file turned into a magnet link for the caller; a file the parser rejects ends the
// operation with its failure and calls nobody.
TEST_F(UserBodies, TorrentFileGivesItsMagnetLinkOrFails)
{
    // A bencoded info dictionary for a one-byte file named a.txt with a piece length of 16384. One
    // piece needs one 20-byte SHA-1, here just filler. The number before each string is its byte
    // length, so 12 belongs to "piece length"; changing a string means changing its number too.
    const QByteArray info = QByteArrayLiteral("d6:lengthi1e4:name5:a.txt12:piece lengthi16384e6:pieces20:")
        + QByteArray(20, 'x') + QByteArrayLiteral("e");
    const QString good = home.path() + QStringLiteral("/good.torrent");
    const QString bad = home.path() + QStringLiteral("/bad.torrent");
    // The info bytes are kept in a variable of their own because the magnet hash covers exactly
    // those bytes and not the outer dictionary around them.
    const QByteArray torrent = QByteArrayLiteral("d4:info") + info + QByteArrayLiteral("e");
    const std::vector<std::pair<QString, QByteArray>> files = {{good, torrent},
                                                               {bad, QByteArrayLiteral("not a torrent")}};
    for (const auto &[path, bytes] : files) {
        // Closed at the end of each round, which writes the buffered bytes out before the parser
        // opens the file.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList calls;
    // Appends two entries per call, so comparing with a two-element list also shows that the
    // callback ran exactly once.
    auto onParsed = [&calls](const QString &name, const QString &magnet) { calls << name << magnet; };
    await(vm->parsertTorrentFile(nullptr, good, onParsed));
    // The expected link is computed independently of the view model: the SHA-1 of the info
    // dictionary in lower-case hex.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(info, QCryptographicHash::Sha1).toHex());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("a.txt"), QStringLiteral("magnet:?xt=urn:btih:") + hash}));
    calls.clear();
    // The failure reaches the caller as an exception; the callback stays uncalled and the overlay
    // must not be left showing.
    EXPECT_THROW(await(vm->parsertTorrentFile(nullptr, bad, onParsed)), std::exception);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(Platform<LoadingOverlay>::get().isShowing());
}

} // namespace

namespace {

// A report of a link that is not a download link sends nothing and names the link in a toast.
TEST_F(UserBodies, ReportOfAnythingButADownloadLinkSendsNothing)
{
    // Signed in, so that a missing user cannot be the reason why nothing is sent.
    signInDemo();
    QWidget window;
    window.resize(400, 300);
    window.show();
    // Besides a foreign scheme, these show how strict the match is: an upper-case scheme and a
    // leading space are both turned down, so the link is neither lower-cased nor trimmed first.
    for (const QString &link : {QStringLiteral("javascript:alert(1)"), QStringLiteral("HTTP://upper.case/x"),
                                QStringLiteral(" http://lead.space")}) {
        SCOPED_TRACE(link.toStdString());
        await(vm->jubao(&window, QStringLiteral("why"), link));
        // The host belongs to the window passed to jubao; it is checked for null before its text
        // is read.
        SnackBarHost *host = SnackBarHost::of(&window, false);
        ASSERT_NE(host, nullptr);
        // The toast repeats the link unchanged, including the leading space of the last one.
        EXPECT_EQ(host->currentText(), QStringLiteral("错误的链接->") + link);
        // Hidden so that the next round does not read the toast of this one.
        host->hideCurrentSnackBar();
    }
    EXPECT_EQ(requestsTo("/user/fileBlackList"), 0);
    // The counterpart: an ed2k link counts as a download link and sends one request, which shows
    // that the zero above comes from the links and not from the set-up.
    await(vm->jubao(&window, QStringLiteral("why"), QStringLiteral("ed2k://|file|x|1|0|/")));
    EXPECT_EQ(requestsTo("/user/fileBlackList"), 1);
}

} // namespace
