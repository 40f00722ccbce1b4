#include "ui/file/star_page.h"

#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/request_handle.h"
#include "framework/ui/app_utils.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/file/file_operation_sheet.h"
#include "ui/file/folder_pages.h"
#include "ui/header/default_appbar.h"
#include "ui/transfer/all_task_provider.h"
#include "widget/placeholder_widgets.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

QList<qint64> idsOf(const QList<CloudFileRow> &rows)
{
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (const CloudFileRow &r : rows)
        ids.push_back(r->getFileId());
    return ids;
}

} // namespace

// ---- holder ----

StarCloudFileStateNotifierProvider::StarCloudFileStateNotifierProvider(Ref &ref)
    : StateNotifier({}), m_vm(ref.read(cloudDiskViewModelProvider))
{
}

QCoro::Task<RefreshResult> StarCloudFileStateNotifierProvider::refresh()
{
    const auto self = shared_from_this();
    const quint64 serial = newGeneration();
    page = 0;
    loading = true;
    QList<CloudFileData> records;
    try {
        records = co_await m_vm->searchStarCloudFile(0);
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("star refresh -> ") + QString::fromUtf8(e.what()));
        if (isStale(serial) || !mounted())
            co_return RefreshResult::none;
        // The screen leaves its loading placeholder; the rows stay.
        loading = false;
        setState(state());
        co_return RefreshResult::fail;
    }
    if (isStale(serial) || !mounted())
        co_return RefreshResult::none;
    loading = false;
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

StarPage::StarPage(QWidget *parent)
    : PagedListPage(parent), m_model(new CloudFileListModel(this)), m_selection(new CloudFileSelection(m_model, this))
{
    setObjectName(QStringLiteral("starPage"));
    // The service's order.
    m_model->setOrder(CloudFileListModel::replyOrder({}));
}

QWidget *StarPage::makeHeader()
{
    m_selectButton = new QToolButton;
    m_selectButton->setObjectName(QStringLiteral("selectButton"));
    m_selectButton->setText(QStringLiteral("\u2630"));
    m_selectButton->setAutoRaise(true);
    m_selectButton->setAccessibleName(Localization::i18n(QStringLiteral("多选")));
    m_selectButton->setToolTip(m_selectButton->accessibleName());
    connect(m_selectButton, &QToolButton::clicked, this, [this] { m_selection->setMode(true); });
    QWidget *normal =
        defaultAppbar(this, QStringLiteral("myFavorites"), {.actions = {m_selectButton}, .isNeedBack = true});
    QPointer<StarPage> self(this);
    auto callback = [self](QList<CloudFileRow> rows, SelectionOperation op) {
        if (self)
            self->onSelection(rows, op);
    };
    m_selectionHeader = new CloudFileListHeader(m_selection, {SelectionOperation::star}, callback, true);
    m_header = new CrossFadeHeader(this);
    m_header->setHeaders(normal, m_selectionHeader, false);
    connect(m_selection, &CloudFileSelection::modeChanged, this, [this](bool on) { m_header->setShowSelection(on); });
    return m_header;
}

QWidget *StarPage::makeList(PullToRefreshList *&pull)
{
    m_list = new CloudFileList(m_model, m_selection);
    m_list->setOptions({.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = true});
    m_list->setOnTap([this](CloudFileRow row) { openRow(row); });
    m_list->setOnMore([this](CloudFileRow row, QPoint) { moreRow(row); });
    pull = m_list->pull();
    m_rows = container().listen(starCloudFileListStateNotifierProvider,
                                [this](const QList<CloudFileRow> *, const QList<CloudFileRow> &rows) {
                                    m_model->setOrder(CloudFileListModel::replyOrder(idsOf(rows)));
                                    m_model->setRows(rows);
                                    showState();
                                });
    return m_list;
}

void StarPage::buildWidget(BuildContext &context, WidgetRef &)
{
    if (!m_holder)
        m_holder = container().notifierPtr(starCloudFileListStateNotifierProvider);
    buildPage(context, paging());
    m_selectButton->setVisible(m_model->rowCount() > 0);
}

PagedListPage::Paging StarPage::paging() const
{
    return {.loading = m_holder->loading, .noMore = m_holder->noMore, .empty = m_model->rowCount() == 0};
}

void StarPage::showState()
{
    showPaging(paging());
    if (m_selectButton)
        m_selectButton->setVisible(m_model->rowCount() > 0);
}

void StarPage::startLoading()
{
    reload();
    showState();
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
    const FileOperationSheet::Open &open = FileOperationSheet::open();
    if (!open)
        return;
    QPointer<StarPage> self(this);
    open(this, row,
         {CloudFileOperationAction::download, CloudFileOperationAction::star, CloudFileOperationAction::delete_},
         [self, row](CloudFileOperationAction action, QString value) {
             if (self)
                 self->onSheetResult(row, action, value);
         });
}

} // namespace qv
