// Process-wide player flags; the video player sets isPlayerActive while it is open.
#pragma once

namespace qv {

class PlayerManager
{
public:
    static PlayerManager &instance()
    {
        static PlayerManager manager;
        return manager;
    }
    bool isPlayerActive = false;
};

} // namespace qv

#include "framework/state.h"

namespace qv {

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

inline const StateProvider<PlayerReqestState> playerRequestStateProvider{
    QStringLiteral("playerRequestStateProvider"), [](Ref &) { return PlayerReqestState{}; }};

} // namespace qv
