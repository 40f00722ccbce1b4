/*
 * Runs the recycle bin from request to screen. The view model sends the search and the operations,
 * the holder turns records into shared rows and publishes them through its row store, and the page
 * applies each publish to its list model through m_order. A refresh replaces the rows, while a
 * later page is put in front of them. Restoring, deleting and emptying go to the service first;
 * the holder's rows are taken out only after it reports success, and the screen follows from that
 * publish.
 */
#include "ui/file/dirty_task_page.h"

#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/request_handle.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "i18n/localization.h"
#include "ui/file/file_view_model.h"
#include "ui/file/next_page.h"
#include "ui/header/default_appbar.h"
#include "widget/placeholder_widgets.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// Falls back to 0 when params is no object, the key is absent or its value is no integer:
// {"condition": 3} gives 3, {"condition": "3"} gives 0. The object test is repeated so that the
// iterator is only dereferenced when it came from find.
qint64 conditionOf(const Json &params)
{
    const auto it = params.is_object() ? params.find("condition") : params.end();
    return params.is_object() && it != params.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// Takes the records by value and moves each into its own row object. The rows are shared as const,
// so holder, model and selection can pass them around without one changing them for another.
QList<CloudFileRow> entriesOf(QList<CloudFileData> records)
{
    QList<CloudFileRow> rows;
    rows.reserve(records.size());
    for (CloudFileData &r : records)
        rows.push_back(std::make_shared<const DirtyCloudFile>(std::move(r)));
    return rows;
}

} // namespace

// ---- view model ----

QCoro::Task<QList<CloudFileData>> DirtyViewModel::loadDirtyData(qint64 condition, qint64 page)
{
    // The holder tells a last page by comparing the number of records with kPageSize, so the size
    // sent here and that constant must agree.
    Json body{{"page", page}, {"size", 30}, {"condition", condition}, {"searchType", 1}};
    // A local in the coroutine frame, so the service object outlives the wait for its reply.
    const CloudDiskService disk = service();
    auto reply = co_await disk.searchCloudFile(std::move(body));
    co_return reply.isSuccess() ? reply.pagination.data : QList<CloudFileData>();
}

QCoro::Task<ResponseResult> DirtyViewModel::cloudFileOperate(Condition condition, QList<qint64> fileIds)
{
    // No ids still give an empty array rather than a missing field; cleanDirty sends the request
    // that way.
    Json ids = Json::array();
    for (const qint64 id : std::as_const(fileIds))
        ids.push_back(id);
    Json body{{"fileId", std::move(ids)}, {"sha1", ""}, {"data", ""}, {"condition", int(condition)}};
    const CloudDiskService disk = service();
    const QString text = Localization::i18n(FileViewModel::progressText(int(condition)));
    auto reply = co_await request(disk.cloudFileOperate(std::move(body)), text);
    ResponseResult result;
    result.success = reply.isSuccess();
    result.message = reply.msg;
    co_return result;
}

// ---- holder ----

DirtyCloudFileListStateNotifierProvider::DirtyCloudFileListStateNotifierProvider(Ref &ref)
    : StateNotifier({}), m_vm(ref.read(dirtyCloudFileViewModelProvider))
{
}

QCoro::Task<RefreshResult> DirtyCloudFileListStateNotifierProvider::refresh(Json params)
{
    // Holds the holder alive across the wait. The serial marks this refresh, so that one overtaken
    // by a newer generation can tell after the wait that its result no longer counts.
    const auto self = shared_from_this();
    const quint64 serial = newGeneration();
    loading = true;
    QList<CloudFileData> records;
    try {
        records = co_await m_vm->loadDirtyData(conditionOf(params), 0);
    } catch (const RequestCancelled &) {
        // Caught ahead of the general handler, so a cancelled request is passed on to the caller
        // instead of being logged and answered as a failure.
        throw;
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("bin refresh -> ") + QString::fromUtf8(e.what()));
        // An overtaken refresh leaves loading alone, because the flag now belongs to the newer
        // one.
        if (isStale(serial))
            co_return RefreshResult::none;
        loading = false; // the screen leaves its placeholder; the rows stay
        // Publishes the same rows again: the page reads the flags only when its listener runs, so
        // without a publish it would not notice that loading ended.
        setState(m_store.unchanged());
        co_return RefreshResult::fail;
    }
    if (isStale(serial))
        co_return RefreshResult::none;
    page = 0;
    loading = false;
    // Counted before the records are moved away below. A full page means more may follow: with
    // pages of 30, a bin of 60 entries fills pages 0 and 1, and only the empty page 2 ends the
    // paging.
    noMore = records.size() != kPageSize;
    setState(m_store.replace(entriesOf(std::move(records))));
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> DirtyCloudFileListStateNotifierProvider::loadMore(Json params)
{
    // The condition and the view model are copied out because the fetch function may run after
    // this call has returned, when params is gone. The last function uses a bare this, so the
    // shared pointer handed to loadNextPage has to keep the holder alive until the page is in.
    const std::shared_ptr<DirtyViewModel> vm = m_vm;
    const qint64 condition = conditionOf(params);
    return loadNextPage<QList<CloudFileData>>(
        shared_from_this(), QStringLiteral("bin load"),
        [vm, condition](qint64 next) { return vm->loadDirtyData(condition, next); },
        [](const QList<CloudFileData> &records) { return records.size() != kPageSize; },
        [this](QList<CloudFileData> records) { putInFront(entriesOf(std::move(records))); });
}

