/*
 * Drives the state container through its public calls: the tests make a ProviderContainer, read,
 * watch or listen to the file-level providers, change them through their notifiers and check what
 * is heard and what is released. The providers are constants shared by the tests, while the values
 * live in the container a test makes, so one test's values do not reach the next. The release
 * counters are plain globals and have to be reset by the test that uses them. Releasing an
 * auto-dispose holder waits for the event loop, so turn() must run before a release can be seen.
 */
#include "framework/record.h"
#include "framework/state.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace qv {
namespace {

// One plain and one credential field, so the logger test can check that the first is printed and
// the second is not.
struct LoginRecord {
    QString nickname;
    QString token;
    static constexpr std::string_view typeName = "LoginRecord";
    static constexpr auto fields()
    {
        return std::tuple{rec::field<&LoginRecord::nickname>("nickname"),
                          rec::field<&LoginRecord::token>("token", rec::Credential)};
    }
    QV_RECORD(LoginRecord)
};

enum class Tab { files, transfers };

// Handles what is waiting without blocking, then delivers events that those handlers posted
// meanwhile, so a queued release is done when this returns.
void turn()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
}

// Count factory runs and disposals of counterProvider over all containers.
int g_counterCreated = 0;
int g_counterDisposed = 0;

const StateProvider<int> counterProvider{QStringLiteral("counterProvider"),
                                         [](Ref &ref) {
                                             ++g_counterCreated;
                                             // Registered by the factory run itself, so each
                                             // holder made adds one disposal when it is released.
                                             ref.onDispose([] { ++g_counterDisposed; });
                                             return 0;
                                         },
                                         Dispose::autoDispose};
const StateProvider<int> intProvider{QStringLiteral("intProvider"), [](Ref &) { return 0; }};
const StateProvider<bool> boolProvider{QStringLiteral("boolProvider"), [](Ref &) { return false; }};
const StateProvider<Tab> tabProvider{QStringLiteral("tabProvider"), [](Ref &) { return Tab::files; }};
const StateProvider<QString> textProvider{QStringLiteral("textProvider"), [](Ref &) { return QString(); }};
const StateProvider<LoginRecord> recordProvider{QStringLiteral("recordProvider"), [](Ref &) { return LoginRecord{}; }};
const StateProvider<QList<int>> listProvider{QStringLiteral("listProvider"), [](Ref &) { return QList<int>{}; }};
const StateProvider<std::optional<LoginRecord>> userProvider{QStringLiteral("userProvider"),
                                                             [](Ref &) { return std::optional<LoginRecord>{}; }};
const Provider<QString> greetingProvider{QStringLiteral("greetingProvider"), [](Ref &ref) {
                                             // Watching, rather than reading once, ties this
                                             // holder to userProvider: a new user makes the
                                             // factory run again. With an empty optional the text
                                             // is "nobody"; with nickname "ann" it is "hi ann".
                                             auto user = ref.watch(userProvider);
                                             return user ? QStringLiteral("hi ") + user->nickname
                                                         : QStringLiteral("nobody");
                                         }};

// A notifier with list state whose release can be observed from outside through the disposed flag.
class Paged : public StateNotifier<QList<int>>
{
public:
    Paged() : StateNotifier({}) { }
    void add(int v)
    {
        // Changes a copy and publishes it through setState, so listeners hear of it. Once the
        // notifier is released, setState leaves the state as it was, which the late add in a test
        // below relies on.
        auto rows = state();
        rows.append(v);
        setState(rows);
    }
    bool disposed = false;

protected:
    void dispose() override { disposed = true; }
};
// The factory hands out a shared pointer, so a test can hold on to the notifier after its holder
// is gone.
const StateNotifierProvider<Paged> pagedProvider{QString(), [](Ref &) { return std::make_shared<Paged>(); },
                                                 Dispose::autoDispose};

// Counts the changes a listener hears after assigning each of the given values in turn.
template <class P, class T> int changesHeard(const P &p, std::vector<T> values)
{
    // A new container for each call, so the first assignment is compared with the provider's
    // initial value.
    ProviderContainer c;
    int heard = 0;
    auto sub = c.listen(p, [&](const auto *, const auto &) { ++heard; });
    // Copying into T also turns the proxy elements of std::vector<bool> into real bools before
    // they reach setState.
    for (T v : values)
        c.notifier(p).setState(v);
    return heard;
}

