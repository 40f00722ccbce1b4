/*
 * Shows the local download records on two pages: a tab fed by watched providers, and a page of one
 * downloaded folder's children, which reads the database itself every second. Both build their
 * header, list and tap handling from the shared helpers at the top, and hand pause, resume and
 * delete to the transfer view model. A tap is first turned into a DownloadTapAction by
 * downloadTapAction and then carried out by openRecord, which opens a further folder page for a
 * folder. Deletions wait for a confirmation before anything is removed.
 */
#include "ui/transfer/my_download_page.h"

#include "components/cloud_file_provider.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "ui/header/default_appbar.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/transfer_rows.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/transfer/transfer_view_model.h"
#include "utils/cloud_file_utils.h"
#include "widget/placeholder_widgets.h"

#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

QString i18n(const char *key)
{
    return Localization::i18n(QString::fromUtf8(key));
}

// A download row is copied as it is; a row of another kind gets a download record built from its
// transfer record. The row must not be null.
DownloadCloudFile downloadOf(const CloudFileRow &row)
{
    if (const auto *d = dynamic_cast<const DownloadCloudFile *>(row.get()))
        return *d;
    return DownloadCloudFile(transferRecordOf(*row));
}

QList<CloudFileRow> rowsOf(const QList<DownloadCloudFile> &records)
{
    QList<CloudFileRow> rows;
    rows.reserve(records.size());
    for (const DownloadCloudFile &r : records)
        rows.push_back(std::make_shared<const DownloadCloudFile>(r));
    return rows;
}

// What the rows show of each folder's children, by folder: what folderTotalsOf gives it.
QHash<qint64, std::optional<CloudFileFolderStatusParameter>>
totalsByFolder(const QList<std::optional<CloudFileFolderStatusParameter>> &all)
{
    // Several entries may name the same folder. The first one met asks folderTotalsOf for the
    // totals over the whole list, and the later ones are skipped, so each folder is worked out
    // once.
    QHash<qint64, std::optional<CloudFileFolderStatusParameter>> out;
    for (const auto &p : all)
        if (p && !out.contains(p->folderId))
            out.insert(p->folderId, folderTotalsOf(all, p->folderId));
    return out;
}

// The row delegate is handed this function rather than a value, so each call reads the totals as
// they are at that moment. Without a global container there are none.
std::optional<CloudFileFolderStatusParameter> totalsFor(qint64 fileId)
{
    ProviderContainer *c = ProviderContainer::global();
    return c ? folderTotalsOf(c->read(cloudFileFolderStateParameter), fileId) : std::nullopt;
}

// ---- what the tab and the folder page share ----

// The app bar's multi-select button: it turns the selection mode on and off.
QToolButton *selectAction(QWidget *page, CloudFileSelection *selection)
{
    QToolButton *b = appbarAction(page, QStringLiteral("multiSelect"), QStringLiteral("assets/svg/select.svg"), i18n("多选"));
    // The selection is the connection's context object, so the handler goes away with it and never
    // runs on a deleted selection.
    QObject::connect(b, &QToolButton::clicked, selection, [selection] { selection->setMode(!selection->mode()); });
    return b;
}

// The app bar and, while selecting, the selection's pause, resume and delete in its place.
CrossFadeHeader *downloadHeader(QWidget *page, CloudFileSelection *selection, QWidget *normal,
                                CloudFileListHeader::Callback onSelection)
{
    auto *selectionHeader = new CloudFileListHeader(
        selection, {SelectionOperation::pause, SelectionOperation::resume, SelectionOperation::delete_},
        std::move(onSelection), false);
    auto *header = new CrossFadeHeader(page);
    header->setHeaders(normal, selectionHeader, false);
    return header;
}

// The rows of download records; a row's more button opens its sheet.
CloudFileList *downloadList(QWidget *page, CloudFileListModel *model, CloudFileSelection *selection, QWidget *parent,
                            bool dividers, std::function<void(CloudFileRow)> onTap)
{
    auto *list = new CloudFileList(model, selection, parent);
    auto *delegate = new TransferRowDelegate(TransferRowDelegate::Kind::download, selection);
    delegate->setTotals(&totalsFor);
    delegate->setDividers(dividers);
    list->setRowDelegate(delegate, delegate->policy());
    list->setOnTap(std::move(onTap));
    list->setOnMore(
        [page](CloudFileRow row, QPoint) { spawn(showBottomDownloadOperationDialog(page, downloadOf(row))); });
    list->setOptions({.showStatusIcon = false, .dividers = dividers, .longPressSelection = true, .hasMore = true});
    return list;
}

