// The start-up wait for a network connection.
#pragma once

#include <QCoro/QCoroTask>

namespace qv {

class ConnectivityUtils
{
public:
    // Completes once the desktop reports any connection, asking again every second.
    static QCoro::Task<void> checkNetworkd();
};

} // namespace qv
