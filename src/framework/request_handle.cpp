/*
 * A handle, its tokens and registrations share one state, whose callbacks run at most once, in
 * registration order, when the handle cancels.
 */
#include "framework/request_handle.h"

#include <QtGlobal>

#include <vector>

namespace qv {

namespace detail {
struct CancelState {
    bool cancelled = false;
    quint64 nextId = 1;
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
};
} // namespace detail

void CancelRegistration::reset()
{
    // Emptying m_state first makes a second reset do nothing; after a cancel the list is already
    // empty.
    if (auto state = std::exchange(m_state, nullptr))
        std::erase_if(state->callbacks, [id = m_id](const auto &c) { return c.first == id; });
    m_id = 0;
}

bool CancelToken::isCancelled() const
{
    return m_state && m_state->cancelled;
}

CancelRegistration CancelToken::onCancel(std::function<void()> fn) const
{
    if (!m_state || m_state->cancelled)
        return {};
    // Ids start at 1, so 0 marks an empty registration.
    const quint64 id = m_state->nextId++;
    m_state->callbacks.emplace_back(id, std::move(fn));
    return CancelRegistration(m_state, id);
}

RequestHandle::RequestHandle() : m_state(std::make_shared<detail::CancelState>()) { }

void RequestHandle::cancel()
{
    // The state is null once the handle was moved from.
    if (!m_state || m_state->cancelled)
        return;
    // Set before the callbacks run, so a nested cancel returns at once and onCancel adds nothing.
    m_state->cancelled = true;
    // A callback may end other registrations: take them all out first.
    const auto callbacks = std::exchange(m_state->callbacks, {});
    for (const auto &c : callbacks)
        c.second();
}

} // namespace qv
