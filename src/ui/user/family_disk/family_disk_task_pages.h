// The family disk's cloud-download task pages: the task list of the family's cloud-download folder
// ("/myFamilyDiskTask") and the contents of one folder task ("/myFamilyDiskTask/myFamilyDiskTaskChild"),
// both with an administrator flag; and the folder's tile for the transfer tab's task list.
// Everybody opens, plays and downloads finished tasks; administrators delete.
//
// Rows are the transfer tab's cloud-download task rows over a keyed model (unfinished tasks have
// no file id: the task list keys them by upload id, a folder task's contents by task id); in
// selection mode the shared selection header offers download and, for administrators, delete.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/guarded_task.h"
#include "framework/refresh_controller.h"
#include "framework/seam.h"
#include "framework/state.h"
#include "widget/paged_list_page.h"
#include "enmus/enums.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/paged_list_state.h"

#include <QAbstractButton>
#include <QListView>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QStackedWidget;

namespace qv {

class CloudFileListHeader;
class CrossFadeHeader;

// The task sheets of the transfer screens, filled by appWiring. Unset, an unfinished task's tap and
// a row's "更多" do nothing. The cloud-download sheet answers true for delete; the task sheet true
// when it acted.
inline const Seam<QCoro::Task<bool>(QWidget *context, CloudDownloadFile task)> familyCloudDownloadSheetSeam{
    QStringLiteral("familyCloudDownloadSheetSeam")};
inline const Seam<QCoro::Task<std::optional<bool>>(QWidget *context, CloudDownloadFile task,
                                                   QList<UploadTaskOperation> operations, CloudFileRow parent,
                                                   bool isNeedShare)>
    familyTaskEntitySheetSeam{QStringLiteral("familyTaskEntitySheetSeam")};

class FamilyDiskCloudDownloadTaskPageBase : public PagedListPage
{
    Q_OBJECT
public:
    bool isAdmin() const { return m_admin; }
    // Every row is a CloudDownloadFile (cloudDownloadOf).
    CloudFileListModel *model() const { return m_model; }
    CloudFileSelection *selection() const { return m_selection; }
    CloudFileList *list() const { return m_list; }
    QListView *view() const;
    CloudFileListHeader *selectionHeader() const { return m_selectionHeader; }
    // Whether a row's "更多" acts: a finished task, or the administrator's.
    static bool moreEnabled(const CloudDownloadFile &task, bool admin) { return task.isFinish() || admin; }

    // A press on a row (toggles while selecting), its "更多", a long press.
    void tapRow(int row);
    GuardedTask<> moreRow(int row);
    void longPressRow(int row);
    GuardedTask<> onTap(CloudDownloadFile task);
    GuardedTask<> onDelete(QList<CloudDownloadFile> tasks);
    // The selection header's operations, handed back to the page.
    QCoro::Task<> onSelection(QList<CloudFileRow> rows, SelectionOperation op);

protected:
    FamilyDiskCloudDownloadTaskPageBase(bool isAdmin, CloudFileListModel::KeyOf keyOf, QWidget *parent);

    virtual QString title() const = 0;
    // The first load, after the first build.
    virtual void loadTasks() = 0;
    QCoro::Task<RefreshResult> pullRefresh() override = 0;
    virtual QCoro::Task<RefreshResult> pullLoad() = 0;
    virtual bool isLoading() const = 0;
    virtual bool hasNoMore() const = 0;
    // The operations of a row's sheet and the parent passed with them.
    virtual QList<UploadTaskOperation> moreOperations(const CloudDownloadFile &task) const = 0;
    virtual CloudFileRow moreParent(const CloudDownloadFile &task) const = 0;
    virtual void afterMore(bool acted) = 0;

    void buildWidget(BuildContext &context, WidgetRef &ref) final;
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    QCoro::Task<RefreshResult> fetchFirst() override { return pullRefresh(); }
    QCoro::Task<RefreshResult> fetchNext() override { return pullLoad(); }
    void startLoading() final;
    void showState();

private:
    Paging paging() const;

    bool m_admin;
    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    CrossFadeHeader *m_header = nullptr;
    CloudFileListHeader *m_selectionHeader = nullptr;
};

class FamilyDiskCloudDownloadTaskPage : public FamilyDiskCloudDownloadTaskPageBase
{
    Q_OBJECT
public:
    FamilyDiskCloudDownloadTaskPage(CloudFileRow folder, bool isAdmin, QWidget *parent = nullptr);

protected:
    QString title() const override;
    void loadTasks() override;
    QCoro::Task<RefreshResult> pullRefresh() override;
    QCoro::Task<RefreshResult> pullLoad() override;
    bool isLoading() const override;
    bool hasNoMore() const override;
    QList<UploadTaskOperation> moreOperations(const CloudDownloadFile &task) const override;
    CloudFileRow moreParent(const CloudDownloadFile &task) const override;
    void afterMore(bool acted) override;

private:
    void showTasks(const QList<CloudDownloadFile> &tasks);
    CloudFileRow m_folder;
    ProviderSubscription m_rows;
};

// The contents of one folder task, by name, 30 a page: the children list every task folder page
// shares (cloudDownloadFolderChildStateProvider).
class FamilyDiskCloudDownloadTaskChildPage : public FamilyDiskCloudDownloadTaskPageBase
{
    Q_OBJECT
public:
    FamilyDiskCloudDownloadTaskChildPage(CloudDownloadFile folderTask, bool isAdmin, QWidget *parent = nullptr);
    QCoro::Task<RefreshResult> refresh();
    QCoro::Task<RefreshResult> loadMore();

protected:
    QString title() const override;
    void loadTasks() override;
    QCoro::Task<RefreshResult> pullRefresh() override { return refresh(); }
    QCoro::Task<RefreshResult> pullLoad() override { return loadMore(); }
    bool isLoading() const override;
    bool hasNoMore() const override;
    QList<UploadTaskOperation> moreOperations(const CloudDownloadFile &task) const override;
    CloudFileRow moreParent(const CloudDownloadFile &task) const override;
    void afterMore(bool acted) override;

private:
    // Whether the shared list holds this folder's children.
    bool ours() const;
    Json params() const;
    CloudDownloadFile m_folderTask;
    ProviderSubscription m_rows;
};

// The transfer tab's row for the family's cloud-download folder.
class FamilyDiskCloudDownloadFolderItem : public QAbstractButton
{
    Q_OBJECT
public:
    FamilyDiskCloudDownloadFolderItem(CloudFileRow folder, bool isAdmin, QWidget *parent = nullptr);
    // The subtitle for a count of running tasks.
    static QString subtitle(qint64 running);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CloudFileRow m_folder;
    bool m_admin;
};

} // namespace qv
