// The proxy's production resolver: asks the transfer engine for the API host's address on a
// worker thread (the engine call is synchronous and must not hold up the UI loop) and keeps the
// answer in the settings store.
#pragma once

#include "proxy/api_host_resolver.h"

#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace qv {

class EngineApiHostResolver : public ApiHostResolver
{
public:
    struct Hooks {
        std::function<qint64()> session; // UI thread; may throw
        std::function<QString(qint64 session)> lookup; // worker thread; may throw
        std::function<QString(const QString &)> store; // UI thread; returns the stored text
    };

    // The hooks default to the engine binding and the settings store.
    EngineApiHostResolver();
    explicit EngineApiHostResolver(Hooks hooks);
    ~EngineApiHostResolver() override;

    void resolve(QObject *context, Done done) override;

    static Hooks engineHooks();

private:
    struct Pending {
        QPointer<QObject> context;
        Done done;
    };
    void deliver(quint64 id, const QString &address, const QString &error);

    Hooks m_hooks;
    // One worker: engine calls are never made concurrently.
    QThreadPool m_pool;
    std::unique_ptr<QObject> m_home; // lives on the creating thread; answers are queued to it
    QHash<quint64, Pending> m_pending;
    quint64 m_nextId = 1;
};

} // namespace qv
