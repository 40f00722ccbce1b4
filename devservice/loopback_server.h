// Starting a cpp-httplib server on 127.0.0.1 in its own thread, shared by devservice's servers.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace qv::dev {

// An HTTPS server when a certificate and key are given, plain HTTP otherwise; null when the
// certificate does not load.
inline std::unique_ptr<httplib::Server> makeServer(const std::string &certFile, const std::string &keyFile)
{
    std::unique_ptr<httplib::Server> srv;
    if (!certFile.empty())
        srv = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    else
        srv = std::make_unique<httplib::Server>();
    if (!srv->is_valid())
        srv.reset();
    return srv;
}

// Binds srv to 127.0.0.1:port (0 picks a free port) and runs it on thread. Returns the bound
// port, or -1 when binding or starting fails. It waits (bounded) until the server runs: a stop()
// that arrives before that would be lost and the join would hang.
inline int runOnLoopback(httplib::Server &srv, int port, std::thread &thread)
{
    // cpp-httplib also sets SO_REUSEPORT, which lets a second server bind a port already served
    // and share its connections: on a fixed port a busy port must fail to bind instead.
    srv.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void *>(&yes), sizeof(yes));
    });
    int bound = port;
    if (port == 0)
        bound = srv.bind_to_any_port("127.0.0.1");
    else if (!srv.bind_to_port("127.0.0.1", port))
        return -1;
    if (bound <= 0)
        return -1;
    thread = std::thread([&srv] { srv.listen_after_bind(); });
    for (int i = 0; i < 5000 && !srv.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return srv.is_running() ? bound : -1;
}

} // namespace qv::dev
