#include "proxy/engine_api_host_resolver.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>

#include <exception>

namespace qv {

EngineApiHostResolver::EngineApiHostResolver() : EngineApiHostResolver(engineHooks()) { }

EngineApiHostResolver::EngineApiHostResolver(Hooks hooks)
    : m_hooks(std::move(hooks)), m_home(std::make_unique<QObject>())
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
    QObject *home = m_home.get();
    qint64 session = 0;
    try {
        session = m_hooks.session ? m_hooks.session() : 0;
    } catch (const std::exception &e) {
        const QString error = QString::fromLocal8Bit(e.what());
        QMetaObject::invokeMethod(
            home, [this, id, error] { deliver(id, {}, error); }, Qt::QueuedConnection);
        return;
    }
    m_pool.start([this, home, id, session] {
        QString address, error;
        try {
            address = m_hooks.lookup ? m_hooks.lookup(session) : QString();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            home, [this, id, address, error] { deliver(id, address, error); }, Qt::QueuedConnection);
    });
}

void EngineApiHostResolver::deliver(quint64 id, const QString &address, const QString &error)
{
    const Pending pending = m_pending.take(id);
    QString stored;
    if (!error.isEmpty()) {
        // No address: the tunnel's connect fails and the client is let go.
        qDebug().noquote() << QStringLiteral("Server exception ") + error;
    } else {
        // The answer is kept as the last resolved address and read back from there.
        stored = m_hooks.store ? m_hooks.store(address) : address;
    }
    if (pending.context && pending.done)
        pending.done(stored);
}

} // namespace qv
