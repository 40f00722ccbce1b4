// The pull-up of a paged holder, in the steps its holders share:
//
//   return loadNextPage<QList<CloudFileRow>>(shared_from_this(), QStringLiteral("folder search"),
//       [vm, folder](qint64 next) { return vm->children(folder, next); },    // asks for page next
//       [](const QList<CloudFileRow> &rows) { return rows.size() < kPageSize; }, // noMore after it
//       [this](QList<CloudFileRow> rows) { append(rows); });                // shows the rows
//
// The page asked for is the one after the last. A failed request is printed as "<what> -> <error>"
// and keeps the page, so the same page is asked again next time (fail). A reply a refresh overtook,
// or one that comes after the holder was released, changes nothing (none). Otherwise the page
// moves on, noMore takes what noMoreAfter says of the rows, and an empty page ends there
// (noMore); other rows go to put (success). A holder that shows one of several lists (a folder's)
// also says whether the reply still belongs to the list it shows now (stillBelongs); one that
// does not changes nothing (none).
#pragma once

#include "framework/loading_helper.h"
#include "framework/refresh_controller.h"
#include "framework/request_handle.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

// Holder: a StateNotifier with PullRefreshFamily's paging fields. The holder stays alive until the
// reply is applied.
template <class Rows, class Holder, class Fetch, class NoMoreAfter, class Put, class StillBelongs>
QCoro::Task<RefreshResult> loadNextPage(std::shared_ptr<Holder> holder, QString what, Fetch fetch,
                                        NoMoreAfter noMoreAfter, Put put, StillBelongs stillBelongs)
{
    const quint64 serial = holder->generation();
    const qint64 next = holder->page + 1;
    Rows rows;
    try {
        QCoro::Task<Rows> fetching = fetch(next);
        rows = co_await std::move(fetching);
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        LoadingHelper::print(what + QStringLiteral(" -> ") + QString::fromUtf8(e.what()));
        co_return RefreshResult::fail;
    }
    if (holder->isStale(serial) || !holder->mounted() || !stillBelongs())
        co_return RefreshResult::none;
    holder->page = next;
    holder->noMore = noMoreAfter(rows);
    if (rows.isEmpty())
        co_return RefreshResult::noMore;
    put(std::move(rows));
    co_return RefreshResult::success;
}

template <class Rows, class Holder, class Fetch, class NoMoreAfter, class Put>
QCoro::Task<RefreshResult> loadNextPage(std::shared_ptr<Holder> holder, QString what, Fetch fetch,
                                        NoMoreAfter noMoreAfter, Put put)
{
    return loadNextPage<Rows>(std::move(holder), std::move(what), std::move(fetch), std::move(noMoreAfter),
                              std::move(put), [] { return true; });
}

} // namespace qv
