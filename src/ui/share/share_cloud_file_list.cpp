/*
 * Loads the share links page by page and drops replies that a later refresh or clear has
 * overtaken. Those two advance the generation, while loadMore only remembers it, and each reply is
 * compared with the current one before it changes the rows.
 */
#include "ui/share/share_cloud_file_list.h"

#include "framework/request_handle.h"

#include <QDebug>

namespace qv::shares {

ShareCloudFileListNotifier::ShareCloudFileListNotifier(Ref &ref)
    : StateNotifier({}), m_vm(ref.read(cloudDiskViewModelProvider))
{
}

QCoro::Task<RefreshResult> ShareCloudFileListNotifier::refresh()
{
    auto self = shared_from_this();
    const quint64 serial = newGeneration();
    page = 0;
    loading = true;
    QList<ShareCloudFile> rows;
    try {
        rows = co_await m_vm->searchShareCloudFile(0);
    } catch (const std::exception &e) {
        qDebug() << "searchShareCloudFile ->" << e.what();
        // A stale failure leaves the flag alone, because the newer refresh still needs it.
        if (!isStale(serial))
            loading = false;
        co_return RefreshResult::fail;
    }
    // The overtaken call reports success although its rows are dropped.
    if (isStale(serial))
        co_return RefreshResult::success;
    loading = false;
    noMore = rows.size() != kPageSize;
    setState(std::move(rows));
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> ShareCloudFileListNotifier::loadMore()
{
    auto self = shared_from_this();
    // Read, not advanced: loading a further page must not make a running refresh stale.
    const quint64 serial = generation();
    // The page counts only once its reply came: a page without one is asked again next time.
    const qint64 next = page + 1;
    QList<ShareCloudFile> rows;
    try {
        rows = co_await m_vm->searchShareCloudFile(next);
    } catch (const std::exception &e) {
        qDebug() << "searchShareCloudFile ->" << e.what();
        co_return RefreshResult::fail;
    }
    if (isStale(serial))
        co_return RefreshResult::success;
    page = next;
    if (rows.isEmpty())
        co_return RefreshResult::noMore;
    // The older rows are appended to the new page, which puts the new page on top.
    rows.append(state());
    setState(std::move(rows));
    co_return RefreshResult::success;
}

void ShareCloudFileListNotifier::clear()
{
    // Comes first so that replies still awaited count as stale and cannot refill the emptied list.
    newGeneration();
    page = 0;
    loading = true;
    noMore = false;
    setState({});
}

} // namespace qv::shares
