// The family disk's cloud-download tasks, 30 a page, newest pages on top. A refresh first asks the
// service to bring the tasks shown until now up to date (without waiting), then shows page 0. A
// load-more without a reply keeps the page, so the next one asks for it again.
//
//   auto tasks = ref.notifierPtr(_familyDiskCloudDownloadTaskProvider);
//   refresh->finishRefresh(co_await tasks->refresh());
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/refresh_controller.h"
#include "framework/state.h"
#include "ui/file/paged_list_state.h"
#include "ui/user/family_disk/family_disk_view_model.h"

#include <QList>

#include <memory>

namespace qv {

class FamilyDiskCloudDownloadTaskStateProvider
    : public StateNotifier<QList<CloudDownloadFile>>,
      public PullRefreshFamily,
      public std::enable_shared_from_this<FamilyDiskCloudDownloadTaskStateProvider>
{
public:
    explicit FamilyDiskCloudDownloadTaskStateProvider(Ref &ref);

    // params is not read; both complete with the pull control's result.
    QCoro::Task<RefreshResult> refresh(Json params = Json::object());
    QCoro::Task<RefreshResult> loadMore(Json params = Json::object());
    // Empties the list (log-out): the next account sees none of these tasks.
    void clear();

private:
    std::shared_ptr<FamilyDiskViewModel> m_vm;
};

inline const StateNotifierProvider<FamilyDiskCloudDownloadTaskStateProvider> _familyDiskCloudDownloadTaskProvider{
    QStringLiteral("_familyDiskCloudDownloadTaskProvider"),
    [](Ref &ref) { return std::make_shared<FamilyDiskCloudDownloadTaskStateProvider>(ref); }};

} // namespace qv
