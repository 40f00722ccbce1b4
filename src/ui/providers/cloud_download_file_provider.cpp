/*
 * Loads the children of one cloud-download folder page by page and publishes them to the screens.
 * refresh starts a new generation, remembers the folder and replaces the rows; loadMore asks for
 * the following page of that folder. Both share the page, loading and noMore state, and replies
 * that no longer match the current generation or folder are dropped.
 */
#include "ui/providers/cloud_download_file_provider.h"

#include "framework/request_handle.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/next_page.h"

#include <QDebug>

namespace qv {

namespace {

// Only a JSON integer counts: 12 is accepted, while "12", 12.0 and a missing key give nothing.
std::optional<qint64> folderParam(const Json &params)
{
    if (!params.is_object())
        return std::nullopt;
    const auto it = params.find("folderId");
    if (it == params.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

QList<CloudFileRow> rowsOf(const QList<CloudDownloadRow> &tasks)
{
    return {tasks.begin(), tasks.end()};
}

// Lets loadMore, which is not a coroutine itself, return a task that has already failed.
QCoro::Task<RefreshResult> failed()
{
    co_return RefreshResult::fail;
}

} // namespace

CloudDownloadFolderChildsStateProvider::CloudDownloadFolderChildsStateProvider(Ref &ref)
    : StateNotifier<CloudDownloadChildren>(CloudDownloadChildren{}), m_vm(ref.read(cloudDiskViewModelProvider))
{
}

QCoro::Task<RefreshResult> CloudDownloadFolderChildsStateProvider::refresh(Json params)
{
    // Keeps the notifier alive across the wait below; it must be owned by a shared_ptr, as the
    // provider makes it.
    const auto self = shared_from_this();
    page = 0;
    const std::optional<qint64> folderId = folderParam(params);
    if (!folderId) {
        // Nothing can be asked without a folder; the screen must not keep waiting.
        loading = false;
        setState(m_store.unchanged());
        co_return RefreshResult::fail;
    }
    // Makes replies to earlier refreshes stale. If folder A is refreshed and then B, A's late
    // answer fails the isStale test and cannot overwrite B's rows.
    const quint64 serial = newGeneration();
    const bool otherFolder = *folderId != m_folderId;
    m_folderId = *folderId;
    loading = true;
    // For the same folder the old rows stay visible while the new ones load.
    if (otherFolder)
        setState(m_store.clear()); // not this folder's rows
    QList<CloudDownloadRow> rows;
    try {
        rows = co_await m_vm->getCloudDownloadFileFolderChilds(0, *folderId);
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        qDebug() << "cloud download children" << e.what();
        // Only the latest refresh may end the waiting state; after an older one fails, the newer
        // is still loading.
        if (!isStale(serial) && mounted()) {
            loading = false;
            setState(m_store.unchanged());
        }
        co_return RefreshResult::fail;
    }
    if (isStale(serial) || !mounted())
        co_return RefreshResult::none;
    loading = false;
    // A page that is not full must be the last one.
    noMore = rows.size() < kPageSize;
    setState(m_store.replace(rowsOf(rows)));
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> CloudDownloadFolderChildsStateProvider::loadMore(Json params)
{
    const std::optional<qint64> folderId = folderParam(params);
    if (!folderId)
        return failed();
    const std::shared_ptr<CloudDiskViewModel> vm = m_vm;
    const qint64 folder = *folderId;
    // The folder is captured by value, so the fetch and the final check use the one asked for,
    // even if a refresh changes m_folderId during the wait.
    return loadNextPage<QList<CloudDownloadRow>>(
        shared_from_this(), QStringLiteral("cloud download children"),
        [vm, folder](qint64 next) { return vm->getCloudDownloadFileFolderChilds(next, folder); },
        // An empty page ends the pull-up without touching the flag.
        [this](const QList<CloudDownloadRow> &rows) { return rows.isEmpty() ? noMore : rows.size() < kPageSize; },
        [this](QList<CloudDownloadRow> rows) { setState(m_store.prepend(rowsOf(rows))); },
        // A page of another folder than the one shown belongs to no list shown now.
        [this, folder] { return folder == m_folderId; });
}

} // namespace qv
