// Runs the Qt event loop until a QCoro task ends and gives its result, rethrowing its exception.
// (QCoro::waitFor of QCoro 0.8 never returns when the task throws.)
#pragma once

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv::test {

namespace detail {

template <class T>
struct AwaitState {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

template <class T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, AwaitState<T> *state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

} // namespace detail

template <class T>
T await(QCoro::Task<T> &&task)
{
    detail::AwaitState<T> state;
    auto runner = detail::runToEnd<T>(std::move(task), &state);
    if (!state.done)
        state.loop.exec();
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.value);
}

} // namespace qv::test
