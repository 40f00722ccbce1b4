// The transfer tab ("/myTransfer"): this device's running uploads and the service's transfer
// records (finished uploads, cloud download tasks) in one list, newest first. Rows are opened,
// downloaded, starred and deleted through their sheets or in multi-selection; the header clears
// uploads and opens the add-task sheet; files dropped on the tab are uploaded into the main
// upload folder, torrent files open the link page. While nobody is signed in the tab shows the
// loading placeholder; while rows are being selected it offers no pulls.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/guarded_task.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/transfer/transfer_rows.h"
#include "widget/paged_list_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

class QToolButton;

namespace qv {

class CrossFadeHeader;

class TransferPage : public PagedListPage
{
    Q_OBJECT
public:
    explicit TransferPage(QWidget *parent = nullptr);
    ~TransferPage() override;

    // The rows shown: the family disk's cloud-download folder first, then running uploads and the
    // task list, newest first.
    static QList<CloudFileRow> combinedRows(const QList<CloudFileData> &running, const QList<CloudFileRow> &tasks);

    CloudFileListModel *model() const { return m_model; }
    CloudFileSelection *selection() const { return m_selection; }
    CloudFileList *list() const { return m_list; }
    QToolButton *clearButton() const { return m_clear; }

    // The groups of a delete: cloud download tasks, running uploads, finished uploads.
    struct DeleteGroups {
        QList<CloudFileRow> cloudTasks;
        QList<CloudFileRow> running;
        QList<CloudFileRow> finished;
        int count() const { return int(cloudTasks.size() + running.size() + finished.size()); }
    };
    static DeleteGroups sortForDelete(const QList<CloudFileRow> &rows);
    // Asks, then deletes.
    GuardedTask<> deleteRows(QList<CloudFileRow> rows);
    // What "确定" does.
    QCoro::Task<> deleteConfirmed(DeleteGroups groups, bool deleteCloudFile);
    // The clear sheet's entries (0 running uploads, 1 all records) and what a confirmed one does.
    QList<int> clearChoices() const;
    QCoro::Task<> clearConfirmed(int choice);
    GuardedTask<> openClearSheet();

    GuardedTask<> onTap(CloudFileRow row);
    GuardedTask<> onMore(CloudFileRow row);
    QCoro::Task<> onSelection(QList<CloudFileRow> rows, SelectionOperation op);
    // The dropped files, in order.
    GuardedTask<> dropFiles(QList<QUrl> urls);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    QWidget *makeHeader() override;
    // The style's gap under the header, as this screen has always had.
    int headerSpacing() const override { return -1; }
    QWidget *makeEmpty() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    // The task list's pages; a failed request leaves the rows as they are.
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;
    // No pulls while rows are being selected.
    bool offersPulls() const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void openTorrent(const QString &path);
    // The family disk's folder row is its own tile, put over the list's row.
    void placeFamilyTile();

    RowKeys m_keys;
    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    CloudFileListHeader *m_selectionHeader = nullptr;
    CrossFadeHeader *m_header = nullptr;
    QToolButton *m_clear = nullptr;
    QList<CloudFileData> m_running;
    QPointer<QWidget> m_familyTile;
    CloudFileRow m_familyRow;
};

} // namespace qv
