#include "framework/guarded_task.h"
#include "framework/clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Counts its destructions, so a frame that is never freed or freed twice shows.
struct Tracer {
    int *destroyed;
    ~Tracer() { ++*destroyed; }
};

// Owns a coroutine with three one-second waits; each step writes to the owner, so a body that
// runs on after the owner went away is a use-after-free the address sanitizer reports.
class Owner : public QObject
{
public:
    int steps = 0;
    int *reached = nullptr;

    GuardedTask<> threeSteps(int *destroyed)
    {
        Tracer tracer{destroyed};
        for (int i = 0; i < 3; ++i) {
            co_await Platform<Clock>::get().delay(1s);
            ++steps;
            *reached = steps;
        }
    }

    GuardedTask<int> answerAfter(std::chrono::seconds wait)
    {
        co_await Platform<Clock>::get().delay(wait);
        co_return steps + 42;
    }

    GuardedTask<> failAfterOneSecond()
    {
        co_await Platform<Clock>::get().delay(1s);
        ++steps;
        throw std::runtime_error("the reply had no rows");
    }
};

struct EndCase {
    const char *name;
    int destroyAfterSeconds; // -1: the owner outlives the coroutine
    int reached; // the last step that ran
};

class GuardedTaskEnds : public ::testing::TestWithParam<EndCase>
{
};

