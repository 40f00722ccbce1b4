/*
 * Shows the children of one cloud-download folder, which come from a provider that holds a single
 * folder's children at a time. The paging base calls fetchFirst and fetchNext, which load into
 * that provider. A listener carries its changes into the model, but only while ours() finds this
 * page's folder loaded there. Taps, the more button and the selection header act on the model's
 * rows and load the first page again after a change that succeeded. As pages of nested folders
 * share the provider, a page shown again reloads when another folder took its place.
 */
#include "ui/transfer/stream_cloud_file_child_page.h"

#include "download/download_hand_off.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/ui/pull_to_refresh.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/file/disk_dialogs.h"
#include "ui/header/default_appbar.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/transfer/transfer_rows.h"
#include "ui/transfer/transfer_view_model.h"
#include "utils/cloud_file_utils.h"

#include <QListView>

namespace qv {

namespace {

QString i18nText(const char *key)
{
    return Localization::i18n(QString::fromUtf8(key));
}

// Built outside the coroutines: GCC 12 miscompiles literals and braced lists inside them.
QString deleteTitle(qint64 count)
{
    return Localization::plural(QStringLiteral("确定删除%d条上传记录吗?"), count);
}

// Goes beside the ids in deleteUploadTasks. onDelete passes true only when the dialog handed back
// 1 for its switch, so the untouched default of 0 gives false.
Json deleteOption(bool deleteFiles)
{
    Json other = Json::object();
    other["isDeleteCloudFile"] = deleteFiles;
    return other;
}

} // namespace

// ---- page ----

bool StreamCloudFileChildPage::lessChild(const CloudFile &a, const CloudFile &b)
{
    // The casts are unchecked, so this order may be set only on a model whose rows are all
    // CloudDownloadFile.
    const auto &ta = static_cast<const CloudDownloadFile &>(a), &tb = static_cast<const CloudDownloadFile &>(b);
    // Read from the records, so a comparison copies nothing.
    const int c = QStringView(ta.record().title).compare(QStringView(tb.record().title), Qt::CaseSensitive);
    // Equal titles fall back to the id, which keeps two children of the same name from swapping
    // places between refreshes: "a.mp4" with id 7 stays before "a.mp4" with id 9. As case counts,
    // "B" comes before "a".
    return c != 0 ? c < 0 : ta.id() < tb.id();
}

StreamCloudFileChildPage::StreamCloudFileChildPage(CloudDownloadRow folder, QWidget *parent)
    : PagedListPage(parent), m_folder(std::move(folder)), m_model(new CloudFileListModel(this)),
      m_selection(new CloudFileSelection(m_model, this))
{
    setObjectName(QStringLiteral("StreamCloudFileChildPage"));
    // Unfinished children have no file yet: a child is known by its task id.
    m_model->setKeyOf([](const CloudFile &row) { return static_cast<const CloudDownloadFile &>(row).id(); });
    m_model->setSameRow(&sameTransferRow);
    m_model->setOrder(&StreamCloudFileChildPage::lessChild);
    m_model->setAccessibleText(&cloudDownloadRowText);
}

// Null until makeList has run, so a caller has to check it before the first build.
QListView *StreamCloudFileChildPage::view() const
{
    return m_list ? m_list->view() : nullptr;
}

bool StreamCloudFileChildPage::ours() const
{
    // A page without a folder never owns the holder's rows, whatever folder id is loaded. The
    // listener, paging() and showEvent all decide by this test.
    return m_folder && container().notifier(cloudDownloadFolderChildStateProvider).folderId() == m_folder->id();
}

Json StreamCloudFileChildPage::params() const
{
    // Called from the two fetch coroutines but a plain function itself, so the braced list is not
    // built inside a coroutine. A missing folder is sent as id 0.
    return Json{{"folderId", m_folder ? m_folder->id() : 0}};
}

QCoro::Task<RefreshResult> StreamCloudFileChildPage::fetchFirst()
{
    // The holder pointer and the parameters are locals of the coroutine, so once the await begins
    // nothing here reads the page again.
    auto children = container().notifierPtr(cloudDownloadFolderChildStateProvider);
    Json p = params();
    co_return co_await children->refresh(std::move(p));
}

QCoro::Task<RefreshResult> StreamCloudFileChildPage::fetchNext()
{
    auto children = container().notifierPtr(cloudDownloadFolderChildStateProvider);
    Json p = params();
    co_return co_await children->loadMore(std::move(p));
}

void StreamCloudFileChildPage::showEvent(QShowEvent *event)
{
    PagedListPage::showEvent(event);
    // Back on this page after a child folder's: the shared list holds the child's rows.
    if (mounted() && m_folder && !ours())
        reload();
}

QWidget *StreamCloudFileChildPage::makeHeader()
{
    QWidget *normal = defaultAppbar(this, m_folder ? m_folder->getFileTitle() : QString(), {.isNeedBack = true});
    auto callback = [this](QList<CloudFileRow> rows, SelectionOperation op) { onSelection(std::move(rows), op); };
    m_selectionHeader = new CloudFileListHeader(
        m_selection, {SelectionOperation::download, SelectionOperation::delete_}, callback, false);
    m_header = new CrossFadeHeader(this);
    m_header->setHeaders(normal, m_selectionHeader, false);
    // The header fades to the selection bar and back with the mode, whatever changed it, and the
    // page is built again.
    connect(m_selection, &CloudFileSelection::modeChanged, this, [this](bool on) {
        m_header->setShowSelection(on);
        markNeedsBuild();
    });
    return m_header;
}

QWidget *StreamCloudFileChildPage::makeList(PullToRefreshList *&pull)
{
    m_list = new CloudFileList(m_model, m_selection);
    auto *row = new CloudDownloadCloudFileWidget(m_selection);
    // An unfinished child's more button is shown, without action.
    row->setMoreEnabled(
        [](const CloudFile &child) { return static_cast<const CloudDownloadFile &>(child).isFinish(); });
    m_list->setRowDelegate(row, row->policy());
    m_list->setOnTap([this](CloudFileRow child) { spawn(onTap(std::move(child))); });
    m_list->setOnMore([this](CloudFileRow child, QPoint) {
        // The same test as setMoreEnabled above, so an unfinished child cannot reach onMore even
        // if the list reports the click.
        if (cloudDownloadOf(child).isFinish())
            spawn(onMore(std::move(child)));
    });
    m_list->setOptions({.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = true});
    m_list->view()->setAccessibleName(m_folder ? m_folder->getFileTitle() : QString());
    pull = m_list->pull();

    // Only this folder's children: a list another page loaded waits for this page's refresh.
    m_rows = container().listen(cloudDownloadFolderChildStateProvider,
                                [this](const CloudDownloadChildren *, const CloudDownloadChildren &rows) {
                                    if (ours())
                                        m_model->applyChange(rows);
                                });
    // The listener passes on later changes; rows that were loaded for this folder before it
    // subscribed enter the model here.
    if (ours())
        m_model->setRows(container().notifier(cloudDownloadFolderChildStateProvider).state());
    return m_list;
}

PagedListPage::Paging StreamCloudFileChildPage::paging() const
{
    const auto &holder = container().notifier(cloudDownloadFolderChildStateProvider);
    // Another folder's children show as loading until this folder's come.
    return {.loading = !ours() || holder.loading, .noMore = holder.noMore, .empty = m_model->rowCount() == 0};
}

void StreamCloudFileChildPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    ref.watch(cloudDownloadFolderChildStateProvider);
    // Taken before buildPage, which makes the list. On the first build paging() is worked out
    // while the model is still empty, so with 30 rows already in the holder it says empty; the
    // second showPaging corrects that.
    const bool first = !m_list;
    buildPage(context, paging());
    // Making the list filled the model with what the holder already has of this folder.
    if (first)
        showPaging(paging());
}

