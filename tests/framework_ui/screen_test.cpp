/*
 * Checks how a screen built from watched providers and hooks lives: it rebuilds once per turn
 * however many values changed, keeps its child widgets and hook state between builds, reports a
 * build that throws, and disposes of its hooks while its own members still exist. The tests use
 * small BaseStateWidget subclasses, shown in the fixture's window to get a first build. Most then
 * change a provider through the fixture's container and call turn(), because a change only
 * schedules the rebuild; what is checked before turn() is still the old build. Time moves only by
 * the fixture's clock, and errors are caught by a recording sink put in place for the length of a
 * test or case.
 */
#include "fixture.h"

#include "framework/async.h"
#include "framework/ui/base_state_widget.h"
#include "i18n/localization.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::turn;

// A provider only says how its first value is made; the current value is read and set through the
// fixture's container.
const StateProvider<int> countProvider{QStringLiteral("countProvider"), [](Ref &) { return 0; }};
const StateProvider<QString> nameProvider{QStringLiteral("nameProvider"), [](Ref &) { return QString(); }};

class CounterScreen : public BaseStateWidget
{
public:
    using BaseStateWidget::BaseStateWidget;
    int effectRuns = 0;
    // Points to a counter outside the screen, because the count is read after the screen is
    // deleted. The effect copies the pointer when it runs, so it must be set before show(); null
    // means nothing is counted.
    int *cleanups = nullptr;
    StateSlot<int> *slot = nullptr;

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override
    {
        const int count = ref.watch(countProvider);
        const QString name = ref.watch(nameProvider);
        auto *column = context.layout<QVBoxLayout>();
        auto *label = context.child<QLabel>(QStringLiteral("label"), column);
        label->setText(Localization::i18n(QStringLiteral("ok")) + QLatin1Char(' ') + QString::number(count) + name);
        context.child<QLineEdit>(QStringLiteral("edit"), column);
        // The 0 counts on the first build only. After slot->set(5) the next build passes 0 again
        // and still gets the slot holding 5.
        slot = &context.useState(0);
        // Runs after the first build and not again on a rebuild, so effectRuns stays 1 over two
        // builds. The clean-up holds the copied pointer instead of the screen, and so reads no
        // member when the screen goes.
        context.useEffect([this] {
            ++effectRuns;
            int *c = cleanups;
            return std::function<void()>([c] {
                if (c)
                    ++*c;
            });
        });
    }
};

using ScreenTest = test::UiFixture;

