// The routes of the transfer screens: the transfer tab and the download tab. Making them also
// joins the task list to the transfers and the rail, and gives the empty upload list its sheet.
#include "router/route_table.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/my_download_page.h"
#include "ui/transfer/transfer_page.h"
#include "ui/transfer/transfer_sheets.h"
#include "widget/placeholder_widgets.h"

namespace qv {

AreaRoutes transferRoutes(const RouteKeys &)
{
    installTransferTaskHooks();
    if (!NotUploadDataWidget::addTaskSheet())
        NotUploadDataWidget::addTaskSheet() = [](QWidget *context) { openBottomAddTaskDialog(context); };
    AreaRoutes a;
    a.home.push_back(RouteNode::go(
        QStringLiteral("myTransfer"), [](const RouteState &) { return new TransferPage; }, {}, PageTransition::none));
    a.home.push_back(RouteNode::go(
        QStringLiteral("myDownload"), [](const RouteState &) { return new MyDownloadPage; }, {}, PageTransition::none));
    return a;
}

} // namespace qv
