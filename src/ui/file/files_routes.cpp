// The routes of the file screens: the files tab with its folder page, the folder picker, the
// search page, the starred files and the recycle bin.
#include "router/route_table.h"
#include "ui/file/dirty_task_page.h"
#include "ui/file/folder_pages.h"
#include "ui/file/folder_picker.h"
#include "ui/file/main_file_page.h"
#include "ui/file/star_page.h"
#include "ui/search/search_page.h"

namespace qv {

// Builds the route tree of this area under the home branch. Child routes are given inside their
// parent's node, so a folder page opens on top of the files tab.
AreaRoutes filesRoutes(const RouteKeys &)
{
    AreaRoutes a;
    a.home.push_back(RouteNode::go(
        QStringLiteral("file"), [](const RouteState &) { return new MainFilePage; },
        {RouteNode::go(QStringLiteral("fileChild"),
                       withExtra<FolderHandle>([](const FolderHandle &folder, const RouteState &) {
                           // CloudFolderPage uses its folder already in its constructor, so a null
                           // handle must stop here and yields no page.
                           return folder ? new CloudFileChildPage(folder) : nullptr;
                       }))},
        PageTransition::none));
    // One builder serves both levels of the picker. The folder is optional: without one the page
    // gets an empty handle, and a query without "mode" counts as 1.
    const RouteBuilder picker =
        withOptionalExtra<FolderHandle>([](const FolderHandle *folder, const RouteState &state) {
            return new SelectCloudFileToFileFolderPage(folder ? *folder : FolderHandle(),
                                                       state.queryInt(QStringLiteral("mode"), 1));
        });
    // The nested route reuses the picker, so stepping into a folder opens the same page with that
    // folder.
    a.home.push_back(RouteNode::go(QStringLiteral("selectFileFolder"), picker,
                                   {RouteNode::go(QStringLiteral("selectFolderChild"), picker)}));
    a.home.push_back(RouteNode::go(QStringLiteral("search"), [](const RouteState &) { return new SearchPage; }));
    a.home.push_back(RouteNode::go(QStringLiteral("myStar"), [](const RouteState &) { return new StarPage; }));
    a.home.push_back(RouteNode::go(QStringLiteral("dirty"), [](const RouteState &) { return new DirtyTaskPage; }));
    return a;
}

} // namespace qv
