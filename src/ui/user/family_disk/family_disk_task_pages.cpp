/*
 * Shows a family folder's cloud download tasks, the files inside one folder task, and the tile
 * that leads there. A common base builds the header, the list and the actions on rows, while the
 * two pages supply the title, the key of a row, the loading and the choices of the more sheet.
 * Rows come from holders in the provider container: a page first shows what its holder has,
 * listens, then refreshes, and the listener puts the new rows into the model. After that showState
 * has to run, because the loading, no-more and empty states are read afresh and not pushed.
 */
#include "ui/user/family_disk/family_disk_task_pages.h"

#include "download/download_hand_off.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/pull_to_refresh.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "router/mobile_router.h"
#include "theme/theme_apply.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/disk_dialogs.h"
#include "ui/file/folder_pages.h"
#include "ui/header/default_appbar.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/providers/cloud_download_file_provider.h"
#include "ui/transfer/stream_cloud_file_child_page.h"
#include "ui/transfer/transfer_rows.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/transfer/transfer_view_model.h"
#include "ui/user/family_disk/family_disk_task_state.h"
#include "utils/cloud_file_utils.h"
#include "widget/common_widgets.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

QColor primaryColour()
{
    // Read from the theme at each call, so the next paint after a change of theme has the new
    // colour.
    return ThemeApply::current().colorScheme.primary().toQColor();
}

// The cast is unchecked: this and taskIdOf may be used only on models whose rows are all
// CloudDownloadFile.
qint64 uploadIdOf(const CloudFile &row)
{
    return static_cast<const CloudDownloadFile &>(row).record().uploadId;
}

qint64 taskIdOf(const CloudFile &row)
{
    return static_cast<const CloudDownloadFile &>(row).id();
}

// Each task is copied into a shared row of its own, so the model's rows stay valid when the holder
// replaces its list.
QList<CloudFileRow> rowsOf(const QList<CloudDownloadFile> &tasks)
{
    QList<CloudFileRow> rows;
    rows.reserve(tasks.size());
    for (const CloudDownloadFile &t : tasks)
        rows.push_back(std::make_shared<const CloudDownloadFile>(t));
    return rows;
}

} // namespace

// ---- common page -------------------------------------------------------------------------------

FamilyDiskCloudDownloadTaskPageBase::FamilyDiskCloudDownloadTaskPageBase(bool isAdmin, CloudFileListModel::KeyOf keyOf,
                                                                         QWidget *parent)
    : PagedListPage(parent), m_admin(isAdmin), m_model(new CloudFileListModel(this)),
      m_selection(new CloudFileSelection(m_model, this))
{
    // The key identifies a row within the model and differs by page: the task list uses the upload
    // id, the folder page the task's own id.
    m_model->setKeyOf(std::move(keyOf));
    m_model->setSameRow(&sameTransferRow);
    m_model->setAccessibleText(&cloudDownloadRowText);
}

// Null until makeList has run; tapRow and longPressRow do nothing before that for the same reason.
QListView *FamilyDiskCloudDownloadTaskPageBase::view() const
{
    return m_list ? m_list->view() : nullptr;
}

// Builds two headers and fades between them as the selection mode goes on and off. A member's
// selection header has no delete; onSelection tests the flag once more before it deletes.
QWidget *FamilyDiskCloudDownloadTaskPageBase::makeHeader()
{
    QWidget *normal = defaultAppbar(this, title(), {.isNeedBack = true});
    QList<SelectionOperation> operations{SelectionOperation::download};
    if (m_admin)
        operations.push_back(SelectionOperation::delete_);
    auto callback = [this](QList<CloudFileRow> rows, SelectionOperation op) {
        spawn(onSelection(std::move(rows), op));
    };
    m_selectionHeader = new CloudFileListHeader(m_selection, operations, callback, false);
    m_header = new CrossFadeHeader(this);
    m_header->setHeaders(normal, m_selectionHeader, false);
    connect(m_selection, &CloudFileSelection::modeChanged, this, [this](bool on) { m_header->setShowSelection(on); });
    return m_header;
}

