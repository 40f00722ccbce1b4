// The start-up wait for a network connection.
#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

namespace qv {

class ConnectivityUtils
{
public:
    // How long start-up waits for a connection before it goes on without one. The desktop may
    // never report one (no default route, a backend that cannot tell), and the log-in page and
    // the requests' own errors serve the user better than a program that never shows.
    static constexpr std::chrono::seconds kMaxWait{10};

    // Completes once the desktop reports any connection, asking again every second, or once
    // kMaxWait has passed without one.
    static QCoro::Task<void> checkNetworkd();
};

} // namespace qv
