// The application's router and navigator keys, held app-wide:
//
//   ref.read(rootRouter)->go(QStringLiteral("/file"));
//   ref.read(navigatorKeyPrivder)->currentContext();   // a widget of the root window
//
// The route table lists the screens of the application; each area of screens adds its routes
// through src/ui/route_areas.inc (see router/route_table.h). A location without a route shows
// the error page.
#pragma once

#include "framework/state.h"
#include "router/go_router.h"
#include "router/route_table.h"

#include <QObject>

namespace qv {

inline const Provider<std::shared_ptr<NavigatorKey>> navigatorKeyPrivder{
    QStringLiteral("navigatorKeyPrivder"),
    [](Ref &) { return std::make_shared<NavigatorKey>(QStringLiteral("root")); }};

// The navigator of the shell: the area right of the rail.
inline const Provider<std::shared_ptr<NavigatorKey>> navigatorKeyPrivder1{
    QStringLiteral("navigatorKeyPrivder1"),
    [](Ref &) { return std::make_shared<NavigatorKey>(QStringLiteral("shell")); }};

class AppRouter
{
public:
    // The locations a signed-out user may see.
    static bool isSignedOutLocation(const QString &location);
    // Where a navigation to location goes instead, given the stored token.
    static std::optional<QString> redirect(const QString &token, const QString &location);
    // "/" with a stored token, "/login" without.
    static QString initialLocation(const QString &token);
    // The whole-window locations in the order they are tried; the shell with "/" comes after them.
    static const QStringList &topLevelOrder();
    // The children of "/" in the order they are tried.
    static const QStringList &homeOrder();
    // The route table: the routes of every area in ui/route_areas.inc, in the orders above.
    static std::vector<RouteNode> routes(const std::shared_ptr<NavigatorKey> &rootKey,
                                         const std::shared_ptr<NavigatorKey> &shellKey);
    static std::vector<RouteNode> routes(std::vector<AreaRoutes> areas, const RouteKeys &keys);
    // The router over the stored token (read again at every navigation).
    static std::shared_ptr<GoRouter> create(Ref &ref, std::function<QString()> token);
};

inline const Provider<std::shared_ptr<GoRouter>> rootRouter{QStringLiteral("rootRouter"),
                                                            [](Ref &ref) { return AppRouter::create(ref, {}); }};

// Back requests of the desktop (Escape, the mouse's back button, Alt+Left) go to the router
// (GoRouter::maybePop) when nothing modal is open over the window; the shown screen's back hook
// may refuse them. Without a screen to pop or a hook to ask, the key or button passes on.
class BackRequestFilter : public QObject
{
    Q_OBJECT
public:
    BackRequestFilter(QWidget *window, std::shared_ptr<GoRouter> router);
    static bool isBackRequest(QEvent *event);
    // Escape aimed at a screen that keeps it for its own controls.
    static bool isEscapeKept(QWidget *target, QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    std::weak_ptr<GoRouter> m_router;
};

} // namespace qv
