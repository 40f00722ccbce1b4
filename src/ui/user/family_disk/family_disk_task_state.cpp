#include "ui/user/family_disk/family_disk_task_state.h"

#include "framework/async.h"
#include "framework/request_handle.h"
#include "ui/file/next_page.h"

namespace qv {

FamilyDiskCloudDownloadTaskStateProvider::FamilyDiskCloudDownloadTaskStateProvider(Ref &ref)
    : StateNotifier(QList<CloudDownloadFile>()), m_vm(ref.read(familyViewModelProvider))
{
}

QCoro::Task<RefreshResult> FamilyDiskCloudDownloadTaskStateProvider::refresh(Json)
{
    auto self = shared_from_this();
    const quint64 serial = newGeneration();
    page = 0;
    loading = true;
    QList<CloudDownloadFile> rows;
    try {
        rows = co_await m_vm->fetachAllCloudDownloadTask(0);
    } catch (const std::exception &) {
        // No reply: the list stays; the spinner ends.
        if (!isStale(serial))
            loading = false;
        co_return RefreshResult::fail;
    }
    if (isStale(serial))
        co_return RefreshResult::none;
    // The tasks shown until now (not those just received) are brought up to date.
    spawn(m_vm->updateCloudDownload(state()));
    loading = false;
    noMore = rows.size() < kPageSize;
    setState(rows);
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> FamilyDiskCloudDownloadTaskStateProvider::loadMore(Json)
{
    const std::shared_ptr<FamilyDiskViewModel> vm = m_vm;
    return loadNextPage<QList<CloudDownloadFile>>(
        shared_from_this(), QStringLiteral("family tasks load"),
        [vm](qint64 next) { return vm->fetachAllCloudDownloadTask(next); },
        // An empty page ends the pull-up without touching the flag.
        [this](const QList<CloudDownloadFile> &rows) { return rows.isEmpty() ? noMore : rows.size() < kPageSize; },
        // The newer page goes on top of the rows shown.
        [this](QList<CloudDownloadFile> rows) { setState(rows + state()); });
}

void FamilyDiskCloudDownloadTaskStateProvider::clear()
{
    newGeneration();
    page = 0;
    noMore = false;
    setState({});
}

} // namespace qv
