#include "ui/album/album_pages.h"

#include "framework/async.h"
#include "framework/ui/pull_to_refresh.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "ui/album/album_providers.h"
#include "ui/header/default_appbar.h"
#include "utils/sort_util.h"
#include "widget/placeholder_widgets.h"

#include <QFrame>
#include <QListView>
#include <QVBoxLayout>

namespace qv {

namespace {

// The list control of both pages; onFolder runs for a folder row's tap.
PullToRefreshList *makeList(BuildContext &context, QVBoxLayout *column, RefreshController *refresh,
                            AlbumChildListModel *&model, QWidget *owner,
                            std::function<void(const CloudFileData &)> onFolder)
{
    return context.child<PullToRefreshList>(QStringLiteral("list"), column, [&](PullToRefreshList *l) {
        l->setController(refresh);
        model = new AlbumChildListModel([](const CloudFileData &f) { return f.getFileId(); }, l);
        model->setRowText([](const CloudFileData &f) { return f.getFileTitle(); });
        l->setModel(model);
        l->view()->setItemDelegate(new AlbumChildRows(l->view()));
        l->view()->setMouseTracking(true);
        l->view()->setSelectionMode(QAbstractItemView::NoSelection);
        l->view()->setAccessibleName(owner->accessibleName());
        QObject::connect(l->view(), &QListView::clicked, owner, [onFolder](const QModelIndex &index) {
            if (!index.isValid())
                return;
            const CloudFileData &f = static_cast<const AlbumChildListModel *>(index.model())->at(index.row());
            if (f.fileType() == FileType::folder)
                onFolder(f);
        });
    });
}

} // namespace

namespace {

QCoro::Task<> pushPage(QPointer<QWidget> context, QWidget *screen)
{
    if (!context) {
        delete screen;
        co_return;
    }
    co_await NavigationExt::to(context, screen);
}

} // namespace

void openAlbumFolder(QWidget *context, QWidget *page)
{
    spawn(pushPage(QPointer<QWidget>(context), page));
}

// ---- album page -----------------------------------------------------------------------------

AlbumDetailsPage::AlbumDetailsPage(AlbumData album, QWidget *parent, ProviderContainer *container)
    : BaseStateWidget(parent, container), m_album(std::move(album))
{
    setAccessibleName(m_album.title);
}

void AlbumDetailsPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    QList<CloudFileData> rows = ref.watch(albumChildProviders);
    const auto &holder = ref.notifier(albumChildProviders);
    // Title order at every build, whatever order the pages came in.
    SortUtil::sortName(rows);
    auto *refresh = context.useRefreshController();
    QPointer<AlbumDetailsPage> self(this);
    context.useEffect([self] {
        if (self)
            spawn(self->refresh(QPointer<RefreshController>()));
        return std::function<void()>();
    });
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    context.useMemo<bool>([&] {
        column->insertWidget(0, defaultAppbar(this, m_album.title, {.isNeedBack = true}));
        return true;
    });
    auto *loading = context.child<LoadingWidget>(QStringLiteral("loading"), column);
    auto *empty = context.child<EmptyDataWidget>(QStringLiteral("empty"), column);
    m_list = makeList(context, column, refresh, m_model, this, [self](const CloudFileData &f) {
        if (self)
            openAlbumFolder(self, new AlbumCloudFileChildPage(makeFolderHandle(f)));
    });
    m_list->setOnRefresh([self, refresh] {
        if (self)
            spawn(self->refresh(QPointer<RefreshController>(refresh)));
    });
    if (holder.noMore)
        m_list->setOnLoad({});
    else
        m_list->setOnLoad([self, refresh] {
            if (self)
                spawn(self->loadMore(QPointer<RefreshController>(refresh)));
        });
    m_model->setList(rows, false);
    loading->setVisible(holder.loading);
    empty->setVisible(!holder.loading && rows.isEmpty());
    m_list->setVisible(!holder.loading && !rows.isEmpty());
}

