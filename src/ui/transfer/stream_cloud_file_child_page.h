// The page of a cloud-download task folder ("/file/streamFolderChild", or pushed for a child
// folder): its children as the service holds them, 30 a page, shown in title order as the
// transfer tab shows tasks. A tap plays or opens a finished child, opens a child folder, or offers
// the task sheet of an unfinished one; a long press (or Ctrl+click) starts the selection, whose
// header downloads or deletes the picked children.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/seam.h"
#include "framework/guarded_task.h"
#include "ui/file/cloud_file_list.h"
#include "ui/providers/cloud_download_file_provider.h"
#include "widget/paged_list_page.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QListView;

namespace qv {

class CloudFileListHeader;
class CrossFadeHeader;

// The sheets of the transfer tab this page opens; unwired, a tap on a child opens nothing.
// The task sheet of an unfinished child: true when the child is to be deleted.
inline const Seam<QCoro::Task<std::optional<bool>>(QWidget *context, CloudDownloadFile child)> streamChildTaskSheetSeam{
    QStringLiteral("streamChildTaskSheetSeam")};
// The sheet of a finished child (download, star, share, delete) with the folder as parent; any
// answer means the folder changed.
inline const Seam<QCoro::Task<std::optional<bool>>(QWidget *context, CloudDownloadRow child, CloudDownloadRow folder)>
    streamChildFinishedSheetSeam{QStringLiteral("streamChildFinishedSheetSeam")};

class StreamCloudFileChildPage : public PagedListPage
{
    Q_OBJECT
public:
    explicit StreamCloudFileChildPage(CloudDownloadRow folder, QWidget *parent = nullptr);

    // Title order (code units), ties by task id.
    static bool lessChild(const CloudFile &a, const CloudFile &b);

    const CloudDownloadRow &folder() const { return m_folder; }
    // The children shown; every row is a CloudDownloadFile (cloudDownloadOf).
    CloudFileListModel *model() const { return m_model; }
    CloudFileSelection *selection() const { return m_selection; }
    CloudFileList *list() const { return m_list; }
    CloudFileListHeader *selectionHeader() const { return m_selectionHeader; }
    QListView *view() const;

    GuardedTask<void> onTap(CloudFileRow child);
    GuardedTask<void> onMore(CloudFileRow child);
    GuardedTask<void> onDelete(QList<CloudFileRow> selected);
    // The selection header's operations (download, delete), handed back to the page.
    void onSelection(QList<CloudFileRow> selected, SelectionOperation op);

    // Row actions as a user's input makes them.
    void tapRow(int row);
    void longPressRow(int row);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    void showEvent(QShowEvent *event) override;
    QWidget *makeHeader() override;
    // The style's gap under the header, as this screen has always had.
    int headerSpacing() const override { return -1; }
    QWidget *makeList(PullToRefreshList *&pull) override;
    // The pages of this folder from the shared children holder.
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;

private:
    // Whether the shared holder holds this folder's children (it holds one folder's at a time).
    bool ours() const;
    Json params() const;
    Paging paging() const;
    CloudDownloadRow m_folder;
    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    CloudFileListHeader *m_selectionHeader = nullptr;
    CrossFadeHeader *m_header = nullptr;
    ProviderSubscription m_rows;
};

} // namespace qv
