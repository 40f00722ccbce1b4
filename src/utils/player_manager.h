// Process-wide player flags, the engine's stream status and its holder.
#pragma once

#include "framework/state.h"

#include <QList>

namespace qv {

class PlayerManager
{
public:
    static PlayerManager &instance()
    {
        static PlayerManager manager;
        return manager;
    }
    // A video player screen is open.
    bool isPlayerActive = false;
    // The end of the current video was handled and the next one is being set up.
    bool isLoadingVideo = false;
    // Play-list positions already left behind in shuffle mode.
    QList<int> playedIndices;
    // The service has no further play-list pages.
    bool noMore = false;

    void release()
    {
        isPlayerActive = false;
        isLoadingVideo = false;
        noMore = false;
        playedIndices.clear();
    }
};

// The engine's stream status as it last reported it.
struct PlayerReqestState {
    int status = 0;
    int value = 0;
    bool operator==(const PlayerReqestState &) const = default;
    QString toString() const
    {
        return QStringLiteral("PlayerReqestState(status: ") + QString::number(status) + QStringLiteral(", value: ")
            + QString::number(value) + QLatin1Char(')');
    }
};

inline const StateProvider<PlayerReqestState> playerRequestStateProvider{QStringLiteral("playerRequestStateProvider"),
                                                                         [](Ref &) { return PlayerReqestState{}; }};

} // namespace qv
