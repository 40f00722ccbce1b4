#include "ui/user/family_disk/family_disk_task_state.h"

#include "framework/async.h"
#include "framework/request_handle.h"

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
    auto self = shared_from_this();
    const quint64 serial = generation();
    page += 1;
    QList<CloudDownloadFile> rows;
    try {
        rows = co_await m_vm->fetachAllCloudDownloadTask(page);
    } catch (const std::exception &) {
        co_return RefreshResult::fail;
    }
    if (isStale(serial))
        co_return RefreshResult::none;
    if (rows.isEmpty())
        co_return RefreshResult::noMore;
    noMore = rows.size() < kPageSize;
    // The newer page goes on top of the rows shown.
    setState(rows + state());
    co_return RefreshResult::success;
}

void FamilyDiskCloudDownloadTaskStateProvider::clear()
{
    newGeneration();
    page = 0;
    noMore = false;
    setState({});
}

} // namespace qv
