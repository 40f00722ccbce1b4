#include "ui/user/family_disk/family_disk_task_pages.h"

#include "download/download_hand_off.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/pull_to_refresh.h"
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
#include "ui/transfer/transfer_view_model.h"
#include "ui/user/family_disk/family_disk_task_state.h"
#include "utils/cloud_file_utils.h"
#include "utils/sort_util.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

QColor primaryColour()
{
    return ThemeApply::current().colorScheme.primary().toQColor();
}

qint64 keyOf(const CloudDownloadFile &t)
{
    return t.record().uploadId;
}

QString detailOf(const CloudDownloadFile &t)
{
    if (t.isFinish())
        return Localization::i18n(QStringLiteral("已完成"));
    if (t.status() == CloudDownloadStatus::fail)
        return Localization::i18n(QStringLiteral("失败"));
    return QString::number(int(t.record().progress)) + QStringLiteral("%");
}

} // namespace

FamilyCloudDownloadSheet &familyCloudDownloadSheet()
{
    static FamilyCloudDownloadSheet sheet;
    return sheet;
}

FamilyTaskEntitySheet &familyTaskEntitySheet()
{
    static FamilyTaskEntitySheet sheet;
    return sheet;
}

// ---- model -------------------------------------------------------------------------------------

void FamilyTaskListModel::setRows(const QList<CloudDownloadFile> &rows)
{
    bool sameKeys = rows.size() == m_rows.size();
    for (int i = 0; sameKeys && i < rows.size(); ++i)
        sameKeys = keyOf(rows.at(i)) == keyOf(m_rows.at(i));
    if (!sameKeys) {
        beginResetModel();
        m_rows = rows;
        QSet<qint64> keys;
        for (const CloudDownloadFile &t : rows)
            keys.insert(keyOf(t));
        m_picked.removeIf([&](qint64 k) { return !keys.contains(k); });
        endResetModel();
        Q_EMIT selectionChanged();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).record() == m_rows.at(i).record())
            continue;
        m_rows[i] = rows.at(i);
        Q_EMIT dataChanged(index(i), index(i));
    }
}

void FamilyTaskListModel::setSelecting(bool on)
{
    if (on == m_selecting)
        return;
    m_selecting = on;
    m_picked.clear();
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    Q_EMIT selectionChanged();
}

void FamilyTaskListModel::toggle(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const qint64 k = keyOf(m_rows.at(row));
    if (!m_picked.removeOne(k))
        m_picked.push_back(k);
    Q_EMIT dataChanged(index(row), index(row));
    Q_EMIT selectionChanged();
}

void FamilyTaskListModel::selectAll(bool on)
{
    m_picked.clear();
    if (on)
        for (const CloudDownloadFile &t : std::as_const(m_rows))
            m_picked.push_back(keyOf(t));
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    Q_EMIT selectionChanged();
}

QList<CloudDownloadFile> FamilyTaskListModel::selected() const
{
    QList<CloudDownloadFile> out;
    for (const qint64 k : m_picked)
        for (const CloudDownloadFile &t : m_rows)
            if (keyOf(t) == k) {
                out.push_back(t);
                break;
            }
    return out;
}

int FamilyTaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FamilyTaskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CloudDownloadFile &t = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return t.getFileTitle();
    case Qt::AccessibleTextRole:
        return QString(t.getFileTitle() + QStringLiteral(", ") + detailOf(t));
    case FinishedRole:
        return t.isFinish();
    case DetailRole:
        return detailOf(t);
    case SelectedRole:
        return m_picked.contains(keyOf(t));
    case MoreEnabledRole:
        return moreEnabled(t, m_admin);
    default:
        return {};
    }
}

QSize FamilyTaskDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), kRowHeight);
}

void FamilyTaskDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const FamilyTaskListModel *>(index.model());
    if (!model)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QPalette &pal = option.palette;
    const QRect icon(r.left() + 12, r.top() + (r.height() - 40) / 2, 40, 40);
    const FileType kind = model->task(index.row()).fileType();
    painter->drawPixmap(icon, CloudFileRowDelegate::listPicture(Ximage::placeholder(kind)));
    const QRect text(icon.right() + 12, r.top() + 8, r.width() - icon.width() - 24 - kMoreWidth - 12, r.height() - 16);
    QFont f = option.font;
    painter->setFont(f);
    painter->setPen(pal.color(QPalette::WindowText));
    const QFontMetrics fm(f);
    // Plain text, one line, cut at the end.
    painter->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    painter->setPen(index.data(FamilyTaskListModel::FinishedRole).toBool() ? pal.color(QPalette::PlaceholderText)
                                                                           : primaryColour());
    painter->drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(FamilyTaskListModel::DetailRole).toString());
    const QRect tail(r.right() - kMoreWidth, r.top(), kMoreWidth, r.height());
    if (model->selecting()) {
        const bool on = index.data(FamilyTaskListModel::SelectedRole).toBool();
        painter->setPen(on ? primaryColour() : pal.color(QPalette::Mid));
        painter->drawText(tail, Qt::AlignCenter, on ? QStringLiteral("\u2611") : QStringLiteral("\u2610"));
    } else {
        const bool enabled = index.data(FamilyTaskListModel::MoreEnabledRole).toBool();
        painter->setPen(enabled ? pal.color(QPalette::WindowText) : pal.color(QPalette::Disabled, QPalette::WindowText));
        painter->drawText(tail, Qt::AlignCenter, QStringLiteral("\u22EF"));
    }
    if (index.row() + 1 < model->rowCount()) {
        painter->setPen(pal.color(QPalette::Mid));
        painter->drawLine(text.left(), r.bottom(), r.right() - 12, r.bottom());
    }
    painter->restore();
}

// ---- common page -------------------------------------------------------------------------------

FamilyDiskCloudDownloadTaskPageBase::FamilyDiskCloudDownloadTaskPageBase(bool isAdmin, QWidget *parent)
    : BaseStateWidget(parent)
    , m_admin(isAdmin)
    , m_model(new FamilyTaskListModel(this))
{
    m_model->setAdmin(isAdmin);
}

QListView *FamilyDiskCloudDownloadTaskPageBase::view() const
{
    return m_list ? m_list->view() : nullptr;
}

int FamilyDiskCloudDownloadTaskPageBase::shownState() const
{
    return m_stack ? m_stack->currentIndex() : 0;
}

void FamilyDiskCloudDownloadTaskPageBase::makeWidgets(BuildContext &context)
{
    auto *column = context.layout<QVBoxLayout>();
    QWidget *normal = defaultAppbar(this, title(), {.isNeedBack = true});

    m_selectionHeader = new QWidget(this);
    m_selectionHeader->setObjectName(QStringLiteral("taskSelectionHeader"));
    auto *bar = new QHBoxLayout(m_selectionHeader);
    auto makeButton = [this, bar](const QString &name, const QString &label, std::function<void()> fn) {
        auto *b = new QToolButton(m_selectionHeader);
        b->setObjectName(name);
        b->setText(Localization::i18n(label));
        b->setAccessibleName(b->text());
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, std::move(fn));
        bar->addWidget(b);
        return b;
    };
    makeButton(QStringLiteral("closeSelection"), QStringLiteral("关闭"), [this] { m_model->setSelecting(false); });
    m_count = new QLabel(m_selectionHeader);
    bar->addWidget(m_count, 1);
    makeButton(QStringLiteral("downloadSelected"), QStringLiteral("downloadToLocal"), [this] { spawn(onSelection(false)); });
    if (m_admin)
        makeButton(QStringLiteral("deleteSelected"), QStringLiteral("delete"), [this] { spawn(onSelection(true)); });
    makeButton(QStringLiteral("selectAll"), QStringLiteral("全选"), [this] {
        m_model->selectAll(m_model->selected().size() != m_model->rowCount());
    });
    m_header = new CrossFadeHeader(this);
    m_header->setHeaders(normal, m_selectionHeader, false);
    column->addWidget(m_header);
    connect(m_model, &FamilyTaskListModel::selectionChanged, this, [this] { updateSelectionHeader(); });

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new LoadingWidget(false, {}, {}, m_stack));
    m_stack->addWidget(new EmptyDataWidget(m_stack));
    m_list = new PullToRefreshList(m_stack);
    m_list->view()->setObjectName(QStringLiteral("taskList"));
    m_list->view()->setAccessibleName(title());
    m_list->view()->setModel(m_model);
    m_list->view()->setItemDelegate(new FamilyTaskDelegate(m_list->view()));
    m_list->view()->setUniformItemSizes(true);
    m_list->view()->viewport()->installEventFilter(this);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);

    m_refresh = context.useRefreshController();
    m_list->setController(m_refresh);
    m_list->setOnRefresh([this] { spawn(refreshPulled()); });
}

