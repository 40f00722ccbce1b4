// The family disk's routes: its home page, its folder pages and its cloud-download task pages.
#include "router/route_table.h"
#include "ui/user/family_disk/family_disk_task_pages.h"
#include "ui/user/family_disk/family_folder_pages.h"
#include "ui/user/family_disk/my_family_disk_page.h"

namespace qv {

namespace {

// "isAdmin": absent means the administrator; a value other than "true" means a member, so a
// garbled link never grants more.
bool adminFlag(const RouteState &state)
{
    // Presence is tested apart from the value, because a missing flag and an empty one mean
    // different things: no "isAdmin" answers true, while "isAdmin=" answers false. The comparison
    // is exact, so "isAdmin=True" and "isAdmin=1" also open the page as a member.
    if (!state.queryParameters.contains(QStringLiteral("isAdmin")))
        return true;
    return state.query(QStringLiteral("isAdmin")) == QLatin1String("true");
}

} // namespace

// The pages take their folder or task from the route's extra object; an empty handle answers
// nullptr instead of a page. The child routes are nested in their parents, and each task route
// reads the admin flag from its own link, so a push to the child page must carry the flag again or
// the child falls back to the default of adminFlag.
AreaRoutes familyDiskRoutes(const RouteKeys &)
{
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
