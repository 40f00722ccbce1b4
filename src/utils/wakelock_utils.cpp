/*
 * Switches the platform's keep-awake on and off; switching off gives way to stored settings and an
 * open player.
 */
#include "utils/wakelock_utils.h"

#include "databases/settings.h"
#include "platform/keep_awake.h"
#include "utils/player_manager.h"

namespace qv {

WakelockUtils &WakelockUtils::instance()
{
    static WakelockUtils utils;
    return utils;
}

QCoro::Task<void> WakelockUtils::enable()
{
    KeepAwake &k = Platform<KeepAwake>::get();
    if (!k.enabled())
        k.enable();
    co_return;
}

QCoro::Task<void> WakelockUtils::disable()
{
    KeepAwake &k = Platform<KeepAwake>::get();
    // Calls are not counted, so one disable can undo several enables.
    if (k.enabled() && !Settings::wakelockEnabled() && Settings::allowBackgroundDownload()
        && !PlayerManager::instance().isPlayerActive)
        k.disable();
    co_return;
}

} // namespace qv
