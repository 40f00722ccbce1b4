// Runs a QCoro task to completion from plain test code and rethrows its failure.
// QCoro::waitFor (0.8) never returns when the awaited task throws, so tests use this instead.
#pragma once

#include "framework/guarded_task.h"

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv::test {

namespace detail {
template <class T>
QCoro::Task<> runCaught(QCoro::Task<T> task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> &result,
                        std::exception_ptr &error, bool &done, QEventLoop &loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result.emplace(true);
        } else {
            result.emplace(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

template <class T> T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = detail::runCaught<T>(std::move(task), result, error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// A guarded coroutine, awaited as a QCoro task.
template <class T> T awaitTask(GuardedTask<T> task)
{
    return awaitTask<T>(QCoro::Task<T>(std::move(task)));
}

} // namespace qv::test
