// The threads the program's own background work runs on: decoding pictures and replies, reading
// files, hashing, opening libraries.
//
// Not Qt's global pool: Qt's raster painting splits large fills and blends across that pool and
// waits for the pieces on the UI thread, so a frame drawn while the global pool's threads decode
// covers would wait for a decode to end first.
//
//   QFuture<QImage> image = onWorkPool([bytes] { return decode(bytes); });
//   QCoro::Task<Json> parsing = movedFromWorkPool([body] { return parse(body); });
#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <type_traits>

namespace qv {

QThreadPool &workPool();

// Runs fn on the work pool; the future holds what it returned.
template <class F> auto onWorkPool(F fn) -> QFuture<std::invoke_result_t<F &>>
{
    using R = std::invoke_result_t<F &>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    workPool().start([promise, fn = std::move(fn)]() mutable {
        promise->addResult(fn());
        promise->finish();
    });
    return future;
}

// The same for a value too large to copy: the awaiting caller takes what fn returned out of the
// future (awaiting the future itself would hand it over through result(), a copy). fn must not
// throw.
template <class F> auto movedFromWorkPool(F fn) -> QCoro::Task<std::invoke_result_t<F &>>
{
    QFuture<std::invoke_result_t<F &>> result = onWorkPool(std::move(fn));
    QFuture<void> ended(result);
    co_await ended;
    co_return result.takeResult();
}

} // namespace qv
