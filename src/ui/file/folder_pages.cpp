/*
 * Shows the content of one cloud folder, with header, selection, menu, upload by drop and a sheet
 * for each row. CloudFolderPage holds the shared behaviour and reaches the rows through virtual
 * methods such as loadFolder, updateRows and removeRows. The routed page takes its rows from a
 * shared holder and listens to it; the pushed page loads into its own model and counts pages
 * itself. startLoading begins the first load, and showState passes the current paging state to the
 * view. DataConfig::currentFolder is shared by the open pages and decides which one may take a
 * drop.
 */
#include "ui/file/folder_pages.h"

#include "databases/settings.h"
#include "download/download_hand_off.h"
#include "framework/async.h"
#include "framework/request_handle.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/pop_menu.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/disk_dialogs.h"
#include "ui/file/file_view_model.h"
#include "ui/header/default_appbar.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/search/folder_search_page.h"
#include "ui/share/share_dialogs.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/user/user_center_holders.h"
#include "upload/upload_manager.h"
#include "utils/cloud_file_utils.h"
#include "utils/data_config.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

// The lambda captures nothing: a coroutine lambda's captures live in the function object, which
// may be gone before the upload ends. Its parameters are copied into the coroutine, apart from
// what the raw context pointer points to.
DropUploadCall defaultDropUpload()
{
    return [](QWidget *context, DroppedFile file, qint64 folderId, QString parentFolder) -> QCoro::Task<> {
        auto manager = ProviderContainer::global()->read(fileUploadManagerProvider);
        co_await manager->createUploadTask(context, file.path, file.name, file.size, folderId, false, parentFolder);
    };
}

// Overriding this with an empty function switches dropping off, since both dragEnterEvent and
// dropFiles test it first.
const Provider<DropUploadCall> folderDropUploadSeam{QStringLiteral("folderDropUploadSeam"),
                                                    [](Ref &) { return defaultDropUpload(); }};

// Gives a copy of the record that may be changed, whichever of the two classes stands behind the
// row. Another kind of file gives a default record.
CloudFileData recordOf(const CloudFile &file)
{
    if (const auto *w = dynamic_cast<const CloudFileWrapper *>(&file))
        return w->record();
    if (const auto *e = dynamic_cast<const CloudFileEntity *>(&file))
        return e->data();
    return {};
}

void openCloudFileRow(QWidget *context, ProviderContainer &container, const QList<CloudFileRow> &rows,
                      const CloudFileRow &row)
{
    auto opener = container.read(openCloudFileExecutorProvider);
    // A video is opened together with the rows around it; any other file is opened alone.
    if (row->fileType() != FileType::video) {
        spawn(opener->openFile(context, row));
        return;
    }
    // Everything the coroutine needs is passed as a parameter, not captured, because the lambda
    // object is gone after this statement. The QPointer turns null if the page is destroyed before
    // the body uses it.
    spawn([](std::shared_ptr<OpenCloudFile> opener, QPointer<QWidget> context, QList<CloudFileRow> rows,
             CloudFileRow row) -> QCoro::Task<> {
        if (context)
            co_await CloudFileUtils::openListVideo(*opener, context, rows, *row);
    }(std::move(opener), QPointer<QWidget>(context), rows, row));
}

// Rows are shared and constant, so the change goes into a copy. 0 becomes 1, and any other value
// becomes 0.
CloudFileRow withStarFlipped(const CloudFileRow &row)
{
    CloudFileData d = recordOf(*row);
    d.star = d.star == 0 ? 1 : 0;
    return std::make_shared<const CloudFileData>(std::move(d));
}

CloudFileRow withTitle(const CloudFileRow &row, const QString &title)
{
    CloudFileData d = recordOf(*row);
    d.title = title;
    return std::make_shared<const CloudFileData>(std::move(d));
}

// ---- common ----

