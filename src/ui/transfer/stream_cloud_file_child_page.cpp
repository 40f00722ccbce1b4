#include "ui/transfer/stream_cloud_file_child_page.h"

#include "download/download_hand_off.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/refresh_controller.h"
#include "framework/ui/pull_to_refresh.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "ui/dialogs/select_cloud_download_list_dialog.h"
#include "ui/file/disk_dialogs.h"
#include "ui/header/default_appbar.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/transfer/transfer_view_model.h"
#include "utils/cloud_file_utils.h"
#include "utils/file_utils.h"
#include "widget/placeholder_widgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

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

Json deleteOption(bool deleteFiles)
{
    Json other = Json::object();
    other["isDeleteCloudFile"] = deleteFiles;
    return other;
}

constexpr int kRowHeight = 64;
constexpr int kTrailingWidth = 48;

// Title order by code units, ties by task id; read from the records, so a comparison copies nothing.
bool lessChild(const CloudDownloadFile &a, const CloudDownloadFile &b)
{
    const int c = QStringView(a.record().title).compare(QStringView(b.record().title), Qt::CaseSensitive);
    return c != 0 ? c < 0 : a.id() < b.id();
}

} // namespace

StreamCloudFilePlugs &StreamCloudFilePlugs::instance()
{
    static StreamCloudFilePlugs plugs;
    return plugs;
}

// ---- delegate ----

QSize CloudDownloadChildDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void CloudDownloadChildDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    const QRect r = option.rect;
    const QWidget *w = option.widget;
    const int line = option.fontMetrics.height();
    const QRect title(r.left() + 16, r.top() + 10, r.width() - 16 - kTrailingWidth, line);
    const QRect sub(title.left(), title.bottom() + 4, title.width(), line);
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, title.width()));
    p->setPen(option.palette.color(QPalette::PlaceholderText));
    p->drawText(sub, Qt::AlignLeft | Qt::AlignVCenter, index.data(CloudDownloadChildModel::DetailRole).toString());
    const QRect trailing(r.right() - kTrailingWidth, r.top(), kTrailingWidth, r.height());
    if (m_model->selectionMode()) {
        p->drawPixmap(trailing.center().x() - 9, trailing.center().y() - 9,
                      checkBoxPixmap(w, index.data(CloudDownloadChildModel::SelectedRole).toBool()));
    } else {
        p->setPen(option.palette.color(index.data(CloudDownloadChildModel::FinishedRole).toBool() ? QPalette::Text
                                                                                                   : QPalette::Mid));
        p->drawText(trailing, Qt::AlignCenter, QStringLiteral("⋯"));
        p->setPen(option.palette.color(QPalette::Midlight));
        p->drawLine(r.left() + 16, r.bottom(), r.right(), r.bottom());
    }
    p->restore();
}

// ---- model ----

int CloudDownloadChildModel::placeOf(const CloudDownloadFile &child) const
{
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), child,
                                     [](const CloudDownloadRow &a, const CloudDownloadFile &b) { return lessChild(*a, b); });
    return int(it - m_rows.begin());
}

void CloudDownloadChildModel::apply(const CloudDownloadChildren &children)
{
    if (children.change == CloudDownloadChildren::Change::flags)
        return;
    qsizetype held = 0;
    for (qsizetype i = 1; i < children.pages.size(); ++i)
        held += children.pages.at(i).size();
    if (children.change == CloudDownloadChildren::Change::prepended && !children.pages.isEmpty()
        && qsizetype(m_rows.size()) == held) {
        // Only the new page goes in, each run of it at its place in title order by binary
        // search, so a page costs the same whether 30 or 9,000 rows are shown.
        QList<CloudDownloadRow> page = children.pages.first();
        if (page.isEmpty())
            return;
        const auto less = [](const CloudDownloadRow &a, const CloudDownloadRow &b) { return lessChild(*a, *b); };
        std::stable_sort(page.begin(), page.end(), less);
        qsizetype i = 0;
        while (i < page.size()) {
            const int at = int(std::upper_bound(m_rows.begin(), m_rows.end(), page[i], less) - m_rows.begin());
            qsizetype j = i + 1;
            while (j < page.size() && (at == int(m_rows.size()) || less(page[j], m_rows[std::size_t(at)])))
                ++j;
            beginInsertRows({}, at, at + int(j - i) - 1);
            m_rows.insert(m_rows.begin() + at, page.begin() + i, page.begin() + j);
            endInsertRows();
            i = j;
        }
        return;
    }
    beginResetModel();
    m_rows.clear();
    for (const auto &page : children.pages)
        m_rows.insert(m_rows.end(), page.begin(), page.end());
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const CloudDownloadRow &a, const CloudDownloadRow &b) {
        return lessChild(*a, *b);
    });
    QHash<qint64, quint64> kept;
    for (const CloudDownloadRow &r : m_rows)
        if (m_picked.contains(r->id()))
            kept.insert(r->id(), m_picked.value(r->id()));
    m_picked = std::move(kept);
    endResetModel();
}

int CloudDownloadChildModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString CloudDownloadChildModel::detailText(const CloudDownloadFile &child)
{
    if (child.isFinish())
        return FileUtils::filesize(child.getFileLength());
    return FileUtils::filesize(child.getHasLength()) + QStringLiteral("/") + FileUtils::filesize(child.getFileLength());
}

QVariant CloudDownloadChildModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const CloudDownloadRow &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row->getFileTitle();
    case DetailRole:
        return detailText(*row);
    case SelectedRole:
        return m_picked.contains(row->id());
    case FinishedRole:
        return row->isFinish();
    default:
        return {};
    }
}

void CloudDownloadChildModel::setSelectionMode(bool on)
{
    if (m_mode == on)
        return;
    m_mode = on;
    m_picked.clear();
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void CloudDownloadChildModel::toggle(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    const qint64 id = m_rows[std::size_t(row)]->id();
    if (!m_picked.remove(id))
        m_picked.insert(id, m_next++);
    Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
}

QList<CloudDownloadRow> CloudDownloadChildModel::selected() const
{
    std::vector<std::pair<quint64, CloudDownloadRow>> picked;
    for (const CloudDownloadRow &r : m_rows)
        if (const auto it = m_picked.constFind(r->id()); it != m_picked.constEnd())
            picked.emplace_back(*it, r);
    std::sort(picked.begin(), picked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<CloudDownloadRow> out;
    for (auto &p : picked)
        out.push_back(std::move(p.second));
    return out;
}

// ---- page ----

StreamCloudFileChildPage::StreamCloudFileChildPage(CloudDownloadRow folder, QWidget *parent)
    : BaseStateWidget(parent)
    , m_folder(std::move(folder))
    , m_model(new CloudDownloadChildModel(this))
{
    setObjectName(QStringLiteral("StreamCloudFileChildPage"));
}

QListView *StreamCloudFileChildPage::view() const
{
    return m_list ? m_list->view() : nullptr;
}

Json StreamCloudFileChildPage::params() const
{
    return Json{{"folderId", m_folder ? m_folder->id() : 0}};
}

void StreamCloudFileChildPage::refresh()
{
    auto &children = container().notifier(cloudDownloadFolderChildStateProvider);
    spawn([](std::shared_ptr<CloudDownloadFolderChildsStateProvider> holder, Json p) -> QCoro::Task<> {
        co_await holder->refresh(std::move(p));
    }(children.shared_from_this(), params()));
}

void StreamCloudFileChildPage::showEvent(QShowEvent *event)
{
    BaseStateWidget::showEvent(event);
    // Back on this page after a child folder's: the shared list holds the child's rows.
    if (mounted() && m_folder && container().notifier(cloudDownloadFolderChildStateProvider).folderId() != m_folder->id())
        refresh();
}

void StreamCloudFileChildPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    const CloudDownloadChildren &children = ref.watch(cloudDownloadFolderChildStateProvider);
    auto &holder = ref.notifier(cloudDownloadFolderChildStateProvider);
    auto *refresh = context.useRefreshController();
    auto *column = context.layout<QVBoxLayout>();
    auto *headers = context.child<QStackedWidget>(QStringLiteral("headers"), column, [this](QStackedWidget *s) {
        s->addWidget(defaultAppbar(this, m_folder ? m_folder->getFileTitle() : QString(), {.isNeedBack = true}));
        auto *bar = new QWidget(s);
        auto *row = new QHBoxLayout(bar);
        const auto button = [this, bar, row](const QString &name, const char *key, std::function<void()> fn) {
            auto *b = new QPushButton(i18nText(key), bar);
            b->setObjectName(name);
            b->setFlat(true);
            b->setAccessibleName(b->text());
            connect(b, &QPushButton::clicked, this, std::move(fn));
            row->addWidget(b);
        };
        button(QStringLiteral("closeSelection"), "cancel", [this] { m_model->setSelectionMode(false); markNeedsBuild(); });
        row->addStretch(1);
        button(QStringLiteral("downloadSelected"), "download", [this] { downloadSelected(); });
        button(QStringLiteral("deleteSelected"), "delete", [this] { deleteSelected(); });
        s->addWidget(bar);
        s->setFixedHeight(60);
    });
    headers->setCurrentIndex(m_model->selectionMode() ? 1 : 0);

    auto *body = context.child<QStackedWidget>(QStringLiteral("body"), column, [&](QStackedWidget *s) {
        s->addWidget(new LoadingWidget(s));
        s->addWidget(new EmptyDataWidget(s));
        m_list = new PullToRefreshList(s);
        m_list->setController(refresh);
        m_list->setModel(m_model);
        QListView *v = m_list->view();
        v->setItemDelegate(new CloudDownloadChildDelegate(m_model, v));
        v->setUniformItemSizes(true);
        v->setSelectionMode(QAbstractItemView::NoSelection);
        v->setAccessibleName(m_folder ? m_folder->getFileTitle() : QString());
        v->viewport()->installEventFilter(this);
        v->installEventFilter(this);
        m_list->setOnRefresh([this, refresh] {
            auto holderPtr = container().notifier(cloudDownloadFolderChildStateProvider).shared_from_this();
            spawn([](auto h, Json p, QPointer<RefreshController> c) -> QCoro::Task<> {
                const RefreshResult r = co_await h->refresh(std::move(p));
                if (c)
                    c->finishRefresh(r);
            }(holderPtr, params(), QPointer<RefreshController>(refresh)));
        });
        s->addWidget(m_list);
    });
    if (children.revision != m_applied || m_applied == 0) {
        // Only this folder's children: a list another page loaded waits for this page's refresh.
        if (m_folder && holder.folderId() == m_folder->id())
            m_model->apply(children);
        m_applied = children.revision;
    }
    if (!holder.noMore)
        m_list->setOnLoad([this, refresh] {
            auto holderPtr = container().notifier(cloudDownloadFolderChildStateProvider).shared_from_this();
            spawn([](auto h, Json p, QPointer<RefreshController> c) -> QCoro::Task<> {
                const RefreshResult r = co_await h->loadMore(std::move(p));
                if (c)
                    c->finishLoad(r);
            }(holderPtr, params(), QPointer<RefreshController>(refresh)));
        });
    else
        m_list->setOnLoad({});
    const bool ours = m_folder && holder.folderId() == m_folder->id();
    body->setCurrentIndex(!ours || holder.loading ? 0 : (m_model->rowCount() == 0 ? 1 : 2));
    context.useEffect([this] {
        this->refresh();
        return std::function<void()>();
    });
}

bool StreamCloudFileChildPage::eventFilter(QObject *watched, QEvent *event)
{
    QListView *v = view();
    if (!v || (watched != v->viewport() && watched != v))
        return BaseStateWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease && watched == v->viewport()) {
        auto *e = static_cast<QMouseEvent *>(event);
        const QModelIndex i = v->indexAt(e->position().toPoint());
        if (!i.isValid() || e->button() != Qt::LeftButton)
            return false;
        if (e->modifiers() & Qt::ControlModifier) {
            longPressRow(i.row());
        } else if (!m_model->selectionMode()
                   && e->position().x() >= v->viewport()->width() - kTrailingWidth) {
            if (m_model->rowAt(i.row())->isFinish())
                spawn(onMore(m_model->rowAt(i.row())));
        } else {
            tapRow(i.row());
        }
        return true;
    }
    if (event->type() == QEvent::ContextMenu && watched == v->viewport()) {
        const QModelIndex i = v->indexAt(static_cast<QContextMenuEvent *>(event)->pos());
        if (i.isValid())
            longPressRow(i.row());
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == v) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Escape && m_model->selectionMode()) {
            m_model->setSelectionMode(false);
            markNeedsBuild();
            return true;
        }
    }
    return false;
}

