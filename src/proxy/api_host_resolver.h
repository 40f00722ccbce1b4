// Where the local proxy's tunnels go: the API host's address as the transfer engine resolves it.
// Kept behind an interface so the proxy never blocks on the lookup and tests can point tunnels
// at local servers.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QObject;

namespace qv {

struct ProxyEndpoint {
    QString host;
    quint16 port = 0;
};

class ApiHostResolver
{
public:
    using Done = std::function<void(const QString &address)>;

    virtual ~ApiHostResolver() = default;

    // Looks up the API host's address, stores it as the last resolved address, and hands the
    // stored text to `done` on `context`'s thread. `done` is dropped if `context` is destroyed
    // first. May call `done` before returning.
    virtual void resolve(QObject *context, Done done) = 0;

    // The socket address a tunnel for `address` and the requested port connects to.
    virtual ProxyEndpoint endpoint(const QString &address, quint16 port) const { return {address, port}; }
};

} // namespace qv
