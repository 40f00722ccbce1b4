// The route table is put together from the areas of screens: each folder under src/ui/ gives
// its routes in a function of its own, listed once in src/ui/route_areas.inc, and the table
// orders them by a fixed list of locations, so an area's screens never edit another's file.
//
//   // src/ui/files/files_routes.cpp
//   AreaRoutes filesRoutes(const RouteKeys &)
//   {
//       AreaRoutes a;
//       a.home.push_back(RouteNode::go(QStringLiteral("file"), [](const RouteState &) { return new MainFilePage; },
//           {RouteNode::go(QStringLiteral("fileChild"), withExtra<FolderCloudFile>(
//               [](const FolderCloudFile &folder, const RouteState &) { return new CloudFileChildPage(folder); }))},
//           PageTransition::none));
//       return a;
//   }
//   // src/ui/route_areas.inc
//   QV_ROUTE_AREA(filesRoutes)
#pragma once

#include "router/go_router.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace qv {

// The navigators an area's routes may name.
struct RouteKeys {
    std::shared_ptr<NavigatorKey> root; // over the whole window
    std::shared_ptr<NavigatorKey> shell; // right of the rail
};

// What one area of screens adds to the route table.
struct AreaRoutes {
    std::vector<RouteNode> top; // whole-window routes: "/desktopPlayer", "/login", ...
    std::vector<RouteNode> home; // children of "/" inside the shell: "file", "search", ...
    ShellBuilder shellFrame; // the frame around the shell's pages (the rail); one area gives it
};

// The table of areas: top routes in topOrder, then, when any area has a child of "/" or the shell
// frame, the shell (shown without transition) holding "/" with its children in homeOrder. Paths
// missing from an order come after the listed ones, in the order the areas gave them.
std::vector<RouteNode> composeRoutes(std::vector<AreaRoutes> areas, const RouteKeys &keys, const QStringList &topOrder,
                                     const QStringList &homeOrder);

// The extra of a route's state when it is a T, else null.
template <class T> const T *extraAs(const RouteState &state)
{
    return state.extraAs<T>();
}

// A builder for a screen that needs an extra of type T: build(const T &, const RouteState &).
// Without one, or with another type, it builds nothing and the router shows its error page.
template <class T, class F> RouteBuilder withExtra(F build)
{
    return [build = std::move(build)](const RouteState &state) -> QWidget * {
        const T *extra = state.extraAs<T>();
        return extra ? build(*extra, state) : nullptr;
    };
}

// As withExtra for a screen that may come without its extra: build(const T *, state) gets null
// then. An extra of another type still shows the error page.
template <class T, class F> RouteBuilder withOptionalExtra(F build)
{
    return [build = std::move(build)](const RouteState &state) -> QWidget * {
        if (!state.extra.has_value())
            return build(static_cast<const T *>(nullptr), state);
        const T *extra = state.extraAs<T>();
        return extra ? build(extra, state) : nullptr;
    };
}

} // namespace qv