QWidget *FamilyDiskCloudDownloadTaskPageBase::makeList(PullToRefreshList *&pull)
{
    m_list = new CloudFileList(m_model, m_selection);
    m_list->view()->setObjectName(QStringLiteral("taskList"));
    m_list->view()->setAccessibleName(title());
    auto *row = new CloudDownloadCloudFileWidget(m_selection);
    // The flag is captured by value, so the delegate does not need the page to decide whether a
    // row's more button is enabled.
    row->setMoreEnabled([admin = m_admin](const CloudFile &task) {
        return moreEnabled(static_cast<const CloudDownloadFile &>(task), admin);
    });
    m_list->setRowDelegate(row, row->policy());
    m_list->setOnTap([this](CloudFileRow task) { spawn(onTap(static_cast<const CloudDownloadFile &>(*task))); });
    m_list->setOnMore([this](CloudFileRow task, QPoint) {
        // The tapped row is looked up again by its key, since moreRow works on a position and the
        // list may have changed order since the row was drawn. moreRow checks the range before it
        // uses the position.
        const int at = m_model->rowOfKey(m_model->keyOf(*task));
        spawn(moreRow(at));
    });
    m_list->setOptions({.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = true});
    pull = m_list->pull();
    return m_list;
}

void FamilyDiskCloudDownloadTaskPageBase::buildWidget(BuildContext &context, WidgetRef &)
{
    buildPage(context, paging());
}

// The order matters: loadTasks first puts the rows already held into the model, and showState then
// counts them. The other way round, a page with rows at hand would first be reported as empty.
void FamilyDiskCloudDownloadTaskPageBase::startLoading()
{
    loadTasks();
    showState();
}

PagedListPage::Paging FamilyDiskCloudDownloadTaskPageBase::paging() const
{
    return {.loading = isLoading(), .noMore = hasNoMore(), .empty = m_model->rowCount() == 0};
}

void FamilyDiskCloudDownloadTaskPageBase::showState()
{
    showPaging(paging());
}

void FamilyDiskCloudDownloadTaskPageBase::tapRow(int row)
{
    if (m_list)
        m_list->tapRow(row);
}

void FamilyDiskCloudDownloadTaskPageBase::longPressRow(int row)
{
    if (m_list)
        m_list->longPressRow(row);
}

// Opens the more sheet for one row and hands its outcome to the page's afterMore. A position
// outside the list, a row whose more button is disabled or a missing sheet ends it without effect.
GuardedTask<> FamilyDiskCloudDownloadTaskPageBase::moreRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        co_return;
    // A copy, because the model's rows may be replaced while the sheet is open.
    const CloudDownloadFile task = cloudDownloadOf(m_model->rowAt(row));
    const auto sheet = container().read(familyTaskEntitySheetSeam);
    if (!moreEnabled(task, m_admin) || !sheet)
        co_return;
    const std::optional<bool> acted = co_await sheet(this, task, moreOperations(task), moreParent(task), false);
    // A sheet that answers nothing counts as not acted.
    afterMore(acted.value_or(false));
}

// The type is looked at before the state: a folder opens its child page even when unfinished. A
// finished file is opened, and an unfinished one gets a sheet that may ask for its removal.
GuardedTask<> FamilyDiskCloudDownloadTaskPageBase::onTap(CloudDownloadFile task)
{
    if (task.fileType() == FileType::folder) {
        auto router = container().read(rootRouter);
        spawn(router->push(MobileRouter::myFamilyDiskTaskChild(m_admin), task));
        co_return;
    }
    auto opener = container().read(openCloudFileExecutorProvider);
    if (task.isFinish()) {
        if (task.fileType() == FileType::video) {
            // The player gets the finished tasks of the whole list in the order shown, plus the
            // tapped one; unfinished tasks are left out.
            QList<CloudFileRef> finished;
            for (const CloudFileRow &t : m_model->rows())
                if (cloudDownloadOf(t).isFinish())
                    finished.push_back(t);
            co_await CloudFileUtils::openListVideo(*opener, this, finished, task);
        } else {
            co_await opener->openFile(this, std::make_shared<CloudDownloadFile>(task));
        }
        co_return;
    }
    const auto sheet = container().read(familyCloudDownloadSheetSeam);
    if (!sheet)
        co_return;
    const bool remove = co_await sheet(this, task);
    if (!remove)
        co_return;
    // The service decides whether this member may delete: a refusal says why and the list stays.
    auto vm = container().read(transferViewModelProvider);
    const QStringList fids{task.record().fid};
    ResponseResult r;
    try {
        // There are two ways to fail: a request that throws has no answer to show, so the toast
        // gets none, while an answer without success is passed on for its message. Only success
        // reloads the list.
        r = co_await LoadingHelper::showLoading(vm->cloudDownloadOperation(fids, 1),
                                                Localization::i18n(QStringLiteral("deleteing")));
    } catch (const RequestFailed &) {
        toastDeleteFailure(this, std::nullopt);
        co_return;
    }
    if (r.success)
        co_await pullRefresh();
    else
        toastDeleteFailure(this, r);
    showState();
}

