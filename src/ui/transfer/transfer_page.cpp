/*
 * Shows running uploads, cloud-download tasks and finished uploads as one list and carries out the
 * actions on them. Each build joins the two provider lists, hands the result to the model and lays
 * a real widget over the family disk row. The kind of a row decides what a tap or the more button
 * does, while a deletion sorts the rows into three groups, each with its own call. The selection
 * mode is mirrored into a shared flag, which has to be false again when the page goes. Dropped
 * files become uploads, and dropped torrents lead to the page that adds a cloud download.
 */
#include "ui/transfer/transfer_page.h"

#include "components/cloud_file_provider.h"
#include "databases/dao/dao_providers.h"
#include "download/download_hand_off.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "router/mobile_router.h"
#include "services/user_provider.h"
#include "ui/file/disk_dialogs.h"
#include "ui/header/default_appbar.h"
#include "ui/home/home_rail_seams.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/transfer/transfer_view_model.h"
#include "ui/user/family_disk/family_disk_task_pages.h"
#include "ui/user/user_view_model.h"
#include "upload/upload_manager.h"
#include "utils/cloud_file_utils.h"
#include "utils/data_config.h"
#include "widget/placeholder_widgets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListView>
#include <QMimeData>
#include <QToolButton>

namespace qv {

namespace {

QString i18n(const char *key)
{
    return Localization::i18n(QString::fromUtf8(key));
}

bool isOperation(const CloudFile &row, std::initializer_list<FileOperation> ops)
{
    return std::find(ops.begin(), ops.end(), row.getOperation()) != ops.end();
}

} // namespace

TransferPage::TransferPage(QWidget *parent)
    : PagedListPage(parent), m_model(new CloudFileListModel(this)), m_selection(new CloudFileSelection(m_model, this))
{
    setObjectName(QStringLiteral("transferPage"));
    setAcceptDrops(true);
    // The key has two uses: the model knows a row by it, and the order below breaks ties with it.
    m_model->setKeyOf([this](const CloudFile &row) { return m_keys.of(transferRowKey(row)); });
    m_model->setSameRow(&sameTransferRow);
    // The family disk comes first, then newest first: rows created at 100 and 300 and a family
    // disk row from 50 show as family, 300, 100. The key comes last because two tasks created at
    // the same moment would otherwise compare equal and have no fixed order.
    m_model->setOrder([this](const CloudFile &a, const CloudFile &b) {
        const bool fa = a.getFileLevel() == qint64(FileLevel::familyDisk),
                   fb = b.getFileLevel() == qint64(FileLevel::familyDisk);
        if (fa != fb)
            return fa;
        if (a.getCreateTime() != b.getCreateTime())
            return a.getCreateTime() > b.getCreateTime();
        return m_model->keyOf(a) < m_model->keyOf(b);
    });
}

TransferPage::~TransferPage()
{
    // Left in selection, the flag would stop the upload polling for good.
    if (ProviderContainer *c = ProviderContainer::global())
        c->notifier(uploadPageIsMultipleSelection).setState(false);
}

QList<CloudFileRow> TransferPage::combinedRows(const QList<CloudFileData> &running, const QList<CloudFileRow> &tasks)
{
    QList<CloudFileRow> rows;
    rows.reserve(running.size() + tasks.size());
    // Each call copies the running records into new objects, while task rows keep the ones they
    // came with. A running row therefore cannot be recognised by its pointer from one build to the
    // next.
    for (const CloudFileData &r : running)
        rows.push_back(std::make_shared<const CloudFileData>(r));
    for (const CloudFileRow &t : tasks)
        rows.push_back(t);
    // Follows the first two rules of the model's order. Being stable, it leaves rows with the same
    // time as they were joined, running uploads before tasks.
    std::stable_sort(rows.begin(), rows.end(), [](const CloudFileRow &a, const CloudFileRow &b) {
        const bool fa = transferRowKind(*a) == TransferRowKind::familyDisk,
                   fb = transferRowKind(*b) == TransferRowKind::familyDisk;
        if (fa != fb)
            return fa;
        return a->getCreateTime() > b->getCreateTime();
    });
    return rows;
}

QWidget *TransferPage::makeHeader()
{
    auto *select = appbarAction(this, QStringLiteral("multiSelect"), QStringLiteral("assets/svg/select.svg"), i18n("多选"));
    connect(select, &QToolButton::clicked, this, [this] { m_selection->setMode(!m_selection->mode()); });
    auto *plus = appbarAction(this, QStringLiteral("addTask"), QStringLiteral("assets/svg/add.svg"), i18n("addToCloudDisk"));
    connect(plus, &QToolButton::clicked, this, [this] { openBottomAddTaskDialog(this); });
    m_clear = appbarAction(this, QStringLiteral("clearTasks"), QStringLiteral("assets/svg/clean.svg"), i18n("清空"));
    connect(m_clear, &QToolButton::clicked, this, [this] { spawn(openClearSheet()); });
    QWidget *normal = defaultAppbar(this, QStringLiteral("upload"), {.actions = {select, plus, m_clear}});
    auto callback = [this](QList<CloudFileRow> rows, SelectionOperation op) {
        spawn(onSelection(std::move(rows), op));
    };
    m_selectionHeader = new CloudFileListHeader(
        m_selection, {SelectionOperation::delete_, SelectionOperation::download}, callback, false);
    m_header = new CrossFadeHeader(this);
    m_header->setHeaders(normal, m_selectionHeader, false);
    // The one place where a change of mode spreads, whatever caused it: the header, the shared
    // flag, the family tile and a new build. Code that ends a selection needs only setMode(false).
    connect(m_selection, &CloudFileSelection::modeChanged, this, [this](bool on) {
        m_header->setShowSelection(on);
        container().notifier(uploadPageIsMultipleSelection).setState(on);
        if (m_familyTile)
            m_familyTile->setEnabled(!on);
        markNeedsBuild();
    });
    return m_header;
}

QWidget *TransferPage::makeEmpty()
{
    auto *empty = new NotUploadDataWidget;
    // The empty widget is also the connection's context, so the connection ends with it and the
    // captured pointer is not used afterwards.
    connect(empty, &NotUploadDataWidget::addTaskRequested, empty, [empty] { openBottomAddTaskDialog(empty); });
    return empty;
}

QWidget *TransferPage::makeList(PullToRefreshList *&pull)
{
    m_list = new CloudFileList(m_model, m_selection);
    auto *delegate = new TransferRowDelegate(TransferRowDelegate::Kind::transfer, m_selection);
    m_list->setRowDelegate(delegate, delegate->policy());
    m_list->setOnTap([this](CloudFileRow row) { spawn(onTap(std::move(row))); });
    m_list->setOnMore([this](CloudFileRow row, QPoint) { spawn(onMore(std::move(row))); });
    m_list->setOptions({.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = true});
    pull = m_list->pull();
    return m_list;
}

void TransferPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // While nobody is signed in the page shows as loading, not as empty.
    const bool signedIn = ref.watch(userProvider).has_value();
    m_running = ref.watch(runingUploadTaskListStateNotifierProvider);
    const QList<CloudFileRow> tasks = ref.watch(allTaskStateNotifierProvider);
    const QList<CloudFileRow> rows = combinedRows(m_running, tasks);
    const auto &holder = ref.notifier(allTaskStateNotifierProvider);
    // Has to come first: the first build makes the header and the list here, and the lines below
    // use m_clear and m_list. The model must also have its rows before placeFamilyTile, which
    // searches it.
    buildPage(context, {.loading = !signedIn, .noMore = holder.noMore, .empty = rows.isEmpty()});
    m_model->setRows(rows);
    placeFamilyTile();
    m_clear->setVisible(!rows.isEmpty());
}