QList<DownloadCloudFile> downloadsOf(const QList<CloudFileRow> &rows)
{
    QList<DownloadCloudFile> records;
    for (const CloudFileRow &r : rows)
        records.push_back(downloadOf(r));
    return records;
}

// The selection header's pause and resume; false for another operation.
bool pauseOrResume(TransferViewModel &vm, const QList<DownloadCloudFile> &records, SelectionOperation op)
{
    if (op == SelectionOperation::pause)
        vm.pauseDownloadEntity(records);
    else if (op == SelectionOperation::resume)
        vm.resumeDownloadEntity(records);
    else
        return false;
    return true;
}

// Whether to delete count download records, and their local files with them.
QCoro::Task<std::optional<bool>> askDeleteDownloads(QWidget *context, qsizetype count)
{
    return askDelete(context, i18n("isDeleteLocalFile"),
                     Localization::plural(QStringLiteral("确定删除%d条下载任务吗?"), count), true);
}

QCoro::Task<> pushPage(QPointer<QWidget> context, QWidget *page)
{
    // The page comes without a parent, so when the context is already gone it has to be deleted
    // here or it would leak.
    if (context)
        co_await NavigationExt::to(context, page);
    else
        delete page;
}

// The context is a plain pointer, so every branch hands it on before the first wait and none
// touches it afterwards. The siblings are taken by reference: callers must await this call within
// the same expression, which keeps a temporary list alive until the end.
QCoro::Task<> openRecord(QWidget *context, CloudFileRow row, const QList<CloudFileRow> &siblings,
                         DownloadTapAction action)
{
    ProviderContainer &c = *ProviderContainer::global();
    auto opener = c.read(openCloudFileExecutorProvider);
    const DownloadCloudFile record = downloadOf(row);
    switch (action) {
    case DownloadTapAction::openFolder:
        // Spawned, not awaited: the tap is over once the folder page is on its way, not when that
        // page closes.
        spawn(pushPage(context, new MyDownloadChildFolder(record)));
        break;
    case DownloadTapAction::otherPlayer:
        co_await CloudFileUtils::otherOpenFile(record);
        break;
    case DownloadTapAction::openFile:
        co_await opener->openFile(context, row);
        break;
    case DownloadTapAction::openVideoList:
        co_await CloudFileUtils::openListVideo(*opener, context, siblings, *row);
        break;
    case DownloadTapAction::sheet:
        co_await showBottomDownloadOperationDialog(context, record);
        break;
    }
}

} // namespace

DownloadTapAction downloadTapAction(const DownloadCloudFile &record, bool inFolderPage, bool useOtherPlayer)
{
    // A record counts as finished when its operation is normal; the choices below depend on this,
    // except for folders.
    const bool finished = record.getOperation() == FileOperation::normal;
    switch (record.fileType()) {
    case FileType::folder:
        return DownloadTapAction::openFolder;
    case FileType::video:
        // The other player gets finished videos only. With that setting on, a video still
        // downloading opens inside the app: as a video list on the folder page, as a single file
        // on the tab.
        if (useOtherPlayer && finished)
            return DownloadTapAction::otherPlayer;
        return inFolderPage ? DownloadTapAction::openVideoList : DownloadTapAction::openFile;
    default:
        // Other files cannot be opened before they are finished, so a tap shows the operation
        // sheet instead.
        return finished ? DownloadTapAction::openFile : DownloadTapAction::sheet;
    }
}

// ---- the tab ----

MyDownloadPage::MyDownloadPage(QWidget *parent)
    : BaseStateWidget(parent), m_model(new CloudFileListModel(this)), m_selection(new CloudFileSelection(m_model, this))
{
    setObjectName(QStringLiteral("myDownloadPage"));
    m_model->setSameRow(&sameTransferRow);
    m_model->setOrder(CloudFileListModel::orderFor(FileSort::time));
}

MyDownloadPage::~MyDownloadPage()
{
    // Left set, the flag would stop the download polling and the pump's count for good.
    if (ProviderContainer *c = ProviderContainer::global())
        c->notifier(downloadPageIsMultipleSelection).setState(false);
}

// Before the first build there is no stack, and the answer is 0, the same as for the placeholder
// without data.
int MyDownloadPage::shownState() const
{
    return m_stack ? m_stack->currentIndex() : 0;
}

