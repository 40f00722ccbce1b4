/*
 * Merges the routes of all areas into one table. Top and home routes are gathered separately and
 * sorted by their own order lists, then the home routes become children of "/" inside a single
 * shell route.
 */
#include "router/route_table.h"

#include <QDebug>

#include <algorithm>

namespace qv {

namespace {

void sortByOrder(std::vector<RouteNode> &nodes, const QStringList &order)
{
    // With order {"file", "search"}, "search" ranks 1 and an unlisted path 2, behind all listed
    // ones. The stable sort keeps equal ranks in the order the areas gave them.
    const auto rank = [&order](const RouteNode &n) {
        const qsizetype i = order.indexOf(n.path);
        return i < 0 ? order.size() : i;
    };
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&rank](const RouteNode &a, const RouteNode &b) { return rank(a) < rank(b); });
}

} // namespace

std::vector<RouteNode> composeRoutes(std::vector<AreaRoutes> areas, const RouteKeys &keys, const QStringList &topOrder,
                                     const QStringList &homeOrder)
{
    std::vector<RouteNode> top;
    std::vector<RouteNode> home;
    ShellBuilder frame;
    for (AreaRoutes &area : areas) {
        std::move(area.top.begin(), area.top.end(), std::back_inserter(top));
        std::move(area.home.begin(), area.home.end(), std::back_inserter(home));
        if (area.shellFrame) {
            if (frame)
                qWarning() << "routes: a second shell frame is ignored";
            else
                frame = std::move(area.shellFrame);
        }
    }
    sortByOrder(top, topOrder);
    sortByOrder(home, homeOrder);
    if (!home.empty() || frame) {
        // Until the rail exists, the shell's pages fill the window on their own.
        if (!frame)
            frame = [](Navigator *content) -> QWidget * { return content; };
        // Added after the sort, so the shell stays last whatever topOrder says, and the top routes
        // are tried before it.
        top.push_back(RouteNode::shell(keys.shell, std::move(frame),
                                       {RouteNode::go(QStringLiteral("/"), {}, std::move(home))},
                                       PageTransition::none));
    }
    return top;
}

} // namespace qv
