#include "proxy/engine_api_host_resolver.h"

#include <QMetaObject>
#include <QObject>

namespace qv {

EngineApiHostResolver::EngineApiHostResolver()
    : EngineApiHostResolver(engineHooks())
{
}

EngineApiHostResolver::EngineApiHostResolver(Hooks hooks)
    : m_hooks(std::move(hooks))
    , m_home(std::make_unique<QObject>())
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

EngineApiHostResolver::~EngineApiHostResolver()
{
    // Workers post to m_home; let them finish before it goes (queued answers die with it).
    m_pool.waitForDone();
}

void EngineApiHostResolver::resolve(QObject *context, Done done)
{
    const quint64 id = m_nextId++;
    m_pending.insert(id, Pending{QPointer<QObject>(context), std::move(done)});
    const qint64 session = m_hooks.session ? m_hooks.session() : 0;
    QObject *home = m_home.get();
    m_pool.start([this, home, id, session] {
        const QString address = m_hooks.lookup ? m_hooks.lookup(session) : QString();
        QMetaObject::invokeMethod(home, [this, id, address] { deliver(id, address); },
                                  Qt::QueuedConnection);
    });
}

void EngineApiHostResolver::deliver(quint64 id, const QString &address)
{
    const Pending pending = m_pending.take(id);
    // The answer is kept as the last resolved address and read back from there.
    const QString stored = m_hooks.store ? m_hooks.store(address) : address;
    if (pending.context && pending.done)
        pending.done(stored);
}

} // namespace qv