TEST(StateContainer, PlainValuesNotifyOnlyWhenDifferentRecordsAndListsAlways)
{
    // Starting from 0: the 0 is no change, 1 is, the second 1 is not, 2 is, so two are heard.
    EXPECT_EQ(changesHeard(intProvider, std::vector<int>{0, 1, 1, 2}), 2);
    EXPECT_EQ(changesHeard(boolProvider, std::vector<bool>{false, true, true}), 1);
    EXPECT_EQ(changesHeard(tabProvider, std::vector<Tab>{Tab::files, Tab::transfers, Tab::transfers}), 1);
    EXPECT_EQ(changesHeard(textProvider, std::vector<QString>{QString(), QStringLiteral("a"), QStringLiteral("a")}), 1);
    // The same record or list content again still reaches the screens.
    LoginRecord r{QStringLiteral("ann"), QString()};
    EXPECT_EQ(changesHeard(recordProvider, std::vector<LoginRecord>{r, r, r}), 3);
    EXPECT_EQ(changesHeard(listProvider, std::vector<QList<int>>{{}, {}, {1}}), 3);
    // An optional around a record follows the record's rule: even nullopt over the initial nullopt
    // is heard, both times.
    EXPECT_EQ(changesHeard(userProvider, std::vector<std::optional<LoginRecord>>{std::nullopt, std::nullopt}), 2);
}

TEST(StateContainer, ListenSeesPreviousAndNext)
{
    ProviderContainer c;
    std::vector<std::pair<int, int>> seen;
    // The previous value comes as a pointer; a null one would show up as -1. The expected first
    // pair is {0, 5}, so the initial value arrives as the previous one of the first change and is
    // not announced by itself.
    auto sub = c.listen(intProvider, [&](const int *prev, const int &next) {
        seen.push_back({prev ? *prev : -1, next});
    });
    c.notifier(intProvider).setState(5);
    // Computes the next value from the current one, 5 to 6, and notifies just as setState does.
    c.notifier(intProvider).update([](int v) { return v + 1; });
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 5}, {5, 6}}));
    // Closing stops the callback only: the 9 is stored in the container but not heard.
    sub.close();
    c.notifier(intProvider).setState(9);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(c.read(intProvider), 9);
}

TEST(StateContainer, AutoReleaseIsDeferredSoAReplacingWatcherKeepsTheHolder)
{
    // Globals keep their counts from earlier tests, so the exact numbers below need this reset.
    g_counterCreated = g_counterDisposed = 0;
    ProviderContainer c;
    {
        // Both Refs end with this block, and their watches with them; that is how the last watcher
        // leaves.
        Ref screenA(c);
        screenA.watch(counterProvider);
        c.notifier(counterProvider).setState(7);
        Ref screenB(c);
        screenA.closeAll(); // A leaves ...
        screenB.watch(counterProvider); // ... and B takes its place within the same turn
        turn();
        // The release queued when A left finds B watching and is dropped. Were it carried out at
        // once, B would have got a new holder with 0 instead of 7.
        EXPECT_EQ(g_counterDisposed, 0);
        EXPECT_EQ(c.read(counterProvider), 7);
    }
    // The last watcher left: released on the next turn, not at once.
    EXPECT_TRUE(c.exists(counterProvider));
    turn();
    EXPECT_FALSE(c.exists(counterProvider));
    EXPECT_EQ(g_counterDisposed, 1);
    // Read again: a fresh holder with its initial value.
    EXPECT_EQ(c.read(counterProvider), 0);
    // One creation for the first watch and one for the read after the release; the change from A
    // to B added none.
    EXPECT_EQ(g_counterCreated, 2);
    turn(); // read without a watcher: released again
    EXPECT_FALSE(c.exists(counterProvider));
}

TEST(StateContainer, KeepAliveHoldersStayAndNotifiersLearnTheyAreReleased)
{
    ProviderContainer c;
    {
        Ref r(c);
        r.watch(intProvider);
        r.watch(pagedProvider);
    }
    // Taken after the watcher left but before the turn, while the holder still exists. The shared
    // pointer then keeps the notifier alive past the release so that its flags can be checked.
    auto paged = c.notifierPtr(pagedProvider);
    turn();
    // intProvider was declared without autoDispose and stays with no watcher; pagedProvider was
    // declared with it and goes.
    EXPECT_TRUE(c.exists(intProvider));
    EXPECT_FALSE(c.exists(pagedProvider));
    EXPECT_TRUE(paged->disposed);
    EXPECT_FALSE(paged->mounted());
    paged->add(1); // a late reply after the list screen closed changes nothing and does not crash
    EXPECT_TRUE(paged->state().isEmpty());
}