bool TransferPage::offersPulls() const
{
    // A refresh or a further page would change the rows while the user is picking among them.
    return !m_selection->mode();
}

QCoro::Task<RefreshResult> TransferPage::fetchFirst()
{
    auto holder = container().notifierPtr(allTaskStateNotifierProvider);
    // An exception from the holder ends here as RefreshResult::fail, so the caller learns of the
    // failure through the result.
    try {
        co_await holder->refresh();
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("all task refresh -> ") + QString::fromUtf8(e.what()));
        co_return RefreshResult::fail;
    }
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> TransferPage::fetchNext()
{
    auto holder = container().notifierPtr(allTaskStateNotifierProvider);
    try {
        co_await holder->loadMore();
    } catch (const std::exception &) {
    }
    // The pull-up ends as it came; whether more pages follow is the holder's noMore.
    co_return RefreshResult::success;
}

void TransferPage::placeFamilyTile()
{
    CloudFileRow family;
    int at = -1;
    // Stops at the first family disk row, which the model's order puts on top, so at is normally
    // 0. Without such a row family stays null and no tile is made.
    for (int i = 0; i < m_model->rowCount() && !family; ++i)
        if (transferRowKind(*m_model->rowAt(i)) == TransferRowKind::familyDisk) {
            family = m_model->rowAt(i);
            at = i;
        }
    // A row leaving the model takes its tile with it; a changed record gets a new tile.
    if (!family || (m_familyTile && m_familyRow == family))
        return;
    // Remembered for the pointer comparison above: as long as the model keeps the same row object,
    // later builds leave the tile in place.
    m_familyRow = family;
    m_familyTile = new FamilyDiskCloudDownloadFolderItem(family, transferRecordOf(*family).role == 2);
    // Not deletable, so no part of a selection: while selecting it is greyed and its clicks go
    // nowhere (not to the row under it either).
    m_familyTile->setAttribute(Qt::WA_NoMousePropagation);
    // The modeChanged handler reaches only a tile that exists at that moment, so one made during a
    // selection has to start out disabled.
    m_familyTile->setEnabled(!m_selection->mode());
    QListView *view = m_list->view();
    // The tile's row takes the tile's own height, the other rows the delegate's.
    view->setUniformItemSizes(false);
    // The view takes ownership of the tile and deletes the one previously set for this index.
    view->setIndexWidget(m_model->index(at, 0), m_familyTile);
    // Lays the rows out at once, now that their heights may differ.
    view->doItemsLayout();
}