void FamilyDiskCloudDownloadTaskPageBase::updateSelectionHeader()
{
    m_header->setShowSelection(m_model->selecting());
    m_count->setText(Localization::fill(Localization::i18n(QStringLiteral("已选%s项")), {QString::number(m_model->selected().size())}));
}

void FamilyDiskCloudDownloadTaskPageBase::buildWidget(BuildContext &context, WidgetRef &)
{
    if (!m_list)
        makeWidgets(context);
    else
        context.useRefreshController();
    if (!m_started) {
        m_started = true;
        startLoading();
    }
    showState();
}

void FamilyDiskCloudDownloadTaskPageBase::showRows(const QList<CloudDownloadFile> &rows)
{
    m_model->setRows(rows);
    showState();
}

void FamilyDiskCloudDownloadTaskPageBase::showState()
{
    if (!m_stack)
        return;
    m_stack->setCurrentIndex(isLoading() ? 0 : m_model->rowCount() == 0 ? 1 : 2);
    if (hasNoMore())
        m_list->setOnLoad({});
    else
        m_list->setOnLoad([this] { spawn(loadPulled()); });
}

QCoro::Task<> FamilyDiskCloudDownloadTaskPageBase::refreshPulled()
{
    QPointer<FamilyDiskCloudDownloadTaskPageBase> self(this);
    const RefreshResult r = co_await pullRefresh();
    if (self && m_refresh) {
        m_refresh->finishRefresh(r);
        showState();
    }
}

QCoro::Task<> FamilyDiskCloudDownloadTaskPageBase::loadPulled()
{
    QPointer<FamilyDiskCloudDownloadTaskPageBase> self(this);
    const RefreshResult r = co_await pullLoad();
    if (self && m_refresh) {
        m_refresh->finishLoad(r);
        showState();
    }
}

bool FamilyDiskCloudDownloadTaskPageBase::eventFilter(QObject *watched, QEvent *event)
{
    QListView *v = view();
    if (!v || watched != v->viewport())
        return BaseStateWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex at = v->indexAt(me->position().toPoint());
        m_pressed = at.isValid() ? at.row() : -1;
        m_held = false;
        m_hold.reset();
        if (m_pressed < 0)
            break;
        if (me->button() == Qt::RightButton) {
            longPressRow(m_pressed);
            m_pressed = -1;
            return true;
        }
        const int row = m_pressed;
        m_hold = Clock::instance().singleShot(std::chrono::milliseconds(500), [this, row] {
            m_held = true;
            longPressRow(row);
        });
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        m_hold.reset();
        const int row = m_pressed;
        m_pressed = -1;
        if (me->button() != Qt::LeftButton || row < 0 || m_held)
            break;
        const QModelIndex at = v->indexAt(me->position().toPoint());
        if (!at.isValid() || at.row() != row)
            break;
        const QRect rect = v->visualRect(at);
        if (!m_model->selecting() && me->position().x() >= rect.right() - FamilyTaskDelegate::kMoreWidth)
            spawn(moreRow(row));
        else
            tapRow(row);
        return true;
    }
    default:
        break;
    }
    return BaseStateWidget::eventFilter(watched, event);
}

