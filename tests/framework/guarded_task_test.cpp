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

} // namespace
} // namespace qv