void TransferPage::hideEvent(QHideEvent *event)
{
    PagedListPage::hideEvent(event);
    // Leaving the tab ends the selection, and through modeChanged this also puts the shared flag
    // back to false.
    m_selection->setMode(false);
}

// ---- rows ----

GuardedTask<> TransferPage::onTap(CloudFileRow row)
{
    auto opener = container().read(openCloudFileExecutorProvider);
    const CloudFileData record = transferRecordOf(*row);
    switch (transferRowKind(*row)) {
    case TransferRowKind::familyDisk:
        // The tile takes mouse taps; this is the list's own activation of the row.
        spawn(container().read(rootRouter)->push(MobileRouter::myFamilyDiskTask(record.role == 2), row));
        co_return;
    case TransferRowKind::cloudDownload: {
        // The kind checked by the switch is what makes this unchecked cast valid.
        const auto *task = static_cast<const CloudDownloadFile *>(row.get());
        // The page is pushed with spawn and not awaited, so onTap ends while the folder page is
        // still open.
        if (task->isFolder()) {
            // The folder page takes the task itself (a copy: the row stays the list's).
            spawn(container()
                      .read(rootRouter)
                      ->push(QStringLiteral("/file/streamFolderChild"), CloudDownloadFile(*task)));
            co_return;
        }
        if (task->isFinish()) {
            if (task->fileType() == FileType::video) {
                // Takes finished rows of every kind and file type, whereas the finished upload
                // case below collects only UploadCloudFile rows.
                QList<CloudFileRow> finished;
                for (const CloudFileRow &r : m_model->rows())
                    if (transferRecordOf(*r).isFinish == 1)
                        finished.push_back(r);
                co_await CloudFileUtils::openListVideo(*opener, this, finished, *row);
            } else {
                co_await opener->openFile(this, row);
            }
            co_return;
        }
        // A true answer only starts the deletion: deleteRows still asks for confirmation before it
        // removes the task.
        const std::optional<bool> deleted = co_await showBottomCloudDownloadOperationDialog(this, *task);
        if (deleted && *deleted) {
            const QList<CloudFileRow> one{row};
            co_await deleteRows(one);
        }
        co_return;
    }
    case TransferRowKind::finishedUpload: {
        // Only videos and folders open on a tap; other finished uploads get the same sheet as the
        // more button.
        if (row->fileType() == FileType::video) {
            QList<CloudFileRow> finished;
            // The model mixes several row classes, so the cast is checked at run time and rows of
            // another class are passed over.
            for (const CloudFileRow &r : m_model->rows())
                if (const auto *u = dynamic_cast<const UploadCloudFile *>(r.get()); u && u->isFinish())
                    finished.push_back(r);
            co_await CloudFileUtils::openListVideo(*opener, this, finished, *row);
            co_return;
        }
        if (row->fileType() == FileType::folder) {
            // The folder page works on cloud-download rows, so the upload's record is wrapped as
            // one.
            spawn(container()
                      .read(rootRouter)
                      ->push(QStringLiteral("/file/streamFolderChild"), CloudDownloadFile(record)));
            co_return;
        }
        co_await onMore(row);
        co_return;
    }
    case TransferRowKind::runningUpload: {
        // A failed upload offers retry and delete, one that is queued or paused only delete.
        QList<UploadTaskOperation> ops;
        if (row->getOperation() == FileOperation::fail)
            ops << UploadTaskOperation::retry;
        ops << UploadTaskOperation::delete_;
        co_await showBottomUploadTaskEntityOperationDialog(this, row, ops, nullptr);
        co_return;
    }
    }
}