TEST_F(ScreenTest, RebuildsOncePerTurnAndKeepsChildrenTextAndFocus)
{
    int cleanups = 0;
    auto *screen = new CounterScreen(window.get());
    screen->cleanups = &cleanups;
    screen->show();
    EXPECT_EQ(screen->buildCount(), 1);
    auto *edit = screen->findChild<QLineEdit *>(QStringLiteral("edit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("typed"));
    edit->setFocus();

    // Four changes to three sources, two of them to the same provider: the build that follows sees
    // just the last values, 2 and "x", which gives the text "ok 2x".
    container.notifier(countProvider).setState(1);
    container.notifier(nameProvider).setState(QStringLiteral("x"));
    screen->slot->set(5);
    container.notifier(countProvider).setState(2);
    EXPECT_EQ(screen->buildCount(), 1); // nothing synchronous
    turn();
    EXPECT_EQ(screen->buildCount(), 2); // four changes, one build
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("ok 2x"));
    // The same pointer as before the rebuild: child() hands back the widget it made under that
    // name, which is why the typed text and the focus are still there.
    EXPECT_EQ(screen->findChild<QLineEdit *>(QStringLiteral("edit")), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("typed"));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(screen->effectRuns, 1);
    EXPECT_EQ(screen->slot->value(), 5);

    container.notifier(countProvider).setState(2); // same plain value: no build
    turn();
    EXPECT_EQ(screen->buildCount(), 2);

    EXPECT_EQ(container.listenerCount(countProvider), 1);
    delete screen;
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(container.listenerCount(countProvider), 0) << "the gone screen's watch has ended";
    EXPECT_EQ(container.listenerCount(nameProvider), 0);
    container.notifier(countProvider).setState(3); // reaches no one (and nothing freed)
    turn();
    EXPECT_EQ(container.read(countProvider), 3);
}

TEST_F(ScreenTest, LanguageSwitchRebuildsVisibleScreens)
{
    // Adding the texts changes nothing on show; setLocale() is what makes the screen rebuild. The
    // label found earlier stays valid because the rebuild reuses it.
    MyI18n::translations().add({{QStringLiteral("en"), {{QStringLiteral("ok"), QStringLiteral("OK")}}}});
    auto *screen = new CounterScreen(window.get());
    screen->show();
    auto *label = screen->findChild<QLabel *>(QStringLiteral("label"));
    EXPECT_EQ(label->text(), QStringLiteral("ok 0"));
    MyI18n::translations().setLocale(QStringLiteral("en"));
    turn();
    EXPECT_EQ(label->text(), QStringLiteral("OK 0"));
    delete screen;
}

class LoadingScreen : public BaseStateWidget
{
public:
    using BaseStateWidget::BaseStateWidget;
    bool *touched = nullptr;
    bool *skipped = nullptr;

    // What is needed after the wait is copied into the coroutine's own frame first. The QPointer
    // turns null when the screen is destroyed, and skippedFlag can still be written then, while
    // the member skipped can't be read any more. Nothing is awaited between the check and the use
    // of the members, so the screen can't go in between.
    QCoro::Task<> reload()
    {
        QPointer<LoadingScreen> self(this);
        bool *skippedFlag = skipped;
        co_await Platform<Clock>::get().delay(2s);
        if (!self) {
            *skippedFlag = true;
            co_return;
        }
        *touched = true;
        setWindowTitle(QStringLiteral("reloaded"));
    }

protected:
    void buildWidget(BuildContext &, WidgetRef &) override { }
};

// The delete falls inside the 2 s delay, and advancing the clock by the same 2 s resumes the
// coroutine. Checking skipped matters as much as touched: a coroutine that never resumed would
// leave touched false too.
TEST_F(ScreenTest, CoroutineResumingAfterItsScreenIsGoneLeavesItAlone)
{
    bool touched = false;
    bool skipped = false;
    auto *screen = new LoadingScreen(window.get());
    screen->touched = &touched;
    screen->skipped = &skipped;
    screen->show();
    spawn(screen->reload());
    delete screen;
    clock.advance(2s);
    EXPECT_TRUE(skipped);
    EXPECT_FALSE(touched);
}

// An autoDispose holder left without listeners is dropped at the next turn, not at once. There is
// no turn() between deleting the first screen and showing the second, so the second finds the
// holder in use before it is dropped. The value 4 differs from the initial 0, and made counts
// creations, so a holder made anew would show in both.
TEST_F(ScreenTest, AutoReleasedHolderSurvivesAScreenReplacingAnother)
{
    static int made = 0;
    static const StateProvider<int> pageProvider{QStringLiteral("pageProvider"),
                                                 [](Ref &) {
                                                     ++made;
                                                     return 0;
                                                 },
                                                 Dispose::autoDispose};
    class Watcher : public BaseStateWidget
    {
    public:
        using BaseStateWidget::BaseStateWidget;

    protected:
        void buildWidget(BuildContext &, WidgetRef &ref) override { ref.watch(pageProvider); }
    };
    // A static outlives the test body, so the count starts afresh if the test is repeated in one
    // process.
    made = 0;
    auto *first = new Watcher(window.get());
    first->show();
    container.notifier(pageProvider).setState(4);
    delete first;
    auto *second = new Watcher(window.get());
    second->show();
    turn();
    EXPECT_EQ(container.read(pageProvider), 4);
    EXPECT_EQ(made, 1);
    delete second;
    turn();
    EXPECT_FALSE(container.exists(pageProvider));
}

TEST_F(ScreenTest, AFailingBuildReachesTheFrameworkHookAndTheScreenLivesOn)
{
    class Failing : public BaseStateWidget
    {
    public:
        using BaseStateWidget::BaseStateWidget;

    protected:
        void buildWidget(BuildContext &, WidgetRef &ref) override
        {
            // The watch is registered before the throw, so the failed build still listens and the
            // change to 2 triggers another. buildCount() ends at 3: built with 0, failed with 1,
            // built with 2.
            if (ref.watch(countProvider) == 1)
                throw std::runtime_error("Null check operator used on a null value");
        }
    };
    RecordingErrorSink sink;
    Platform<ErrorSink>::Override useSink(sink);
    const QStringList &reported = sink.frameworkTexts;
    auto *screen = new Failing(window.get());
    screen->show();
    container.notifier(countProvider).setState(1);
    turn();
    EXPECT_EQ(reported, QStringList{QStringLiteral("Null check operator used on a null value")});
    container.notifier(countProvider).setState(2); // still watching
    turn();
    EXPECT_EQ(screen->buildCount(), 3);
    delete screen;
}

// A hook called only on some builds shifts the ones after it: the screen must say so instead of
// reading one hook's state as another's.
TEST_F(ScreenTest, AHookCalledConditionallyFailsTheBuildNamingBothTypes)
{
    struct Case {
        const char *name;
        std::function<void(BuildContext &)> extra; // called before the fixed hooks from the second build on
        // The type names the error must give: was is what the first build kept at hook 0, now is
        // what the extra hook asks for there. A state is named by its slot type, a memo by its
        // bare value type.
        QString was, now;
    };
    const Case cases[] = {
        {"state of another type", [](BuildContext &c) { c.useState(QString()); }, QStringLiteral("qv::StateSlot<int>"),
         QStringLiteral("qv::StateSlot<QString>")},
        {"memo before a state", [](BuildContext &c) { c.useMemo<double>([] { return 1.5; }); },
         QStringLiteral("qv::StateSlot<int>"), QStringLiteral("double")},
        {"effect before a state", [](BuildContext &c) { c.useEffect([] { return std::function<void()>(); }); },
         QStringLiteral("qv::StateSlot<int>"), QStringLiteral("qv::BaseStateWidget::Effect")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        class Conditional : public BaseStateWidget
        {
        public:
            Conditional(QWidget *parent, std::function<void(BuildContext &)> extra)
                : BaseStateWidget(parent), m_extra(std::move(extra))
            {
            }
            StateSlot<int> *slot = nullptr;

        protected:
            void buildWidget(BuildContext &context, WidgetRef &ref) override
            {
                // With the count at 1 the extra hook takes place 0, which the first build gave to
                // the int state. It throws there, so the line below isn't reached and slot keeps
                // the pointer from the first build.
                if (ref.watch(countProvider) == 1)
                    m_extra(context);
                slot = &context.useState(7);
            }

        private:
            std::function<void(BuildContext &)> m_extra;
        };
        RecordingErrorSink sink;
        Platform<ErrorSink>::Override useSink(sink);
        const QStringList &reported = sink.frameworkTexts;
        // Each case takes the count through 0, 1 and 2: a plain build, one with the extra hook,
        // and a plain one again.
        container.notifier(countProvider).setState(0);
        auto *screen = new Conditional(window.get(), c.extra);
        screen->show();
        ASSERT_TRUE(reported.isEmpty()) << reported.join(u'\n').toStdString();
        container.notifier(countProvider).setState(1);
        turn();
        ASSERT_EQ(reported.size(), 1);
        EXPECT_THROW(std::rethrow_exception(sink.frameworkErrors[0]), std::logic_error);
        EXPECT_TRUE(reported[0].contains(QStringLiteral("hook 0 of ")) && reported[0].contains(c.was)
                    && reported[0].contains(QStringLiteral("now asked for as ") + c.now))
            << reported[0].toStdString();
        // Once the condition is gone the hooks line up again and the state is the first build's.
        container.notifier(countProvider).setState(2);
        turn();
        EXPECT_EQ(reported.size(), 1);
        EXPECT_EQ(screen->slot->value(), 7);
        delete screen;
    }
    container.notifier(countProvider).setState(0);
}

// A screen whose clean-up and kept value read its own members, as real screens' do (stopping
// their timers, closing their subscriptions). Each records whether the screen was still whole.
class TornDownScreen : public BaseStateWidget
{
public:
    using BaseStateWidget::BaseStateWidget;
    // Clearing name makes a late disposal visible: a hook disposed of after this point could no
    // longer record "whole".
    ~TornDownScreen() override
    {
        if (log)
            log->push_back(QStringLiteral("destructor"));
        name.clear();
    }
    QStringList *log = nullptr;
    QString name = QStringLiteral("whole");

protected:
    void buildWidget(BuildContext &context, WidgetRef &) override
    {
        // Records when the memo's value is destroyed. It is held by a shared_ptr so that one Kept
        // exists however often the pointer is copied, and "value" is logged once.
        struct Kept {
            TornDownScreen *screen;
            ~Kept() { screen->record(QStringLiteral("value")); }
        };
        context.useMemo<std::shared_ptr<Kept>>([this] { return std::shared_ptr<Kept>(new Kept{this}); });
        context.useEffect([this] { return std::function<void()>([this] { record(QStringLiteral("clean-up")); }); });
    }

private:
    void record(const QString &what)
    {
        if (log)
            log->push_back(what + QLatin1Char(' ') + name);
    }
};

TEST_F(ScreenTest, HooksAreDisposedWhileTheScreenIsStillWhole)
{
    struct Case {
        const char *how;
        std::function<void(QWidget *parent, TornDownScreen *screen)> end;
    };
    const Case cases[] = {
        {"delete", [](QWidget *, TornDownScreen *s) { delete s; }},
        {"delete through QObject", [](QWidget *, TornDownScreen *s) { delete static_cast<QObject *>(s); }},
        {"owning pointer", [](QWidget *, TornDownScreen *s) { std::unique_ptr<QWidget> owner(s); }},
        {"deleteLater",
         [](QWidget *, TornDownScreen *s) {
             s->deleteLater();
             // Delivers the posted deletion right here, without an event loop, so the log is
             // complete when the case returns.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
        {"its parent goes", [](QWidget *parent, TornDownScreen *) { delete parent; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        QStringList log;
        auto *parent = new QWidget(window.get());
        auto *screen = new TornDownScreen(parent);
        screen->log = &log;
        parent->show();
        // The hooks come into being in a build; without one there would be nothing to dispose of
        // and only "destructor" in the log.
        screen->ensureBuilt();
        // The last case deletes the parent itself, which turns this pointer null, and the delete
        // below then does nothing. In the other cases the parent is still there and is freed by
        // it.
        QPointer<QWidget> parentAlive(parent);
        c.end(parent, screen);
        // The clean-up comes before the kept value although the memo is called first in the build,
        // so an effect may still use memo values while it cleans up.
        const QStringList expected{QStringLiteral("clean-up whole"), QStringLiteral("value whole"),
                                   QStringLiteral("destructor")};
        EXPECT_EQ(log.join(u',').toStdString(), expected.join(u',').toStdString());
        delete parentAlive.data();
    }
}

TEST_F(ScreenTest, LifecycleStateIsWatchable)
{
    class LifecycleScreen : public BaseStateWidget
    {
    public:
        using BaseStateWidget::BaseStateWidget;
        // Starts as detached so that the first check proves a build has replaced it with the
        // current state.
        AppLifecycleState seen = AppLifecycleState::detached;

    protected:
        void buildWidget(BuildContext &context, WidgetRef &) override { seen = context.useAppLifecycleState(); }
    };
    auto *screen = new LifecycleScreen(window.get());
    screen->show();
    EXPECT_NE(screen->seen, AppLifecycleState::detached);
    container.notifier(appLifecycleStateProvider).setState(AppLifecycleState::paused);
    turn();
    EXPECT_EQ(screen->seen, AppLifecycleState::paused);
    delete screen;
}

} // namespace
} // namespace qv
