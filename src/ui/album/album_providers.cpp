/*
 * Fetches lists page by page and holds them as state, with one template that the notifiers below
 * set up by their rules and a fetch function. refresh starts a new generation and replaces the
 * rows, while loadMore works within the current one and adds to them. Both check the generation
 * after waiting, so a reply overtaken by a newer refresh or a clear changes nothing. In a holder
 * with a scope key, refresh also records whose rows these are, and loadMore must ask for the same
 * scope.
 */
#include "ui/album/album_providers.h"

#include <QDebug>

namespace qv::albums {

// Gives 0 when there is no scope key, or when its value is missing or not an integer; an id sent
// as a string therefore counts as 0.
template <class Row> qint64 PagedRows<Row>::scopeOf(const Json &params) const
{
    if (!m_rules.scopeKey || !params.is_object())
        return 0;
    const auto it = params.find(m_rules.scopeKey);
    return it != params.end() && it->is_number_integer() ? it->template get<qint64>() : 0;
}

template <class Row> QCoro::Task<RefreshResult> PagedRows<Row>::refresh(Json params)
{
    // Keeps the holder alive across the wait; without it, the code after co_await could touch a
    // deleted object.
    const std::shared_ptr<void> alive = keepAlive();
    const quint64 serial = newGeneration();
    // Set before the wait, so a page can tell at once that the holder has moved to another folder.
    m_scope = scopeOf(params);
    this->page = 0;
    this->loading = true;
    QList<Row> rows;
    try {
        // The call is inside the try as well, so an exception thrown while the parameters are read
        // also ends as fail.
        QCoro::Task<QList<Row>> fetching = m_fetch(0, params);
        rows = co_await std::move(fetching);
    } catch (const std::exception &e) {
        qDebug() << "album list ->" << e.what();
        // When a newer refresh is running, the loading flag belongs to it and must stay on. The
        // rows held so far are kept after a failure.
        if (!isStale(serial))
            this->loading = false;
        co_return RefreshResult::fail;
    }
    if (isStale(serial))
        co_return RefreshResult::success;
    this->loading = false;
    this->noMore = rows.size() < kPageSize;
    // The state goes last because pages read loading and noMore from the holder when they rebuild.
    this->setState(std::move(rows));
    co_return RefreshResult::success;
}

template <class Row> QCoro::Task<RefreshResult> PagedRows<Row>::loadMore(Json params)
{
    const std::shared_ptr<void> alive = keepAlive();
    // Read, not advanced: a refresh during the wait makes this reply stale, but loading more does
    // not cancel a refresh.
    const quint64 serial = generation();
    if (m_rules.scopeKey && scopeOf(params) != m_scope)
        co_return RefreshResult::fail; // another folder's page
    // The page counts only once its reply came: a page without one is asked again next time.
    const qint64 next = this->page + 1;
    QList<Row> rows;
    try {
        QCoro::Task<QList<Row>> fetching = m_fetch(next, params);
        rows = co_await std::move(fetching);
    } catch (const std::exception &e) {
        qDebug() << "album list ->" << e.what();
        co_return RefreshResult::fail;
    }
    if (isStale(serial))
        co_return RefreshResult::success;
    this->page = next;
    this->loading = false;
    if (rows.isEmpty()) {
        if (m_rules.loadSetsNoMore)
            this->noMore = true;
        co_return RefreshResult::noMore;
    }
    if (m_rules.loadSetsNoMore)
        this->noMore = rows.size() < kPageSize;
    QList<Row> next_;
    // With A, B held and C, D fetched, append gives A, B, C, D; otherwise the new page goes in
    // front, as C, D, A, B.
    if (m_rules.append) {
        next_ = this->state();
        next_.append(rows);
    } else {
        next_ = std::move(rows);
        next_.append(this->state());
    }
    this->setState(std::move(next_));
    co_return RefreshResult::success;
}

template <class Row> void PagedRows<Row>::clear()
{
    // Makes replies still on their way stale, so they cannot fill the list again. The scope of -1
    // then differs from the 0 of missing parameters, so a scoped loadMore without an id is refused
    // too.
    newGeneration();
    m_scope = -1;
    this->page = 0;
    this->loading = true;
    this->noMore = false;
    this->setState({});
}

// The template's bodies are in this source file, so a further row type needs its own line here or
// it will not link.
template class PagedRows<AlbumData>;
template class PagedRows<CloudFileData>;

AlbumItemNotifierProvider::AlbumItemNotifierProvider(Ref &ref)
    : PagedRows({.append = true}, [vm = ref.read(albumViewModelProvider)](qint64 page, Json params) {
          return vm->fetchAlbumDataList(page, params.value("type", qint64(0)));
      })
{
}

void AlbumItemNotifierProvider::update(const AlbumData &album)
{
    // The change is made in a copy and stored through setState; an album whose id is not in the
    // list changes nothing.
    QList<AlbumData> rows = state();
    for (AlbumData &row : rows) {
        if (row.id == album.id) {
            row = album;
            setState(std::move(rows));
            return;
        }
    }
}

AlbumChildNotifierProvider::AlbumChildNotifierProvider(Ref &ref)
    : PagedRows({.scopeKey = "album_id"}, [vm = ref.read(albumViewModelProvider)](qint64 page, Json params) {
          return vm->fetchAlbumChildsList(page, params.value("type", qint64(0)), params.value("album_id", qint64(0)));
      })
{
}

AlbumChildInChildsListStateNotifierProvider::AlbumChildInChildsListStateNotifierProvider(Ref &ref)
    : PagedRows({.scopeKey = "folderId"}, [vm = ref.read(albumViewModelProvider)](qint64 page, Json params) {
          return vm->loadChildInChids(page, params.value("folderId", qint64(0)));
      })
{
}

// Here only refresh sets noMore; loadMore leaves the flag alone, though an empty page still
// returns RefreshResult::noMore.
ShareCloudFileListNotifier::ShareCloudFileListNotifier(Ref &ref)
    : PagedRows({.loadSetsNoMore = false},
                [vm = ref.read(albumViewModelProvider)](qint64 page, Json) { return vm->fetchMyAlbumDataList(page); })
{
}

} // namespace qv::albums