void DirtyCloudFileListStateNotifierProvider::putInFront(QList<CloudFileRow> page)
{
    // The store records the publish as a prepend, which lets the page's m_order.show insert the
    // new rows at the front without ordering the others again.
    setState(m_store.prepend(page));
}

void DirtyCloudFileListStateNotifierProvider::removes(const QList<CloudFileRow> &rows)
{
    setState(m_store.removeRows(rows));
}

void DirtyCloudFileListStateNotifierProvider::clean()
{
    setState(m_store.clear());
}

// ---- page ----

DirtyTaskPage::DirtyTaskPage(QWidget *parent) : CloudFileListPage(parent)
{
    setObjectName(QStringLiteral("dirtyTaskPage"));
}

const PullRefreshFamily &DirtyTaskPage::holderPaging()
{
    // Fetched once and kept in m_holder, so the reference returned here stays valid as long as the
    // page does. makeList and the fetches rely on this having run.
    if (!m_holder)
        m_holder = container().notifierPtr(dirtyCloudListStateNotifierProvider);
    return *m_holder;
}

QWidget *DirtyTaskPage::makeHeader()
{
    auto *top = new QWidget;
    auto *column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The cleaning icon, not the bin itself: deleting single entries is the bin's other action.
    m_cleanButton = appbarAction(this, QStringLiteral("cleanButton"), QStringLiteral("assets/svg/clean.svg"),
                                 Localization::i18n(QStringLiteral("清空回收站")));
    connect(m_cleanButton, &QToolButton::clicked, this, [this] { spawn(cleanDirty()); });
    column->addWidget(makeSelectionHeader(
        QStringLiteral("回收站"), {m_cleanButton}, {SelectionOperation::resume, SelectionOperation::delete_}, false,
        [this](QList<CloudFileRow> rows, SelectionOperation op) { spawn(onSelection(std::move(rows), op)); }));

    auto *caption = new QLabel(Localization::i18n(QStringLiteral("file15AutoClear")), top);
    caption->setObjectName(QStringLiteral("binCaption"));
    caption->setContentsMargins(16, 2, 16, 6);
    caption->setWordWrap(true);
    // Only the text colour changes; the rest of the label's palette is kept.
    QPalette grey = caption->palette();
    grey.setColor(QPalette::WindowText, QColor(0x99, 0x99, 0x99));
    caption->setPalette(grey);
    column->addWidget(caption);
    return top;
}

QWidget *DirtyTaskPage::makeList(PullToRefreshList *&pull)
{
    makeFileList(
        {.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = false, .showStar = false},
        pull);
    m_list->setRowPolicy(rowPolicy());
    m_list->setOnTap([this](CloudFileRow row) { spawn(openEntry(row)); });
    // The rows of the last visit show until page 0 replaces them; then only what changed.
    m_order.reset(m_holder->state());
    // The order goes in before the rows, so they are inserted at their final places at once. The
    // reset above hands out places 0, 1, 2 and so on, in the order the holder lists its rows.
    m_model->setOrder(m_order.less());
    m_model->setRows(m_holder->state());
    m_rows = container().listen(dirtyCloudListStateNotifierProvider,
                                [this](const CloudFileRows *, const CloudFileRows &rows) {
                                    // The model is updated before showState, which takes the empty
                                    // state and the visibility of the buttons from the model's row
                                    // count.
                                    m_order.show(*m_model, rows);
                                    showState();
                                });
    return m_list;
}

