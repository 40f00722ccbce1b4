#include "ui/providers/cloud_download_file_provider.h"

#include "framework/request_handle.h"
#include "ui/file/cloud_disk_view_model.h"

#include <QDebug>

namespace qv {

namespace {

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

} // namespace

CloudDownloadFolderChildsStateProvider::CloudDownloadFolderChildsStateProvider(Ref &ref)
    : StateNotifier<CloudDownloadChildren>(CloudDownloadChildren{}), m_vm(ref.read(cloudDiskViewModelProvider))
{
}

QCoro::Task<RefreshResult> CloudDownloadFolderChildsStateProvider::refresh(Json params)
{
    const auto self = shared_from_this();
    page = 0;
    const std::optional<qint64> folderId = folderParam(params);
    if (!folderId) {
        // Nothing can be asked without a folder; the screen must not keep waiting.
        loading = false;
        setState(m_store.unchanged());
        co_return RefreshResult::fail;
    }
    const quint64 serial = ++m_serial;
    const bool otherFolder = *folderId != m_folderId;
    m_folderId = *folderId;
    loading = true;
    if (otherFolder)
        setState(m_store.clear()); // not this folder's rows
    QList<CloudDownloadRow> rows;
    try {
        rows = co_await m_vm->getCloudDownloadFileFolderChilds(0, *folderId);
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        qDebug() << "cloud download children" << e.what();
        if (serial == m_serial && mounted()) {
            loading = false;
            setState(m_store.unchanged());
        }
        co_return RefreshResult::fail;
    }
    if (serial != m_serial || !mounted())
        co_return RefreshResult::none;
    loading = false;
    noMore = rows.size() < kPageSize;
    setState(m_store.replace(rowsOf(rows)));
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> CloudDownloadFolderChildsStateProvider::loadMore(Json params)
{
    const auto self = shared_from_this();
    const std::optional<qint64> folderId = folderParam(params);
    if (!folderId)
        co_return RefreshResult::fail;
    const quint64 serial = m_serial;
    page += 1;
    QList<CloudDownloadRow> rows;
    try {
        rows = co_await m_vm->getCloudDownloadFileFolderChilds(page, *folderId);
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        qDebug() << "cloud download children" << e.what();
        co_return RefreshResult::fail;
    }
    // A page of another folder, or asked before the latest refresh, belongs to no list shown now.
    if (serial != m_serial || *folderId != m_folderId || !mounted())
        co_return RefreshResult::none;
    if (rows.isEmpty())
        co_return RefreshResult::noMore;
    noMore = rows.size() < kPageSize;
    setState(m_store.prepend(rowsOf(rows)));
    co_return RefreshResult::success;
}

} // namespace qv
