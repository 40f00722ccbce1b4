// The routes of the file screens: the files tab with its folder page, the folder picker, the
// search page, the starred files and the recycle bin.
#include "framework/async.h"
#include "router/route_table.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/file/file_operation_sheet.h"
#include "ui/file/dirty_task_page.h"
#include "ui/file/folder_pages.h"
#include "ui/file/folder_picker.h"
#include "ui/file/main_file_page.h"
#include "ui/file/star_page.h"
#include "ui/search/search_page.h"
#include "ui/transfer/transfer_sheets.h"

namespace qv {

AreaRoutes filesRoutes(const RouteKeys &)
{
    // Search results, in-folder results and starred rows open the file operation sheet.
    FileOperationSheet::open() = [](QWidget *context, CloudFileRow file, QList<CloudFileOperationAction> operations,
                                    FileOperationSheet::Report report) {
        TaskEntityOperationOptions options;
        options.operation = std::move(operations);
        spawn(showBottomTaskEntityOperationDialog(
            context, std::move(file),
            [report](CloudFileOperationAction action, std::any value) {
                if (report)
                    report(action, sheetValueText(value));
            },
            std::move(options)));
    };
    // A tap on a recycle-bin entry opens its restore/delete sheet.
    DirtyEntrySheet::open() = [](QWidget *context, CloudFileRow entry) -> QCoro::Task<bool> {
        const std::optional<bool> changed =
            co_await showBottomDirtyTaskEntityOperationDialog(context, std::move(entry));
        co_return changed.value_or(false);
    };
    AreaRoutes a;
    a.home.push_back(RouteNode::go(
        QStringLiteral("file"), [](const RouteState &) { return new MainFilePage; },
        {RouteNode::go(QStringLiteral("fileChild"),
                       withExtra<FolderHandle>([](const FolderHandle &folder, const RouteState &) {
                           return folder ? new CloudFileChildPage(folder) : nullptr;
                       }))},
        PageTransition::none));
    const RouteBuilder picker =
        withOptionalExtra<FolderHandle>([](const FolderHandle *folder, const RouteState &state) {
            return new SelectCloudFileToFileFolderPage(folder ? *folder : FolderHandle(),
                                                       state.queryInt(QStringLiteral("mode"), 1));
        });
    a.home.push_back(RouteNode::go(QStringLiteral("selectFileFolder"), picker,
                                   {RouteNode::go(QStringLiteral("selectFolderChild"), picker)}));
    a.home.push_back(RouteNode::go(QStringLiteral("search"), [](const RouteState &) { return new SearchPage; }));
    a.home.push_back(RouteNode::go(QStringLiteral("myStar"), [](const RouteState &) { return new StarPage; }));
    a.home.push_back(RouteNode::go(QStringLiteral("dirty"), [](const RouteState &) { return new DirtyTaskPage; }));
    return a;
}

} // namespace qv