void MyDownloadPage::makeWidgets(BuildContext &context)
{
    auto *column = context.layout<QVBoxLayout>();
    m_select = selectAction(this, m_selection);
    auto *plus = appbarAction(this, QStringLiteral("addTask"), QStringLiteral("assets/svg/add.svg"), i18n("addToCloudDisk"));
    connect(plus, &QToolButton::clicked, this, [this] { openBottomAddTaskDialog(this); });
    m_clear = appbarAction(this, QStringLiteral("clearTasks"), QStringLiteral("assets/svg/clean.svg"), i18n("清空"));
    connect(m_clear, &QToolButton::clicked, this, [this] { spawn(openClearSheet()); });
    QWidget *normal = defaultAppbar(this, QStringLiteral("download"), {.actions = {m_select, plus, m_clear}});
    m_header = downloadHeader(this, m_selection, normal, [this](QList<CloudFileRow> rows, SelectionOperation op) {
        spawn(onSelection(std::move(rows), op));
    });
    column->addWidget(m_header);
    // Every way out of selecting, be it the button, the end of an operation or hiding the tab,
    // goes through setMode, so this one connection keeps the header and the shared flag in step.
    connect(m_selection, &CloudFileSelection::modeChanged, this, [this](bool on) {
        m_header->setShowSelection(on);
        container().notifier(downloadPageIsMultipleSelection).setState(on);
    });

    // The order of adding matters: index 0 is the placeholder and index 1 the list, as buildWidget
    // sets them.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new NotDownloadDataWidget(m_stack));
    m_list = downloadList(this, m_model, m_selection, m_stack, false,
                          [this](CloudFileRow row) { spawn(onTap(std::move(row))); });
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);
}

void MyDownloadPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // All three providers are watched in every build, so a change of the records, of the running
    // count or of the folder totals each brings a new build.
    const QList<DownloadCloudFile> records = ref.watch(downloadCloudFileListStateNotifierProvider);
    m_downloading = ref.watch(downloadingNumberStateProvider);
    auto totals = totalsByFolder(ref.watch(cloudFileFolderStateParameter));
    // The list doubles as the mark that the widgets exist; makeWidgets sets it, so it runs once.
    if (!m_list)
        makeWidgets(context);
    // Each second brings every record anew: only the changed ones become new row objects.
    QList<CloudFileRow> rows;
    QHash<qint64, CloudFileRow> shown;
    rows.reserve(records.size());
    shown.reserve(records.size());
    for (const DownloadCloudFile &r : records) {
        // An id not shown before gives a null row, which leads to a new object below. With records
        // 1 and 2 shown and only 2 changed, row 1 keeps its old object and row 2 gets a new one.
        CloudFileRow row = m_shown.value(r.getFileId());
        const auto *was = row ? dynamic_cast<const DownloadCloudFile *>(row.get()) : nullptr;
        if (!was || !(was->record() == r.record()))
            row = std::make_shared<const DownloadCloudFile>(r);
        shown.insert(r.getFileId(), row);
        rows.push_back(std::move(row));
    }
    // Replaced as a whole, not added to, so the rows of records that have left are let go.
    m_shown = std::move(shown);
    m_model->setRows(rows);
    // A folder's row shows its children's totals, which change without its record: the list
    // repaints only the rows signalled, so the folders whose totals changed are signalled here.
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        if (m_folderTotals.value(it.key()) != *it)
            m_model->rowChanged(it.key());
    // A folder whose totals disappeared is not met by the loop above, so it is signalled here,
    // provided it had totals to lose. The old totals may be replaced only after both comparisons.
    for (auto it = m_folderTotals.cbegin(); it != m_folderTotals.cend(); ++it)
        if (*it && !totals.contains(it.key()))
            m_model->rowChanged(it.key());
    m_folderTotals = std::move(totals);
    m_select->setVisible(!records.isEmpty());
    // Clearing stays within reach with an empty list while downloads are running, matching the
    // choices clearChoices offers.
    m_clear->setVisible(!records.isEmpty() || m_downloading > 0);
    m_stack->setCurrentIndex(records.isEmpty() ? 0 : 1);
}

void MyDownloadPage::hideEvent(QHideEvent *event)
{
    BaseStateWidget::hideEvent(event);
    // Leaving the mode here also resets the shared flag through modeChanged, so a hidden tab does
    // not keep it set.
    m_selection->setMode(false);
}

GuardedTask<> MyDownloadPage::onTap(CloudFileRow row)
{
    const DownloadTapAction action = downloadTapAction(downloadOf(row), false, Settings::useOtherPlayer());
    co_await openRecord(this, row, m_model->rows(), action);
}

