// The family disk's routes: its home page, its folder pages and its cloud-download task pages.
#include "router/route_table.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/user/family_disk/family_disk_task_pages.h"
#include "ui/user/family_disk/family_folder_pages.h"
#include "ui/user/family_disk/my_family_disk_page.h"

namespace qv {

namespace {

// "isAdmin": absent means the administrator; a value other than "true" means a member, so a
// garbled link never grants more.
bool adminFlag(const RouteState &state)
{
    if (!state.queryParameters.contains(QStringLiteral("isAdmin")))
        return true;
    return state.query(QStringLiteral("isAdmin")) == QLatin1String("true");
}

// The family pages open the shared sheets: the file operation sheet (the role's operations, no
// share), the add sheet and the transfer tab's task sheets.
void installFamilySheets()
{
    familyOperationSheet() = [](QWidget *context, CloudFileRow row, QList<CloudFileOperationAction> operations,
                                FolderHandle parent) -> QCoro::Task<FamilySheetResult> {
        auto result = std::make_shared<FamilySheetResult>();
        TaskEntityOperationOptions options;
        options.isNeedShare = false;
        options.operation = std::move(operations);
        options.parentFolder = parent;
        co_await showBottomTaskEntityOperationDialog(
            context, std::move(row),
            [result](CloudFileOperationAction action, std::any value) {
                if (!*result)
                    *result = std::make_pair(action, sheetValueText(value));
            },
            std::move(options));
        co_return *result;
    };
    familyAddSheet() = [](QWidget *context, FolderHandle folder) {
        return showBottomAddTaskDialog(context, std::move(folder), true);
    };
    familyCloudDownloadSheet() = [](QWidget *context, CloudDownloadFile task) -> QCoro::Task<bool> {
        const std::optional<bool> answer = co_await showBottomCloudDownloadOperationDialog(context, std::move(task));
        co_return answer.value_or(false);
    };
    familyTaskEntitySheet() = [](QWidget *context, CloudDownloadFile task, QList<UploadTaskOperation> operations,
                                 CloudFileRow parent, bool isNeedShare) {
        return showBottomUploadTaskEntityOperationDialog(context, std::make_shared<CloudDownloadFile>(std::move(task)),
                                                         std::move(operations), std::move(parent), isNeedShare);
    };
}

} // namespace

AreaRoutes familyDiskRoutes(const RouteKeys &)
{
    installFamilySheets();
    AreaRoutes a;
    a.home.push_back(
        RouteNode::go(QStringLiteral("myFamilyDiskChild"),
                      withExtra<FolderHandle>([](const FolderHandle &folder, const RouteState &) {
                          return folder ? new FamilyCloudFileChildPage(folder) : nullptr;
                      }),
                      {RouteNode::go(QStringLiteral("myFamilyDiskChilds"),
                                     withExtra<CloudFileData>([](const CloudFileData &d, const RouteState &) {
                                         return new FamilyCloudFileChildsPage(makeFolderHandle(d));
                                     }))}));
    a.home.push_back(RouteNode::go(
        QStringLiteral("myFamilyDiskTask"),
        withExtra<CloudFileRow>([](const CloudFileRow &folder, const RouteState &state) {
            return folder ? new FamilyDiskCloudDownloadTaskPage(folder, adminFlag(state)) : nullptr;
        }),
        {RouteNode::go(QStringLiteral("myFamilyDiskTaskChild"),
                       withExtra<CloudDownloadFile>([](const CloudDownloadFile &task, const RouteState &state) {
                           return new FamilyDiskCloudDownloadTaskChildPage(task, adminFlag(state));
                       }))}));
    a.home.push_back(RouteNode::go(QStringLiteral("myFamilyDisk"),
                                   [](const RouteState &) -> QWidget * { return new MyFamilyDiskPage; }));
    return a;
}

} // namespace qv
