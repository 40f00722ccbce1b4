// Time and timers behind one interface, so that 1-second polls, 3-second toasts and 3-hour
// notice timers can be tested without waiting.
//
//   auto tick = Platform<Clock>::get().periodic(std::chrono::seconds(1), [this] { poll(); });
//   co_await Platform<Clock>::get().delay(std::chrono::seconds(2));
//
// The process clock is the system clock unless a test installed another one: tests install a
// FakeClock with ClockOverride and move time with advance().
#pragma once

#include "base/platform_slot.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// A running timer; destroying the handle stops it.
class TimerHandle
{
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    // Starts a timer; fn runs on the UI loop after interval (repeatedly when periodic).
    virtual std::unique_ptr<TimerHandle> start(std::chrono::milliseconds interval, bool periodic,
                                               std::function<void()> fn) = 0;

    std::unique_ptr<TimerHandle> singleShot(std::chrono::milliseconds interval, std::function<void()> fn)
    {
        return start(interval, false, std::move(fn));
    }
    std::unique_ptr<TimerHandle> periodic(std::chrono::milliseconds interval, std::function<void()> fn)
    {
        return start(interval, true, std::move(fn));
    }
    // Completes after interval on this clock.
    QCoro::Task<> delay(std::chrono::milliseconds interval);
};

class SystemClock : public Clock
{
public:
    qint64 nowMs() const override;
    std::unique_ptr<TimerHandle> start(std::chrono::milliseconds interval, bool periodic,
                                       std::function<void()> fn) override;
};

// Time moves only when a test says so; due timers fire in time order inside advance().
class FakeClock : public Clock
{
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000);
    ~FakeClock() override;

    qint64 nowMs() const override { return m_now; }
    std::unique_ptr<TimerHandle> start(std::chrono::milliseconds interval, bool periodic,
                                       std::function<void()> fn) override;

    // Moves time forward, firing every timer that falls due on the way (each at its own time),
    // and lets queued events and resumed coroutines run after each firing.
    void advance(std::chrono::milliseconds by);
    int activeTimers() const;

private:
    struct Entry;
    class Handle;
    qint64 m_now;
    quint64 m_nextId = 1;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

template <> std::shared_ptr<Clock> makeDefaultPlatform<Clock>();

// Installs a clock for the life of the object.
using ClockOverride = Platform<Clock>::Override;

} // namespace qv