QCoro::Task<> MyDownloadPage::onSelection(QList<CloudFileRow> rows, SelectionOperation op)
{
    // Checked by hand: the loading indicator is dismissed even when the tab is gone meanwhile.
    QPointer<MyDownloadPage> self(this);
    const QList<DownloadCloudFile> records = downloadsOf(rows);
    auto vm = container().read(transferViewModelProvider);
    // Only a deletion waits. Selecting therefore ends at once after pause or resume, but after a
    // delete only when the question has been answered, whether with yes or with cancel.
    if (!pauseOrResume(*vm, records, op) && op == SelectionOperation::delete_)
        co_await deleteRecords(records);
    if (self)
        m_selection->setMode(false);
    co_await LoadingHelper::dismiss();
}

GuardedTask<> MyDownloadPage::deleteRecords(QList<DownloadCloudFile> records)
{
    const std::optional<bool> answer = co_await askDeleteDownloads(this, records.size());
    // No answer means cancelled. An answer of false still deletes the records and only leaves
    // their local files, so the two must not be mixed up.
    if (!answer)
        co_return;
    auto vm = container().read(transferViewModelProvider);
    for (const DownloadCloudFile &r : std::as_const(records)) {
        const QList<DownloadCloudFile> one{r};
        vm->deleteDownloadEntity(one, *answer);
    }
}

QList<int> MyDownloadPage::clearChoices() const
{
    // The numbers are the choices' meaning, not their positions: 0 is the running downloads, 1 all
    // downloads of this device. Two running and no rows give just 0; two running and some rows
    // give 0 and 1.
    QList<int> out;
    if (m_downloading > 0)
        out << 0;
    if (m_model->rowCount() > 0)
        out << 1;
    return out;
}

GuardedTask<> MyDownloadPage::openClearSheet()
{
    QList<ActionSheetEntry> entries;
    for (const int choice : clearChoices())
        entries.push_back(
            {i18n(choice == 0 ? "清空当前所有正在下载任务" : "清空当前设备所有下载任务"), QIcon(), choice});
    // The result is read as the choice carried by the entry, so it holds even when only the second
    // choice was offered.
    const std::optional<int> chosen = co_await showModalActionSheet(this, QString(), entries);
    if (!chosen)
        co_return;
    // The running downloads always go with their local files.
    const bool running = *chosen == 0;
    const std::optional<bool> answer =
        co_await askDelete(this, running ? QString() : i18n("isDeleteLocalFile"),
                           i18n(running ? "清空当前所有正在下载任务" : "清空当前设备所有下载任务"), true);
    if (answer)
        co_await clearConfirmed(*chosen, *answer);
}

QCoro::Task<> MyDownloadPage::clearConfirmed(int choice, bool deleteLocalFile)
{
    auto vm = container().read(transferViewModelProvider);
    // Choice 0 passes true and false whatever was answered about local files. Choice 1 passes the
    // answer on: with files to be kept, the call gets false and true.
    co_await vm->clearAllDownloadTask(choice == 0 ? true : deleteLocalFile, choice == 1);
}

// ---- a downloaded folder ----

MyDownloadChildFolder::MyDownloadChildFolder(DownloadCloudFile folder, QWidget *parent)
    : BaseStateWidget(parent), m_folder(std::move(folder)), m_model(new CloudFileListModel(this)),
      m_selection(new CloudFileSelection(m_model, this))
{
    setObjectName(QStringLiteral("myDownloadChildFolder"));
    m_model->setSameRow(&sameTransferRow);
    m_model->setOrder(CloudFileListModel::orderFor(FileSort::name));
}

MyDownloadChildFolder::~MyDownloadChildFolder()
{
    // The tick calls into this page, so the timer goes first, while the members it uses still
    // exist.
    m_timer.reset();
}

// Here 0 stands for loading, which is also the answer before the first build.
int MyDownloadChildFolder::shownState() const
{
    return m_stack ? m_stack->currentIndex() : 0;
}

void MyDownloadChildFolder::makeWidgets(BuildContext &context)
{
    auto *column = context.layout<QVBoxLayout>();
    m_select = selectAction(this, m_selection);
    // The app bar is the page's child: the call cannot outlive the page.
    AppbarOptions options{
        .actions = {m_select}, .backCall = [this] { spawn(NavigationExt::cpop(this)); }, .isNeedBack = true};
    QWidget *normal = defaultAppbar(this, m_folder.getFileTitle(), options);
    m_header = downloadHeader(this, m_selection, normal, [this](QList<CloudFileRow> rows, SelectionOperation op) {
        spawn(onSelection(std::move(rows), op));
    });
    column->addWidget(m_header);
    // Only the header follows the mode on this page; the shared multi-selection flag belongs to
    // the tab.
    connect(m_selection, &CloudFileSelection::modeChanged, this, [this](bool on) { m_header->setShowSelection(on); });

    // showState relies on this order: 0 loading, 1 empty, 2 the list.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new LoadingWidget(false, {}, {}, m_stack));
    m_stack->addWidget(new EmptyDataWidget(m_stack));
    m_list = downloadList(this, m_model, m_selection, m_stack, true,
                          [this](CloudFileRow row) { spawn(onTap(std::move(row))); });
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);
}

