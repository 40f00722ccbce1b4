// The recycle bin ("/dirty"): DirtyViewModel's requests, the always-alive list of bin entries
// and its screen. A later page goes in front of the rows shown; entries already listed are
// skipped (entries entering the bin between two loads shift the pages).
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/guarded_task.h"
#include "framework/seam.h"
#include "framework/state.h"
#include "http/base_resp.h"
#include "services/cloud_disk_service.h"
#include "ui/base/base_view_model.h"
#include "ui/file/cloud_file_list_page.h"
#include "ui/file/paged_list_state.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <memory>

class QStackedWidget;

namespace qv {

class DirtyViewModel : public BaseViewModel<CloudDiskService>
{
public:
    using BaseViewModel::BaseViewModel;

    // One page of the bin; empty unless code 200.
    QCoro::Task<QList<CloudFileData>> loadDirtyData(qint64 condition, qint64 page);
    // Restore, delete or empty under the overlay; the body has no "other".
    QCoro::Task<ResponseResult> cloudFileOperate(Condition condition, QList<qint64> fileIds);
};

inline const Provider<std::shared_ptr<DirtyViewModel>> dirtyCloudFileViewModelProvider{
    QStringLiteral("dirtyCloudFileViewModelProvider"), [](Ref &ref) { return std::make_shared<DirtyViewModel>(ref); }};

class DirtyCloudFileListStateNotifierProvider
    : public StateNotifier<CloudFileRows>,
      public PullRefreshFamily,
      public std::enable_shared_from_this<DirtyCloudFileListStateNotifierProvider>
{
public:
    explicit DirtyCloudFileListStateNotifierProvider(Ref &ref);

    // Page 0 (params["condition"], 0 when absent), replacing the rows.
    QCoro::Task<RefreshResult> refresh(Json params = Json::object());
    // The next page in front of the rows shown, without files listed already.
    QCoro::Task<RefreshResult> loadMore(Json params = Json::object());
    void removes(const QList<CloudFileRow> &rows);
    void clean();
    // What the latest publish changed (merged pages went in front).
    const RowsChange &lastChange() const { return state().change(); }

protected:
    // A later page goes in front of the rows shown, without the files listed already.
    void putInFront(QList<CloudFileRow> rows);

private:
    std::shared_ptr<DirtyViewModel> m_vm;
    CloudFileRowStore m_store{fileIdOfRow};
};

inline const StateNotifierProvider<DirtyCloudFileListStateNotifierProvider> dirtyCloudListStateNotifierProvider{
    QStringLiteral("dirtyCloudListStateNotifierProvider"),
    [](Ref &ref) { return std::make_shared<DirtyCloudFileListStateNotifierProvider>(ref); }};

// The recycle-bin operation sheet of an entry, filled by appWiring; it answers true after a
// restore or delete succeeded. Unset, a tap opens nothing.
inline const Seam<QCoro::Task<bool>(QWidget *context, CloudFileRow entry)> dirtyEntrySheetSeam{
    QStringLiteral("dirtyEntrySheetSeam")};

class DirtyTaskPage : public CloudFileListPage
{
    Q_OBJECT
public:
    explicit DirtyTaskPage(QWidget *parent = nullptr);

    QToolButton *cleanButton() const { return m_cleanButton; }
    // The bin's own rows: a check box only while selecting, on every file and on user folders,
    // shown at once; a long press on any entry starts the selection.
    static CloudFileRowPolicy rowPolicy();

    // The header's report: this screen restores or deletes the entries.
    GuardedTask<> onSelection(QList<CloudFileRow> rows, SelectionOperation op);
    // The empty-bin question and what its answer does.
    GuardedTask<> cleanDirty();
    GuardedTask<> openEntry(CloudFileRow entry);

protected:
    const PullRefreshFamily &holderPaging() override;
    // The header and the auto-clear caption under it.
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;
    void showState() override;

private:
    QToolButton *m_cleanButton = nullptr;
    std::shared_ptr<DirtyCloudFileListStateNotifierProvider> m_holder;
    EndsOrder m_order;
    ProviderSubscription m_rows;
};

} // namespace qv