// Tickets order the answers by when they were asked, not by when they arrive. With two asks,
// answer 1 publishes 2; answer 0 then comes with an older ticket and is dropped, so only {2} is
// heard. A plain setState outdates the tickets taken before it, and a ticket works once.
TEST(StateContainer, RepliesPublishedByTicketNeverUndoALaterAnswerOrAPlainWrite)
{
    // ask: a request takes a ticket; answer i: the reply of the i-th ask publishes i + 1;
    // write: a plain setState of 100 (a clear, say).
    enum Op { ask, answer, write };
    struct Step {
        Op op;
        // Position of the ask being answered, counted from 0; read only for answer steps.
        int ask = 0;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        // Must not be empty, since its last entry is also the expected final state.
        QList<int> heard;
    } cases[] = {
        {"answers in the order asked", {{ask}, {ask}, {answer, 0}, {answer, 1}}, {1, 2}},
        {"the earlier ask answers last", {{ask}, {ask}, {answer, 1}, {answer, 0}}, {2}},
        {"a write while asking", {{ask}, {write}, {answer, 0}}, {100}},
        {"an ask after a write", {{write}, {ask}, {answer, 0}}, {100, 1}},
        {"one answer per ask", {{ask}, {answer, 0}, {answer, 0}}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProviderContainer container;
        QList<int> heard;
        auto sub = container.listen(intProvider, [&](const int *, const int &next) { heard.append(next); });
        auto &n = container.notifier(intProvider);
        // Filled in the order of the asks, so Step::ask is an index into it; at() throws if a case
        // answers an ask it never made.
        std::vector<quint64> tickets;
        for (const Step &step : c.steps) {
            if (step.op == ask)
                tickets.push_back(n.takeTicket());
            else if (step.op == answer)
                n.setStateFor(tickets.at(step.ask), step.ask + 1);
            else
                n.setState(100);
        }
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(n.state(), c.heard.last());
    }
}

TEST(StateContainer, HolderWatchingAnotherIsMadeAgainOnChange)
{
    ProviderContainer c;
    std::vector<QString> seen;
    auto sub = c.listen(greetingProvider, [&](const QString *, const QString &next) { seen.push_back(next); });
    EXPECT_EQ(c.read(greetingProvider), QStringLiteral("nobody"));
    c.notifier(userProvider).setState(LoginRecord{QStringLiteral("ann"), QStringLiteral("tok")});
    EXPECT_EQ(c.read(greetingProvider), QStringLiteral("hi ann"));
    // One entry only: the first "nobody" is the initial value, and listeners hear changes.
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("hi ann")});
}

TEST(StateContainer, OverridesReplaceFactoriesInOneContainer)
{
    // An override fixes the value for this container: the greeting is "x" although its factory
    // would give "nobody" with no user set.
    ProviderContainer c({intProvider.overrideWithValue(42), greetingProvider.overrideWithValue(QStringLiteral("x"))});
    EXPECT_EQ(c.read(intProvider), 42);
    EXPECT_EQ(c.read(greetingProvider), QStringLiteral("x"));
    // The provider constants are shared, so a second container shows that the overrides did not
    // change them.
    ProviderContainer plain;
    EXPECT_EQ(plain.read(intProvider), 0);
}

TEST(StateContainer, LoggerPrintsFourLinesAfterUpdatesOnlyAndNeverACredential)
{
    QStringList lines;
    ProviderLogger logger([&](const QString &t) { lines << t; });
    // The container takes the logger by address, so the logger is declared first and destroyed
    // last.
    ProviderContainer c({}, {&logger});
    c.read(userProvider);
    EXPECT_TRUE(lines.isEmpty()); // creation is not an update
    c.notifier(userProvider).setState(LoginRecord{QStringLiteral("ann"), QStringLiteral("SECRET-TOKEN-1")});
    // ASSERT rather than EXPECT, because the next lines index into the list and may not run on a
    // short one.
    ASSERT_EQ(lines.size(), 1);
    const QStringList block = lines.first().split(QLatin1Char('\n'));
    ASSERT_EQ(block.size(), 4);
    EXPECT_EQ(block[0], QStringLiteral("{"));
    EXPECT_EQ(block[1], QStringLiteral("  \"provider\": \"userProvider\","));
    EXPECT_TRUE(block[2].startsWith(QStringLiteral("  \"newValue\": \"LoginRecord(")));
    EXPECT_TRUE(block[2].contains(QStringLiteral("ann")));
    EXPECT_EQ(block[3], QStringLiteral("}"));
    EXPECT_FALSE(lines.first().contains(QStringLiteral("SECRET-TOKEN-1")));

    // This call also creates the holder, which prints nothing; only the update from [] to [3] adds
    // a line.
    c.notifier(pagedProvider).add(3); // unnamed holder: its type's name
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"provider\": \"qv::StateNotifierProvider<")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"newValue\": \"[3]\"")));
}

// Catches what the state logger prints and counts how often a value's text is made.
class LoggerCapture
{
public:
    // A Qt message handler is a plain function pointer and its lambda can capture nothing, so it
    // finds the object through s_self. That allows one capture at a time. Messages of other
    // categories are dropped while it is installed.
    LoggerCapture()
    {
        s_self = this;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (s_self && QByteArrayView(context.category) == "qv.state")
                s_self->lines << text;
        });
    }
    ~LoggerCapture()
    {
        // The handler and the filter rules are process-wide, so both are reset here or later tests
        // would run with them.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_self = nullptr;
    }
    QStringList lines;

