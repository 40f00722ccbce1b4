// Keep-awake for transfers, playback and the log-in page.
#pragma once

#include <QCoro/QCoroTask>

namespace qv {

class WakelockUtils
{
public:
    static WakelockUtils &instance();
    // On unless it is on already.
    QCoro::Task<void> enable();
    // Off only when it is on, the keep-awake preference is stored as false, background
    // downloading is allowed and no player is open.
    QCoro::Task<void> disable();
};

} // namespace qv
