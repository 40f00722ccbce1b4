// The routes of the transfer screens: the transfer tab and the download tab.
#include "router/route_table.h"
#include "ui/transfer/my_download_page.h"
#include "ui/transfer/transfer_page.h"

namespace qv {

AreaRoutes transferRoutes(const RouteKeys &)
{
    AreaRoutes a;
    a.home.push_back(RouteNode::go(QStringLiteral("myTransfer"), [](const RouteState &) { return new TransferPage; }));
    a.home.push_back(RouteNode::go(QStringLiteral("myDownload"), [](const RouteState &) { return new MyDownloadPage; }));
    return a;
}

} // namespace qv
