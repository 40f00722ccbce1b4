// The family disk's view model: every request about the disk (load, create, rename, icon,
// members, roles, leave, dissolve), the disk's cloud-download task pages and their refresh at
// the service. It keeps myFamilyDiskProvider in step with what the service confirmed.
//
//   auto vm = ref.read(familyViewModelProvider);
//   if (!co_await vm->myFamilyDisk()) ... // no disk: offer one
//   const ResponseResult r = co_await vm->familyDiskOperation(FamilyDiskOperation::title, name);
#pragma once

#include "data/cloud_file_wrappers.h"
#include "databases/user_repository.h"
#include "enmus/enums.h"
#include "framework/state.h"
#include "http/base_resp.h"
#include "services/user_service.h"
#include "ui/base/base_view_model.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace qv {

class FamilyDiskViewModel : public BaseViewModel<UserService>, public UserRepository
{
public:
    explicit FamilyDiskViewModel(Ref &ref) : BaseViewModel(ref) { }
    explicit FamilyDiskViewModel(ProviderContainer &container) : BaseViewModel(container) { }

    // The user's disk into myFamilyDiskProvider; true exactly when the reply carries one.
    QCoro::Task<bool> myFamilyDisk();
    // One operation by its number (the invitation 2 and the task list 9 have no member); an
    // absent data or other travels as null. success: the reply carries data.
    QCoro::Task<ResponseResult> familyDiskOperation(int operation, std::optional<Json> data = std::nullopt,
                                                    std::optional<Json> other = std::nullopt);
    QCoro::Task<ResponseResult> familyDiskOperation(FamilyDiskOperation operation,
                                                    std::optional<Json> data = std::nullopt,
                                                    std::optional<Json> other = std::nullopt)
    {
        return familyDiskOperation(int(operation), std::move(data), std::move(other));
    }
    // Invites the account typed (as typed); the reply's msg is toasted in context whatever it says.
    QCoro::Task<void> familyDiskIntiveOperation(QWidget *context, QString account);
    // One page of 30 of the disk's cloud-download tasks; empty on a code other than 200.
    QCoro::Task<QList<CloudDownloadFile>> fetachAllCloudDownloadTask(qint64 page);
    // Asks the service to refresh the unfinished ones among tasks (each fid once; fids that mark
    // no task, "" and "-1", are left out); sends nothing when none is left.
    QCoro::Task<void> updateCloudDownload(QList<CloudDownloadFile> tasks);
    QCoro::Task<void> cloudDownloadOperation(QStringList fids);

    // The fids updateCloudDownload sends for tasks.
    static QStringList unfinishedFids(const QList<CloudDownloadFile> &tasks);
    // The body of an operation, in the service's key order.
    static Json operationBody(int operation, const std::optional<Json> &data, const std::optional<Json> &other);
};

inline const Provider<std::shared_ptr<FamilyDiskViewModel>> familyViewModelProvider{
    QStringLiteral("familyViewModelProvider"), [](Ref &ref) { return std::make_shared<FamilyDiskViewModel>(ref); }};

} // namespace qv
