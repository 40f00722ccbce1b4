/*
 * Builds the application's router from the areas' routes and the stored token, and turns desktop
 * back input into pops. The token picks the first location, and a redirect closure sends
 * signed-out users to the log-in page. The event filter must answer at once whether it consumes an
 * event, while a screen's hook may take long to decide. So it first asks the router whether a back
 * request would be taken at all, then starts the pop as a separate task.
 */
#include "router/app_router.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/overlay_layer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace qv {

// The list is included twice with two meanings of the macro: here each entry declares its area's
// function, in routes() it calls that function. A new area therefore needs only its entry in the
// list.
#define QV_ROUTE_AREA(fn) AreaRoutes fn(const RouteKeys &keys);
#include "ui/route_areas.inc"
#undef QV_ROUTE_AREA

bool AppRouter::isSignedOutLocation(const QString &location)
{
    return location == QLatin1String("/login") || location == QLatin1String("/register")
        || location == QLatin1String("/accountRegister");
}

std::optional<QString> AppRouter::redirect(const QString &token, const QString &location)
{
    // The whole location counts: "/login?x=1" is sent to the plain log-in page.
    if (token.isEmpty() && !isSignedOutLocation(location))
        return QStringLiteral("/login");
    // This also ends a redirect chain: signed out, "/file" becomes "/login", and the second check,
    // now on "/login", stops here. With a token nothing is redirected, not even "/login".
    return std::nullopt;
}

QString AppRouter::initialLocation(const QString &token)
{
    return token.isEmpty() ? QStringLiteral("/login") : QStringLiteral("/");
}

const QStringList &AppRouter::topLevelOrder()
{
    static const QStringList order{
        QStringLiteral("/desktopPlayer"),
        QStringLiteral("/login"),
        QStringLiteral("/register"),
        QStringLiteral("/accountRegister"),
    };
    return order;
}

const QStringList &AppRouter::homeOrder()
{
    // No leading slash, unlike the top-level paths: the router joins a relative path to its
    // parent, so "file" below "/" is matched as "/file".
    static const QStringList order{
        QStringLiteral("myFamilyDiskChild"),
        QStringLiteral("myFamilyDiskTask"),
        QStringLiteral("selectFileFolder"),
        QStringLiteral("search"),
        QStringLiteral("userSettings"),
        QStringLiteral("selectSaveDownloadPath"),
        QStringLiteral("myFamilyDisk"),
        QStringLiteral("myTransfer"),
        QStringLiteral("dirty"),
        QStringLiteral("myPhoto"),
        QStringLiteral("myVideo"),
        QStringLiteral("addCloudDownload"),
        QStringLiteral("myStar"),
        QStringLiteral("myShare"),
        QStringLiteral("myShareAlbum"),
        QStringLiteral("myShareInfo"),
        QStringLiteral("myInfo"),
        QStringLiteral("myDownload"),
        QStringLiteral("myFeedback"),
        QStringLiteral("historyLog"),
        QStringLiteral("playVideo"),
        QStringLiteral("user"),
        QStringLiteral("file"),
    };
    return order;
}

std::vector<RouteNode> AppRouter::routes(const std::shared_ptr<NavigatorKey> &rootKey,
                                         const std::shared_ptr<NavigatorKey> &shellKey)
{
    const RouteKeys keys{rootKey, shellKey};
    std::vector<AreaRoutes> areas;
#define QV_ROUTE_AREA(fn) areas.push_back(fn(keys));
#include "ui/route_areas.inc"
#undef QV_ROUTE_AREA
    return routes(std::move(areas), keys);
}

std::vector<RouteNode> AppRouter::routes(std::vector<AreaRoutes> areas, const RouteKeys &keys)
{
    return composeRoutes(std::move(areas), keys, topLevelOrder(), homeOrder());
}

std::shared_ptr<GoRouter> AppRouter::create(Ref &ref, std::function<QString()> token)
{
    // Until the settings are initialised the token counts as empty, so a router made that early
    // starts at the log-in page.
    if (!token)
        token = [] { return Settings::isInitialized() ? Settings::token() : QString(); };
    RouterConfig config;
    config.navigatorKey = ref.read(navigatorKeyPrivder);
    config.initialLocation = initialLocation(token());
    config.routes = routes(config.navigatorKey, ref.read(navigatorKeyPrivder1));
    config.redirect = [token](const RouteState &state) { return redirect(token(), state.location); };
    // Five redirects are followed; a sixth that still leads elsewhere ends on the error page.
    config.redirectLimit = 5;
    return std::make_shared<GoRouter>(std::move(config));
}

BackRequestFilter::BackRequestFilter(QWidget *window, std::shared_ptr<GoRouter> router)
    : QObject(window), m_window(window), m_router(router)
{
}

bool BackRequestFilter::isBackRequest(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Qt can flag arrow keys as keypad keys; without masking that flag, Alt+Left would fail
        // the exact comparison below. Other modifiers still count: Alt+Shift+Left is no back
        // request.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        return (key->key() == Qt::Key_Escape && mods == Qt::NoModifier)
            || (key->key() == Qt::Key_Left && mods == Qt::AltModifier) || key->key() == Qt::Key_Back;
    }
    if (event->type() == QEvent::MouseButtonPress)
        return static_cast<QMouseEvent *>(event)->button() == Qt::BackButton;
    return false;
}

bool BackRequestFilter::isEscapeKept(QWidget *target, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return false;
    // A screen that gives Escape to its own controls (the video player's full screen) marks itself.
    for (QWidget *p = target; p; p = p->parentWidget())
        if (p->property("qvEscapeIsNotBack").toBool())
            return true;
    return false;
}

bool BackRequestFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!isBackRequest(event))
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    // Widgets of other top-level windows keep their keys and buttons, even when such a window was
    // opened from this one.
    if (!w || w->window() != m_window)
        return false;
    if (isEscapeKept(w, event))
        return false;
    // An open sheet or dialog takes its own Escape.
    if (OverlayLayer::topModal(m_window))
        return false;
    // The filter lives as long as the window and holds the router weakly, so the router may go
    // first; input then passes on.
    auto router = m_router.lock();
    if (!router || !router->takesBackRequest())
        return false;
    // The event is consumed even if a hook later refuses the pop, since the answer may come long
    // after this returns.
    spawn(router->maybePop());
    return true;
}

} // namespace qv