CloudFolderPage::CloudFolderPage(FolderHandle folder, QWidget *parent)
    : PagedListPage(parent), m_folder(std::move(folder)), m_model(new CloudFileListModel(this)),
      m_selection(new CloudFileSelection(m_model, this))
{
    setAcceptDrops(true);
    // The order depends on the folder's status, so the folder must not be null when a page is
    // constructed.
    m_model->setOrder(currentOrder());
}

CloudFolderPage::~CloudFolderPage()
{
    DataConfig &config = DataConfig::instance();
    // Clears the shared folder only while it is still this page's own; a page opened later has put
    // in its folder and must keep it. Once cleared, the page underneath can claim it again in
    // dropFiles.
    if (config.currentFolder == m_folder)
        config.currentFolder.reset();
}

bool CloudFolderPage::isCloudDownloadFolder() const
{
    return m_folder->getFileStatus() == FileStatus::cloudDownload;
}

CloudFileListModel::Less CloudFolderPage::currentOrder() const
{
    // A cloud-download folder is sorted by name whatever the user has stored; other folders follow
    // the stored sort.
    return CloudFileListModel::orderFor(isCloudDownloadFolder() ? FileSort::name : FileSort(Settings::fileSort()));
}

QWidget *CloudFolderPage::makeHeader()
{
    QList<QWidget *> actions;
    if (showsMenu()) {
        m_menuButton = new QToolButton;
        m_menuButton->setObjectName(QStringLiteral("menuButton"));
        setThemedIcon(m_menuButton, QStringLiteral("assets/svg/more.svg"), QSize(24, 24));
        m_menuButton->setAutoRaise(true);
        m_menuButton->setAccessibleName(Localization::i18n(QStringLiteral("更多")));
        connect(m_menuButton, &QToolButton::clicked, this, [this] { spawn(openMenu()); });
        actions.push_back(m_menuButton);
    }
    actions += extraHeaderActions();
    // A routed page leaves backCall empty and so keeps the app bar's own way back.
    AppbarOptions options{.actions = actions, .backCall = {}, .isNeedBack = true};
    if (!routed()) {
        // The app bar is the page's own child: its back button never outlives the page.
        options.backCall = [this] { spawn(NavigationExt::cpop(this)); };
    }
    QWidget *normal = defaultAppbar(this, m_folder->getFileTitle(), options);
    // Both arguments are handed on by value, so the operation keeps its rows even after the
    // selection has been cleared.
    auto callback = [this](QList<CloudFileRow> rows, SelectionOperation op) {
        spawn(onSelection(std::move(rows), op));
    };
    m_selectionHeader = new CloudFileListHeader(m_selection, operations(), callback, true);
    m_header = new CrossFadeHeader(this);
    m_header->setHeaders(normal, m_selectionHeader, false);
    connect(m_selection, &CloudFileSelection::modeChanged, this, [this](bool on) {
        m_header->setShowSelection(on);
        // The routed page hides its menu while selecting; neither page offers "+" then.
        if (m_menuButton && routed())
            m_menuButton->setVisible(!on);
        // The button is null in a cloud-download folder, which offers no adding.
        if (m_addButton)
            m_addButton->setVisible(!on);
        // Reads and clears the mark in one step: three uploads that landed during one selection
        // cause a single reload when it ends.
        if (!on && std::exchange(m_landedWhileSelecting, false))
            spawn(reloadLanded());
    });
    // Landings of every folder arrive here, so those of other folders are sorted out by id.
    m_landings = container().listen(uploadLandingProvider, [this](const UploadLanding *, const UploadLanding &l) {
        if (l.folderId == m_folder->getFileId())
            uploadLanded();
    });
    return m_header;
}

// The page gets the list as its widget and, through pull, the part inside it that handles pulling
// to refresh.
QWidget *CloudFolderPage::makeList(PullToRefreshList *&pull)
{
    m_list = new CloudFileList(m_model, m_selection);
    m_list->setOptions({.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = true});
    m_list->setOnTap([this](CloudFileRow row) { openRow(row); });
    m_list->setOnMore([this](CloudFileRow row, QPoint) { openSheet(row); });
    pull = m_list->pull();
    return m_list;
}

