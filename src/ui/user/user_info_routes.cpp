// The signed-in user's screens inside the shell, children of "/": the account page, the
// feedback page, the user page, the settings menu and the download-folder chooser.
#include "router/route_table.h"
#include "ui/user/feedback/user_feedback_page.h"
#include "ui/user/select_download_path_page.h"
#include "ui/user/user_info_page.h"
#include "ui/user/user_page.h"
#include "ui/user/user_settings_page.h"

namespace qv {

AreaRoutes userInfoRoutes(const RouteKeys &)
{
    AreaRoutes a;
    a.home.push_back(
        RouteNode::go(QStringLiteral("myInfo"), [](const RouteState &) -> QWidget * { return new UserInfoPage; }));
    a.home.push_back(RouteNode::go(QStringLiteral("myFeedback"),
                                   [](const RouteState &) -> QWidget * { return new UserFeedbackPage; }));
    a.home.push_back(RouteNode::go(QStringLiteral("userSettings"),
                                   [](const RouteState &) -> QWidget * { return new UserSettingsPage; }));
    a.home.push_back(RouteNode::go(QStringLiteral("selectSaveDownloadPath"),
                                   withExtra<QDir>([](const QDir &directory, const RouteState &) -> QWidget * {
                                       return new SelectDownloadPathPage(directory);
                                   })));
    a.home.push_back(
        RouteNode::go(
            QStringLiteral("user"), [](const RouteState &) -> QWidget * { return new UserPage; }, {},
            PageTransition::none));
    return a;
}

} // namespace qv