GuardedTask<> TransferPage::onMore(CloudFileRow row)
{
    // Read before the sheet opens. If nothing is wired to the seam, the page reloads itself at the
    // end instead.
    const auto refresh = container().read(railRefreshAllTasksSeam);
    QList<UploadTaskOperation> ops;
    switch (transferRowKind(*row)) {
    case TransferRowKind::familyDisk:
        co_return;
    case TransferRowKind::runningUpload:
        // An upload that has not failed has no more sheet; its delete entry is reached by tapping
        // the row.
        if (row->getOperation() != FileOperation::fail)
            co_return;
        ops << UploadTaskOperation::retry << UploadTaskOperation::delete_;
        co_await showBottomUploadTaskEntityOperationDialog(this, row, ops, nullptr);
        co_return;
    case TransferRowKind::cloudDownload:
        // Retry goes in front of the four common entries, so a failed task offers five and other
        // tasks four.
        if (transferRecordOf(*row).status == int(CloudDownloadStatus::fail))
            ops << UploadTaskOperation::retry;
        break;
    case TransferRowKind::finishedUpload:
        break;
    }
    ops << UploadTaskOperation::download << UploadTaskOperation::star << UploadTaskOperation::share
        << UploadTaskOperation::delete_;
    const std::optional<bool> result = co_await showBottomUploadTaskEntityOperationDialog(this, row, ops, nullptr);
    // Only true means that something changed; false or a closed sheet leaves the list as it is.
    if (!result || !*result)
        co_return;
    if (refresh)
        spawn(refresh());
    else
        reload();
}

QCoro::Task<> TransferPage::onSelection(QList<CloudFileRow> rows, SelectionOperation op)
{
    // The rows parameter holds the picked rows itself, so the mode can end before they are used.
    m_selection->setMode(false);
    if (op == SelectionOperation::delete_) {
        co_await deleteRows(std::move(rows));
    } else if (op == SelectionOperation::download) {
        // Rows of this tab have no folder above them, hence the null parent, where the folder page
        // passes its own folder.
        auto handOff = container().read(downloadHandOffProvider);
        for (const CloudFileRow &r : std::as_const(rows))
            handOff->addAwiatDownloadTask(r, nullptr);
    }
}

// ---- delete ----

TransferPage::DeleteGroups TransferPage::sortForDelete(const QList<CloudFileRow> &rows)
{
    // The order of the tests matters: family disk rows drop out first, and a cloud task is taken
    // by its status before its operation is looked at. What matches neither test counts as
    // finished. A selection of the family disk, a cloud task, a paused upload and a completed one
    // puts one row in each group and the family disk in none.
    DeleteGroups g;
    for (const CloudFileRow &r : rows) {
        if (transferRecordOf(*r).level == qint64(FileLevel::familyDisk)
            || r->getFileLevel() == qint64(FileLevel::familyDisk))
            continue;
        if (r->getFileStatus() == FileStatus::cloudDownload)
            g.cloudTasks.push_back(r);
        else if (isOperation(*r,
                             {FileOperation::upload, FileOperation::queue, FileOperation::pause, FileOperation::fail}))
            g.running.push_back(r);
        else
            g.finished.push_back(r);
    }
    return g;
}

GuardedTask<> TransferPage::deleteRows(QList<CloudFileRow> rows)
{
    const DeleteGroups groups = sortForDelete(rows);
    // Reached with no rows at all or with nothing but the family disk, in which case no dialog
    // appears.
    if (groups.count() == 0)
        co_return;
    // With running uploads alone the label stays empty, as the question about cloud files concerns
    // only the other two groups.
    const bool withSwitch = !groups.cloudTasks.isEmpty() || !groups.finished.isEmpty();
    const std::optional<bool> answer =
        co_await askDelete(this, withSwitch ? i18n("isDeleteCloudFile") : QString(),
                           Localization::plural(QStringLiteral("确定删除%d条上传记录吗?"), groups.count()), false);
    // No value means the user cancelled. A value of false still deletes the records, with
    // isDeleteCloudFile set to false.
    if (answer)
        co_await deleteConfirmed(groups, *answer);
}

