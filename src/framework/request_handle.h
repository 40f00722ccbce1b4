// Per-request cancel. The caller owns a RequestHandle (a screen, a search box, a page) and gives
// its token to the requests it starts; cancelling or dropping the handle aborts those requests
// alone, and each of their awaits ends with RequestCancelled, which is no failure: nothing is
// printed, nothing reaches the uncaught-error hook.
//
//   RequestHandle m_search;                              // a member of the screen or view model
//   m_search = RequestHandle();                          // a newer search cancels the older one
//   auto page = co_await request(service(m_search).searchCloudFile(body), text);
//
// A cancel after the request has ended changes nothing. One handle may serve several requests.
// Everything runs on the UI loop.
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace qv {

// How an await ends when its caller's handle cancelled it.
class RequestCancelled : public std::runtime_error
{
public:
    RequestCancelled() : std::runtime_error("cancelled by its caller") { }
};

namespace detail {
struct CancelState;
}

// Ends its cancel callback when destroyed.
class CancelRegistration
{
public:
    CancelRegistration() = default;
    CancelRegistration(std::shared_ptr<detail::CancelState> state, quint64 id) : m_state(std::move(state)), m_id(id) { }
    CancelRegistration(CancelRegistration &&o) noexcept : m_state(std::move(o.m_state)), m_id(std::exchange(o.m_id, 0))
    {
    }
    CancelRegistration &operator=(CancelRegistration &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_state = std::move(o.m_state);
            m_id = std::exchange(o.m_id, 0);
        }
        return *this;
    }
    ~CancelRegistration() { reset(); }
    void reset();

private:
    std::shared_ptr<detail::CancelState> m_state;
    quint64 m_id = 0;
};

// What a request sees of its caller's handle. A default token is never cancelled.
class CancelToken
{
public:
    CancelToken() = default;
    bool isCancelled() const;
    // Throws RequestCancelled when cancelled (after each await of a cancellable operation).
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw RequestCancelled();
    }
    // Runs fn once at the cancel (not at all when already cancelled: check isCancelled first),
    // for as long as the registration lives.
    [[nodiscard]] CancelRegistration onCancel(std::function<void()> fn) const;

private:
    friend class RequestHandle;
    explicit CancelToken(std::shared_ptr<detail::CancelState> state) : m_state(std::move(state)) { }
    std::shared_ptr<detail::CancelState> m_state;
};

class RequestHandle
{
public:
    RequestHandle();
    ~RequestHandle() { cancel(); }
    RequestHandle(RequestHandle &&o) noexcept = default;
    // Cancels the requests of the handle it replaces.
    RequestHandle &operator=(RequestHandle &&o) noexcept
    {
        if (this != &o) {
            cancel();
            m_state = std::move(o.m_state);
        }
        return *this;
    }
    RequestHandle(const RequestHandle &) = delete;
    RequestHandle &operator=(const RequestHandle &) = delete;

    void cancel();
    bool isCancelled() const { return token().isCancelled(); }
    CancelToken token() const { return CancelToken(m_state); }

private:
    std::shared_ptr<detail::CancelState> m_state;
};

} // namespace qv
