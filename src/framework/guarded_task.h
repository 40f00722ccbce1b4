// Coroutines that end with their owner: the guard after each await, written once.
//
// A coroutine of a screen that touches the screen after co_await returns GuardedTask instead of
// QCoro::Task: it ends by itself when the screen is gone at any resumption.
//
//   #include "framework/guarded_task.h"
//
//   GuardedTask<> Page::reload() {
//       auto rows = co_await vm->load();  // the page was closed meanwhile: the body stops here
//       m_model->setRows(rows);           // runs only while the page lives
//   }
//
// How it works, and why this way. QCoro tasks start eagerly, and destroying a QCoro::Task does
// not stop its coroutine, so no wrapper around a task that already exists can keep its body from
// running on after an inner co_await. The check has to sit in the coroutine itself, at each
// resumption; GuardedTask is the coroutine type that does that:
// - Its owner is the first QObject among the coroutine's arguments, the object of a member
//   coroutine (`*this`) first; a lambda may take it as a QObject pointer or QPointer parameter
//   (`[](QPointer<Page> self) -> GuardedTask<> {...}(this)`). An object that is no QObject may
//   lend one that dies with it through `guardOwner()` (the view models do: their coroutines end
//   with them). A coroutine without one does not compile. The promise keeps a QPointer to it.
// - Every co_await in the body goes through the promise's await_transform, which wraps the
//   awaiter: when the owner is gone at resumption, the awaited result is dropped (an error it
//   carried too: whoever would have handled it is gone) and OwnerGone is thrown at the co_await
//   instead of returning. The owner is also checked once when the coroutine starts (a null
//   QPointer argument ends it before its first line).
// - OwnerGone derives from nothing, so `catch (const std::exception &)` blocks let it pass; it
//   unwinds the body (locals are destroyed as at a co_return) and the promise takes it as the
//   quiet end of the coroutine. The frame then finishes like any QCoro task: awaiting callers
//   are resumed, the frame is freed by whichever of the task object and the coroutine ends
//   last. Nothing resumes a destroyed frame; no frame is left behind. A guarded body must not
//   swallow OwnerGone with `catch (...)` and touch the owner afterwards.
// - A caller awaiting a guarded coroutine whose owner died: GuardedTask<void> just returns (as
//   the hand-written `if (!self) co_return;` did); GuardedTask<T> has no value to give and
//   throws OwnerGone into the caller, which ends a guarded caller quietly, and spawn() drops it.
//   Other errors reach the caller or, through spawn(), the uncaught-error hook, as before.
// - A GuardedTask converts to a QCoro::Task of the same result for code that needs that type
//   (virtual overrides, function slots); the guard stays in the body.
// Callbacks connected to signals need no such type: QObject::connect with a context object
// drops them when the context is destroyed.
#pragma once

#include "framework/async.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv {

// Ends a guarded coroutine whose owner is gone. Deliberately no std::exception.
class OwnerGone
{
};

template <class T = void> class GuardedTask;

