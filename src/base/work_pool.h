// The threads the program's own background work runs on: decoding pictures and replies, reading
// files, hashing, opening libraries.
//
// Not Qt's global pool: Qt's raster painting splits large fills and blends across that pool and
// waits for the pieces on the UI thread, so a frame drawn while the global pool's threads decode
// covers would wait for a decode to end first.
//
//   QFuture<QImage> image = onWorkPool([bytes] { return decode(bytes); });
#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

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

} // namespace qv