void FamilyDiskCloudDownloadTaskPageBase::tapRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (m_model->selecting()) {
        m_model->toggle(row);
        return;
    }
    spawn(onTap(m_model->task(row)));
}

void FamilyDiskCloudDownloadTaskPageBase::longPressRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (!m_model->selecting())
        m_model->setSelecting(true);
    m_model->toggle(row);
}

QCoro::Task<> FamilyDiskCloudDownloadTaskPageBase::moreRow(int row)
{
    QPointer<FamilyDiskCloudDownloadTaskPageBase> self(this);
    if (row < 0 || row >= m_model->rowCount())
        co_return;
    const CloudDownloadFile task = m_model->task(row);
    FamilyTaskEntitySheet sheet = familyTaskEntitySheet();
    if (!FamilyTaskListModel::moreEnabled(task, m_admin) || !sheet)
        co_return;
    const std::optional<bool> acted = co_await sheet(this, task, moreOperations(task), moreParent(task), false);
    if (self)
        afterMore(acted.value_or(false));
}

QCoro::Task<> FamilyDiskCloudDownloadTaskPageBase::onTap(CloudDownloadFile task)
{
    QPointer<FamilyDiskCloudDownloadTaskPageBase> self(this);
    if (task.fileType() == FileType::folder) {
        auto router = container().read(rootRouter);
        spawn(router->push(MobileRouter::myFamilyDiskTaskChild(m_admin), task));
        co_return;
    }
    auto opener = container().read(openCloudFileExecutorProvider);
    if (task.isFinish()) {
        if (task.fileType() == FileType::video) {
            QList<CloudFileRef> finished;
            for (const CloudDownloadFile &t : m_model->rows())
                if (t.isFinish())
                    finished.push_back(std::make_shared<CloudDownloadFile>(t));
            co_await CloudFileUtils::openListVideo(*opener, this, finished, task);
        } else {
            co_await opener->openFile(this, std::make_shared<CloudDownloadFile>(task));
        }
        co_return;
    }
    FamilyCloudDownloadSheet sheet = familyCloudDownloadSheet();
    if (!sheet)
        co_return;
    const bool remove = co_await sheet(this, task);
    // Deleting a family task is the administrator's, whatever the sheet offered.
    if (!self || !remove || !m_admin)
        co_return;
    auto vm = container().read(transferViewModelProvider);
    const QStringList fids{task.record().fid};
    ResponseResult r;
    try {
        r = co_await LoadingHelper::showLoading(vm->cloudDownloadOperation(fids, 1),
                                                Localization::i18n(QStringLiteral("deleteing")));
    } catch (const RequestFailed &) {
        co_return;
    }
    if (self && r.success)
        co_await pullRefresh();
    if (self)
        showState();
}

QCoro::Task<> FamilyDiskCloudDownloadTaskPageBase::onSelection(bool deleting)
{
    const QList<CloudDownloadFile> tasks = m_model->selected();
    m_model->setSelecting(false);
    if (tasks.isEmpty()) {
        AppUtils::toast(this, QStringLiteral("没有找到可操作文件"));
        co_return;
    }
    if (deleting) {
        if (m_admin)
            co_await onDelete(tasks);
        co_return;
    }
    auto handOff = container().read(downloadHandOffProvider);
    for (const CloudDownloadFile &t : tasks)
        handOff->addAwiatDownloadTask(std::make_shared<CloudDownloadFile>(t), nullptr);
}

QCoro::Task<> FamilyDiskCloudDownloadTaskPageBase::onDelete(QList<CloudDownloadFile> tasks)
{
    QPointer<FamilyDiskCloudDownloadTaskPageBase> self(this);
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
    if (!confirmed || !self)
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
        co_return;
    }
    if (self && r.success)
        co_await pullRefresh();
    if (self)
        showState();
}

