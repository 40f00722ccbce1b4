/*
 * Fetches search pages and turns the replies into published result lists. SearchViewModel builds
 * the request bodies and maps a refused reply to an empty list; the two notifiers await it, keep
 * the paging fields and publish through SearchResultsBase, whose row store supplies each new
 * state. Since a reply can arrive after its notifier was replaced or a newer folder search began,
 * refresh tests for that after its await, before it touches page or rows. Notifiers must be owned
 * by a shared_ptr before refresh or loadMore is called, because both use shared_from_this.
 */
#include "ui/search/search_view_model.h"

#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/request_handle.h"
#include "services/cloud_disk_service.h"
#include "ui/file/next_page.h"

#include <QDebug>

namespace qv {

namespace {

// Takes the records by value, so a list moved in can be emptied record by record into shared,
// read-only rows without copying the records.
QList<CloudFileRow> rowsOf(QList<CloudFileData> records)
{
    QList<CloudFileRow> rows;
    rows.reserve(records.size());
    for (CloudFileData &r : records)
        rows.push_back(std::make_shared<const CloudFileData>(std::move(r)));
    return rows;
}

// A missing key, a value that is not a string or params that are no object all give an empty
// string; the object test is repeated so that the iterator is compared and read only for an
// object.
QString textParam(const Json &params, const char *key)
{
    const auto it = params.is_object() ? params.find(key) : params.end();
    return params.is_object() && it != params.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                                       : QString();
}

// Same rule as textParam with 0 as the fallback; a floating-point 5.0 is no integer to Json and
// also gives 0.
qint64 intParam(const Json &params, const char *key)
{
    const auto it = params.is_object() ? params.find(key) : params.end();
    return params.is_object() && it != params.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

} // namespace

// ---- view model ----

QCoro::Task<QList<CloudFileRow>> SearchViewModel::loadSearchTitleData(qint64 page, QString title)
{
    // The QString goes through toStdString, which yields the UTF-8 that Json strings need.
    Json body{{"page", page}, {"size", 30}, {"title", title.toStdString()}, {"condition", 0}};
    const SearchService search = service();
    auto reply = co_await search.searchCloudFileTitle(std::move(body));
    // A refused search and one without hits look alike from here on: refresh reports success for
    // both, and loadMore takes both as the end of the list.
    co_return reply.isSuccess() ? rowsOf(std::move(reply.pagination.data)) : QList<CloudFileRow>();
}

QCoro::Task<QList<CloudFileRow>> SearchViewModel::searchFolderInChild(qint64 folderId, qint64 page, QString title)
{
    Json body{{"page", page},
              {"size", 30},
              {"other", Json{{"folderId", folderId}, {"title", title.toStdString()}}},
              {"searchType", 9}};
    const CloudDiskService disk(ref().read(httpClientProvider));
    auto reply = co_await disk.searchCloudFile(std::move(body));
    co_return reply.isSuccess() ? rowsOf(std::move(reply.pagination.data)) : QList<CloudFileRow>();
}

// ---- results ----

void SearchResultsBase::replace(QList<CloudFileRow> rows)
{
    setState(m_store.replace(rows));
}

void SearchResultsBase::append(const QList<CloudFileRow> &rows)
{
    setState(m_store.append(rows));
}

// Without a state the first page is still on its way, and publishing now would end that loading
// phase early. An id the store lacks publishes nothing either.
void SearchResultsBase::remove(const CloudFileRow &file)
{
    if (!state() || !m_store.contains(file->getFileId()))
        return;
    setState(m_store.remove({file->getFileId()}));
}

void SearchResultsBase::update(const CloudFileRow &file)
{
    if (!state() || !m_store.contains(file->getFileId()))
        return;
    setState(m_store.update({file}));
}

QCoro::Task<RefreshResult> SearchCloudFileNotifierProvider::refresh(Json params)
{
    // Holds the notifier in the coroutine frame, so that members are still valid after the await
    // even when the provider has let go of it.
    const auto self = shared_from_this();
    QList<CloudFileRow> rows;
    // Cancellation is caught ahead of the general handler and passed on, so it is neither logged
    // nor turned into an empty result list.
    try {
        rows = co_await m_vm->loadSearchTitleData(0, textParam(params, "title"));
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("title search -> ") + QString::fromUtf8(e.what()));
        if (mounted())
            replace({}); // no endless progress: nothing, as after a refused search
        co_return RefreshResult::fail;
    }
    if (!mounted())
        co_return RefreshResult::none; // a newer title replaced these results
    // Set together with the new rows, so the next loadMore asks for page 1.
    page = 0;
    replace(std::move(rows));
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> SearchCloudFileNotifierProvider::loadMore(Json params)
{
    const auto self = shared_from_this();
    // Kept local until the reply is in: with page at 2, a failed request for page 3 leaves 2 in
    // place and the next call asks for 3 again.
    const qint64 next = page + 1;
    QList<CloudFileRow> rows;
    try {
        rows = co_await m_vm->loadSearchTitleData(next, textParam(params, "title"));
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("title search -> ") + QString::fromUtf8(e.what()));
        co_return RefreshResult::fail;
    }
    if (!mounted())
        co_return RefreshResult::none;
    page = next;
    if (rows.isEmpty())
        co_return RefreshResult::noMore;
    append(rows);
    co_return RefreshResult::success;
}

// Watching the title rebuilds the notifier for each new one. An empty title sends no request but
// publishes an empty list, since no state at all would read as a page still loading.
const StateNotifierProvider<SearchCloudFileNotifierProvider> searchCloudFilesProvider{
    QStringLiteral("searchCloudFilesProvider"),
    [](Ref &ref) {
        const QString title = ref.watch(searchTitleProvider);
        auto results = std::make_shared<SearchCloudFileNotifierProvider>(ref);
        if (title.isEmpty())
            results->clear();
        else
            spawn(results->refresh(Json{{"title", title.toStdString()}}));
        return results;
    },
    Dispose::autoDispose};

// Unlike the title search, one notifier serves successive searches here, so mounted() alone cannot
// tell an old reply. Each call takes a new generation: if a second refresh starts while the first
// waits, the first finds its serial stale and leaves rows, page and loading to the second.
QCoro::Task<RefreshResult> SearchFolderChildProvider::refresh(Json params)
{
    const auto self = shared_from_this();
    const quint64 serial = newGeneration();
    loading = true;
    QList<CloudFileRow> rows;
    try {
        rows = co_await m_vm->searchFolderInChild(intParam(params, "folderId"), 0, textParam(params, "title"));
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("folder search -> ") + QString::fromUtf8(e.what()));
        if (isStale(serial) || !mounted())
            co_return RefreshResult::none;
        loading = false;
        // The screen leaves its placeholder; the rows stay.
        setState(state() ? SearchRows(m_store.unchanged()) : SearchRows());
        co_return RefreshResult::fail;
    }
    if (isStale(serial) || !mounted())
        co_return RefreshResult::none;
    // The paging fields are settled before replace publishes, so a listener that reads them on the
    // state change sees values that match the rows.
    loading = false;
    page = 0;
    qDebug().noquote() << "size => " << rows.size();
    // In the reversed sense of this class: a full page of 30 gives true, a short one of 12 gives
    // false.
    noMore = rows.size() >= kPageSize;
    replace(std::move(rows));
    co_return RefreshResult::success;
}

// A plain function, not a coroutine: params is gone once it returns, so the folder id and title
// are read out first and captured by value. The append lambda holds a bare this and relies on the
// shared pointer passed as first argument to keep the notifier alive.
QCoro::Task<RefreshResult> SearchFolderChildProvider::loadMore(Json params)
{
    const std::shared_ptr<SearchViewModel> vm = m_vm;
    const qint64 folderId = intParam(params, "folderId");
    const QString title = textParam(params, "title");
    return loadNextPage<QList<CloudFileRow>>(
        shared_from_this(), QStringLiteral("folder search"),
        [vm, folderId, title](qint64 next) { return vm->searchFolderInChild(folderId, next, title); },
        // The folder search page reads noMore as "more pages follow".
        [](const QList<CloudFileRow> &rows) { return rows.size() == kPageSize; },
        [this](QList<CloudFileRow> rows) { append(rows); });
}

} // namespace qv
