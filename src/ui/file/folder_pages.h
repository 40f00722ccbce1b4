// The pages of one cloud folder: the routed page of "/file/fileChild" (rows in the shared holder
// folderChildCloudFileListStateNotifierProvider) and the pushed page of every folder opened
// inside a folder page (rows of its own). Both page by 30, show the rows in the stored sort
// order, select rows for delete, star and move, and take files dropped from the desktop as
// uploads into the folder shown.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/guarded_task.h"
#include "framework/state.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/file/paged_list_state.h"
#include "widget/paged_list_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <functional>

class QToolButton;

namespace qv {

class CrossFadeHeader;

// A file dropped on a folder page, as the upload call takes it.
struct DroppedFile {
    QString path;
    QString name; // the part of the path after the last "/"
    qint64 size = 0;
};
// The upload of one dropped file into folderId: the upload manager's task (defaultDropUpload),
// replaceable in tests. Empty, the pages accept no drop.
using DropUploadCall =
    std::function<QCoro::Task<>(QWidget *context, DroppedFile file, qint64 folderId, QString parentFolder)>;
DropUploadCall defaultDropUpload();
extern const Provider<DropUploadCall> folderDropUploadSeam;

// The record of a row, whatever object carries it.
CloudFileData recordOf(const CloudFile &file);
// The row with its star flipped, and with another title.
CloudFileRow withStarFlipped(const CloudFileRow &row);
CloudFileRow withTitle(const CloudFileRow &row, const QString &title);

// Opens a file row of a list: a video plays with the list's videos as its play list, starting at
// it; anything else goes to the file opener.
void openCloudFileRow(QWidget *context, ProviderContainer &container, const QList<CloudFileRow> &rows,
                      const CloudFileRow &row);

class CloudFolderPage : public PagedListPage
{
    Q_OBJECT
public:
    ~CloudFolderPage() override;

    const FolderHandle &folder() const { return m_folder; }
    // A folder of a cloud download task: no menu, no drops, name order.
    bool isCloudDownloadFolder() const;

    CloudFileListModel *model() const { return m_model; }
    CloudFileSelection *selection() const { return m_selection; }
    CloudFileList *list() const { return m_list; }
    CloudFileListHeader *selectionHeader() const { return m_selectionHeader; }
    QToolButton *menuButton() const { return m_menuButton; }
    // The "+" of the header (none in a cloud-download folder, and on pages that make their own).
    QToolButton *addButton() const { return m_addButton; }

    // The operations of the selection header.
    virtual QList<SelectionOperation> operations() const = 0;
    // What a row's operation sheet reported (rename carries the new title, error a text).
    void onSheetResult(const CloudFileRow &row, CloudFileOperationAction action, const QString &value);
    // The selection header's report.
    virtual QCoro::Task<> onSelection(QList<CloudFileRow> rows, SelectionOperation op);
    // The menu ("多选", "排序", "搜索") and what a choice does.
    GuardedTask<> openMenu();
    GuardedTask<> menuChosen(int index);
    // Opens a row: a folder is pushed as a new page, a file goes to the file opener.
    virtual void openRow(const CloudFileRow &row);
    // The row's operation sheet (its "more", right-click or the Menu key).
    void openSheet(const CloudFileRow &row);
    // The "+": the add-task sheet for this folder; its new-folder entry makes a folder inside it.
    GuardedTask<> addTask();
    // The files dropped, in order.
    GuardedTask<> dropFiles(QList<QUrl> urls);
    // The order rows are shown in now.
    CloudFileListModel::Less currentOrder() const;

protected:
    explicit CloudFolderPage(FolderHandle folder, QWidget *parent = nullptr);

