// Fire-and-forget coroutines and the uncaught-error hook.
//
//   spawn(loadFolders());               // runs now; a failure reaches the uncaught-error hook,
//                                       // a cancel by its caller's RequestHandle does not
//
// A coroutine that touches a screen after co_await checks that the screen still lives first:
//
//   QCoro::Task<> Page::reload() {
//       QPointer<Page> self(this);
//       auto rows = co_await vm->load();
//       if (!self) co_return;             // the page was closed meanwhile
//       ...
//   }
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace qv {

// Receives every error that no code caught (text of the error; the exception itself).
using UncaughtErrorHandler = std::function<void(const QString &text, std::exception_ptr error)>;

// Installs the hook; an empty handler restores the default, which prints the error's text.
void setUncaughtErrorHandler(UncaughtErrorHandler handler);
// Hands an error to the hook; the process goes on.
void reportUncaughtError(std::exception_ptr error);
// Errors caught while building screens (a failing buildWidget or effect) go to this hook
// instead; an empty handler restores the default, which prints the error's text.
void setFrameworkErrorHandler(UncaughtErrorHandler handler);
void reportFrameworkError(std::exception_ptr error);

// The text of an exception (its what(), or a fixed text for unknown kinds).
QString errorText(std::exception_ptr error);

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
