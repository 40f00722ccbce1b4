/*
 * Lists the starred cloud files and takes rows off the list once they lose their star or are
 * deleted. The notifier owns the rows: refresh() replaces them from one request, and remove()
 * filters them after an action. StarPage listens to the notifier and copies each published list
 * into its model, so a change to the rows goes through the notifier and not through the model. A
 * tap opens a folder or a video; a file of another kind gets the operation sheet.
 */
#include "ui/file/star_page.h"

#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/request_handle.h"
#include "framework/ui/app_utils.h"
#include "router/app_router.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/file/file_operation_sheet.h"
#include "ui/file/folder_pages.h"
#include "ui/transfer/all_task_provider.h"

#include <QPointer>

namespace qv {

// ---- holder ----

StarCloudFileStateNotifierProvider::StarCloudFileStateNotifierProvider(Ref &ref)
    : StateNotifier({}), m_vm(ref.read(cloudDiskViewModelProvider))
{
}

QCoro::Task<RefreshResult> StarCloudFileStateNotifierProvider::refresh()
{
    // Keeps the notifier alive across the wait below, as closing the page may drop the other
    // owners.
    const auto self = shared_from_this();
    // Checked again after the wait, so that the reply to an outdated request changes neither the
    // rows nor the flags.
    const quint64 serial = newGeneration();
    page = 0;
    loading = true;
    QList<CloudFileData> records;
    try {
        records = co_await m_vm->searchStarCloudFile(0);
    } catch (const RequestCancelled &) {
        // A cancelled request is passed on, so it is neither logged nor counted as a failed
        // refresh.
        throw;
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("star refresh -> ") + QString::fromUtf8(e.what()));
        if (isStale(serial) || !mounted())
            co_return RefreshResult::none;
        // The screen leaves its loading placeholder; the rows stay.
        loading = false;
        // Publishing the unchanged rows runs the page's listener, which calls showState() with
        // loading already false.
        setState(state());
        co_return RefreshResult::fail;
    }
    if (isStale(serial) || !mounted())
        co_return RefreshResult::none;
    loading = false;
    // A reply shorter than kPageSize, an empty one included, is the last page; exactly kPageSize
    // rows leave this false. It is set before the publish, as listeners run from there.
    noMore = records.size() < kPageSize;
    QList<CloudFileRow> rows;
    rows.reserve(records.size());
    for (CloudFileData &r : records)
        rows.push_back(std::make_shared<const CloudFileData>(std::move(r)));
    setState(std::move(rows));
    co_return RefreshResult::success;
}

void StarCloudFileStateNotifierProvider::remove(const QList<CloudFileRow> &rows)
{
    // Rows are matched by file id and not by pointer, so a row held since before a refresh still
    // finds its successor.
    QSet<qint64> gone;
    for (const CloudFileRow &r : rows)
        gone.insert(r->getFileId());
    QList<CloudFileRow> next;
    for (const CloudFileRow &r : state())
        if (!gone.contains(r->getFileId()))
            next.push_back(r);
    setState(std::move(next));
}

// ---- page ----

StarPage::StarPage(QWidget *parent) : CloudFileListPage(parent)
{
    setObjectName(QStringLiteral("starPage"));
    // The service's order.
    m_model->setOrder(CloudFileListModel::replyOrder({}));
}

const PullRefreshFamily &StarPage::holderPaging()
{
    // Fetched on first use. The other methods use m_holder unchecked, so this has to run before
    // them.
    if (!m_holder)
        m_holder = container().notifierPtr(starCloudFileListStateNotifierProvider);
    return *m_holder;
}

QWidget *StarPage::makeHeader()
{
    return makeSelectionHeader(QStringLiteral("myFavorites"), {}, {SelectionOperation::star}, true,
                               [this](QList<CloudFileRow> rows, SelectionOperation op) { onSelection(rows, op); });
}

QWidget *StarPage::makeList(PullToRefreshList *&pull)
{
    makeFileList({.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = true}, pull);
    m_list->setOnTap([this](CloudFileRow row) { openRow(row); });
    m_list->setOnMore([this](CloudFileRow row, QPoint) { moreRow(row); });
    m_rows = container().listen(starCloudFileListStateNotifierProvider,
                                [this](const QList<CloudFileRow> *, const QList<CloudFileRow> &rows) {
                                    // The order is rebuilt before the rows are set, so the model
                                    // places them by this list's positions and not the last one's.
                                    m_model->setOrder(CloudFileListModel::replyOrder(idsOf(rows)));
                                    m_model->setRows(rows);
                                    showState();
                                });
    return m_list;
}

QCoro::Task<RefreshResult> StarPage::fetchFirst()
{
    return m_holder->refresh();
}

QCoro::Task<RefreshResult> StarPage::pullRefresh()
{
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> StarPage::fetchNext()
{
    co_return RefreshResult::noMore;
}

void StarPage::onSelection(const QList<CloudFileRow> &rows, SelectionOperation op)
{
    if (op == SelectionOperation::star) {
        const QList<qint64> ids = idsOf(rows);
        m_holder->remove(rows);
        container().notifier(allTaskStateNotifierProvider).updatesStar(ids);
        container().notifier(mianFolderCloudFileProvider).updatesStar(ids);
    }
    // Selection mode ends whatever the operation was.
    m_selection->setMode(false);
}

void StarPage::onSheetResult(const CloudFileRow &row, CloudFileOperationAction action, const QString &)
{
    // For a starred file, the sheet's star takes it away.
    if (action == CloudFileOperationAction::delete_ || action == CloudFileOperationAction::star)
        m_holder->remove({row});
}

void StarPage::openRow(const CloudFileRow &row)
{
    if (row->fileType() == FileType::folder) {
        auto router = container().read(rootRouter);
        spawn(router->push(QStringLiteral("/file/fileChild"), makeFolderHandle(recordOf(*row))));
        return;
    }
    if (row->fileType() == FileType::video) {
        auto opener = container().read(openCloudFileExecutorProvider);
        spawn(opener->openFile(this, row));
        return;
    }
    moreRow(row);
}

void StarPage::moreRow(const CloudFileRow &row)
{
    const FileOperationSheet::Open open = container().read(fileOperationSheetOpenSeam);
    if (!open)
        return;
    // The sheet may report after the page is gone; the row itself is held by the callback's own
    // copy.
    QPointer<StarPage> self(this);
    open(this, row,
         {CloudFileOperationAction::download, CloudFileOperationAction::star, CloudFileOperationAction::delete_},
         [self, row](CloudFileOperationAction action, QString value) {
             if (self)
                 self->onSheetResult(row, action, value);
         });
}

} // namespace qv
