#include "utils/connectivity_utils.h"

#include "framework/clock.h"
#include "platform/connectivity.h"

namespace qv {

QCoro::Task<void> ConnectivityUtils::checkNetworkd()
{
    while (!Connectivity::anyConnection(Connectivity::instance().checkConnectivity()))
        co_await Clock::instance().delay(std::chrono::seconds(1));
}

} // namespace qv