private:
    static inline LoggerCapture *s_self = nullptr;
    QtMessageHandler m_previous;
};

// Counts calls of text(), which shows whether the logger built a text it did not print.
class CountedValue : public ProviderValue
{
public:
    explicit CountedValue(QString text) : m_text(std::move(text)) { }
    QString text() const override
    {
        ++made;
        return m_text;
    }
    // Mutable because text() is const.
    mutable int made = 0;

private:
    QString m_text;
};

TEST(StateContainer, ProductionLoggerIsOffUntilItsCategoryIsOnAndCutsLongValues)
{
    LoggerCapture capture;
    ProviderLogger logger; // as the program installs it
    ProviderContainer c;
    const CountedValue big(QString(100'000, QLatin1Char('x')));

    // Called directly instead of through a container update, so the only variable is whether the
    // category is on.
    logger.didUpdateProvider(listProvider, nullptr, big, c);
    EXPECT_TRUE(capture.lines.isEmpty());
    EXPECT_EQ(big.made, 0) << "no text is made for nobody";

    QLoggingCategory::setFilterRules(QStringLiteral("qv.state.debug=true"));
    logger.didUpdateProvider(listProvider, nullptr, big, c);
    ASSERT_EQ(capture.lines.size(), 1);
    EXPECT_EQ(big.made, 1);
    const QString &line = capture.lines.first();
    EXPECT_TRUE(line.startsWith(QStringLiteral("{\n  \"provider\": \"listProvider\",\n  \"newValue\": \"xxx")));
    // 100000 characters less the 98000 reported leaves 2000 printed.
    EXPECT_TRUE(line.endsWith(QStringLiteral("xx… (98000 more characters)\"\n}")));
    // The 100 leaves room for the braces, the keys, the provider name and the note about the cut.
    EXPECT_LT(line.size(), ProviderLogger::kMaxValueLength + 100);

    // A short value is printed whole; a cut never splits a character in two.
    const CountedValue shortValue(QStringLiteral("[1, 2]"));
    logger.didUpdateProvider(listProvider, nullptr, shortValue, c);
    ASSERT_EQ(capture.lines.size(), 2);
    EXPECT_TRUE(capture.lines[1].contains(QStringLiteral("\"newValue\": \"[1, 2]\"\n}")));
    const QString emoji = QStringLiteral("\U0001F600");
    // Each emoji takes two UTF-16 units, so a cut at kMaxValueLength would fall between the halves
    // of the first. It moves back by one instead, leaving both emoji out: 4 units.
    const QString wide = QString(ProviderLogger::kMaxValueLength - 1, QLatin1Char('y')) + emoji + emoji;
    EXPECT_TRUE(ProviderLogger::format(QStringLiteral("p"), wide).contains(QStringLiteral("y… (4 more characters)")));
}

class Theme : public ChangeNotifier
{
public:
    void setDark(bool d)
    {
        // Notifies without comparing, so setting the same value twice is two notifications.
        dark = d;
        notifyListeners();
    }
    bool dark = false;
};
const ChangeNotifierProvider<Theme> themeProvider{QStringLiteral("themeProvider"),
                                                  [](Ref &) { return std::make_shared<Theme>(); }};

TEST(StateContainer, ChangeNotifierWatchersHearEveryNotification)
{
    ProviderContainer c;
    int rebuilt = 0;
    Ref screen(c, [&] { ++rebuilt; });
    auto theme = screen.watch(themeProvider);
    theme->setDark(true);
    theme->setDark(true);
    EXPECT_EQ(rebuilt, 2);
    EXPECT_TRUE(c.read(themeProvider)->dark);
    // The state is the object itself, changed in place, so a pointer obtained earlier sees later
    // changes too.
    EXPECT_EQ(c.read(themeProvider), theme); // the same object
}

TEST(StateContainer, StateTextForms)
{
    EXPECT_EQ(stateText(std::optional<int>{}), QStringLiteral("null"));
    EXPECT_EQ(stateText(true), QStringLiteral("true"));
    // An enum is printed as its number: files is 0, transfers is 1.
    EXPECT_EQ(stateText(Tab::transfers), QStringLiteral("1"));
    EXPECT_EQ(stateText(2.5), QStringLiteral("2.5"));
    // A shared pointer is printed as the type it points to, with its namespaces, so moving Paged
    // changes this text.
    EXPECT_EQ(stateText(std::make_shared<Paged>()), QStringLiteral("Instance of 'qv::(anonymous namespace)::Paged'"));
}

} // namespace
} // namespace qv