// Rows arrive by value, so leaving the selection mode first cannot take them away. Operations
// other than delete and download do nothing.
QCoro::Task<> FamilyDiskCloudDownloadTaskPageBase::onSelection(QList<CloudFileRow> rows, SelectionOperation op)
{
    m_selection->setMode(false);
    // With nothing selected the header has said so itself.
    if (rows.isEmpty())
        co_return;
    if (op == SelectionOperation::delete_) {
        QList<CloudDownloadFile> tasks;
        for (const CloudFileRow &r : std::as_const(rows))
            tasks.push_back(cloudDownloadOf(r));
        if (m_admin)
            co_await onDelete(tasks);
        co_return;
    }
    if (op != SelectionOperation::download)
        co_return;
    // Each selected row is handed over on its own; this method does not wait for the downloads.
    auto handOff = container().read(downloadHandOffProvider);
    for (const CloudFileRow &r : std::as_const(rows))
        handOff->addAwiatDownloadTask(r, nullptr);
}

// Asks first, then deletes the upload records of the tasks in a single request. The number in the
// question is the count of selected tasks.
GuardedTask<> FamilyDiskCloudDownloadTaskPageBase::onDelete(QList<CloudDownloadFile> tasks)
{
    // The dialog's callback writes into these two locals by reference; they live in the
    // coroutine's frame, which lasts across the wait. If the callback never runs, confirmed stays
    // false and nothing is deleted.
    bool confirmed = false;
    int deleteFiles = 0;
    QCoro::Task<> asking = showCenterDoubleCustomeleteDialog(
        this,
        [&](bool ok, int on) {
            confirmed = ok;
            deleteFiles = on;
        },
        Localization::i18n(QStringLiteral("isDeleteCloudFile")),
        Localization::plural(QStringLiteral("确定删除%d条上传记录吗?"), tasks.size()));
    co_await std::move(asking);
    if (!confirmed)
        co_return;
    QStringList ids;
    for (const CloudDownloadFile &t : std::as_const(tasks))
        ids.push_back(QString::number(t.record().uploadId));
    // The switch shown is passed on, so it means what it says.
    Json other{{"isDeleteCloudFile", deleteFiles != 0}};
    auto vm = container().read(transferViewModelProvider);
    ResponseResult r;
    try {
        r = co_await vm->deleteUploadTasks(ids, std::move(other));
    } catch (const RequestFailed &) {
        toastDeleteFailure(this, std::nullopt);
        co_return;
    }
    if (r.success)
        co_await pullRefresh();
    else
        toastDeleteFailure(this, r);
    // Runs after a refusal as well as after a reload, so the paging state shown matches the model
    // in both cases.
    showState();
}

// ---- task list page ----------------------------------------------------------------------------

FamilyDiskCloudDownloadTaskPage::FamilyDiskCloudDownloadTaskPage(CloudFileRow folder, bool isAdmin, QWidget *parent)
    : FamilyDiskCloudDownloadTaskPageBase(isAdmin, &uploadIdOf, parent), m_folder(std::move(folder))
{
    setObjectName(QStringLiteral("familyDiskCloudDownloadTaskPage"));
}

QString FamilyDiskCloudDownloadTaskPage::title() const
{
    // Without a folder the title is just the translated suffix.
    return (m_folder ? m_folder->getFileTitle() : QString()) + Localization::i18n(QStringLiteral("云下载任务"));
}

