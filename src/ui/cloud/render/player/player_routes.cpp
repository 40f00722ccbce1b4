// The players' routes: "/desktopPlayer" over the whole window (the list as extra, the start from
// the query), "playVideo" beside the rail (an extra map, else the play history), and the audio
// page's factory for the opener.
#include "router/route_table.h"
#include "ui/cloud/render/player/main_desktop_video_player.h"
#include "ui/cloud/render/player/player_routes.h"
#include "ui/history/open_log_page.h"

namespace qv {

AreaRoutes playerRoutes(const RouteKeys &keys)
{
    AreaRoutes a;
    a.top.push_back(RouteNode::go(
        QStringLiteral("/desktopPlayer"),
        withExtra<QList<PlayInfo>>([](const QList<PlayInfo> &infos, const RouteState &state) -> QWidget * {
            if (infos.isEmpty())
                return nullptr;
            return new MainDesktopVideoPlayer(infos, state.queryInt(QStringLiteral("index"), 0));
        }),
        {}, PageTransition::standard, keys.root));
    a.home.push_back(RouteNode::go(QStringLiteral("playVideo"), [](const RouteState &state) -> QWidget * {
        if (!state.extra.has_value())
            return new OpenLogPage;
        const auto *map = state.extraAs<PlayVideoExtra>();
        if (!map)
            return nullptr;
        const auto infos = map->find(QStringLiteral("playInfos"));
        const auto index = map->find(QStringLiteral("index"));
        const auto *list = infos != map->end() ? std::any_cast<QList<PlayInfo>>(&infos->second) : nullptr;
        const int *start = index != map->end() ? std::any_cast<int>(&index->second) : nullptr;
        if (!list || list->isEmpty())
            return nullptr;
        return new MainDesktopVideoPlayer(*list, start ? *start : 0);
    }));
    return a;
}

} // namespace qv
