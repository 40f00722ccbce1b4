/*
 * Runs timers either on Qt's event loop or on a simulated time that moves only in advance(). Both
 * kinds hand the caller a TimerHandle whose destruction stops the timer, and delay() builds an
 * awaitable on top of whichever start() the clock provides. In the simulated clock, start() queues
 * a shared entry, the handle merely flags it inactive, and advance() later drops flagged entries
 * and runs the due ones.
 */
#include "framework/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace qv {

namespace {

class QtTimerHandle : public TimerHandle
{
public:
    QtTimerHandle(std::chrono::milliseconds interval, bool periodic, std::function<void()> fn)
    {
        m_timer.setSingleShot(!periodic);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [fn = std::move(fn)] { fn(); });
        m_timer.start(interval);
    }
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

// Emits once when its timer fires; awaited by delay().
class DelaySignal : public QObject
{
    Q_OBJECT
public:
    // Owned by the signal object, so the timer stops no later than the object its callback points
    // to.
    std::unique_ptr<TimerHandle> handle;
Q_SIGNALS:
    void fired();
};

} // namespace

template <> std::shared_ptr<Clock> makeDefaultPlatform<Clock>()
{
    return std::make_shared<SystemClock>();
}

QCoro::Task<> Clock::delay(std::chrono::milliseconds interval)
{
    auto signal = std::make_unique<DelaySignal>();
    DelaySignal *raw = signal.get();
    signal->handle = singleShot(interval, [raw] { Q_EMIT raw->fired(); });
    co_await qCoro(raw, &DelaySignal::fired);
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<TimerHandle> SystemClock::start(std::chrono::milliseconds interval, bool periodic,
                                                std::function<void()> fn)
{
    return std::make_unique<QtTimerHandle>(interval, periodic, std::move(fn));
}

struct FakeClock::Entry {
    quint64 id = 0;
    qint64 due = 0;
    qint64 interval = 0;
    bool periodic = false;
    bool active = true;
    std::function<void()> fn;
};

class FakeClock::Handle : public TimerHandle
{
public:
    // Holding the entry weakly lets a handle outlive its clock: cancel() then does nothing and
    // isActive() is false.
    explicit Handle(std::weak_ptr<Entry> entry) : m_entry(std::move(entry)) { }
    ~Handle() override { cancel(); }
    void cancel() override
    {
        if (auto e = m_entry.lock())
            e->active = false;
    }
    bool isActive() const override
    {
        auto e = m_entry.lock();
        return e && e->active;
    }

private:
    std::weak_ptr<Entry> m_entry;
};

FakeClock::FakeClock(qint64 startMs) : m_now(startMs) { }

FakeClock::~FakeClock()
{
    // A clock that goes while installed leaves the system clock behind, not a dangling one.
    if (Platform<Clock>::isSet() && &Platform<Clock>::get() == this)
        Platform<Clock>::set(nullptr);
}

std::unique_ptr<TimerHandle> FakeClock::start(std::chrono::milliseconds interval, bool periodic,
                                              std::function<void()> fn)
{
    auto e = std::make_shared<Entry>();
    e->id = m_nextId++;
    // A periodic interval of 0 would never move due past the target and advance() would loop
    // forever, hence the minimum of 1 ms. A negative one-shot interval becomes 0, due at once.
    e->interval = std::max<qint64>(periodic ? 1 : 0, interval.count());
    e->due = m_now + e->interval;
    e->periodic = periodic;
    e->fn = std::move(fn);
    m_entries.push_back(e);
    return std::make_unique<Handle>(e);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_now + by.count();
    auto drain = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    // Work already queued runs at the old time, so timers it starts count from there.
    drain();
    for (;;) {
        std::erase_if(m_entries, [](const auto &e) { return !e->active; });
        // Equal due times fire in the order the timers were started.
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
            return a->due != b->due ? a->due < b->due : a->id < b->id;
        });
        if (next == m_entries.end() || (*next)->due > target)
            break;
        std::shared_ptr<Entry> e = *next;
        // Callbacks see their own due time: from 1000, advance(1000) fires a 400 ms periodic timer
        // at 1400 and 1800, leaves it due at 2200 and ends at 2000.
        m_now = e->due;
        // Settled before the callback runs, so a cancel() made inside it holds.
        if (e->periodic)
            e->due += e->interval;
        else
            e->active = false;
        auto fn = e->fn; // the callback may cancel or replace its own timer
        fn();
        drain();
    }
    m_now = target;
    drain();
}

int FakeClock::activeTimers() const
{
    // Cancelled entries stay queued until the next advance(), so size() would overcount.
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &e) { return e->active; }));
}

} // namespace qv

#include "clock.moc"
