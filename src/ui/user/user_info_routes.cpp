// The signed-in account's page, a child of "/" inside the shell.
#include "router/route_table.h"
#include "ui/user/user_info_page.h"

namespace qv {

AreaRoutes userInfoRoutes(const RouteKeys &)
{
    AreaRoutes a;
    a.home.push_back(RouteNode::go(QStringLiteral("myInfo"), [](const RouteState &) -> QWidget * { return new UserInfoPage; }));
    return a;
}

} // namespace qv
