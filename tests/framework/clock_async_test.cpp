/*
 * Runs timers and coroutines on a fake clock, so that time passes only when a test calls advance.
 * Each test installs the clock through ClockOverride before it starts a timer or spawns a task,
 * since both find their clock through Platform<Clock>::get(). A spawned task runs up to its delay,
 * and a later advance resumes it there. What it then does shows in a local variable, in the texts
 * of the RecordingErrorSink or in detail::liveSpawnCount().
 */
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/live_spawns.h"
#include "framework/request_handle.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qv {
namespace {

using namespace std::chrono_literals;

TEST(FakeClock, TimersFireAtTheirOwnTimesInOrder)
{
    FakeClock clock;
    ClockOverride use(clock);
    QStringList fired;
    auto tick = Platform<Clock>::get().periodic(1s, [&] { fired << QStringLiteral("tick"); });
    auto notice = Platform<Clock>::get().periodic(10800s, [&] { fired << QStringLiteral("notice"); });
    auto once = Platform<Clock>::get().singleShot(2500ms, [&] { fired << QStringLiteral("once"); });

    // Ticks fall due at 1, 2 and 3 s and the single shot at 2.5 s, so it lands between the last
    // two.
    clock.advance(3s);
    EXPECT_EQ(
        fired,
        (QStringList{QStringLiteral("tick"), QStringLiteral("tick"), QStringLiteral("once"), QStringLiteral("tick")}));
    fired.clear();
    tick.reset(); // a destroyed handle stops its timer
    clock.advance(3h);
    EXPECT_EQ(fired, QStringList{QStringLiteral("notice")});
    // Only the periodic notice is left: the tick's handle is gone and the single shot has fired.
    EXPECT_EQ(clock.activeTimers(), 1);
}

QCoro::Task<int> waitThenAnswer()
{
    co_await Platform<Clock>::get().delay(2s);
    co_return 7;
}

TEST(FakeClock, DelayResumesWhenTimeIsAdvanced)
{
    FakeClock clock;
    ClockOverride use(clock);
    int answer = 0;
    // The closure is a named local because the coroutine reaches its captures through it after the
    // delay; a temporary would be gone by then.
    auto run = [&]() -> QCoro::Task<> { answer = co_await waitThenAnswer(); };
    spawn(run());
    clock.advance(1999ms);
    EXPECT_EQ(answer, 0);
    clock.advance(1ms);
    EXPECT_EQ(answer, 7);
}

TEST(Spawn, RoutesAFailureToTheUncaughtErrorHook)
{
    FakeClock clock;
    ClockOverride use(clock);
    RecordingErrorSink sink;
    Platform<ErrorSink>::Override useSink(sink);
    QStringList &reported = sink.uncaughtTexts;
    auto failing = []() -> QCoro::Task<int> {
        co_await Platform<Clock>::get().delay(1s);
        throw std::runtime_error("Null check operator used on a null value");
    };
    spawn(failing());
    EXPECT_TRUE(reported.isEmpty());
    clock.advance(1s);
    EXPECT_EQ(reported, QStringList{QStringLiteral("Null check operator used on a null value")});
}

// A spawned task is held while it waits and let go when it ends, however it ends, so the work still
// waiting when the process ends is owned rather than lost in a cycle of its own frames.
TEST(Spawn, HoldsATaskWhileItWaitsAndLetsItGoWhenItEnds)
{
    enum class End { Returns, Fails, IsCancelled };
    RecordingErrorSink sink;
    Platform<ErrorSink>::Override useSink(sink);
    for (End end : {End::Returns, End::Fails, End::IsCancelled}) {
        FakeClock clock;
        ClockOverride use(clock);
        // Tasks spawned earlier may still be held, so the checks compare with this count rather
        // than with zero.
        const std::size_t before = detail::liveSpawnCount();
        auto waiting = [end]() -> QCoro::Task<> {
            co_await Platform<Clock>::get().delay(1s);
            if (end == End::Fails)
                throw std::runtime_error("failed");
            if (end == End::IsCancelled)
                throw RequestCancelled();
        };
        spawn(waiting());
        spawn([]() -> QCoro::Task<> { co_return; }());
        EXPECT_EQ(detail::liveSpawnCount(), before + 1)
            << int(end) << ": the waiting one is held, the ended one is not";
        clock.advance(1s);
        EXPECT_EQ(detail::liveSpawnCount(), before) << int(end);
    }
}

} // namespace
} // namespace qv
