// A thread of its own for work that may never end, such as listing a folder on a network mount
// that stopped answering: on the work pool it would hold one of the pool's threads for good, and
// the program's exit, which waits for the pool, with it. Nothing waits for this thread: the
// program ends whatever it is doing.
//
// One job runs at a time. A job handed in while one runs waits for it, and a later one takes its
// place: the job it replaces never runs, and its future ends cancelled, without a result.
//
//   QFuture<QStringList> listed = m_lister.run([folder] { return list(folder); });
#pragma once

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <type_traits>

namespace qv {

class LoneWorker
{
public:
    LoneWorker();
    // A job still waiting is dropped; the one running ends on its own, its result unread.
    ~LoneWorker();
    LoneWorker(const LoneWorker &) = delete;
    LoneWorker &operator=(const LoneWorker &) = delete;

    template <class F> auto run(F fn) -> QFuture<std::invoke_result_t<F &>>
    {
        using R = std::invoke_result_t<F &>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, fn = std::move(fn)]() mutable {
            promise->addResult(fn());
            promise->finish();
        });
        return future;
    }

private:
    void post(std::function<void()> job);

    struct State;
    std::shared_ptr<State> m_state; // shared with the thread, which may outlive this
};

} // namespace qv