// ---- task list page ----------------------------------------------------------------------------

FamilyDiskCloudDownloadTaskPage::FamilyDiskCloudDownloadTaskPage(CloudFileRow folder, bool isAdmin, QWidget *parent)
    : FamilyDiskCloudDownloadTaskPageBase(isAdmin, parent)
    , m_folder(std::move(folder))
{
    setObjectName(QStringLiteral("familyDiskCloudDownloadTaskPage"));
}

QString FamilyDiskCloudDownloadTaskPage::title() const
{
    return (m_folder ? m_folder->getFileTitle() : QString()) + Localization::i18n(QStringLiteral("云下载任务"));
}

void FamilyDiskCloudDownloadTaskPage::startLoading()
{
    auto holder = container().notifierPtr(_familyDiskCloudDownloadTaskProvider);
    // The list of the previous load shows until the refresh replaces it.
    model()->setRows(holder->state());
    m_rows = container().listen(_familyDiskCloudDownloadTaskProvider,
                                [this](const QList<CloudDownloadFile> *, const QList<CloudDownloadFile> &rows) {
                                    showRows(rows);
                                });
    spawn([](QPointer<FamilyDiskCloudDownloadTaskPage> self,
             std::shared_ptr<FamilyDiskCloudDownloadTaskStateProvider> holder) -> QCoro::Task<> {
        co_await holder->refresh();
        if (self)
            self->showState();
    }(QPointer<FamilyDiskCloudDownloadTaskPage>(this), holder));
}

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

void FamilyDiskCloudDownloadTaskPage::afterMore(bool acted)
{
    if (acted)
        spawn(container().notifierPtr(_familyDiskCloudDownloadTaskProvider)->refresh());
}

// ---- folder task page --------------------------------------------------------------------------

FamilyDiskCloudDownloadTaskChildPage::FamilyDiskCloudDownloadTaskChildPage(CloudDownloadFile folderTask, bool isAdmin,
                                                                           QWidget *parent)
    : FamilyDiskCloudDownloadTaskPageBase(isAdmin, parent)
    , m_folderTask(std::move(folderTask))
{
    setObjectName(QStringLiteral("familyDiskCloudDownloadTaskChildPage"));
}

QString FamilyDiskCloudDownloadTaskChildPage::title() const
{
    return m_folderTask.getFileTitle();
}

void FamilyDiskCloudDownloadTaskChildPage::startLoading()
{
    spawn([](QPointer<FamilyDiskCloudDownloadTaskChildPage> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->refresh();
        if (self)
            self->showState();
    }(QPointer<FamilyDiskCloudDownloadTaskChildPage>(this)));
}

namespace {

// By name, as the task folder shows its files.
QList<CloudDownloadFile> byName(QList<CloudDownloadFile> rows)
{
    SortUtil::sortName(rows);
    return rows;
}

} // namespace

QCoro::Task<RefreshResult> FamilyDiskCloudDownloadTaskChildPage::refresh()
{
    QPointer<FamilyDiskCloudDownloadTaskChildPage> self(this);
    const quint64 serial = ++m_serial;
    page = 0;
    auto vm = container().read(cloudDiskViewModelProvider);
    QList<std::shared_ptr<CloudDownloadFile>> got;
    try {
        got = co_await vm->getCloudDownloadFileFolderChilds(0, m_folderTask.id());
    } catch (const std::exception &) {
        if (self && serial == m_serial) {
            loading = false;
            showState();
        }
        co_return RefreshResult::fail;
    }
    if (!self || serial != m_serial)
        co_return RefreshResult::none;
    m_rows.clear();
    for (const auto &t : std::as_const(got))
        m_rows.push_back(*t);
    loading = false;
    noMore = got.size() != kPageSize;
    showRows(byName(m_rows));
    co_return RefreshResult::success;
}