// Shows the held rows, listens, then refreshes. The listener must be in place before the refresh
// starts, or rows published by it could be missed.
void FamilyDiskCloudDownloadTaskPage::loadTasks()
{
    auto holder = container().notifierPtr(_familyDiskCloudDownloadTaskProvider);
    // The list of the previous load shows until the refresh replaces it.
    showTasks(holder->state());
    m_rows = container().listen(_familyDiskCloudDownloadTaskProvider,
                                [this](const QList<CloudDownloadFile> *, const QList<CloudDownloadFile> &rows) {
                                    showTasks(rows);
                                    showState();
                                });
    // Page and holder are passed as parameters, not captured: the lambda object is gone at the end
    // of this statement, while the coroutine goes on and keeps its parameters in its frame.
    spawn([](FamilyDiskCloudDownloadTaskPage *page,
             std::shared_ptr<FamilyDiskCloudDownloadTaskStateProvider> holder) -> GuardedTask<> {
        const RefreshResult result = co_await holder->refresh();
        // The page must learn how the first load ended before showState reads the paging again.
        page->firstPageEnded(result);
        page->showState();
    }(this, holder));
}

// Turns the holder's order into a comparator for the model. Tasks with upload ids 9, 4 and 7 get
// the places 0, 1 and 2, so 9 stays first although 4 is smaller.
void FamilyDiskCloudDownloadTaskPage::showTasks(const QList<CloudDownloadFile> &tasks)
{
    // In the holder's order: a next page stands above the rows loaded before it.
    auto place = std::make_shared<QHash<qint64, int>>();
    for (qsizetype i = 0; i < tasks.size(); ++i)
        place->insert(tasks[i].record().uploadId, int(i));
    // The order is set before the rows, so the new rows are never sorted by the old places. An id
    // without a place gets INT_MAX and goes to the end, and equal places fall back to the id,
    // which keeps the order strict. The shared map lives as long as the comparator.
    model()->setOrder([place](const CloudFile &a, const CloudFile &b) {
        const qint64 ka = uploadIdOf(a), kb = uploadIdOf(b);
        const int pa = place->value(ka, INT_MAX), pb = place->value(kb, INT_MAX);
        return pa != pb ? pa < pb : ka < kb;
    });
    model()->setRows(rowsOf(tasks));
}

// The result only tells how the load ended; the rows themselves arrive through the listener set up
// in loadTasks.
QCoro::Task<RefreshResult> FamilyDiskCloudDownloadTaskPage::pullRefresh()
{
    auto holder = container().notifierPtr(_familyDiskCloudDownloadTaskProvider);
    co_return co_await holder->refresh();
}

QCoro::Task<RefreshResult> FamilyDiskCloudDownloadTaskPage::pullLoad()
{
    auto holder = container().notifierPtr(_familyDiskCloudDownloadTaskProvider);
    co_return co_await holder->loadMore();
}

bool FamilyDiskCloudDownloadTaskPage::isLoading() const
{
    return container().notifier(_familyDiskCloudDownloadTaskProvider).loading;
}

bool FamilyDiskCloudDownloadTaskPage::hasNoMore() const
{
    return container().notifier(_familyDiskCloudDownloadTaskProvider).noMore;
}

// An administrator gets delete for every task and download for a finished one. A member gets
// download for a finished task and an empty list for an unfinished one.
QList<UploadTaskOperation> FamilyDiskCloudDownloadTaskPage::moreOperations(const CloudDownloadFile &task) const
{
    QList<UploadTaskOperation> ops;
    if (isAdmin())
        ops.push_back(UploadTaskOperation::delete_);
    if (task.isFinish())
        ops.push_back(UploadTaskOperation::download);
    return ops;
}

CloudFileRow FamilyDiskCloudDownloadTaskPage::moreParent(const CloudDownloadFile &) const
{
    return m_folder;
}

// Reloads only when the sheet reports that something was done.
void FamilyDiskCloudDownloadTaskPage::afterMore(bool acted)
{
    if (acted)
        spawn(container().notifierPtr(_familyDiskCloudDownloadTaskProvider)->refresh());
}

// ---- folder task page --------------------------------------------------------------------------

FamilyDiskCloudDownloadTaskChildPage::FamilyDiskCloudDownloadTaskChildPage(CloudDownloadFile folderTask, bool isAdmin,
                                                                           QWidget *parent)
    : FamilyDiskCloudDownloadTaskPageBase(isAdmin, &taskIdOf, parent), m_folderTask(std::move(folderTask))
{
    setObjectName(QStringLiteral("familyDiskCloudDownloadTaskChildPage"));
    // By name, as every task folder page shows its files.
    model()->setOrder(&StreamCloudFileChildPage::lessChild);
}