void StreamCloudFileChildPage::tapRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (m_model->selectionMode()) {
        m_model->toggle(row);
        return;
    }
    spawn(onTap(m_model->rowAt(row)));
}

void StreamCloudFileChildPage::longPressRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (!m_model->selectionMode()) {
        m_model->setSelectionMode(true);
        markNeedsBuild();
    }
    m_model->toggle(row);
}

QCoro::Task<void> StreamCloudFileChildPage::onTap(CloudDownloadRow child)
{
    QPointer<StreamCloudFileChildPage> self(this);
    if (child->isFolder()) {
        co_await NavigationExt::to(this, new StreamCloudFileChildPage(child));
        co_return;
    }
    if (child->isFinish()) {
        auto opener = container().read(openCloudFileExecutorProvider);
        if (FileUtils::getFileType(child->getFileTitle()) == FileType::video) {
            QList<CloudDownloadRow> finished;
            for (const CloudDownloadRow &r : m_model->rows())
                if (r->isFinish())
                    finished.push_back(r);
            co_await CloudFileUtils::openListVideo(*opener, this, finished, *child);
        } else {
            co_await opener->openFile(this, child);
        }
        co_return;
    }
    const auto &sheet = StreamCloudFilePlugs::instance().cloudDownloadSheet;
    if (!sheet)
        co_return;
    const std::optional<bool> remove = co_await sheet(this, *child);
    if (!self || !remove || !*remove)
        co_return;
    auto transfers = container().read(transferViewModelProvider);
    QStringList fids;
    fids.push_back(child->record().fid);
    std::optional<QString> loadingText = i18nText("deleteing");
    QCoro::Task<ResponseResult> call = transfers->cloudDownloadOperation(fids, 1);
    const ResponseResult r = co_await LoadingHelper::showLoading(std::move(call), loadingText);
    if (self && r.success)
        refresh();
}