QList<QWidget *> CloudFolderPage::extraHeaderActions()
{
    if (isCloudDownloadFolder())
        return {};
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setAutoRaise(true);
    m_addButton->setAccessibleName(Localization::i18n(QStringLiteral("addToCloudDisk")));
    m_addButton->setToolTip(m_addButton->accessibleName());
    connect(m_addButton, &QToolButton::clicked, this, [this] { spawn(addTask()); });
    return {m_addButton};
}

GuardedTask<> CloudFolderPage::addTask()
{
    // Uploads and link tasks are handled inside the sheet; only a new folder comes back here.
    QCoro::Task<std::optional<AddTaskDialogAction>> sheet = showBottomAddTaskDialog(this, m_folder, true);
    const std::optional<AddTaskDialogAction> chosen = co_await std::move(sheet);
    // A sheet closed without a choice gives an empty optional, which also compares as different
    // and ends here.
    if (chosen != AddTaskDialogAction::newFolder)
        co_return;
    QCoro::Task<std::optional<bool>> dialog = showBottomNewCreateCloudFolderDialog(this, m_folder);
    const std::optional<bool> made = co_await std::move(dialog);
    // None and false both mean that no folder was made. How the rows are renewed is left to each
    // kind of page through folderMade().
    if (made.value_or(false))
        co_await folderMade();
}

void CloudFolderPage::buildWidget(BuildContext &context, WidgetRef &)
{
    // Must be read before buildPage, which leads to makeList and sets m_list. Read afterwards, the
    // first build would look like a later one and widgetsMade() would not run.
    const bool first = !m_list;
    buildPage(context, paging());
    if (first)
        widgetsMade();
}

void CloudFolderPage::startLoading()
{
    // From here on an upload may reload the rows; before this the first load is still to come and
    // will bring the new file anyway.
    m_started = true;
    // Makes this page the target of drops, taking over from the page underneath.
    DataConfig::instance().currentFolder = m_folder;
    spawn(firstLoad());
    showState();
}

GuardedTask<> CloudFolderPage::firstLoad()
{
    QCoro::Task<RefreshResult> loading = loadFolder();
    const RefreshResult result = co_await std::move(loading);
    firstPageEnded(result);
}

PagedListPage::Paging CloudFolderPage::paging() const
{
    // Emptiness is taken from the model, not from the last reply, so it is also right after rows
    // were removed locally.
    return {.loading = isLoading(), .noMore = hasNoMore(), .empty = m_model->rowCount() == 0};
}

void CloudFolderPage::showState()
{
    showPaging(paging());
}

void CloudFolderPage::uploadLanded()
{
    if (!m_started || isCloudDownloadFolder())
        return;
    // The rows must not change under a selection being made.
    if (m_selection->mode()) {
        m_landedWhileSelecting = true;
        return;
    }
    spawn(reloadLanded());
}

GuardedTask<> CloudFolderPage::reloadLanded()
{
    co_await reloadRows();
    showState();
}

// The row is the one the sheet was opened for, so a star is flipped from its state at that time.
// Delete and move both take the row out, since in either case the file has left this folder;
// actions without a case change nothing.
void CloudFolderPage::onSheetResult(const CloudFileRow &row, CloudFileOperationAction action, const QString &value)
{
    switch (action) {
    case CloudFileOperationAction::rename:
        updateRows({withTitle(row, value)});
        break;
    case CloudFileOperationAction::delete_:
    case CloudFileOperationAction::move:
        removeRows({row});
        break;
    case CloudFileOperationAction::star:
        updateRows({withStarFlipped(row)});
        break;
    case CloudFileOperationAction::error:
        AppUtils::toast(this, value);
        break;
    default:
        break;
    }
}

namespace {

// A free coroutine that does not touch the page's members: the sheet may go on after the page has
// closed, and the QPointer covers a page gone before it opens.
QCoro::Task<> showShareSheet(QPointer<QWidget> context, QList<CloudFileRow> rows)
{
    if (context)
        co_await showBottomShareSuccessDialog(context, std::move(rows));
}

} // namespace