QCoro::Task<> TransferPage::deleteConfirmed(DeleteGroups groups, bool deleteCloudFile)
{
    // Checked by hand: every group goes once confirmed, even when the tab is gone meanwhile.
    QPointer<TransferPage> self(this);
    ProviderContainer &c = container();
    // Fetched before the first await, because this may be gone after it. From there on the work
    // goes through these locals and c, and the tab is reached only through self.
    auto vm = c.read(transferViewModelProvider);
    auto dao = c.read(cloudFileDaoProvider);
    // Running uploads go first and one by one: a row whose file is being downloaded is skipped and
    // the rest go on. A TransferError ends everything, so rows already deleted stay deleted and
    // the other two groups are not touched.
    for (const CloudFileRow &r : std::as_const(groups.running)) {
        if (co_await CloudFileUtils::isExistDownloading(dao, r->getFileId()))
            continue;
        try {
            vm->deleteUploadEntity(*r);
        } catch (const TransferError &e) {
            LoadingHelper::print(QString::fromUtf8(e.what()));
            co_return; // it finished or vanished meanwhile: the flow ends here
        }
        // The list is read anew for each row, since it may have changed during the await above.
        auto &running = c.notifier(runingUploadTaskListStateNotifierProvider);
        QList<CloudFileData> next = running.state();
        // Matched by url, because combinedRows gave the page copies and not the provider's own
        // records.
        next.removeIf([&](const CloudFileData &d) { return d.url == r->getFileUrl(); });
        running.setState(std::move(next));
    }
    Json other = Json::object();
    other["isDeleteCloudFile"] = deleteCloudFile;
    // Stops at the first row whose file is being downloaded, and that one row refuses its whole
    // group: with one such file among five tasks, none of the five is deleted.
    auto blocked = [&](const QList<CloudFileRow> &rows) -> QCoro::Task<bool> {
        for (const CloudFileRow &r : rows)
            if (co_await CloudFileUtils::isExistDownloading(dao, transferRecordOf(*r).fileId))
                co_return true;
        co_return false;
    };
    // A refusal here ends the method, so the finished uploads stay as well; running uploads
    // deleted above are not brought back.
    if (!groups.cloudTasks.isEmpty()) {
        if (co_await blocked(groups.cloudTasks)) {
            if (self)
                AppUtils::toast(self, i18n("文件正在下载、禁止删除"));
            co_return;
        }
        QList<CloudDownloadFile> tasks;
        tasks.reserve(groups.cloudTasks.size());
        for (const CloudFileRow &r : std::as_const(groups.cloudTasks))
            tasks.push_back(CloudDownloadFile(transferRecordOf(*r)));
        co_await vm->clearCloudDownloadFile(tasks, other);
        // Done through the container and not the tab, so the rows leave the shared list even if
        // the page closed during the call.
        c.notifier(allTaskStateNotifierProvider).removeRows(groups.cloudTasks);
    }
    if (!groups.finished.isEmpty()) {
        if (co_await blocked(groups.finished)) {
            if (self)
                AppUtils::toast(self, i18n("文件正在下载、禁止删除"));
            co_return;
        }
        QStringList ids;
        for (const CloudFileRow &r : std::as_const(groups.finished))
            ids << QString::number(transferRecordOf(*r).uploadId);
        ResponseResult result;
        // A failed request ends the flow without a toast, and the rows stay in the list.
        try {
            result = co_await vm->deleteUploadTasks(ids, other);
        } catch (const RequestFailed &) {
            co_return;
        }
        // The rows leave the list only after the service has reported success, and the toast shows
        // its own message.
        if (result.success && self) {
            c.notifier(allTaskStateNotifierProvider).removes(groups.finished);
            AppUtils::toast(self, result.messageText());
        }
    }
}

// ---- clear ----

QList<int> TransferPage::clearChoices() const
{
    // Running uploads are rows of the model too, so a single running upload with no other task
    // already offers both choices, 0 and 1.
    QList<int> out;
    if (!m_running.isEmpty())
        out << 0;
    if (m_model->rowCount() > 0)
        out << 1;
    return out;
}