CloudFileRowPolicy DirtyTaskPage::rowPolicy()
{
    CloudFileRowPolicy p;
    p.trailing = [](const CloudFile &entry, bool, bool selectionMode) {
        if (!selectionMode)
            return RowTrailing::none;
        // While selecting, a file has a check box whatever its level; a folder has one only at the
        // user level.
        const bool folder = entry.fileType() == FileType::folder;
        return !folder || entry.getFileLevel() == qint64(FileLevel::user) ? RowTrailing::check : RowTrailing::none;
    };
    p.fade = [](const CloudFile &) { return std::chrono::milliseconds(0); };
    p.acceptsLongPress = [](const CloudFile &) { return true; };
    // As the row shows it: no starred mark in the bin.
    p.describe = [](const CloudFile &entry) {
        QStringList parts;
        if (entry.fileType() == FileType::folder)
            parts << Localization::i18n(QStringLiteral("文件夹"));
        parts << CloudFileRowDelegate::detailText(entry);
        return parts.join(QStringLiteral(", "));
    };
    return p;
}

void DirtyTaskPage::showState()
{
    CloudFileListPage::showState();
    // Used without a null test, so makeHeader must have made the button before the first
    // showState; buildWidget calls it last for that reason.
    m_cleanButton->setVisible(m_model->rowCount() > 0);
}

QCoro::Task<RefreshResult> DirtyTaskPage::fetchFirst()
{
    // Without params the condition is 0, here and in fetchNext, so both page through the same
    // list.
    return m_holder->refresh();
}

QCoro::Task<RefreshResult> DirtyTaskPage::fetchNext()
{
    return m_holder->loadMore();
}

GuardedTask<> DirtyTaskPage::onSelection(QList<CloudFileRow> rows, SelectionOperation op)
{
    if (op != SelectionOperation::resume && op != SelectionOperation::delete_)
        co_return;
    // Resume reports an empty selection too: nothing happens and the mode stays.
    if (rows.isEmpty())
        co_return;
    auto vm = container().read(dirtyCloudFileViewModelProvider);
    const Condition condition = op == SelectionOperation::resume ? Condition::resume : Condition::delete_;
    ResponseResult result;
    try {
        result = co_await vm->cloudFileOperate(condition, idsOf(rows));
    } catch (const RequestFailed &) {
        // A failed request leaves the rows in the list but still ends the selection mode.
        m_selection->setMode(false);
        co_return;
    }
    AppUtils::toast(this, result.messageText());
    // rows is this task's own list, so it stays whole while the publish takes the files out of the
    // model and, through it, out of the selection.
    if (result.success)
        m_holder->removes(rows);
    m_selection->setMode(false);
}

GuardedTask<> DirtyTaskPage::cleanDirty()
{
    DialogOptions options;
    options.title = Localization::i18n(QStringLiteral("注意"));
    options.message = Localization::i18n(QStringLiteral("是否清空回收站？"));
    options.cancelLabel = Localization::i18n(QStringLiteral("cancel"));
    options.okLabel = Localization::i18n(QStringLiteral("确定"));
    const OkCancelResult answer = co_await showOkCancelAlertDialog(this, std::move(options));
    if (answer != OkCancelResult::ok)
        co_return;
    // Tested after the answer, so it sees the rows as they are then and not as they were when the
    // dialog opened.
    if (m_holder->state().isEmpty()) {
        AppUtils::toast(this, QStringLiteral("没有可操作的数据"));
        co_return;
    }
    auto vm = container().read(dirtyCloudFileViewModelProvider);
    ResponseResult result;
    try {
        // No ids are passed; the condition alone tells the service to empty the bin.
        result = co_await vm->cloudFileOperate(Condition::cleanDirty, {});
    } catch (const RequestFailed &) {
        co_return;
    }
    if (result.success) {
        m_holder->clean();
        AppUtils::toast(this, result.messageText());
    }
}

GuardedTask<> DirtyTaskPage::openEntry(CloudFileRow entry)
{
    const auto open = container().read(dirtyEntrySheetSeam);
    if (!open)
        co_return;
    const bool changed = co_await open(this, entry);
    // The sheet answers only that something changed, not what, so page 0 is fetched again instead
    // of taking a single row out.
    if (changed)
        reload();
}

} // namespace qv
