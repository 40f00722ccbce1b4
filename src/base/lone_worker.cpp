#include "base/lone_worker.h"

#include <mutex>
#include <thread>
#include <utility>

namespace qv {

struct LoneWorker::State {
    std::mutex mutex;
    std::function<void()> waiting;
    bool running = false; // a thread is at work and takes what waits when it is done
};

LoneWorker::LoneWorker() : m_state(std::make_shared<State>()) { }

LoneWorker::~LoneWorker()
{
    std::function<void()> dropped;
    std::lock_guard lock(m_state->mutex);
    dropped = std::exchange(m_state->waiting, {});
}

void LoneWorker::post(std::function<void()> job)
{
    // A replaced job is let go outside the lock: dropping its promise ends its future.
    std::function<void()> replaced;
    {
        std::lock_guard lock(m_state->mutex);
        replaced = std::exchange(m_state->waiting, std::move(job));
        if (m_state->running)
            return;
        m_state->running = true;
    }
    // A thread for as long as there is work, detached: nothing joins it, so nothing waits for it.
    std::thread([state = m_state] {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(state->mutex);
                if (!state->waiting) {
                    state->running = false;
                    return;
                }
                next = std::exchange(state->waiting, {});
            }
            next();
        }
    }).detach();
}

} // namespace qv