QCoro::Task<void> StreamCloudFileChildPage::onMore(CloudDownloadRow child)
{
    QPointer<StreamCloudFileChildPage> self(this);
    const auto &sheet = StreamCloudFilePlugs::instance().finishedSheet;
    if (!sheet)
        co_return;
    const std::optional<bool> answer = co_await sheet(this, child, m_folder);
    if (self && answer)
        refresh();
}

void StreamCloudFileChildPage::downloadSelected()
{
    auto handOff = container().read(downloadHandOffProvider);
    for (const CloudDownloadRow &child : m_model->selected())
        handOff->addAwiatDownloadTask(child, m_folder);
    m_model->setSelectionMode(false);
    markNeedsBuild();
}

void StreamCloudFileChildPage::deleteSelected()
{
    spawn(onDelete(m_model->selected()));
    m_model->setSelectionMode(false);
    markNeedsBuild();
}

QCoro::Task<void> StreamCloudFileChildPage::onDelete(QList<CloudDownloadRow> selected)
{
    QPointer<StreamCloudFileChildPage> self(this);
    if (selected.isEmpty())
        co_return;
    auto confirmed = std::make_shared<std::optional<bool>>();
    auto option = std::make_shared<int>(0);
    auto answer = [confirmed, option](bool ok, int on) {
        *confirmed = ok;
        *option = on;
    };
    const QString title = deleteTitle(selected.size());
    QCoro::Task<> asking = showCenterDoubleCustomeleteDialog(this, answer, i18nText("isDeleteCloudFile"), title);
    co_await std::move(asking);
    if (!self || !confirmed->value_or(false))
        co_return;
    QStringList ids;
    for (const CloudDownloadRow &r : selected)
        ids.push_back(QString::number(r->record().uploadId));
    auto transfers = container().read(transferViewModelProvider);
    QCoro::Task<ResponseResult> call = transfers->deleteUploadTasks(ids, deleteOption(*option == 1));
    const ResponseResult r = co_await std::move(call);
    if (self && r.success) {
        auto holder = container().notifier(cloudDownloadFolderChildStateProvider).shared_from_this();
        co_await holder->refresh(params());
    }
}

} // namespace qv