QCoro::Task<> CloudFolderPage::onSelection(QList<CloudFileRow> rows, SelectionOperation op)
{
    return runSelection(std::move(rows), op);
}

GuardedTask<> CloudFolderPage::runSelection(QList<CloudFileRow> rows, SelectionOperation op)
{
    // The pushed page leaves selection mode before the operation, the routed page at the end of
    // this method. The rows were passed by value, so ending the selection early does not lose
    // them.
    if (!routed())
        m_selection->setMode(false);
    switch (op) {
    case SelectionOperation::move: {
        auto router = container().read(rootRouter);
        const std::any picked = co_await router->push(QStringLiteral("/selectFileFolder"));
        // The pointer form of any_cast gives null for an empty or foreign value and does not
        // throw, so a picker closed without a choice is simply no move. Leaving by break, not
        // co_return, still lets the routed page end its selection below.
        const auto *action = std::any_cast<SelectFolderAction>(&picked);
        if (!action || *action != SelectFolderAction::ok)
            break;
        QList<qint64> ids;
        for (const CloudFileRow &r : std::as_const(rows))
            ids.push_back(r->getFileId());
        // The picker returns only ok; the chosen folder's id comes from the settings, so it is
        // read after the picker has closed.
        Json other{{"folderId", Settings::selectFolderId()}};
        auto vm = container().read(fileViewModelProvider);
        ResponseResult result;
        try {
            result = co_await vm->cloudFileOperate(Condition::move, ids, std::move(other));
        } catch (const RequestFailed &) {
            break; // no reply: the rows stay
        }
        // The message is shown for a refusal too, but the rows leave the list only after a
        // success.
        AppUtils::toast(this, result.messageText());
        if (result.success)
            removeRows(rows);
        break;
    }
    case SelectionOperation::share:
        // The sheet makes the link and copies it; the selection ends as the sheet opens.
        spawn(showShareSheet(this, rows));
        break;
    case SelectionOperation::delete_:
        // No request is made in this branch; it only takes the rows out of the list.
        removeRows(rows);
        break;
    case SelectionOperation::download: {
        // The header has made sure of a download folder; the routed page hands files off
        // without their folder, the pushed page with its own.
        auto disk = container().read(cloudDiskViewModelProvider);
        const CloudFileRef parent = routed() ? CloudFileRef() : CloudFileRef(folder());
        // Each hand-off is awaited before the next, so the files are handed over in the order of
        // the rows.
        for (const CloudFileRow &r : std::as_const(rows))
            co_await disk->addAwiatDownloadTask(this, r, parent);
        break;
    }
    case SelectionOperation::star: {
        // Each row is flipped on its own: of one starred and one unstarred row, the first loses
        // its star and the second gains one.
        QList<CloudFileRow> flipped;
        for (const CloudFileRow &r : std::as_const(rows))
            flipped.push_back(withStarFlipped(r));
        updateRows(flipped);
        break;
    }
    default:
        break;
    }
    // Reached by every case, including those that break early. Until then an upload that lands is
    // put off, and this call releases the reload.
    if (routed())
        m_selection->setMode(false);
}

GuardedTask<> CloudFolderPage::openMenu()
{
    if (!m_menuButton)
        co_return;
    // The position in this list is cast to CloudFileMenuAction in menuChosen, so the order of the
    // texts must match the enum.
    const QStringList texts{QStringLiteral("多选"), QStringLiteral("排序"), QStringLiteral("搜索")};
    // The button's size serves as the offset of its bottom right corner: a button of 30 by 30
    // places the menu at (30, 30).
    const QSize s = m_menuButton->size();
    const std::optional<int> chosen =
        co_await showIntPopmenu(m_menuButton, this, texts, QPointF(s.width(), s.height()));
    if (chosen)
        co_await menuChosen(*chosen);
}