void StreamCloudFileChildPage::tapRow(int row)
{
    if (m_list)
        m_list->tapRow(row);
}

void StreamCloudFileChildPage::longPressRow(int row)
{
    if (m_list)
        m_list->longPressRow(row);
}

GuardedTask<void> StreamCloudFileChildPage::onTap(CloudFileRow row)
{
    // The row is a by-value parameter and stays in the coroutine frame, so child remains valid
    // across the awaits even if a refresh drops it from the model.
    const CloudDownloadFile &child = cloudDownloadOf(row);
    if (child.isFolder()) {
        co_await NavigationExt::to(this, new StreamCloudFileChildPage(std::make_shared<CloudDownloadFile>(child)));
        co_return;
    }
    if (child.isFinish()) {
        auto opener = container().read(openCloudFileExecutorProvider);
        if (FileUtils::getFileType(child.getFileTitle()) == FileType::video) {
            // The player gets the finished children in the order shown, not filtered by type: with
            // a.mp4 finished, b.mp4 unfinished and c.jpg finished, the list holds a.mp4 and c.jpg.
            QList<CloudFileRow> finished;
            for (const CloudFileRow &r : m_model->rows())
                if (cloudDownloadOf(r).isFinish())
                    finished.push_back(r);
            co_await CloudFileUtils::openListVideo(*opener, this, finished, child);
        } else {
            co_await opener->openFile(this, row);
        }
        co_return;
    }
    const auto sheet = container().read(streamChildTaskSheetSeam);
    if (!sheet)
        co_return;
    // A sheet closed without an answer and an answer of false both leave the child alone.
    const std::optional<bool> remove = co_await sheet(this, child);
    if (!remove || !*remove)
        co_return;
    auto transfers = container().read(transferViewModelProvider);
    QStringList fids;
    fids.push_back(child.record().fid);
    std::optional<QString> loadingText = i18nText("deleteing");
    QCoro::Task<ResponseResult> call = transfers->cloudDownloadOperation(fids, 1);
    const ResponseResult r = co_await LoadingHelper::showLoading(std::move(call), loadingText);
    if (r.success)
        reload();
}

