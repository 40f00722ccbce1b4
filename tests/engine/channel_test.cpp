// The "tessik" method channel: the native plug-in's answers and the application side over it.
#include "framework/method_channel.h"
#include "tessik/method_channel_tessik.h"
#include "tessik/tessik.h"
#include "tessik/tessik_platform.h"
#include "tessik_plugin.h"

#include "await_task.h"

#include <gtest/gtest.h>

#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <type_traits>

using namespace qv;
using qv::test::awaitTask;

namespace {

QString q(const char *s)
{
    return QString::fromUtf8(s);
}

// The answer of one call as text: the value, "missing" or "error:<code>".
QString answerOf(MethodChannel &channel, const QString &method, const QVariant &args = {})
{
    // The call is awaited inside the try, so an exception raised by the task lands in a handler
    // here. A success without a value reads as "null", which keeps it apart from an empty string.
    try {
        const QVariant v = awaitTask(channel.invokeMethod(method, args));
        return v.isNull() ? q("null") : v.toString();
    } catch (const MissingPluginException &) {
        return q("missing");
    } catch (const PlatformException &e) {
        return q("error:") + e.code;
    }
}

// A channel names its messenger; there is no default bus to fall back on.
static_assert(!std::is_constructible_v<MethodChannel, QString>);
// A null messenger must not compile either, so a caller cannot get past the rule above by passing
// nullptr.
static_assert(!std::is_constructible_v<MethodChannel, QString, std::nullptr_t>);

// The system text is injected through the second argument of registerWith, so the full answer can
// be compared on any machine: "Linux " followed by the injected text.
TEST(ChannelTest, NativePluginAnswersOnlyThePlatformVersion)
{
    BinaryMessenger messenger;
    PluginRegistrar registrar(messenger);
    TessikPlugin::registerWith(registrar, [] { return q("Debian GNU/Linux 12 (bookworm)"); });
    MethodChannel channel(q("tessik"), messenger);

    // Method names must match in case, and arguments to getPlatformVersion make no difference to
    // its answer. Names the plug-in does not handle must come out as missing, not as an error with
    // a code.
    const struct {
        const char *method;
        QVariant args;
        QString answer;
    } cases[] = {
        {"getPlatformVersion", {}, q("Linux Debian GNU/Linux 12 (bookworm)")},
        {"getPlatformVersion", QVariantList{1, 2}, q("Linux Debian GNU/Linux 12 (bookworm)")},
        {"getplatformversion", {}, q("missing")},
        {"GetPlatformVersion", {}, q("missing")},
        {"installApp", QVariantList{q("/tmp/update.pkg")}, q("missing")},
        {"getBuildChannel", {}, q("missing")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(answerOf(channel, q(c.method), c.args), c.answer);
    }
    // Another channel name reaches no plug-in.
    MethodChannel other(q("tessik2"), messenger);
    EXPECT_EQ(answerOf(other, q("getPlatformVersion")), q("missing"));
}

// Without an injected text the answer depends on the machine, so only its shape is checked. "Linux
// " has six characters, so a size above 6 means that at least one character follows the prefix.
TEST(ChannelTest, PlatformVersionNamesTheRunningSystemByDefault)
{
    BinaryMessenger messenger;
    PluginRegistrar registrar(messenger);
    TessikPlugin::registerWith(registrar);
    MethodChannel channel(q("tessik"), messenger);
    const QString answer = answerOf(channel, q("getPlatformVersion"));
    EXPECT_TRUE(answer.startsWith(q("Linux "))) << answer.toStdString();
    EXPECT_GT(answer.size(), 6) << "the system's own text follows";
}

TEST(ChannelTest, AnswersArriveFromTheLoopNotInsideTheCall)
{
    BinaryMessenger messenger;
    MethodChannel channel(q("c"), messenger);
    bool handled = false;
    channel.setMethodCallHandler([&](const MethodCall &call, MethodResult &result) {
        handled = true;
        result.success(call.arguments);
        result.error(q("late")); // only the first answer counts
    });
    // The task is held instead of awaited at once, which makes the moment between call and answer
    // visible: handled must still be false here and turns true only while awaitTask runs.
    // Non-ASCII text and a number go through the echo to show that both come back equal.
    auto task = channel.invokeMethod(q("echo"), QVariantList{q("文字"), 3});
    EXPECT_FALSE(handled);
    const QVariant v = awaitTask(std::move(task));
    EXPECT_TRUE(handled);
    EXPECT_EQ(v.toList(), (QVariantList{q("文字"), 3}));
}

// The application side against a native side that the test controls.
class TessikTest : public ::testing::Test
{
protected:
    // Both the handler and the platform instance are shared by the whole process. Handlers set by
    // the tests capture locals of the test body by reference, so they have to be gone before
    // another test sends on "tessik".
    void TearDown() override
    {
        BinaryMessenger::instance().setMessageHandler(q("tessik"), {});
        Platform<TessikPlatform>::set(std::make_unique<MethodChannelTessik>());
    }
    // The channel here is a temporary that is destroyed at the end of the statement. The tests
    // rely on the handler staying with the messenger, and on a later call replacing the earlier
    // handler.
    void answerWith(std::function<void(const MethodCall &, MethodResult &)> fn)
    {
        MethodChannel(q("tessik"), BinaryMessenger::instance()).setMethodCallHandler(std::move(fn));
    }
};

TEST_F(TessikTest, OnThisPlatformBothCallsEndInMissingPlugin)
{
    // Being static, the registrar outlives the test body and lasts until the process ends, like
    // the messenger instance it is built on.
    static PluginRegistrar registrar(BinaryMessenger::instance());
    TessikPlugin::registerWith(registrar);
    EXPECT_THROW(awaitTask(Tessik().getBuildChannel()), MissingPluginException);
    EXPECT_THROW(awaitTask(Tessik().installApp(q("/tmp/update.pkg"))), MissingPluginException);
}

TEST_F(TessikTest, AnswersArePassedOnUnchanged)
{
    QVariant installArgs;
    answerWith([&](const MethodCall &call, MethodResult &result) {
        if (call.method == q("installApp")) {
            installArgs = call.arguments;
            result.success(); // no value
        } else if (call.method == q("getBuildChannel")) {
            result.success(q("beta"));
        }
    });
    // An answer without a value has to become an empty optional. Turning it into false would make
    // "nothing was said" look like "the install was refused".
    EXPECT_EQ(awaitTask(Tessik().installApp(q("/tmp/更新.pkg"))), std::nullopt) << "no value, not false";
    EXPECT_EQ(installArgs.toList(), QVariantList{q("/tmp/更新.pkg")});
    EXPECT_EQ(awaitTask(Tessik().getBuildChannel()), std::optional<QString>(q("beta")));

    // This takes the place of the handler set above, so every method now ends in an error whose
    // code and message must both reach the caller.
    answerWith([](const MethodCall &, MethodResult &result) { result.error(q("E1"), q("refused")); });
    try {
        awaitTask(Tessik().installApp(q("/tmp/x")));
        ADD_FAILURE() << "no error";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code, q("E1"));
        EXPECT_EQ(e.message, q("refused"));
    }
}

TEST_F(TessikTest, OnlyImplementationsWithThePlatformTokenReplaceTheInstance)
{
    struct Fake : TessikPlatform {
        // Without the token the object hands its own address to the base class. That is a non-null
        // pointer but not the token, so set has to compare the value and not merely test it for
        // null.
        explicit Fake(bool withToken) : TessikPlatform(withToken ? verifyToken() : this) { }
        QCoro::Task<std::optional<bool>> installApp(QString) override { co_return true; }
        QCoro::Task<std::optional<QString>> getBuildChannel() override { co_return std::nullopt; }
    };
    EXPECT_THROW(Platform<TessikPlatform>::set(std::make_unique<Fake>(false)), std::invalid_argument);
    // The rejected set must leave the earlier instance in place. The check relies on the default
    // being MethodChannelTessik, which TearDown also restores after each test of this fixture.
    EXPECT_NE(dynamic_cast<MethodChannelTessik *>(&Platform<TessikPlatform>::get()), nullptr);
    Platform<TessikPlatform>::set(std::make_unique<Fake>(true));
    EXPECT_EQ(awaitTask(Tessik().installApp(q("/x"))), std::optional<bool>(true));
}

} // namespace