namespace detail {

template <class A> struct IsQPointer : std::false_type {
};
template <class X> struct IsQPointer<QPointer<X>> : std::true_type {
};

// Whether an argument of a coroutine can be its owner: a QObject, a pointer to one, a QPointer.
template <class A> constexpr bool isOwnerArg()
{
    using D = std::remove_cv_t<A>;
    if constexpr (std::is_base_of_v<QObject, D> || IsQPointer<D>::value)
        return true;
    else if constexpr (std::is_pointer_v<D>)
        return std::is_base_of_v<QObject, std::remove_cv_t<std::remove_pointer_t<D>>>;
    else
        return false;
}

template <class First, class... Rest> const QObject *firstOwner(First &first, Rest &...rest)
{
    using D = std::remove_cv_t<First>;
    if constexpr (std::is_base_of_v<QObject, D>) {
        return &first;
    } else if constexpr (IsQPointer<D>::value) {
        return first.data();
    } else if constexpr (isOwnerArg<First>()) {
        return first;
    } else if constexpr (requires { first.guardOwner(); }) {
        return first.guardOwner();
    } else {
        static_assert(sizeof...(Rest) > 0,
                      "a GuardedTask coroutine needs a QObject owner: "
                      "a member of a QObject or a QObject pointer argument");
        return firstOwner(rest...);
    }
}

// The awaiter of an awaitable (its operator co_await, or the awaitable itself).
template <class A> decltype(auto) awaiterOf(A &&a)
{
    if constexpr (requires { static_cast<A &&>(a).operator co_await(); })
        return static_cast<A &&>(a).operator co_await();
    else if constexpr (requires { operator co_await(static_cast<A &&>(a)); })
        return operator co_await(static_cast<A &&>(a));
    else
        return static_cast<A &&>(a);
}

// One co_await of a guarded coroutine: the inner awaiter, plus the owner check at resumption.
template <class Got> class OwnerCheckAwaiter
{
    using Raw = decltype(awaiterOf(std::declval<Got &&>()));

public:
    OwnerCheckAwaiter(Got &&awaitable, const QPointer<const QObject> &owner)
        : m_awaitable(static_cast<Got &&>(awaitable)), m_owner(owner)
    {
    }
    bool await_ready() { return inner().await_ready(); }
    template <class Handle> auto await_suspend(Handle awaiting) { return inner().await_suspend(awaiting); }
    decltype(auto) await_resume()
    {
        if (!m_owner) {
            try {
                static_cast<void>(inner().await_resume());
            } catch (...) {
                // Whoever would have handled it is gone with the owner.
            }
            throw OwnerGone();
        }
        return inner().await_resume();
    }

private:
    auto &inner()
    {
        if constexpr (std::is_reference_v<Raw>) {
            return static_cast<std::remove_reference_t<Got> &>(m_awaitable);
        } else {
            if (!m_awaiter)
                m_awaiter.emplace(awaiterOf(static_cast<Got &&>(m_awaitable)));
            return *m_awaiter;
        }
    }

    Got m_awaitable; // the awaitable itself (a task), or a reference to it
    std::conditional_t<std::is_reference_v<Raw>, bool, std::optional<std::remove_cvref_t<Raw>>> m_awaiter{};
    const QPointer<const QObject> &m_owner;
};

template <class T> class GuardedResult
{
public:
    void return_value(T value) { m_value.emplace(std::move(value)); }

protected:
    T take(bool ownerGone)
    {
        if (ownerGone)
            throw OwnerGone();
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
};

template <> class GuardedResult<void>
{
public:
    void return_void() { }

protected:
    void take(bool) { }
};

template <class T> class GuardedPromise final : public QCoro::detail::TaskPromiseBase, public GuardedResult<T>
{
public:
    template <class... Args> explicit GuardedPromise(Args &...args) : m_owner(firstOwner(args...)) { }

    GuardedTask<T> get_return_object() noexcept;

    // Ends before the first line when the owner is already gone.
    auto initial_suspend() const noexcept
    {
        struct StartCheck {
            const QPointer<const QObject> &owner;
            bool await_ready() const noexcept { return true; }
            void await_suspend(std::coroutine_handle<>) const noexcept { }
            void await_resume() const
            {
                if (!owner)
                    throw OwnerGone();
            }
        };
        return StartCheck{m_owner};
    }

    template <class A> auto await_transform(A &&awaitable)
    {
        using Got = decltype(QCoro::detail::TaskPromiseBase::await_transform(std::forward<A>(awaitable)));
        return OwnerCheckAwaiter<Got>(QCoro::detail::TaskPromiseBase::await_transform(std::forward<A>(awaitable)),
                                      m_owner);
    }

    void unhandled_exception()
    {
        try {
            throw;
        } catch (const OwnerGone &) {
            m_ownerGone = true;
        } catch (...) {
            m_error = std::current_exception();
        }
    }

    decltype(auto) result()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return this->take(m_ownerGone);
    }

private:
    QPointer<const QObject> m_owner;
    std::exception_ptr m_error;
    bool m_ownerGone = false;
};

template <class T> QCoro::Task<T> asPlainTask(GuardedTask<T> task)
{
    if constexpr (std::is_void_v<T>)
        co_await std::move(task);
    else
        co_return co_await std::move(task);
}

template <class T> QCoro::Task<> discardGuardedResult(GuardedTask<T> task)
{
    co_await std::move(task);
}

} // namespace detail

// A coroutine that ends when its owner (see above) is gone; awaited and spawned like a QCoro task.
template <class T> class GuardedTask
{
public:
    using promise_type = detail::GuardedPromise<T>;
    using value_type = T;

    explicit GuardedTask(std::coroutine_handle<promise_type> coroutine) : m_coroutine(coroutine) { }
    GuardedTask(GuardedTask &&other) noexcept : m_coroutine(std::exchange(other.m_coroutine, nullptr)) { }
    GuardedTask &operator=(GuardedTask &&other) noexcept
    {
        if (this != &other) {
            release();
            m_coroutine = std::exchange(other.m_coroutine, nullptr);
        }
        return *this;
    }
    GuardedTask(const GuardedTask &) = delete;
    GuardedTask &operator=(const GuardedTask &) = delete;
    ~GuardedTask() { release(); }

    bool isReady() const { return !m_coroutine || m_coroutine.done(); }

    auto operator co_await() const noexcept
    {
        struct Awaiter {
            std::coroutine_handle<promise_type> coroutine;
            bool await_ready() const noexcept { return !coroutine || coroutine.done(); }
            void await_suspend(std::coroutine_handle<> awaiting) noexcept
            {
                coroutine.promise().addAwaitingCoroutine(awaiting);
            }
            decltype(auto) await_resume() { return coroutine.promise().result(); }
        };
        return Awaiter{m_coroutine};
    }

    // For code that takes a QCoro task; the body stays guarded.
    operator QCoro::Task<T>() && { return detail::asPlainTask(std::move(*this)); }

private:
    // Whichever of this object and the finished coroutine goes last frees the frame.
    void release()
    {
        if (m_coroutine && m_coroutine.promise().setDestroyHandle())
            m_coroutine.destroy();
        m_coroutine = nullptr;
    }

    std::coroutine_handle<promise_type> m_coroutine;
};

template <class T> GuardedTask<T> detail::GuardedPromise<T>::get_return_object() noexcept
{
    return GuardedTask<T>(std::coroutine_handle<GuardedPromise>::from_promise(*this));
}

// A guarded task whose owner went away ends quietly.
template <class T> void spawn(GuardedTask<T> task)
{
    detail::spawnGuard(detail::discardGuardedResult(std::move(task)));
}

} // namespace qv