GuardedTask<> CloudFolderPage::menuChosen(int index)
{
    switch (CloudFileMenuAction(index)) {
    case CloudFileMenuAction::multipleSelection:
        // An empty folder has nothing to select, so a message is shown and the mode stays as it
        // was.
        if (m_model->rowCount() == 0)
            AppUtils::toast(this, QStringLiteral("没有找到可操作文件"));
        else
            m_selection->setMode(!m_selection->mode());
        break;
    case CloudFileMenuAction::sort:
        // After a sheet closed without a choice the same order is simply set again, and a
        // cloud-download folder stays sorted by name.
        co_await showBottomCloudFileSortDialog(this);
        // The rows shown take the new order; nothing is asked again.
        m_model->setOrder(currentOrder());
        break;
    case CloudFileMenuAction::search:
        showCloudFileFolderChildSearchPage(this, m_folder, rowsForSearch());
        break;
    default:
        break;
    }
}

void CloudFolderPage::openSheet(const CloudFileRow &row)
{
    // The sheet may report after the page closed.
    QPointer<CloudFolderPage> self(this);
    // The row is captured by value and outlives a reload of the list while the sheet is open.
    auto report = [self, row](CloudFileOperationAction action, std::any value) {
        if (self)
            self->onSheetResult(row, action, sheetValueText(value));
    };
    TaskEntityOperationOptions options;
    // Only a pushed page hands its folder on to the download hand-off.
    if (!routed())
        options.parentFolder = m_folder;
    spawn(showBottomTaskEntityOperationDialog(this, row, std::move(report), std::move(options)));
}

// A folder opens as a pushed page from either kind of page. For a file all rows go along, because
// a video needs its neighbours.
void CloudFolderPage::openRow(const CloudFileRow &row)
{
    if (row->fileType() != FileType::folder) {
        openCloudFileRow(this, container(), m_model->rows(), row);
        return;
    }
    spawn(NavigationExt::to(this, new CloudFileChildsPage(makeFolderHandle(recordOf(*row)))));
}

