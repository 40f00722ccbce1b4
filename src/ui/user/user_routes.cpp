// The signed-out screens: log-in and the two registrations, over the whole window.
#include "router/route_table.h"
#include "ui/user/user_pages.h"

namespace qv {

AreaRoutes userRoutes(const RouteKeys &)
{
    AreaRoutes a;
    a.top.push_back(
        RouteNode::go(QStringLiteral("/login"), [](const RouteState &) -> QWidget * { return new UserLoginPage; }));
    a.top.push_back(RouteNode::go(QStringLiteral("/register"),
                                  [](const RouteState &) -> QWidget * { return new UserRegisterPage; }));
    a.top.push_back(RouteNode::go(QStringLiteral("/accountRegister"),
                                  [](const RouteState &) -> QWidget * { return new UserAccountRegisterPage; }));
    return a;
}

} // namespace qv
