#include "ui/file/paged_list_state.h"

#include "databases/settings.h"
#include "framework/request_handle.h"
#include "framework/loading_helper.h"

#include <QHash>
#include <QSet>

namespace qv {

namespace {

qint64 intParam(const Json &params, const char *key, qint64 fallback)
{
    if (!params.is_object())
        return fallback;
    const auto it = params.find(key);
    return it != params.end() && it->is_number_integer() ? it->get<qint64>() : fallback;
}

// A failed request is told to the debug console; the list keeps what it showed.
void printFailure(const char *what, const std::exception &e)
{
    LoadingHelper::print(QString::fromLatin1(what) + QStringLiteral(" -> ") + QString::fromUtf8(e.what()));
}

} // namespace

FolderChildCloudFileListStateNotifierProvider::FolderChildCloudFileListStateNotifierProvider(Ref &ref)
    : StateNotifier({}), m_vm(ref.read(fileViewModelProvider))
{
}

QCoro::Task<RefreshResult> FolderChildCloudFileListStateNotifierProvider::refresh(Json params)
{
    const auto self = shared_from_this(); // the holder outlives the reply
    const qint64 folderId = intParam(params, "folderId", 0);
    const qint64 askSize = intParam(params, "size", kPageSize);
    const quint64 serial = newGeneration();
    m_folderId = folderId;
    page = 0;
    loading = true;
    QList<CloudFileRow> rows;
    try {
        rows = co_await m_vm->loadFolderChild(Settings::fileSort(), folderId, 0, askSize);
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        printFailure("folder refresh", e);
        if (isStale(serial) || !mounted())
            co_return RefreshResult::none;
        // The screen leaves its loading state; the rows stay, unless they are another folder's:
        // those must not show as this one's.
        loading = false;
        if (m_rowsFolderId == folderId) {
            setState(m_store.unchanged());
        } else {
            m_rowsFolderId = folderId;
            noMore = true;
            setState(m_store.replace({}));
        }
        co_return RefreshResult::fail;
    }
    if (isStale(serial) || !mounted())
        co_return RefreshResult::none; // a newer refresh decides the rows
    loading = false;
    noMore = rows.size() < kPageSize;
    m_rowsFolderId = folderId;
    // A page that names a file twice shows it once.
    setState(m_store.replace(rows));
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> FolderChildCloudFileListStateNotifierProvider::loadMore(Json params)
{
    const auto self = shared_from_this();
    const qint64 folderId = intParam(params, "folderId", 0);
    const quint64 serial = generation();
    // The page advances only when a reply came, so a failed load is asked again next time.
    const qint64 next = page + 1;
    QList<CloudFileRow> rows;
    try {
        rows = co_await m_vm->loadFolderChild(Settings::fileSort(), folderId, next, kPageSize);
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        printFailure("folder load", e);
        co_return RefreshResult::fail;
    }
    // Pages of another folder, or of a list refreshed since, belong to no list shown.
    if (isStale(serial) || folderId != m_folderId || !mounted())
        co_return RefreshResult::none;
    page = next;
    if (rows.isEmpty())
        co_return RefreshResult::noMore;
    noMore = rows.size() < kPageSize;
    // The new page goes in front of the rows shown; screens show them sorted anyway.
    setState(m_store.prepend(rows));
    co_return RefreshResult::success;
}

void FolderChildCloudFileListStateNotifierProvider::updates(const QList<CloudFileRow> &files)
{
    setState(m_store.update(files));
}

void FolderChildCloudFileListStateNotifierProvider::remove(const QList<CloudFileRow> &files)
{
    setState(m_store.removeRows(files));
}

// ---- root list ----

FolderFileListStateNotifierProvider::FolderFileListStateNotifierProvider(Ref &ref)
    : StateNotifier({}), m_vm(ref.read(fileViewModelProvider))
{
}

QCoro::Task<RefreshResult> FolderFileListStateNotifierProvider::refresh()
{
    const auto self = shared_from_this();
    const quint64 serial = newGeneration();
    const QList<CloudFileData> records = co_await m_vm->loadMainFolderCloudFile();
    if (isStale(serial) || !mounted())
        co_return RefreshResult::none;
    noMore = records.size() < kPageSize;
    QList<FolderHandle> rows;
    rows.reserve(records.size());
    for (const CloudFileData &d : records)
        rows.push_back(makeFolderHandle(d));
    setState(std::move(rows));
    co_return RefreshResult::success;
}

void FolderFileListStateNotifierProvider::updatesStar(const QList<qint64> &fileIds)
{
    for (const qint64 id : fileIds)
        for (const FolderHandle &h : state())
            if (h->getFileId() == id) {
                CloudFileData d = h->record();
                d.star = d.star == 1 ? 0 : 1;
                h->replaceRecord(std::move(d));
            }
    setState(QList<FolderHandle>(state()));
}

void FolderFileListStateNotifierProvider::updateName(qint64 fileId, const QString &title)
{
    for (const FolderHandle &h : state())
        if (h->getFileId() == fileId) {
            CloudFileData d = h->record();
            d.title = title;
            h->replaceRecord(std::move(d));
            break;
        }
    setState(QList<FolderHandle>(state()));
}

void FolderFileListStateNotifierProvider::remove(const FolderHandle &handle)
{
    const qint64 id = handle->getFileId();
    QList<FolderHandle> rows = state();
    rows.removeIf([id](const FolderHandle &h) { return h->getFileId() == id; });
    setState(std::move(rows));
}

void FolderFileListStateNotifierProvider::clear()
{
    newGeneration();
    setState({});
}

} // namespace qv
