// The routes of cloud download tasks: the link page and the page of a task folder.
#include "router/route_table.h"
#include "ui/transfer/add_cloud_download_page.h"
#include "ui/transfer/stream_cloud_file_child_page.h"

namespace qv {

AreaRoutes cloudDownloadRoutes(const RouteKeys &)
{
    AreaRoutes a;
    a.home.push_back(RouteNode::go(QStringLiteral("addCloudDownload"), [](const RouteState &state) -> QWidget * {
        bool ok = false;
        const qint64 folderId = state.query(QStringLiteral("folderId")).toLongLong(&ok);
        return new AddCloudDownloadPage(ok ? folderId : 0, state.query(QStringLiteral("parentPath")),
                                        state.query(QStringLiteral("url")));
    }));
    // Under the files tab's location, but an area of its own: the files area's "file" route has
    // no child of this name, so the match falls through to this one.
    a.home.push_back(RouteNode::go(QStringLiteral("file/streamFolderChild"), [](const RouteState &state) -> QWidget * {
        if (const auto *row = state.extraAs<CloudDownloadRow>())
            return *row ? new StreamCloudFileChildPage(*row) : nullptr;
        if (const auto *task = state.extraAs<CloudDownloadFile>())
            return new StreamCloudFileChildPage(std::make_shared<CloudDownloadFile>(*task));
        return nullptr;
    }));
    return a;
}

} // namespace qv