TEST_P(GuardedTaskEnds, RunsUntilTheOwnerGoes)
{
    const EndCase c = GetParam();
    FakeClock clock;
    ClockOverride use(clock);
    int reached = 0;
    int destroyed = 0;
    auto owner = std::make_unique<Owner>();
    owner->reached = &reached;
    spawn(owner->threeSteps(&destroyed));
    for (int second = 0; second < 3; ++second) {
        if (second == c.destroyAfterSeconds)
            owner.reset();
        clock.advance(1s);
    }
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(destroyed, 1) << "the frame ends once, with its locals";
    EXPECT_EQ(clock.activeTimers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardedTaskEnds,
                         ::testing::Values(EndCase{"alive_through_every_await", -1, 3},
                                           EndCase{"destroyed_during_the_first_await", 0, 0},
                                           EndCase{"destroyed_during_a_middle_await", 1, 1},
                                           EndCase{"destroyed_during_the_last_await", 2, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// No QObject itself (as a view model): lends one that dies with it.
class Lender
{
public:
    int steps = 0;
    const QObject *guardOwner() const { return &m_life; }

    GuardedTask<> twoSteps(int *reached)
    {
        for (int i = 0; i < 2; ++i) {
            co_await Platform<Clock>::get().delay(1s);
            *reached = ++steps;
        }
    }

private:
    QObject m_life;
};

TEST(GuardedTask, AnObjectThatLendsAnOwnerEndsItsCoroutinesWithIt)
{
    FakeClock clock;
    ClockOverride use(clock);
    int reached = 0;
    auto lender = std::make_unique<Lender>();
    spawn(lender->twoSteps(&reached));
    clock.advance(1s);
    EXPECT_EQ(reached, 1);
    lender.reset();
    clock.advance(1s);
    EXPECT_EQ(reached, 1) << "the second step ran on a destroyed object";
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(GuardedTask, OwnerGoneBeforeTheStartRunsNothing)
{
    bool ran = false;
    QPointer<Owner> gone;
    {
        Owner owner;
        gone = &owner;
    }
    auto body = [](QPointer<Owner> /*owner*/, bool *ran) -> GuardedTask<> {
        *ran = true;
        co_return;
    };
    spawn(body(gone, &ran));
    EXPECT_FALSE(ran);
}

TEST(GuardedTask, CallerAwaitingAGuardedCoroutineIsResumed)
{
    FakeClock clock;
    ClockOverride use(clock);
    int reached = 0;
    int destroyed = 0;
    auto owner = std::make_unique<Owner>();
    owner->reached = &reached;

    // A void coroutine that stopped early just returns to its caller.
    bool voidCallerResumed = false;
    auto awaitVoid = [](GuardedTask<> task, bool *resumed) -> QCoro::Task<> {
        co_await std::move(task);
        *resumed = true;
    };
    spawn(awaitVoid(owner->threeSteps(&destroyed), &voidCallerResumed));

    // A valued one has no value to give: its caller gets OwnerGone.
    bool gotOwnerGone = false;
    auto awaitValue = [](GuardedTask<int> task, bool *gone) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const OwnerGone &) {
            *gone = true;
        }
    };
    spawn(awaitValue(owner->answerAfter(2s), &gotOwnerGone));

    clock.advance(1s);
    owner.reset();
    clock.advance(2s);
    EXPECT_EQ(reached, 1);
    EXPECT_TRUE(voidCallerResumed);
    EXPECT_TRUE(gotOwnerGone);
    EXPECT_EQ(destroyed, 1);
}

TEST(GuardedTask, ValueReachesTheCallerWhileTheOwnerLives)
{
    FakeClock clock;
    ClockOverride use(clock);
    Owner owner;
    owner.steps = 1;
    int answer = 0;
    // Through the conversion to a QCoro task, as code that takes a QCoro task sees it.
    auto awaitPlain = [](QCoro::Task<int> task, int *out) -> QCoro::Task<> { *out = co_await std::move(task); };
    spawn(awaitPlain(owner.answerAfter(1s), &answer));
    clock.advance(1s);
    EXPECT_EQ(answer, 43);
}

TEST(GuardedTask, ErrorsStillReachTheUncaughtErrorHook)
{
    FakeClock clock;
    ClockOverride use(clock);
    RecordingErrorSink sink;
    Platform<ErrorSink>::Override useSink(sink);
    QStringList &reported = sink.uncaughtTexts;
    Owner owner;
    spawn(owner.failAfterOneSecond());
    clock.advance(1s);
    EXPECT_EQ(owner.steps, 1);
    EXPECT_EQ(reported, QStringList{QStringLiteral("the reply had no rows")});

    // An owner that went away while the failing work was pending takes the error with it.
    reported.clear();
    auto gone = std::make_unique<Owner>();
    spawn(gone->failAfterOneSecond());
    gone.reset();
    clock.advance(1s);
    EXPECT_TRUE(reported.isEmpty());
}

TEST(GuardedTask, GuardedCallerOfTheSameOwnerEndsWithIt)
{
    FakeClock clock;
    ClockOverride use(clock);
    int reached = 0;
    int destroyed = 0;
    auto owner = std::make_unique<Owner>();
    owner->reached = &reached;
    bool after = false;
    auto outer = [](Owner *self, int *destroyed, bool *after) -> GuardedTask<> {
        co_await self->threeSteps(destroyed);
        *after = true;
        ++self->steps;
    };
    spawn(outer(owner.get(), &destroyed, &after));
    clock.advance(1s);
    owner.reset();
    clock.advance(2s);
    EXPECT_FALSE(after);
    EXPECT_EQ(destroyed, 1);
}

// The ways a guarded body holds what it awaits: the await_transform wrapper keeps a moved-in
// task by value, a temporary or named one by reference, and a guarded one through its own awaiter.
enum class Hold { movedIn, temporary, named, guardedMovedIn };

QCoro::Task<int> slowAnswer(bool fail, int *destroyed)
{
    Tracer tracer{destroyed};
    co_await Platform<Clock>::get().delay(1s);
    if (fail)
        throw std::runtime_error("no answer");
    co_return 42;
}

class Asker : public QObject
{
public:
    int answer = 0;

    GuardedTask<int> guardedAnswer(bool fail, int *destroyed)
    {
        QCoro::Task<int> work = slowAnswer(fail, destroyed);
        const int got = co_await std::move(work);
        co_return got;
    }

    GuardedTask<> ask(Hold hold, bool fail, int *innerDestroyed, int *outerDestroyed)
    {
        Tracer tracer{outerDestroyed};
        int got = 0;
        if (hold == Hold::movedIn) {
            QCoro::Task<int> work = slowAnswer(fail, innerDestroyed);
            got = co_await std::move(work);
        } else if (hold == Hold::temporary) {
            got = co_await slowAnswer(fail, innerDestroyed);
        } else if (hold == Hold::named) {
            QCoro::Task<int> work = slowAnswer(fail, innerDestroyed);
            got = co_await work;
        } else {
            GuardedTask<int> work = guardedAnswer(fail, innerDestroyed);
            got = co_await std::move(work);
        }
        answer = got;
    }
};

struct HoldCase {
    const char *name;
    Hold hold;
    bool ownerGoes; // destroyed while the inner work waits
    bool innerFails;
};

class GuardedTaskHolds : public ::testing::TestWithParam<HoldCase>
{
};

// Every frame ends exactly once (a task freed twice, or a frame resumed after it was freed, is
// what the address sanitizer reports here), the body goes on only while its owner lives, and an
// error reaches the hook only when someone is left to hear it.
TEST_P(GuardedTaskHolds, EachFrameEndsOnceWhateverTheOwnerDoes)
{
    const HoldCase c = GetParam();
    FakeClock clock;
    ClockOverride use(clock);
    RecordingErrorSink sink;
    Platform<ErrorSink>::Override useSink(sink);
    const QStringList &reported = sink.uncaughtTexts;
    int innerDestroyed = 0;
    int outerDestroyed = 0;
    auto owner = std::make_unique<Asker>();
    spawn(owner->ask(c.hold, c.innerFails, &innerDestroyed, &outerDestroyed));
    EXPECT_EQ(outerDestroyed, 0);
    if (c.ownerGoes)
        owner.reset();
    clock.advance(1s);

    EXPECT_EQ(innerDestroyed, 1);
    EXPECT_EQ(outerDestroyed, 1);
    EXPECT_EQ(clock.activeTimers(), 0);
    if (owner) {
        EXPECT_EQ(owner->answer, c.innerFails ? 0 : 42);
    }
    if (!c.ownerGoes && c.innerFails) {
        EXPECT_EQ(reported, QStringList{QStringLiteral("no answer")});
    } else {
        EXPECT_TRUE(reported.isEmpty()) << reported.join(u'|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardedTaskHolds,
                         ::testing::Values(HoldCase{"moved_in_answers", Hold::movedIn, false, false},
                                           HoldCase{"moved_in_fails", Hold::movedIn, false, true},
                                           HoldCase{"moved_in_owner_gone", Hold::movedIn, true, false},
                                           HoldCase{"moved_in_owner_gone_and_fails", Hold::movedIn, true, true},
                                           HoldCase{"temporary_answers", Hold::temporary, false, false},
                                           HoldCase{"temporary_owner_gone", Hold::temporary, true, false},
                                           HoldCase{"named_fails", Hold::named, false, true},
                                           HoldCase{"named_owner_gone", Hold::named, true, false},
                                           HoldCase{"guarded_answers", Hold::guardedMovedIn, false, false},
                                           HoldCase{"guarded_fails", Hold::guardedMovedIn, false, true},
                                           HoldCase{"guarded_owner_gone", Hold::guardedMovedIn, true, false},
                                           HoldCase{"guarded_owner_gone_and_fails", Hold::guardedMovedIn, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qv