    virtual bool routed() const = 0;
    // The first load of the folder, after the first build; what it ended with.
    virtual QCoro::Task<RefreshResult> loadFolder() = 0;
    QCoro::Task<RefreshResult> pullRefresh() override = 0;
    // The rows again where no pull asked (an upload landed); by default as a pull.
    virtual QCoro::Task<RefreshResult> reloadRows() { return pullRefresh(); }
    virtual QCoro::Task<RefreshResult> pullLoad() = 0;
    virtual bool isLoading() const = 0;
    virtual bool hasNoMore() const = 0;
    virtual void updateRows(const QList<CloudFileRow> &rows) = 0;
    virtual void removeRows(const QList<CloudFileRow> &rows) = 0;
    // Whether the header has the menu (made once, at the first build).
    virtual bool showsMenu() const { return !isCloudDownloadFolder(); }
    // The rows the in-folder search lists before its first search: by default those shown.
    virtual QList<CloudFileRow> rowsForSearch() const { return m_model->rows(); }
    // Header actions after the menu, made once (by default the "+", unless in a cloud-download
    // folder); and what a page adds once its widgets exist.
    virtual QList<QWidget *> extraHeaderActions();
    // A folder was made inside this one through the "+".
    virtual QCoro::Task<> folderMade() = 0;
    virtual void widgetsMade() { }

    void buildWidget(BuildContext &context, WidgetRef &ref) final;
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    // A reload asks as a pull does; the first load is loadFolder's.
    QCoro::Task<RefreshResult> fetchFirst() override { return pullRefresh(); }
    QCoro::Task<RefreshResult> fetchNext() override { return pullLoad(); }
    void startLoading() final;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Shows loading, empty or the list, and offers the pull-up while there are more pages.
    void showState();

private:
    Paging paging() const;
    GuardedTask<> firstLoad();
    // An upload landed in this folder: load it again (after the selection, while one is made).
    void uploadLanded();
    GuardedTask<> reloadLanded();
    GuardedTask<> runSelection(QList<CloudFileRow> rows, SelectionOperation op);

    FolderHandle m_folder;
    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    CloudFileListHeader *m_selectionHeader = nullptr;
    CrossFadeHeader *m_header = nullptr;
    QToolButton *m_menuButton = nullptr;
    QToolButton *m_addButton = nullptr;
    bool m_started = false;
    bool m_landedWhileSelecting = false;
    ProviderSubscription m_landings;
};

// The routed page of "/file/fileChild".
class CloudFileChildPage : public CloudFolderPage
{
    Q_OBJECT
public:
    explicit CloudFileChildPage(FolderHandle folder, QWidget *parent = nullptr);
    QList<SelectionOperation> operations() const override;

protected:
    bool routed() const override { return true; }
    QCoro::Task<RefreshResult> loadFolder() override;
    QCoro::Task<RefreshResult> pullRefresh() override;
    QCoro::Task<RefreshResult> pullLoad() override;
    bool isLoading() const override;
    bool hasNoMore() const override;
    void updateRows(const QList<CloudFileRow> &rows) override;
    void removeRows(const QList<CloudFileRow> &rows) override;
    QCoro::Task<> folderMade() override;

private:
    FolderChildCloudFileListStateNotifierProvider &holder() const;
    void reloadHolder();
    ProviderSubscription m_rows;
};

// A folder page pushed on the navigator; it keeps its rows itself.
class CloudFileChildsPage : public CloudFolderPage, public PullRefreshFamily
{
    Q_OBJECT
public:
    explicit CloudFileChildsPage(FolderHandle folder, QWidget *parent = nullptr);
    QList<SelectionOperation> operations() const override;

    GuardedTask<RefreshResult> refresh();
    // A refresh that shows the loading placeholder while it runs.
    GuardedTask<RefreshResult> resetRefresh();
    GuardedTask<RefreshResult> loadMore();
    void updates(const QList<CloudFileRow> &files) { updateRows(files); }
    void removes(const QList<CloudFileRow> &files) { removeRows(files); }

protected:
    bool routed() const override { return false; }
    QCoro::Task<RefreshResult> loadFolder() override;
    // A pull shows the loading placeholder while it runs (resetRefresh).
    QCoro::Task<RefreshResult> pullRefresh() override;
    // Without the placeholder: the rows stay until the new ones come.
    QCoro::Task<RefreshResult> reloadRows() override;
    QCoro::Task<RefreshResult> pullLoad() override;
    bool isLoading() const override { return loading; }
    bool hasNoMore() const override { return noMore; }
    void updateRows(const QList<CloudFileRow> &rows) override;
    void removeRows(const QList<CloudFileRow> &rows) override;
    QCoro::Task<> folderMade() override;

private:
};

} // namespace qv
