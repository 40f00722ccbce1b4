#include "framework/async.h"
#include "framework/guarded_task.h"
#include "framework/live_spawns.h"

#include "framework/request_handle.h"

#include <QDebug>

#include <execinfo.h>

#include <coroutine>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

namespace qv {

void ErrorSink::uncaught(const QString &text, std::exception_ptr, const QString &stack)
{
    if (stack.isEmpty())
        qWarning().noquote() << "uncaught error:" << text;
    else
        qWarning().noquote() << "uncaught error:" << text + QLatin1Char('\n') + stack;
}

void ErrorSink::framework(const QString &text, std::exception_ptr)
{
    qWarning().noquote() << "error while building a screen:" << text;
}

template <> std::shared_ptr<ErrorSink> makeDefaultPlatform<ErrorSink>()
{
    return std::make_shared<ErrorSink>();
}

void reportFrameworkError(std::exception_ptr error)
{
    // Held for the call: a sink may put another in while it reports.
    Platform<ErrorSink>::shared()->framework(errorText(error), error);
}

QString errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return QString();
}

QString currentStackTrace()
{
    constexpr int kMaxFrames = 64;
    void *frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    char **names = backtrace_symbols(frames, count);
    if (!names)
        return QString();
    QStringList lines;
    // The first frame is this function's own.
    for (int i = 1; i < count; ++i)
        lines << QString::fromLocal8Bit(names[i]);
    std::free(names);
    return lines.join(QLatin1Char('\n'));
}

void reportUncaughtError(std::exception_ptr error)
{
    Platform<ErrorSink>::shared()->uncaught(errorText(error), error, currentStackTrace());
}

namespace detail {
namespace {
// Every spawned task still running, by its frame. A task nobody awaits is owned by this list until
// it ends, so the work still waiting when the process ends (a timer, a reply, a channel call) is
// held by the program instead of by a cycle of its own frames.
struct LiveSpawns {
    std::mutex lock;
    std::unordered_set<void *> frames;
};
LiveSpawns &liveSpawns()
{
    static auto *live = new LiveSpawns; // outlives every static destructor a late task may meet
    return *live;
}

// Enters the spawning coroutine in the list without suspending it; gives back its frame.
struct EnterLiveSpawns {
    void *frame = nullptr;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> self) noexcept
    {
        frame = self.address();
        LiveSpawns &live = liveSpawns();
        const std::lock_guard held(live.lock);
        live.frames.insert(frame);
        return false;
    }
    void *await_resume() const noexcept { return frame; }
};
} // namespace

std::size_t liveSpawnCount()
{
    LiveSpawns &live = liveSpawns();
    const std::lock_guard held(live.lock);
    return live.frames.size();
}

QCoro::Task<> spawnGuard(QCoro::Task<> task)
{
    void *const frame = co_await EnterLiveSpawns{};
    try {
        co_await std::move(task);
    } catch (const RequestCancelled &) {
        // Its caller gave the work up (a closed screen): nothing went wrong.
    } catch (const OwnerGone &) {
        // A guarded coroutine's owner went away.
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
    LiveSpawns &live = liveSpawns();
    const std::lock_guard held(live.lock);
    live.frames.erase(frame);
}
} // namespace detail

} // namespace qv