void MyDownloadChildFolder::buildWidget(BuildContext &context, WidgetRef &)
{
    if (!m_list) {
        makeWidgets(context);
        // The first read happens right away, so the page does not stand on its loading state until
        // the first tick a second later. Later builds read nothing and only show the state again.
        getAllChild();
        // The page's own clock: it stops with the page.
        m_timer = Platform<Clock>::get().periodic(std::chrono::seconds(1), [this] { getAllChild(); });
    }
    showState();
}

void MyDownloadChildFolder::showState()
{
    if (!m_stack)
        return;
    // Children never read and children read but none found are different states: the first shows
    // loading, the second the empty page. Selecting is offered only when there are rows.
    const bool any = m_children && !m_children->isEmpty();
    m_stack->setCurrentIndex(!m_children ? 0 : any ? 2 : 1);
    m_select->setVisible(any);
}

void MyDownloadChildFolder::getAllChild()
{
    QList<CloudFileData> rows;
    // This also runs from the timer, so a failing read must not throw out of here. If the very
    // first read fails, the children stay unset and the page goes on showing loading.
    try {
        rows = container().read(cloudFileDaoProvider)->findAllFolderChild(m_folder.getFileId());
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("findAllFolderChild -> ") + QString::fromUtf8(e.what()));
        return; // the last children stay; the next tick tries again
    }
    QList<DownloadCloudFile> children;
    children.reserve(rows.size());
    for (const CloudFileData &r : std::as_const(rows))
        children.push_back(DownloadCloudFile(r));
    // The rows are built from the children before these are moved away on the next line; the other
    // order would give the model an empty or unspecified list.
    m_model->setRows(rowsOf(children));
    m_children = std::move(children);
    showState();
}

QCoro::Task<> MyDownloadChildFolder::onTap(CloudFileRow row)
{
    const DownloadTapAction action = downloadTapAction(downloadOf(row), true, Settings::useOtherPlayer());
    // The page's current rows go along as siblings, because a video tapped in a folder may open as
    // a list of them.
    co_await openRecord(this, row, m_model->rows(), action);
}

GuardedTask<> MyDownloadChildFolder::onSelection(QList<CloudFileRow> rows, SelectionOperation op)
{
    // Selecting ends before any question is asked, unlike on the tab. The rows were passed by
    // value, so the operation still has them.
    m_selection->setMode(false);
    const QList<DownloadCloudFile> records = downloadsOf(rows);
    auto vm = container().read(transferViewModelProvider);
    if (!pauseOrResume(*vm, records, op) && op == SelectionOperation::delete_)
        co_await deleteRecords(records);
    m_selection->setMode(false);
    // Read now, so the result of the operation shows without waiting for the next tick.
    getAllChild();
}

GuardedTask<> MyDownloadChildFolder::deleteRecords(QList<DownloadCloudFile> records)
{
    const std::optional<bool> answer = co_await askDeleteDownloads(this, records.size());
    if (!answer)
        co_return;
    co_await deleteConfirmed(records, *answer);
}

GuardedTask<> MyDownloadChildFolder::deleteConfirmed(QList<DownloadCloudFile> records, bool deleteLocalFile)
{
    auto dao = container().read(cloudFileDaoProvider);
    // The records were picked before the question, which may have stood open for a while, so each
    // is looked up again by its id and the fresh one is used. Of three confirmed records with one
    // gone since, two are passed on.
    QList<DownloadCloudFile> present;
    for (const DownloadCloudFile &r : std::as_const(records))
        if (const std::optional<CloudFileData> now = dao->findByCloudFileId(r.getFileId()))
            present << DownloadCloudFile(*now); // one gone was deleted elsewhere, or a clear ran meanwhile
    // One deletion under one overlay for them all. Once started it runs to its end whatever
    // becomes of the page, so a page closed meanwhile leaves none of the confirmed records behind.
    if (!present.isEmpty()) {
        auto vm = container().read(transferViewModelProvider);
        QCoro::Task<void> deleting = vm->deleteDownloadEntityLoading(std::move(present), deleteLocalFile);
        co_await std::move(deleting);
    }
    // Runs even when nothing was left to delete, so rows already removed elsewhere leave the page
    // too.
    getAllChild();
}

} // namespace qv
