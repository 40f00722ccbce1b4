// The user's own share links, paged by 30, kept for the process (a second visit of "我的分享"
// first shows the previous rows). A page loaded later goes above the rows shown.
//
//   auto &links = ref.notifier(shareCloudFileStateProvider);
//   refresh->finishRefresh(co_await links.refresh());
#pragma once

#include "data/share_cloud_file.h"
#include "framework/refresh_controller.h"
#include "framework/state.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/paged_list_state.h"

#include <QList>

#include <memory>

namespace qv::shares {

class ShareCloudFileListNotifier : public StateNotifier<QList<ShareCloudFile>>,
                                   public PullRefreshFamily,
                                   public std::enable_shared_from_this<ShareCloudFileListNotifier>
{
public:
    explicit ShareCloudFileListNotifier(Ref &ref);

    // Page 0 replaces the rows; no more unless exactly 30 came. A reply to an older refresh is
    // dropped; a call without a reply clears the loading flag, keeps the rows and fails.
    QCoro::Task<RefreshResult> refresh();
    // The next page goes before the rows shown; an empty page is no more.
    QCoro::Task<RefreshResult> loadMore();
    // Empties the list (log-out); replies still on their way are dropped.
    void clear();

private:
    std::shared_ptr<CloudDiskViewModel> m_vm;
};

} // namespace qv::shares

namespace qv {

inline const StateNotifierProvider<shares::ShareCloudFileListNotifier> shareCloudFileStateProvider{
    QStringLiteral("shareCloudFileStateProvider"),
    [](Ref &ref) { return std::make_shared<shares::ShareCloudFileListNotifier>(ref); }};

} // namespace qv