QString FamilyDiskCloudDownloadTaskChildPage::title() const
{
    return m_folderTask.getFileTitle();
}

// The provider's holder is shared and has the children of one folder at a time, so its rows may
// belong to another folder task. This test must come before they are shown here.
bool FamilyDiskCloudDownloadTaskChildPage::ours() const
{
    return container().notifier(cloudDownloadFolderChildStateProvider).folderId() == m_folderTask.id();
}

Json FamilyDiskCloudDownloadTaskChildPage::params() const
{
    return Json{{"folderId", m_folderTask.id()}};
}

// A holder that still has another folder counts as loading; otherwise this page could present
// itself as empty before its own refresh has begun.
bool FamilyDiskCloudDownloadTaskChildPage::isLoading() const
{
    return !ours() || container().notifier(cloudDownloadFolderChildStateProvider).loading;
}

bool FamilyDiskCloudDownloadTaskChildPage::hasNoMore() const
{
    return container().notifier(cloudDownloadFolderChildStateProvider).noMore;
}

void FamilyDiskCloudDownloadTaskChildPage::loadTasks()
{
    auto &holder = container().notifier(cloudDownloadFolderChildStateProvider);
    // Coming back to the folder last loaded shows its rows at once; for another folder the model
    // stays empty until the refresh.
    if (ours())
        model()->setRows(holder.state());
    // Only this folder's children: a list another page loaded waits for this page's refresh.
    m_rows = container().listen(cloudDownloadFolderChildStateProvider,
                                [this](const CloudDownloadChildren *, const CloudDownloadChildren &rows) {
                                    if (ours())
                                        model()->applyChange(rows);
                                    // Called for another folder's rows too, since ours is part of
                                    // the loading state and may just have changed.
                                    showState();
                                });
    // The page is a parameter for the same reason as in the task list page: a capture would end
    // with the temporary lambda.
    spawn([](FamilyDiskCloudDownloadTaskChildPage *page) -> GuardedTask<> {
        const RefreshResult result = co_await page->refresh();
        page->firstPageEnded(result);
        page->showState();
    }(this));
}

QCoro::Task<RefreshResult> FamilyDiskCloudDownloadTaskChildPage::refresh()
{
    // The shared pointer keeps the holder alive until the request has been answered. The folder id
    // goes with each request, also in loadMore, because the holder serves any folder.
    auto holder = container().notifier(cloudDownloadFolderChildStateProvider).shared_from_this();
    co_return co_await holder->refresh(params());
}

QCoro::Task<RefreshResult> FamilyDiskCloudDownloadTaskChildPage::loadMore()
{
    auto holder = container().notifier(cloudDownloadFolderChildStateProvider).shared_from_this();
    co_return co_await holder->loadMore(params());
}

// For an unfinished task the answer is delete alone, whatever isAdmin says; moreRow asks
// moreEnabled with the admin flag before it gets here. For a finished task the flag decides
// whether delete stands before download.
QList<UploadTaskOperation> FamilyDiskCloudDownloadTaskChildPage::moreOperations(const CloudDownloadFile &task) const
{
    if (!task.isFinish())
        return {UploadTaskOperation::delete_};
    QList<UploadTaskOperation> ops;
    if (isAdmin())
        ops.push_back(UploadTaskOperation::delete_);
    ops.push_back(UploadTaskOperation::download);
    return ops;
}

// The parent's form follows the task's state: the folder task itself for a finished file, a folder
// handle made from its record for an unfinished one.
CloudFileRow FamilyDiskCloudDownloadTaskChildPage::moreParent(const CloudDownloadFile &task) const
{
    if (task.isFinish())
        return std::make_shared<CloudDownloadFile>(m_folderTask);
    return makeFolderHandle(m_folderTask.record());
}

// Refreshes whether or not the sheet reports an action, unlike the task list page.
void FamilyDiskCloudDownloadTaskChildPage::afterMore(bool)
{
    spawn(refresh());
}

// ---- transfer tab tile -------------------------------------------------------------------------

