// The server half of the transfer tab: the user's transfer records kept by the service (finished
// uploads and cloud download tasks), paged by 30, refreshed by the tab, the rail and whoever
// changed a task. The polling reads its unfinished cloud download tasks.
//
//   auto tasks = ref.read(allTaskStateNotifierProvider);
//   refresh->finishRefresh(co_await tasks->refresh());
//
// A reply older than the latest refresh is dropped (a refresh and a load more may cross).
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/refresh_controller.h"
#include "framework/state.h"
#include "http/base_resp.h"
#include "ui/file/paged_list_state.h"

#include <QList>

#include <memory>

namespace qv {

class CloudDiskViewModel;

// One record of the task list as its row: a cloud download task when it belongs to one (and has
// no upload id) or has the cloudDownload status, else an upload record.
CloudFileRow wrapTaskRecord(const CloudFileData &record);

class AllTaskStateNotifierProvider : public StateNotifier<QList<CloudFileRow>>,
                                     public PullRefreshFamily,
                                     public std::enable_shared_from_this<AllTaskStateNotifierProvider>
{
public:
    explicit AllTaskStateNotifierProvider(Ref &ref);

    // Page 0 replaces the rows; success, or none when a newer refresh overtook it. A failed
    // request throws (the rows stay).
    QCoro::Task<RefreshResult> refresh(Json params = Json::object());
    // The next page goes in front of the rows shown.
    QCoro::Task<RefreshResult> loadMore(Json params = Json::object());
    // Rows whose upload id is that of one of the given upload rows leave.
    void removes(const QList<CloudFileRow> &rows);
    // These rows leave (by identity: fid of a task, upload id of an upload record).
    void removeRows(const QList<CloudFileRow> &rows);
    // Flips the star of every row of these file ids; the rows keep their places.
    void updatesStar(const QList<qint64> &fileIds);
    // The unfinished cloud download tasks shown (what the polling asks the service about).
    QList<CloudDownloadFile> cloudDownloadTasks() const;

private:
    std::shared_ptr<CloudDiskViewModel> m_vm;
    quint64 m_serial = 0;
};

inline const StateNotifierProvider<AllTaskStateNotifierProvider> allTaskStateNotifierProvider{
    QStringLiteral("allTaskStateNotifierProvider"),
    [](Ref &ref) { return std::make_shared<AllTaskStateNotifierProvider>(ref); }};

// The tabs' multi-selection flags: while one is set the rail's tick leaves that tab's list alone.
inline const StateProvider<bool> uploadPageIsMultipleSelection{QStringLiteral("uploadPageIsMultipleSelection"),
                                                               [](Ref &) { return false; }};
inline const StateProvider<bool> downloadPageIsMultipleSelection{QStringLiteral("downloadPageIsMultipleSelection"),
                                                                 [](Ref &) { return false; }};

} // namespace qv
