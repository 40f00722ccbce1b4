// Fire-and-forget coroutines and where the errors nobody caught go (ErrorSink).
//
//   spawn(loadFolders());               // runs now; a failure reaches ErrorSink::uncaught,
//                                       // a cancel by its caller's RequestHandle does not
//
// A coroutine that touches a screen after co_await returns GuardedTask (framework/guarded_task.h),
// which ends it when the screen is gone at any resumption; spawn() takes it as well:
//
//   GuardedTask<> Page::reload() {
//       auto rows = co_await vm->load();  // the page was closed meanwhile: the body ends here
//       m_model->setRows(rows);
//   }
//
// Why a coroutine type of its own and no wrapper around a task: QCoro tasks start eagerly and a
// destroyed task does not stop its coroutine, so only a check inside the coroutine, at each
// resumption, keeps the body from running on. The owner is the object of a member coroutine (or
// its first QObject argument); a gone owner ends the body with OwnerGone (no std::exception), which
// unwinds it like a co_return; a caller awaiting it gets a plain return (void) or OwnerGone (a
// value), which spawn() drops; other errors reach the caller or ErrorSink::uncaught as before.
// guarded_task.h has the whole design. Work that must go on after the screen is gone (saving a
// setting, deleting several groups) stays a QCoro::Task that checks a QPointer where it touches
// the screen.
#pragma once

#include "base/platform_slot.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <vector>

namespace qv {

// Where the errors that no code caught end up. The default prints them; start-up puts in the
// analytics' reporter (AnalyticsUtils::installErrorHooks), tests a RecordingErrorSink:
//
//   RecordingErrorSink sink;
//   Platform<ErrorSink>::Override use(sink);
class ErrorSink
{
public:
    virtual ~ErrorSink() = default;
    // Every error that no code caught (the error's text; the exception itself; the calls that led
    // to where it was reported, one frame a line); the process goes on.
    virtual void uncaught(const QString &text, std::exception_ptr error, const QString &stack);
    // Errors caught while building screens (a failing buildWidget or effect).
    virtual void framework(const QString &text, std::exception_ptr error);
};

// Prints each error's text (an uncaught one with its stack).
template <> std::shared_ptr<ErrorSink> makeDefaultPlatform<ErrorSink>();

// Keeps the errors instead of printing them.
class RecordingErrorSink : public ErrorSink
{
public:
    void uncaught(const QString &text, std::exception_ptr, const QString &) override { uncaughtTexts << text; }
    void framework(const QString &text, std::exception_ptr error) override
    {
        frameworkTexts << text;
        frameworkErrors.push_back(error);
    }
    QStringList uncaughtTexts, frameworkTexts;
    std::vector<std::exception_ptr> frameworkErrors;
};

// Hand an error to Platform<ErrorSink>; an uncaught one goes with the stack of this call.
void reportUncaughtError(std::exception_ptr error);
void reportFrameworkError(std::exception_ptr error);

// The text of an exception (its what(), or a fixed text for unknown kinds).
QString errorText(std::exception_ptr error);

// The calls that led to the caller, innermost first, one frame a line as the C library names them:
// "module(symbol+offset) [address]", or "module(+offset) [address]" where the module does not
// export the symbol (an offset a symbolizer of the build maps to its line). Empty when the C
// library has none to give.
QString currentStackTrace();

namespace detail {
QCoro::Task<> spawnGuard(QCoro::Task<> task);
template <class T> QCoro::Task<> discardResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}
} // namespace detail

// Starts task without awaiting it. QCoro tasks run eagerly until their first suspension, so the
// work has begun when spawn returns; the task frees itself when it ends.
inline void spawn(QCoro::Task<> task)
{
    detail::spawnGuard(std::move(task));
}
template <class T> void spawn(QCoro::Task<T> task)
{
    detail::spawnGuard(detail::discardResult(std::move(task)));
}

} // namespace qv