QCoro::Task<RefreshResult> FamilyDiskCloudDownloadTaskChildPage::loadMore()
{
    QPointer<FamilyDiskCloudDownloadTaskChildPage> self(this);
    const quint64 serial = m_serial;
    const qint64 next = page + 1;
    auto vm = container().read(cloudDiskViewModelProvider);
    QList<std::shared_ptr<CloudDownloadFile>> got;
    try {
        got = co_await vm->getCloudDownloadFileFolderChilds(next, m_folderTask.id());
    } catch (const std::exception &) {
        co_return RefreshResult::fail;
    }
    if (!self || serial != m_serial)
        co_return RefreshResult::none;
    page = next;
    noMore = got.size() != kPageSize;
    if (got.isEmpty())
        co_return RefreshResult::noMore;
    for (const auto &t : std::as_const(got))
        m_rows.push_back(*t);
    showRows(byName(m_rows));
    co_return RefreshResult::success;
}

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

CloudFileRow FamilyDiskCloudDownloadTaskChildPage::moreParent(const CloudDownloadFile &task) const
{
    if (task.isFinish())
        return std::make_shared<CloudDownloadFile>(m_folderTask);
    return makeFolderHandle(m_folderTask.record());
}

void FamilyDiskCloudDownloadTaskChildPage::afterMore(bool)
{
    spawn([](QPointer<FamilyDiskCloudDownloadTaskChildPage> self) -> QCoro::Task<> {
        if (self)
            co_await self->refresh();
    }(QPointer<FamilyDiskCloudDownloadTaskChildPage>(this)));
}

// ---- transfer tab tile -------------------------------------------------------------------------

FamilyDiskCloudDownloadFolderItem::FamilyDiskCloudDownloadFolderItem(CloudFileRow folder, bool isAdmin, QWidget *parent)
    : QAbstractButton(parent)
    , m_folder(std::move(folder))
    , m_admin(isAdmin)
{
    setObjectName(QStringLiteral("familyDiskCloudDownloadFolderItem"));
    const CloudFileData d = m_folder ? recordOf(*m_folder) : CloudFileData();
    setAccessibleName(CloudFileUtils::mainFolderI18n(*m_folder) + QStringLiteral(", ") + subtitle(d.has));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(12, 8, 12, 8);
    const QString img = m_folder->getImg().trimmed();
    QWidget *picture = img.isEmpty() ? static_cast<QWidget *>(new SvgWidget(QStringLiteral("assets/svg/File_1.svg"), QSize(50, 50)))
                                     : new Ximage(img, 50, 50, BoxFit::cover, 5, FileType::folder);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(picture);
    h->addStretch(1);
    connect(this, &QAbstractButton::clicked, this, [this] {
        auto router = ProviderContainer::global()->read(rootRouter);
        spawn(router->push(MobileRouter::myFamilyDiskTask(m_admin), m_folder));
    });
}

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

void FamilyDiskCloudDownloadFolderItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile stands over its list row: it hides whatever the row painted.
    p.fillRect(rect(), palette().color(QPalette::Base));
    const QRect text(12 + 50 + 12, 8, width() - 12 - 50 - 24, height() - 16);
    QFont f = font();
    const QFontMetrics fm(f);
    p.setPen(palette().color(QPalette::WindowText));
    const QString title = CloudFileUtils::mainFolderI18n(*m_folder);
    p.drawText(QRect(text.left(), text.top(), text.width(), text.height() * 3 / 5), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               fm.elidedText(title, Qt::ElideRight, text.width() * 2));
    const qint64 running = recordOf(*m_folder).has;
    p.setPen(running != 0 ? primaryColour() : palette().color(QPalette::PlaceholderText));
    p.drawText(QRect(text.left(), text.top() + text.height() * 3 / 5, text.width(), text.height() * 2 / 5),
               Qt::AlignLeft | Qt::AlignVCenter, subtitle(running));
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace qv
