/*
 * Shows the contents of an album, and of the folders in it, as paged lists. fetchFirst and
 * fetchNext ask a holder for rows, and buildWidget passes what the holder has to m_model. Tapping
 * a folder row makes a new folder page, which openAlbumFolder pushes. Folder pages of every depth
 * share one holder, so each compares the holder's scope with its own folder id before it shows
 * rows or decides that no load is needed.
 */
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

// The list control of both pages; onFolder runs for a folder row's tap, through a connection
// to owner (never after owner is gone).
PullToRefreshList *makeAlbumChildList(QWidget *owner, AlbumChildListModel *&model,
                                      std::function<void(const CloudFileData &)> onFolder)
{
    auto *l = new PullToRefreshList;
    l->setObjectName(QStringLiteral("list"));
    // The model is a child of the list and is deleted with it; the page gets the pointer through
    // the reference so that buildWidget can fill it.
    model = new AlbumChildListModel([](const CloudFileData &f) { return f.getFileId(); }, l);
    model->setRowText([](const CloudFileData &f) { return f.getFileTitle(); });
    l->setModel(model);
    l->view()->setItemDelegate(new AlbumChildRows(l->view()));
    l->view()->setMouseTracking(true);
    l->view()->setSelectionMode(QAbstractItemView::NoSelection);
    // The name is read once, here, so the page must have set its own before the list is made; both
    // constructors do.
    l->view()->setAccessibleName(owner->accessibleName());
    QObject::connect(l->view(), &QListView::clicked, owner, [onFolder](const QModelIndex &index) {
        if (!index.isValid())
            return;
        const CloudFileData &f = static_cast<const AlbumChildListModel *>(index.model())->at(index.row());
        if (f.fileType() == FileType::folder)
            onFolder(f);
    });
    return l;
}

} // namespace

namespace {

// The arguments are taken by value because the coroutine can outlive the call that started it.
QCoro::Task<> pushPage(QPointer<QWidget> context, QWidget *screen)
{
    // Without a context there is nowhere to push the page, and as it has no parent yet, it has to
    // be deleted here.
    if (!context) {
        delete screen;
        co_return;
    }
    co_await NavigationExt::to(context, screen);
}

} // namespace

// Takes over the page and returns without waiting for the push to end.
void openAlbumFolder(QWidget *context, QWidget *page)
{
    spawn(pushPage(QPointer<QWidget>(context), page));
}

// ---- album page -----------------------------------------------------------------------------

AlbumDetailsPage::AlbumDetailsPage(AlbumData album, QWidget *parent, ProviderContainer *container)
    : KeyedListPage(parent, container), m_album(std::move(album))
{
    setAccessibleName(m_album.title);
}

void AlbumDetailsPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // This is a copy, so sorting it leaves the holder's list in the order it was fetched.
    QList<CloudFileData> rows = ref.watch(albumChildProviders);
    const auto &holder = ref.notifier(albumChildProviders);
    // Title order at every build, whatever order the pages came in.
    SortUtil::sortName(rows);
    buildPage(context, {.loading = holder.loading, .noMore = holder.noMore, .empty = rows.isEmpty()});
    m_model->setList(rows, false);
}

QWidget *AlbumDetailsPage::makeHeader()
{
    return defaultAppbar(this, m_album.title, {.isNeedBack = true});
}

QWidget *AlbumDetailsPage::makeList(PullToRefreshList *&pull)
{
    return pull = makeAlbumChildList(this, m_model, [this](const CloudFileData &f) {
               openAlbumFolder(this, new AlbumCloudFileChildPage(makeFolderHandle(f)));
           });
}

QCoro::Task<RefreshResult> AlbumDetailsPage::fetchFirst()
{
    // The album_id key is also the holder's scope key, so it must be spelled the same here, in
    // fetchNext and in the provider; a missing key would give scope 0 for any album.
    return container().notifier(albumChildProviders).refresh(Json{{"type", 0}, {"album_id", m_album.id}});
}

QCoro::Task<RefreshResult> AlbumDetailsPage::fetchNext()
{
    return container().notifier(albumChildProviders).loadMore(Json{{"type", 0}, {"album_id", m_album.id}});
}

// ---- folder page ----------------------------------------------------------------------------

AlbumCloudFileChildPage::AlbumCloudFileChildPage(FolderHandle folder, QWidget *parent, ProviderContainer *container)
    : KeyedListPage(parent, container), m_folder(std::move(folder))
{
    setAccessibleName(m_folder->getFileTitle());
}

// Folder rows open their page through this virtual method, so a subclass can supply a page type of
// its own.
QWidget *AlbumCloudFileChildPage::folderPage(FolderHandle folder)
{
    return new AlbumCloudFileChildPage(std::move(folder));
}

void AlbumCloudFileChildPage::showEvent(QShowEvent *event)
{
    PagedListPage::showEvent(event);
    // First shown, or shown again after another folder used the one holder.
    if (!m_started || container().notifier(albumChildsInChildsProvider).scope() != folderId()) {
        m_started = true;
        reload();
    }
}

void AlbumCloudFileChildPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    const QList<CloudFileData> held = ref.watch(albumChildsInChildsProvider);
    const auto &holder = ref.notifier(albumChildsInChildsProvider);
    // While the holder serves another folder, its rows and flags say nothing about this one. The
    // page then counts as loading, with no rows and nothing more to fetch, so another folder's
    // files do not appear under this title.
    const bool mine = holder.scope() == folderId();
    const QList<CloudFileData> rows = mine ? held : QList<CloudFileData>();
    const bool loading = holder.loading || !mine;
    buildPage(context, {.loading = loading, .noMore = holder.noMore || !mine, .empty = rows.isEmpty()});
    // makeList sets m_model, so the list must have been made before the rows go in.
    m_model->setList(rows, false);
}

QWidget *AlbumCloudFileChildPage::makeHeader()
{
    return defaultAppbar(this, m_folder->getFileTitle(), {.isNeedBack = true});
}

QWidget *AlbumCloudFileChildPage::makeList(PullToRefreshList *&pull)
{
    return pull = makeAlbumChildList(this, m_model, [this](const CloudFileData &f) {
               openAlbumFolder(this, folderPage(makeFolderHandle(f)));
           });
}

QCoro::Task<RefreshResult> AlbumCloudFileChildPage::fetchFirst()
{
    return container().notifier(albumChildsInChildsProvider).refresh(Json{{"folderId", folderId()}});
}

QCoro::Task<RefreshResult> AlbumCloudFileChildPage::fetchNext()
{
    // The holder refuses this with fail when its scope has moved to another folder, so the rows of
    // two folders do not mix.
    return container().notifier(albumChildsInChildsProvider).loadMore(Json{{"folderId", folderId()}});
}

} // namespace qv