// Qt sends no drop to a widget that has not accepted the drag, so a refusal here also keeps
// dropEvent from being called.
void CloudFolderPage::dragEnterEvent(QDragEnterEvent *event)
{
    if (container().read(folderDropUploadSeam) && !isCloudDownloadFolder() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CloudFolderPage::dropEvent(QDropEvent *event)
{
    // The list is copied out now, because the event and its mime data last only as long as this
    // handler, while the upload goes on after it.
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    spawn(dropFiles(urls));
}

GuardedTask<> CloudFolderPage::dropFiles(QList<QUrl> urls)
{
    DataConfig &config = DataConfig::instance();
    // Empty after a page on top has closed and cleared it; the page that receives the drop then
    // takes its place.
    if (!config.currentFolder)
        config.currentFolder = m_folder;
    // A copy, so that all files of one drop go to the same folder even if another page becomes
    // current during a wait.
    const FolderHandle target = config.currentFolder;
    if (target != m_folder || isCloudDownloadFolder() || !container().read(folderDropUploadSeam))
        co_return;
    for (const QUrl &url : std::as_const(urls)) {
        // A return, not a skip: files handed over earlier in the loop keep uploading, and the rest
        // is left. Of a.txt, a directory and b.txt, only a.txt is uploaded.
        if (!url.isLocalFile())
            co_return;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // Anything that is not a readable file ends the drop there.
        if (!info.isFile() || !info.isReadable())
            co_return;
        // Qt gives local paths with forward slashes on every platform. "/home/u/a.txt" has its
        // last slash at 7, so the name starts at 8 and is "a.txt"; without a slash, -1 + 1 takes
        // the whole path.
        DroppedFile file{path, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), info.size()};
        DropUploadCall call = container().read(folderDropUploadSeam);
        // The routed page starts all uploads without waiting, the pushed page finishes each call
        // before the next. A spawned upload outlives the local call object, so a function put into
        // the seam must not rely on its captures after its first wait.
        if (routed()) {
            spawn(call(this, std::move(file), target->getFileId(), target->getFileTitle()));
        } else {
            co_await call(this, std::move(file), target->getFileId(), target->getFileTitle());
        }
    }
}

// ---- routed ----

CloudFileChildPage::CloudFileChildPage(FolderHandle folder, QWidget *parent)
    : CloudFolderPage(std::move(folder), parent)
{
    setObjectName(QStringLiteral("cloudFileChildPage"));
}

QList<SelectionOperation> CloudFileChildPage::operations() const
{
    // Share only while the user's configuration switches sharing on.
    QList<SelectionOperation> ops{SelectionOperation::delete_, SelectionOperation::download, SelectionOperation::move};
    // The configuration may be null, in which case sharing is left out. With it on, an ordinary
    // folder offers share, delete, download and move.
    const auto config = container().read(appUserConfigProvider);
    if (!isCloudDownloadFolder() && config && config->openUserShare)
        ops.prepend(SelectionOperation::share);
    return ops;
}

FolderChildCloudFileListStateNotifierProvider &CloudFileChildPage::holder() const
{
    return container().notifier(folderChildCloudFileListStateNotifierProvider);
}

QCoro::Task<RefreshResult> CloudFileChildPage::loadFolder()
{
    // The rows shown until the reply are the holder's (the previous folder's, if any).
    model()->setRows(holder().state());
    // Listening starts before the request, so the reply's change cannot be missed. From then on
    // the model follows the holder, including changes made through updateRows and removeRows.
    m_rows = container().listen(folderChildCloudFileListStateNotifierProvider,
                                [this](const CloudFileRows *, const CloudFileRows &rows) {
                                    model()->applyChange(rows);
                                    showState();
                                });
    return pullRefresh();
}

QCoro::Task<RefreshResult> CloudFileChildPage::pullRefresh()
{
    auto rows = container().notifierPtr(folderChildCloudFileListStateNotifierProvider);
    // The folder's id is read before the wait, and nothing of the page is used after it, so the
    // reply may come when the page is already gone.
    Json params{{"folderId", folder()->getFileId()}};
    co_return co_await rows->refresh(std::move(params));
}

QCoro::Task<RefreshResult> CloudFileChildPage::pullLoad()
{
    auto rows = container().notifierPtr(folderChildCloudFileListStateNotifierProvider);
    // Only the folder is named here; which page comes next is left to the holder.
    Json params{{"folderId", folder()->getFileId()}};
    co_return co_await rows->loadMore(std::move(params));
}

bool CloudFileChildPage::isLoading() const
{
    return holder().loading;
}

bool CloudFileChildPage::hasNoMore() const
{
    return holder().noMore;
}

void CloudFileChildPage::updateRows(const QList<CloudFileRow> &rows)
{
    // The change goes to the holder and not to the model, which receives it through the listener.
    // Changing the model directly would leave the two apart.
    holder().updates(rows);
}

void CloudFileChildPage::removeRows(const QList<CloudFileRow> &rows)
{
    holder().remove(rows);
}

void CloudFileChildPage::reloadHolder()
{
    spawn(holder().refresh(Json{{"folderId", folder()->getFileId()}}));
}

QCoro::Task<> CloudFileChildPage::folderMade()
{
    // Not awaited: the page shows the holder's rows when the reply comes.
    reloadHolder();
    co_return;
}

// ---- pushed ----

CloudFileChildsPage::CloudFileChildsPage(FolderHandle folder, QWidget *parent)
    : CloudFolderPage(std::move(folder), parent)
{
    setObjectName(QStringLiteral("cloudFileChildsPage"));
}

QList<SelectionOperation> CloudFileChildsPage::operations() const
{
    // An ordinary folder offers delete and move, a cloud-download folder delete and download.
    // Share comes first in both when the configuration allows it.
    QList<SelectionOperation> ops{SelectionOperation::delete_};
    ops << (isCloudDownloadFolder() ? SelectionOperation::download : SelectionOperation::move);
    const auto config = container().read(appUserConfigProvider);
    if (config && config->openUserShare)
        ops.prepend(SelectionOperation::share);
    return ops;
}

QCoro::Task<RefreshResult> CloudFileChildsPage::loadFolder()
{
    return resetRefresh();
}

GuardedTask<RefreshResult> CloudFileChildsPage::refresh()
{
    // A new generation makes the replies of all earlier loads stale, including a loadMore still
    // under way, so an old page cannot be added to the new rows.
    const quint64 serial = newGeneration();
    page = 0;
    auto vm = container().read(fileViewModelProvider);
    QList<CloudFileRow> rows;
    try {
        // The same condition is sent whatever sort is stored; the order on screen comes from the
        // model.
        rows = co_await vm->loadFolderChild(0, folder()->getFileId(), 0, kPageSize);
    } catch (const RequestCancelled &) {
        // Must stand before the general handler, which would otherwise report a cancelled request
        // as a failure.
        throw;
    } catch (const std::exception &) {
        co_return RefreshResult::fail;
    }
    // A newer refresh has begun meanwhile, so this reply touches neither the rows nor noMore.
    if (isStale(serial))
        co_return RefreshResult::none;
    // A full page suggests that more may follow. If the folder ends exactly there, the next
    // loadMore gets an empty page and settles it.
    noMore = rows.size() != kPageSize;
    model()->setRows(rows);
    co_return RefreshResult::success;
}

GuardedTask<RefreshResult> CloudFileChildsPage::resetRefresh()
{
    // The loading state is shown before the request and taken back after it, for a failure as
    // well.
    loading = true;
    showState();
    const RefreshResult r = co_await refresh();
    loading = false;
    showState();
    co_return r;
}

QCoro::Task<RefreshResult> CloudFileChildsPage::pullRefresh()
{
    return resetRefresh();
}

// Unlike resetRefresh, this does not raise the loading flag, so the rows stay as they are until
// the reply replaces them.
QCoro::Task<RefreshResult> CloudFileChildsPage::reloadRows()
{
    // refresh() gives no result once the page is gone: it ends this coroutine instead.
    const RefreshResult r = co_await refresh();
    showState();
    co_return r;
}

GuardedTask<RefreshResult> CloudFileChildsPage::loadMore()
{
    // Reads the generation without starting a new one: loading more does not make other loads
    // stale, but a refresh during the wait does so to this one.
    const quint64 serial = generation();
    // page itself moves on only after a usable reply. From page 0 a failed load of page 1 leaves
    // 0, and the next pull asks for 1 again.
    const qint64 next = page + 1;
    auto vm = container().read(fileViewModelProvider);
    QList<CloudFileRow> rows;
    try {
        rows = co_await vm->loadFolderChild(0, folder()->getFileId(), next, kPageSize);
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &) {
        co_return RefreshResult::fail;
    }
    if (isStale(serial))
        co_return RefreshResult::none;
    page = next;
    noMore = rows.size() != kPageSize;
    // An empty page also differs from kPageSize, so noMore is already true here; the rows shown
    // stay untouched.
    if (rows.isEmpty()) {
        showState();
        co_return RefreshResult::noMore;
    }
    // Merged, not set, so that the rows of the earlier pages stay.
    model()->mergeRows(rows);
    showState();
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> CloudFileChildsPage::pullLoad()
{
    return loadMore();
}

void CloudFileChildsPage::updateRows(const QList<CloudFileRow> &rows)
{
    model()->updateRows(rows);
}

void CloudFileChildsPage::removeRows(const QList<CloudFileRow> &rows)
{
    model()->removeFiles(rows);
    // Removing rows can leave the folder empty, which changes the paging state; updateRows above
    // keeps the paging state as it is.
    showState();
}

QCoro::Task<> CloudFileChildsPage::folderMade()
{
    // Awaited here, unlike on the routed page. The result is not needed: after a failure the old
    // rows are still in place.
    const RefreshResult r = co_await reloadRows();
    Q_UNUSED(r);
}

} // namespace qv
