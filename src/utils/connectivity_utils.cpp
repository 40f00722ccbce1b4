/*
 * Polls the connection state with a pause between the polls, and completes normally either way.
 */
#include "utils/connectivity_utils.h"

#include "framework/clock.h"
#include "platform/connectivity.h"

#include <QDebug>

namespace qv {

QCoro::Task<void> ConnectivityUtils::checkNetworkd()
{
    constexpr std::chrono::seconds step{1};
    for (auto waited = std::chrono::seconds(0);; waited += step) {
        if (Platform<Connectivity>::get().anyConnectionNow())
            co_return;
        // Tested after the query, so the last pause is followed by one more look: at most 11
        // queries and 10 pauses. Time spent in the queries is not counted.
        if (waited >= kMaxWait)
            break;
        co_await Platform<Clock>::get().delay(step);
    }
    qDebug().noquote()
        << QStringLiteral("network: no connection after %1 s; starting without one").arg(kMaxWait.count());
}

} // namespace qv