GuardedTask<> TransferPage::openClearSheet()
{
    QList<ActionSheetEntry> entries;
    // Each entry carries its choice as its value, so what the sheet returns can be compared with 0
    // whether one or two entries were shown.
    for (const int choice : clearChoices())
        entries.push_back({i18n(choice == 0 ? "清空当前所有正在上传任务" : "一键清空所有云上传记录"), QIcon(), choice});
    const std::optional<int> chosen = co_await showModalActionSheet(this, QString(), entries);
    if (!chosen)
        co_return;
    // A second question before clearing. It has no switch, so only the presence of an answer
    // counts, not its value.
    const std::optional<bool> answer = co_await askDelete(
        this, QString(), i18n(*chosen == 0 ? "清空当前所有正在上传任务" : "一键清空所有云上传记录"), false);
    if (answer)
        co_await clearConfirmed(*chosen);
}

QCoro::Task<> TransferPage::clearConfirmed(int choice)
{
    const auto refresh = container().read(railRefreshAllTasksSeam);
    ProviderContainer &c = container();
    // Runs for both choices; only the operation sent to the user view model afterwards differs.
    // The seam was read before that await, so the last step needs nothing from the page.
    c.read(transferViewModelProvider)->clearUploadTask();
    auto user = c.read(userViewModelProvider);
    co_await user->clearAllUploadTask(
        this, choice == 0 ? UserOperation::clearAllUploadingTask : UserOperation::clearAllUploadHistory);
    if (refresh)
        spawn(refresh());
}

// ---- drops ----

void TransferPage::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers a drop only after the drag was accepted, so dropEvent can rely on there being
    // URLs.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TransferPage::dropEvent(QDropEvent *event)
{
    // Copied out because the mime data lasts only as long as the event, while dropFiles goes on
    // after it.
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    spawn(dropFiles(urls));
}

// The coroutine lambda takes the tab and the path as parameters and captures nothing. Parameters
// live in the coroutine's frame, whereas captures would vanish with the temporary lambda at the
// first suspension.
void TransferPage::openTorrent(const QString &path)
{
    // The parser calls back after its own awaits: the callback checks the tab itself.
    spawn([](QPointer<TransferPage> self, QString path) -> QCoro::Task<> {
        if (!self)
            co_return;
        auto user = self->container().read(userViewModelProvider);
        std::function<void(const QString &, const QString &)> onParsed = [self](const QString &,
                                                                                const QString &magnet) {
            // Without a main cloud-download folder, or with the tab closed meanwhile, the magnet
            // is dropped and no page opens.
            const FolderHandle &folder = DataConfig::instance().mainCloudDownloadFolder;
            if (!self || !folder)
                return;
            spawn(self->container()
                      .read(rootRouter)
                      ->push(MobileRouter::addCloudDownload(folder->getFileId(), folder->getFileTitle(), magnet)));
        };
        try {
            QCoro::Task<void> parse = user->parsertTorrentFile(self.data(), path, onParsed);
            co_await std::move(parse);
        } catch (const std::exception &e) {
            // The parser refused the file; it has said what it could.
            LoadingHelper::print(QStringLiteral("parsertTorrentFile -> ") + QString::fromUtf8(e.what()));
        }
    }(this, path));
}

GuardedTask<> TransferPage::dropFiles(QList<QUrl> urls)
{
    // Asked for at the first file to be uploaded and then kept for the rest, so a drop of torrents
    // alone never asks. With a.txt, b.torrent and c.txt the question comes once, at a.txt; if it
    // yields no folder, the other two are not handled either.
    FolderHandle uploadFolder;
    for (const QUrl &url : std::as_const(urls)) {
        // Links and other URLs that name no local file are passed over without a message.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // The part after the last slash: in "/home/a/b.txt" that slash is at 7, so the name starts
        // at 8 and is "b.txt". Without a slash, lastIndexOf gives -1 and the whole path is the
        // name.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        const QFileInfo info(path);
        // A folder, a device or an unreadable file would keep an upload that never ends.
        if (!info.isFile() || !info.isReadable()) {
            AppUtils::toast(this, Localization::fill(i18n("%s 不是可以上传的文件"), {name}));
            continue;
        }
        // Tested before the folder question, as a torrent is parsed and not uploaded.
        if (name.endsWith(QStringLiteral(".torrent"))) {
            openTorrent(path);
            continue;
        }
        if (!uploadFolder) {
            uploadFolder = co_await requireMainFolder(this, true);
            if (!uploadFolder)
                co_return;
        }
        auto uploads = container().read(fileUploadManagerProvider);
        // Awaited one at a time, so the upload tasks are created in the order of the dropped
        // files.
        co_await uploads->createUploadTask(this, path, name, info.size(), uploadFolder->getFileId(), false);
    }
}

} // namespace qv
