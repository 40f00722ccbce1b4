/*
 * Keeps the pages of server task records as one list of rows, each record wrapped by its kind. A
 * refresh replaces the list with page 0, a load more puts the next page in front of it, and the
 * removals and the star change edit a copy of the rows and publish it through setState. Only a
 * refresh raises m_serial; both requests compare it after their wait, so a reply overtaken by a
 * newer refresh changes neither rows nor paging.
 */
#include "ui/transfer/all_task_provider.h"

#include "framework/async.h"
#include "framework/loading_helper.h"
#include "services/user_provider.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/transfer/transfer_rows.h"
#include "ui/transfer/transfer_view_model.h"

#include <QSet>

namespace qv {

CloudFileRow wrapTaskRecord(const CloudFileData &record)
{
    // The status wins over the ids. Download id 7 with upload id 0 makes a task row; download id 7
    // with upload id 5 makes an upload row, unless the status is cloudDownload.
    if ((record.cloudDownloadId != -1 && record.uploadId < 1) || record.status == int(FileStatus::cloudDownload))
        return std::make_shared<const CloudDownloadFile>(record);
    return std::make_shared<const UploadCloudFile>(record);
}

AllTaskStateNotifierProvider::AllTaskStateNotifierProvider(Ref &ref)
    : StateNotifier({}), m_vm(ref.read(cloudDiskViewModelProvider))
{
}

QCoro::Task<RefreshResult> AllTaskStateNotifierProvider::refresh(Json)
{
    // Holds the object through the wait, since members are read on resuming. Being alive does not
    // mean being mounted, which is checked separately below.
    const auto self = shared_from_this();
    const quint64 serial = ++m_serial;
    page = 0;
    QList<CloudFileData> records = co_await m_vm->searchTypeCloudFile(0);
    if (serial != m_serial || !mounted())
        co_return RefreshResult::none; // a newer refresh decides the rows
    loading = false;
    noMore = records.size() <= 29;
    LoadingHelper::print(QStringLiteral("all task refresh"));
    QList<CloudFileRow> rows;
    rows.reserve(records.size());
    for (const CloudFileData &r : std::as_const(records)) {
        LoadingHelper::print(QStringLiteral("all task refresh ->") + enumText(FileStatus(r.status)));
        rows.push_back(wrapTaskRecord(r));
    }
    setState(std::move(rows));
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> AllTaskStateNotifierProvider::loadMore(Json)
{
    const auto self = shared_from_this();
    if (noMore)
        co_return RefreshResult::none;
    const quint64 serial = m_serial;
    // The page moves on only once a reply is accepted: a request that throws leaves it alone, and
    // the next call asks for the same page again.
    const qint64 next = page + 1;
    QList<CloudFileData> records = co_await m_vm->searchTypeCloudFile(next);
    // A refresh since the request started owns the rows and the paging now.
    if (serial != m_serial || !mounted())
        co_return RefreshResult::none;
    page = next;
    if (records.isEmpty())
        co_return RefreshResult::noMore;
    noMore = records.size() < kPageSize;
    QList<CloudFileRow> rows;
    rows.reserve(records.size() + state().size());
    for (const CloudFileData &r : std::as_const(records))
        rows.push_back(wrapTaskRecord(r));
    // With rows A, B shown and C, D arriving, the list becomes C, D, A, B.
    rows.append(state());
    setState(std::move(rows));
    co_return RefreshResult::success;
}

void AllTaskStateNotifierProvider::removes(const QList<CloudFileRow> &rows)
{
    QSet<qint64> ids;
    for (const CloudFileRow &r : rows)
        ids.insert(transferRecordOf(*r).uploadId);
    QList<CloudFileRow> next = state();
    next.removeIf([&](const CloudFileRow &r) { return ids.contains(transferRecordOf(*r).uploadId); });
    setState(std::move(next));
}

void AllTaskStateNotifierProvider::removeRows(const QList<CloudFileRow> &rows)
{
    QSet<QString> keys;
    for (const CloudFileRow &r : rows)
        keys.insert(transferRowKey(*r));
    QList<CloudFileRow> next = state();
    next.removeIf([&](const CloudFileRow &r) { return keys.contains(transferRowKey(*r)); });
    setState(std::move(next));
}

void AllTaskStateNotifierProvider::updatesStar(const QList<qint64> &fileIds)
{
    QList<CloudFileRow> next = state();
    for (const qint64 id : fileIds)
        for (CloudFileRow &row : next) {
            if (row->getFileId() != id)
                continue;
            // Rows are shared const objects, so the flip is made on a copy of the record and the
            // row is replaced. Any star value but 1 turns into 1, and an id given twice flips its
            // rows twice.
            CloudFileData d = transferRecordOf(*row);
            d.star = d.star == 1 ? 0 : 1;
            // The row keeps the kind it already has; it is not worked out again from the record's
            // ids.
            row = dynamic_cast<const CloudDownloadFile *>(row.get())
                ? CloudFileRow(std::make_shared<const CloudDownloadFile>(d))
                : CloudFileRow(std::make_shared<const UploadCloudFile>(d));
        }
    setState(std::move(next));
}

QList<CloudDownloadFile> AllTaskStateNotifierProvider::cloudDownloadTasks() const
{
    QList<CloudDownloadFile> tasks;
    for (const CloudFileRow &row : state())
        if (const auto *t = dynamic_cast<const CloudDownloadFile *>(row.get()))
            tasks.push_back(*t);
    return tasks;
}

} // namespace qv