GuardedTask<void> StreamCloudFileChildPage::onMore(CloudFileRow row)
{
    const auto sheet = container().read(streamChildFinishedSheetSeam);
    if (!sheet)
        co_return;
    auto child = std::make_shared<CloudDownloadFile>(cloudDownloadOf(row));
    // Either answer, true or false, reloads the page; only a sheet closed without one does not.
    const std::optional<bool> answer = co_await sheet(this, child, m_folder);
    if (answer)
        reload();
}

void StreamCloudFileChildPage::onSelection(QList<CloudFileRow> selected, SelectionOperation op)
{
    // onDelete works on its own copy of the list and runs on after this method returns. The
    // selection therefore ends at once, even if the delete dialog is cancelled later.
    if (op == SelectionOperation::delete_) {
        spawn(onDelete(selected));
    } else if (op == SelectionOperation::download) {
        auto handOff = container().read(downloadHandOffProvider);
        for (const CloudFileRow &child : std::as_const(selected))
            handOff->addAwiatDownloadTask(child, m_folder);
    }
    m_selection->setMode(false);
}

GuardedTask<void> StreamCloudFileChildPage::onDelete(QList<CloudFileRow> selected)
{
    if (selected.isEmpty())
        co_return;
    // Shared rather than captured by reference, so the callback stays valid for as long as the
    // dialog keeps it. A value still unset after the await means the dialog closed without an
    // answer, which counts as no.
    auto confirmed = std::make_shared<std::optional<bool>>();
    auto option = std::make_shared<int>(0);
    auto answer = [confirmed, option](bool ok, int on) {
        *confirmed = ok;
        *option = on;
    };
    const QString title = deleteTitle(selected.size());
    QCoro::Task<> asking = showCenterDoubleCustomeleteDialog(this, answer, i18nText("isDeleteCloudFile"), title);
    co_await std::move(asking);
    if (!confirmed->value_or(false))
        co_return;
    // These tasks are named by uploadId, whereas the single delete in onTap sends the fid: the two
    // calls take different ids.
    QStringList ids;
    for (const CloudFileRow &r : selected)
        ids.push_back(QString::number(cloudDownloadOf(r).record().uploadId));
    auto transfers = container().read(transferViewModelProvider);
    QCoro::Task<ResponseResult> call = transfers->deleteUploadTasks(ids, deleteOption(*option == 1));
    const ResponseResult r = co_await std::move(call);
    // Awaited, so the coroutine ends only when the fresh first page is in the holder. After a
    // refused deletion the list stays as it was.
    if (r.success)
        co_await fetchFirst();
}

} // namespace qv