QCoro::Task<void> AlbumDetailsPage::refresh(QPointer<RefreshController> controller)
{
    QPointer<AlbumDetailsPage> self(this);
    auto &holder = container().notifier(albumChildProviders);
    Json params{{"type", 0}, {"album_id", m_album.id}};
    const RefreshResult result = co_await holder.refresh(std::move(params));
    if (controller)
        controller->finishRefresh(result);
    if (self)
        self->markNeedsBuild();
}

QCoro::Task<void> AlbumDetailsPage::loadMore(QPointer<RefreshController> controller)
{
    QPointer<AlbumDetailsPage> self(this);
    auto &holder = container().notifier(albumChildProviders);
    Json params{{"type", 0}, {"album_id", m_album.id}};
    const RefreshResult result = co_await holder.loadMore(std::move(params));
    if (controller)
        controller->finishLoad(result);
    if (self)
        self->markNeedsBuild();
}

// ---- folder page ----------------------------------------------------------------------------

AlbumCloudFileChildPage::AlbumCloudFileChildPage(FolderHandle folder, QWidget *parent, ProviderContainer *container)
    : BaseStateWidget(parent, container), m_folder(std::move(folder))
{
    setAccessibleName(m_folder->getFileTitle());
}

QWidget *AlbumCloudFileChildPage::folderPage(FolderHandle folder)
{
    return new AlbumCloudFileChildPage(std::move(folder));
}

void AlbumCloudFileChildPage::showEvent(QShowEvent *event)
{
    BaseStateWidget::showEvent(event);
    // First shown, or shown again after another folder used the one holder.
    if (!m_started || container().notifier(albumChildsInChildsProvider).scope() != folderId()) {
        m_started = true;
        spawn(refresh(QPointer<RefreshController>()));
    }
}

void AlbumCloudFileChildPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    const QList<CloudFileData> held = ref.watch(albumChildsInChildsProvider);
    const auto &holder = ref.notifier(albumChildsInChildsProvider);
    const bool mine = holder.scope() == folderId();
    const QList<CloudFileData> rows = mine ? held : QList<CloudFileData>();
    const bool loading = holder.loading || !mine;
    auto *refresh = context.useRefreshController();
    QPointer<AlbumCloudFileChildPage> self(this);
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    context.useMemo<bool>([&] {
        column->insertWidget(0, defaultAppbar(this, m_folder->getFileTitle(), {.isNeedBack = true}));
        return true;
    });
    auto *loadingWidget = context.child<LoadingWidget>(QStringLiteral("loading"), column);
    auto *empty = context.child<EmptyDataWidget>(QStringLiteral("empty"), column);
    m_list = makeList(context, column, refresh, m_model, this, [self](const CloudFileData &f) {
        if (self)
            openAlbumFolder(self, self->folderPage(makeFolderHandle(f)));
    });
    m_list->setOnRefresh([self, refresh] {
        if (self)
            spawn(self->refresh(QPointer<RefreshController>(refresh)));
    });
    if (holder.noMore || !mine)
        m_list->setOnLoad({});
    else
        m_list->setOnLoad([self, refresh] {
            if (self)
                spawn(self->loadMore(QPointer<RefreshController>(refresh)));
        });
    m_model->setList(rows, false);
    loadingWidget->setVisible(loading);
    empty->setVisible(!loading && rows.isEmpty());
    m_list->setVisible(!loading && !rows.isEmpty());
}

QCoro::Task<void> AlbumCloudFileChildPage::refresh(QPointer<RefreshController> controller)
{
    QPointer<AlbumCloudFileChildPage> self(this);
    auto &holder = container().notifier(albumChildsInChildsProvider);
    Json params{{"folderId", folderId()}};
    const RefreshResult result = co_await holder.refresh(std::move(params));
    if (controller)
        controller->finishRefresh(result);
    if (self)
        self->markNeedsBuild();
}

QCoro::Task<void> AlbumCloudFileChildPage::loadMore(QPointer<RefreshController> controller)
{
    QPointer<AlbumCloudFileChildPage> self(this);
    auto &holder = container().notifier(albumChildsInChildsProvider);
    Json params{{"folderId", folderId()}};
    const RefreshResult result = co_await holder.loadMore(std::move(params));
    if (controller)
        controller->finishLoad(result);
    if (self)
        self->markNeedsBuild();
}

} // namespace qv