FamilyDiskCloudDownloadFolderItem::FamilyDiskCloudDownloadFolderItem(CloudFileRow folder, bool isAdmin, QWidget *parent)
    : QAbstractButton(parent), m_folder(std::move(folder)), m_admin(isAdmin)
{
    setObjectName(QStringLiteral("familyDiskCloudDownloadFolderItem"));
    const CloudFileData d = m_folder ? recordOf(*m_folder) : CloudFileData();
    setAccessibleName(CloudFileUtils::mainFolderI18n(*m_folder) + QStringLiteral(", ") + subtitle(d.has));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(12, 8, 12, 8);
    // Trimmed first, so an address of blanks also falls back to the built-in folder icon.
    const QString img = m_folder->getImg().trimmed();
    QWidget *picture = img.isEmpty()
        ? static_cast<QWidget *>(new SvgWidget(QStringLiteral("assets/svg/File_1.svg"), QSize(50, 50)))
        : new Ximage(img, 50, 50, BoxFit::cover, 5, FileType::folder);
    // Lets a press on the picture through to the button; otherwise the picture would take it and
    // the tile would not react there.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(picture);
    h->addStretch(1);
    // The tile is a plain button without a page's container, so the router comes from the global
    // one. The admin flag travels in the link, the folder as the extra object.
    connect(this, &QAbstractButton::clicked, this, [this] {
        auto router = ProviderContainer::global()->read(rootRouter);
        spawn(router->push(MobileRouter::myFamilyDiskTask(m_admin), m_folder));
    });
}

// With 3 running tasks the text is "执行【3】个云下载任务中"; only the text for 0 goes through the
// translation.
QString FamilyDiskCloudDownloadFolderItem::subtitle(qint64 running)
{
    // The running count reads as written, untranslated.
    if (running != 0)
        return QStringLiteral("执行【") + QString::number(running) + QStringLiteral("】个云下载任务中");
    return Localization::i18n(QStringLiteral("当前没有云下载任务"));
}

QSize FamilyDiskCloudDownloadFolderItem::sizeHint() const
{
    return QSize(320, 77);
}

// Draws the texts by hand beside the picture, which is a child widget and paints itself.
void FamilyDiskCloudDownloadFolderItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile stands over its list row: it hides whatever the row painted.
    p.fillRect(rect(), palette().color(QPalette::Base));
    // The text starts at 74, after the margin of 12, the picture of 50 and a gap of 12. At a width
    // of 320 it is 234 wide and ends at 308, leaving 12 on the right. These numbers must follow
    // the margins and picture size set in the constructor.
    const QRect text(12 + 50 + 12, 8, width() - 12 - 50 - 24, height() - 16);
    // The display name in the file-name style on up to two lines, the task count under it.
    const QFont titleFont = Styles::cloudFileTitleStyle(this);
    const QStringList lines =
        elideLines(RowTextCache::oneLine(CloudFileUtils::mainFolderI18n(*m_folder)), titleFont, text.width(), 2).lines;
    const int titleHeight = int(lines.size()) * QFontMetrics(titleFont).lineSpacing();
    const int lineHeight = fontMetrics().height();
    // Centres title, a gap of 4 and the count line as one block. With 61 pixels of height, a title
    // of 20 and a line of 16, 21 remain and the block starts 10 lower. A block too tall would give
    // a negative rest, so it is held at 0 and starts at the top edge.
    const int top = text.top() + std::max(0, (text.height() - titleHeight - 4 - lineHeight) / 2);
    p.setFont(titleFont);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(text.left(), top, text.width(), titleHeight), Qt::AlignLeft | Qt::AlignTop,
               lines.join(QLatin1Char('\n')).trimmed());
    const qint64 running = recordOf(*m_folder).has;
    p.setFont(font());
    p.setPen(running != 0 ? primaryColour() : palette().color(QPalette::PlaceholderText));
    p.drawText(QRect(text.left(), top + titleHeight + 4, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               elideText(subtitle(running), fontMetrics(), text.width()));
    // This paint replaces the button's own, so the keyboard focus has to be drawn here. A 1 pixel
    // pen draws the right and bottom edges one pixel outside the rectangle given, hence the
    // reduction by 1 to keep them visible.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace qv
