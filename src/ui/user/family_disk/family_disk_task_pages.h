// The family disk's cloud-download task pages: the task list of the family's cloud-download folder
// ("/myFamilyDiskTask") and the contents of one folder task ("/myFamilyDiskTask/myFamilyDiskTaskChild"),
// both with an administrator flag; and the folder's tile for the transfer tab's task list.
// Everybody opens, plays and downloads finished tasks; administrators delete.
//
// Rows are a list model keyed by the task's upload id (unfinished tasks share no file id) with a
// painted row; selection mode has its own header with download and, for administrators, delete.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/refresh_controller.h"
#include "framework/state.h"
#include "framework/ui/base_state_widget.h"
#include "ui/file/paged_list_state.h"

#include <QAbstractListModel>
#include <QAbstractButton>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace qv {

class CrossFadeHeader;
class PullToRefreshList;

// The task sheets of the transfer screens. Unset, an unfinished task's tap and a row's "更多" do
// nothing. The cloud-download sheet answers true for delete; the task sheet true when it acted.
using FamilyCloudDownloadSheet = std::function<QCoro::Task<bool>(QWidget *context, CloudDownloadFile task)>;
FamilyCloudDownloadSheet &familyCloudDownloadSheet();
using FamilyTaskEntitySheet = std::function<QCoro::Task<std::optional<bool>>(
    QWidget *context, CloudDownloadFile task, QList<UploadTaskOperation> operations, CloudFileRow parent, bool isNeedShare)>;
FamilyTaskEntitySheet &familyTaskEntitySheet();

class FamilyTaskListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { FinishedRole = Qt::UserRole + 1, DetailRole, SelectedRole, MoreEnabledRole };
    using QAbstractListModel::QAbstractListModel;

    // Same tasks in the same order: dataChanged for the rows that changed; otherwise a new list.
    void setRows(const QList<CloudDownloadFile> &rows);
    const QList<CloudDownloadFile> &rows() const { return m_rows; }
    const CloudDownloadFile &task(int row) const { return m_rows.at(row); }
    void setAdmin(bool admin) { m_admin = admin; }

    // Selection, kept by upload id.
    bool selecting() const { return m_selecting; }
    void setSelecting(bool on);
    void toggle(int row);
    void selectAll(bool on);
    // The selected tasks in the order they were selected.
    QList<CloudDownloadFile> selected() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Whether a row's "更多" is enabled: finished, or the administrator.
    static bool moreEnabled(const CloudDownloadFile &task, bool admin) { return task.isFinish() || admin; }

Q_SIGNALS:
    void selectionChanged();

private:
    QList<CloudDownloadFile> m_rows;
    QList<qint64> m_picked;
    bool m_selecting = false;
    bool m_admin = false;
};

class FamilyTaskDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kMoreWidth = 48;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class FamilyDiskCloudDownloadTaskPageBase : public BaseStateWidget
{
    Q_OBJECT
public:
    bool isAdmin() const { return m_admin; }
    FamilyTaskListModel *model() const { return m_model; }
    QListView *view() const;
    QWidget *selectionHeader() const { return m_selectionHeader; }
    // 0 loading, 1 empty, 2 the list.
    int shownState() const;

    // A press on a row (toggles while selecting), its "更多", a long press.
    void tapRow(int row);
    QCoro::Task<> moreRow(int row);
    void longPressRow(int row);
    QCoro::Task<> onTap(CloudDownloadFile task);
    QCoro::Task<> onDelete(QList<CloudDownloadFile> tasks);
    QCoro::Task<> onSelection(bool deleting);

protected:
    FamilyDiskCloudDownloadTaskPageBase(bool isAdmin, QWidget *parent);

    virtual QString title() const = 0;
    virtual void startLoading() = 0;
    virtual QCoro::Task<RefreshResult> pullRefresh() = 0;
    virtual QCoro::Task<RefreshResult> pullLoad() = 0;
    virtual bool isLoading() const = 0;
    virtual bool hasNoMore() const = 0;
    // The operations of a row's sheet and the parent passed with them.
    virtual QList<UploadTaskOperation> moreOperations(const CloudDownloadFile &task) const = 0;
    virtual CloudFileRow moreParent(const CloudDownloadFile &task) const = 0;
    virtual void afterMore(bool acted) = 0;

    void buildWidget(BuildContext &context, WidgetRef &ref) final;
    void showRows(const QList<CloudDownloadFile> &rows);
    void showState();

private:
    void makeWidgets(BuildContext &context);
    QCoro::Task<> refreshPulled();
    QCoro::Task<> loadPulled();
    void updateSelectionHeader();

    bool m_admin;
    FamilyTaskListModel *m_model;
    QStackedWidget *m_stack = nullptr;
    PullToRefreshList *m_list = nullptr;
    CrossFadeHeader *m_header = nullptr;
    QWidget *m_selectionHeader = nullptr;
    QLabel *m_count = nullptr;
    RefreshController *m_refresh = nullptr;
    std::unique_ptr<TimerHandle> m_hold;
    int m_pressed = -1;
    bool m_held = false;
    bool m_started = false;

    bool eventFilter(QObject *watched, QEvent *event) override;
};

class FamilyDiskCloudDownloadTaskPage : public FamilyDiskCloudDownloadTaskPageBase
{
    Q_OBJECT
public:
    FamilyDiskCloudDownloadTaskPage(CloudFileRow folder, bool isAdmin, QWidget *parent = nullptr);

protected:
    QString title() const override;
    void startLoading() override;
    QCoro::Task<RefreshResult> pullRefresh() override;
    QCoro::Task<RefreshResult> pullLoad() override;
    bool isLoading() const override;
    bool hasNoMore() const override;
    QList<UploadTaskOperation> moreOperations(const CloudDownloadFile &task) const override;
    CloudFileRow moreParent(const CloudDownloadFile &task) const override;
    void afterMore(bool acted) override;

private:
    CloudFileRow m_folder;
    ProviderSubscription m_rows;
};

// The contents of one folder task, by name, 30 a page.
class FamilyDiskCloudDownloadTaskChildPage : public FamilyDiskCloudDownloadTaskPageBase, public PullRefreshFamily
{
    Q_OBJECT
public:
    FamilyDiskCloudDownloadTaskChildPage(CloudDownloadFile folderTask, bool isAdmin, QWidget *parent = nullptr);
    QCoro::Task<RefreshResult> refresh();
    QCoro::Task<RefreshResult> loadMore();

protected:
    QString title() const override;
    void startLoading() override;
    QCoro::Task<RefreshResult> pullRefresh() override { return refresh(); }
    QCoro::Task<RefreshResult> pullLoad() override { return loadMore(); }
    bool isLoading() const override { return loading; }
    bool hasNoMore() const override { return noMore; }
    QList<UploadTaskOperation> moreOperations(const CloudDownloadFile &task) const override;
    CloudFileRow moreParent(const CloudDownloadFile &task) const override;
    void afterMore(bool acted) override;

private:
    CloudDownloadFile m_folderTask;
    QList<CloudDownloadFile> m_rows;
    quint64 m_serial = 0;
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
