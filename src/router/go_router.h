// The router: a table of nested routes matched against locations ("/file/fileChild?x=1"), a
// redirect consulted before every navigation, a shell route whose pages live in a navigator of
// their own beside a fixed frame, and an error page for a location that matches nothing (in the
// shell's content area while the shell shows, so the frame stays).
//
//   GoRouter router({.initialLocation = "/login", .routes = {
//       RouteNode::go("/login", [](const RouteState &) { return new LoginPage; }),
//       RouteNode::shell(shellKey, [](Navigator *content) { return new Frame(content); }, {
//           RouteNode::go("/", {}, {
//               RouteNode::go("file", [](const RouteState &s) -> QWidget * {
//                   const auto *folder = s.extraAs<FolderCloudFile>();
//                   return folder ? new FolderPage(*folder) : nullptr;   // null: error page
//               })})})}});
//   router.go("/file", folder);
//
// A child's location is its parent's followed by "/" and the child's path. Routes are tried in
// table order; the first whose location equals the requested path wins.
#pragma once

#include "router/navigator.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class GoRouter;

// What a screen of a route is built from.
struct RouteState {
    QString location; // as navigated to, path and query (query values encoded)
    QString path; // the path part
    QString matchedLocation; // the matched route's full location ("" when nothing matched)
    QMap<QString, QString> queryParameters; // decoded
    std::any extra;
    QString error; // why the error page shows; empty for a matched route

    QString query(const QString &name) const { return queryParameters.value(name); }
    // The value read as an integer, or fallback when it is missing or not a number.
    int queryInt(const QString &name, int fallback) const;
    // "true" / "false"; anything else gives fallback.
    bool queryBool(const QString &name, bool fallback) const;
    // The extra when it is a T, else null.
    template <class T> const T *extraAs() const { return std::any_cast<T>(&extra); }
};

// Builds a route's screen; a null result (an extra of the wrong kind, say) shows the error page.
using RouteBuilder = std::function<QWidget *(const RouteState &state)>;
// Builds the frame of a shell route around the navigator of its pages.
using ShellBuilder = std::function<QWidget *(Navigator *content)>;

struct RouteNode {
    enum class Kind { route, shell };
    Kind kind = Kind::route;
    QString path;
    RouteBuilder builder; // empty: the route shows nothing of its own (an empty area)
    PageTransition transition = PageTransition::standard;
    std::shared_ptr<NavigatorKey> parentNavigatorKey; // the route is shown on this navigator
    std::shared_ptr<NavigatorKey> navigatorKey; // shell: the navigator of its pages
    ShellBuilder shellBuilder;
    std::vector<RouteNode> routes;

    static RouteNode go(QString path, RouteBuilder builder, std::vector<RouteNode> routes = {},
                        PageTransition transition = PageTransition::standard,
                        std::shared_ptr<NavigatorKey> parentNavigatorKey = {});
    static RouteNode shell(std::shared_ptr<NavigatorKey> navigatorKey, ShellBuilder builder,
                           std::vector<RouteNode> routes, PageTransition transition = PageTransition::standard);
};

struct RouterConfig {
    QString initialLocation = QStringLiteral("/");
    std::shared_ptr<NavigatorKey> navigatorKey; // the root navigator
    std::vector<RouteNode> routes;
    // Before every navigation: another location to go to instead, or none.
    std::function<std::optional<QString>(const RouteState &state)> redirect;
    int redirectLimit = 5;
    // The error page; the default is RouterErrorPage.
    std::function<QWidget *(const RouteState &state, GoRouter &router)> errorBuilder;
};

class GoRouter : public QObject
{
    Q_OBJECT
public:
    explicit GoRouter(RouterConfig config, QObject *parent = nullptr);
    ~GoRouter() override;

    // The root navigator; the window shows it. Made at the first call, showing the initial location.
    Navigator *view();
    const std::shared_ptr<NavigatorKey> &navigatorKey() const { return m_config.navigatorKey; }

    // Replaces the shown stack with the pages of location.
    void go(const QString &location, std::any extra = {});
    // Shows location's page on top; completes with the value it is popped with.
    QCoro::Task<std::any> push(const QString &location, std::any extra = {});
    bool canPop() const;
    // Pops the top screen of the innermost shown navigator; nothing when nothing can be popped.
    void pop(std::any result = {});
    // A back request (Escape, mouse back, Alt+Left): the shown screen's hooks (router/back_hook.h)
    // are asked first, also when nothing could be popped; when they allow it, pops like pop().
    // A request the shell's content area can neither pop nor answer goes to the shell's frame.
    // True when a screen was popped.
    QCoro::Task<bool> maybePop();
    // Whether a back request has anything to do: a screen to pop or a hook to ask.
    bool takesBackRequest() const;

    QString location() const;
    const RouteState &state() const;

    static RouteState parse(const QString &location, std::any extra = {});

Q_SIGNALS:
    void locationChanged(const QString &location);

private:
    struct Match {
        const RouteNode *node = nullptr;
        QString fullPath;
    };
    struct Shown {
        RouteState state;
        QString fullPath;
        const RouteNode *node = nullptr;
        QPointer<QWidget> page;
        QPointer<Navigator> navigator;
    };
    // Applies the redirect; the final state, or one with an error after too many redirects.
    RouteState resolve(const QString &location, std::any extra) const;
    bool match(const std::vector<RouteNode> &nodes, const QString &parent, const QString &path,
               std::vector<Match> &chain) const;
    QWidget *buildPage(const RouteNode &node, const RouteState &state);
    QWidget *errorPage(RouteState state);
    Navigator *innermost() const;
    bool shellShown() const;
    void onPopped(QWidget *page);

    RouterConfig m_config;
    QPointer<Navigator> m_root;
    // The shell frame and its navigator, while a shell route is shown.
    QPointer<QWidget> m_shellFrame;
    QPointer<Navigator> m_shellNavigator;
    const RouteNode *m_shellNode = nullptr;
    std::vector<Shown> m_shown;
    RouteState m_errorState;
};

} // namespace qv
