// The children of a cloud-download task folder, one holder for the whole process: every task
// folder page (and the family disk's task pages) shows and replaces the same list.
//
//   auto &children = ref.notifier(cloudDownloadFolderChildStateProvider);
//   refresh->finishRefresh(co_await children.refresh(Json{{"folderId", folder.id()}}));
//
// The list holds one folder's children: a reply for another folder than the latest refresh, or
// to an older refresh, is dropped, so a parent page never shows its child's rows.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/refresh_controller.h"
#include "framework/state.h"
#include "ui/file/paged_list_state.h"

#include <QList>

#include <memory>

namespace qv {

class CloudDiskViewModel;

using CloudDownloadRow = std::shared_ptr<CloudDownloadFile>;

// The children as the holder publishes them: rows held once in the holder's store, keyed by the
// child's task id (an unfinished child has no file id yet), each a CloudDownloadFile, with what
// the publish changed. A next page goes in front of the rows held.
using CloudDownloadChildren = CloudFileRows;
inline qint64 cloudDownloadIdOfRow(const CloudFileRow &row)
{
    return static_cast<const CloudDownloadFile &>(*row).id();
}
// The task of a row of the children list.
inline const CloudDownloadFile &cloudDownloadOf(const CloudFileRow &row)
{
    return static_cast<const CloudDownloadFile &>(*row);
}

class CloudDownloadFolderChildsStateProvider
    : public StateNotifier<CloudDownloadChildren>,
      public PullRefreshFamily,
      public std::enable_shared_from_this<CloudDownloadFolderChildsStateProvider>
{
public:
    explicit CloudDownloadFolderChildsStateProvider(Ref &ref);

    // Page 0 of params["folderId"], replacing the list.
    QCoro::Task<RefreshResult> refresh(Json params);
    // The next page, put in front of the rows held; no rows: noMore and nothing else changes. A
    // load without a reply keeps the page, so the next one asks for it again.
    QCoro::Task<RefreshResult> loadMore(Json params);

    // The folder whose children the list holds (-1 before the first refresh).
    qint64 folderId() const { return m_folderId; }

private:
    std::shared_ptr<CloudDiskViewModel> m_vm;
    RowStore<CloudFileRow, qint64> m_store{cloudDownloadIdOfRow};
    qint64 m_folderId = -1;
};

inline const StateNotifierProvider<CloudDownloadFolderChildsStateProvider> cloudDownloadFolderChildStateProvider{
    QStringLiteral("cloudDownloadFolderChildStateProvider"),
    [](Ref &ref) { return std::make_shared<CloudDownloadFolderChildsStateProvider>(ref); }};

} // namespace qv
