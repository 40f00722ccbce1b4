/*
 * Creates each state holder on first use and later releases it. A read or watch ends in
 * elementBase, which returns the element held or runs the factory and records the creation order.
 * When an auto-released holder loses its last listener, a check queued on the event loop decides
 * whether it goes. Rebuilds swap subscriptions between beginRound and endRound, and ProviderLogger
 * turns updates into text.
 */
#include "framework/state.h"

#include <QDebug>
#include <QLoggingCategory>

namespace qv {

namespace {
ProviderContainer *g_container = nullptr;
// Debug lines are off unless QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(lcState, "qv.state", QtInfoMsg)
} // namespace

namespace detail {

ElementBase::ElementBase(ProviderContainer &c, const ProviderBase &p)
    : container(c), provider(p), m_ref(std::make_unique<Ref>(
                                     c, [this] { rebuild(); }, this))
{
}

ElementBase::~ElementBase() = default;

void ElementBase::dispose()
{
    if (disposed)
        return;
    // Set before anything is closed, so a nested call returns at once and listenerRemoved queues
    // no further check.
    disposed = true;
    m_ref->closeAll();
    disposeValue();
    runDisposers();
}

void ElementBase::runDisposers()
{
    // The list is moved out first: a function registered by a running clean-up lands in the
    // emptied member and cannot disturb this loop.
    auto fns = std::exchange(m_disposers, {});
    for (auto &fn : fns)
        fn();
}

void ElementBase::listenerRemoved()
{
    if (!disposed && listenerCount() == 0 && provider.autoDispose())
        container.scheduleDisposeCheck(this);
}

} // namespace detail

ProviderContainer::ProviderContainer(std::vector<Override> overrides, std::vector<ProviderObserver *> observers)
    : m_overrides(std::move(overrides)), m_observers(std::move(observers))
{
}

ProviderContainer::~ProviderContainer()
{
    if (g_container == this)
        g_container = nullptr;
    // Newest first: a holder read inside a factory is recorded before the holder being made, so
    // dependents go before what they used then. Each pass shortens m_order.
    while (!m_order.empty())
        disposeElement(*m_order.back());
}

ProviderContainer *ProviderContainer::global()
{
    return g_container;
}

detail::ElementBase &ProviderContainer::elementBase(const ProviderBase &p)
{
    if (auto it = m_elements.find(&p); it != m_elements.end())
        return *it->second;
    // A provider still in m_creating was reached again from its own factory, as when A reads B and
    // B reads A; without this the calls would recurse endlessly.
    if (std::find(m_creating.begin(), m_creating.end(), &p) != m_creating.end())
        throw std::logic_error("holder " + p.displayName().toStdString() + " depends on itself");
    std::shared_ptr<void> factory;
    // No break on a match, so the last override of a provider wins.
    for (const Override &o : m_overrides) {
        if (o.provider == &p)
            factory = o.factory;
    }
    m_creating.push_back(&p);
    std::unique_ptr<detail::ElementBase> e;
    try {
        e = p.createElement(*this, factory);
    } catch (...) {
        m_creating.pop_back();
        throw;
    }
    m_creating.pop_back();
    e->generation = ++m_generation;
    detail::ElementBase *raw = e.get();
    m_elements.emplace(&p, std::move(e));
    m_order.push_back(&p);
    // A holder that is only read, never watched, is released on the next turn as well.
    if (p.autoDispose())
        scheduleDisposeCheck(raw);
    return *raw;
}

void ProviderContainer::scheduleDisposeCheck(detail::ElementBase *e)
{
    // The queued call captures the provider and generation, since the element may be gone by then.
    // If generation 5 was released and made again as 8, the check leaves the new one alone.
    const ProviderBase *p = &e->provider;
    const quint64 gen = e->generation;
    QMetaObject::invokeMethod(
        this,
        [this, p, gen] {
            auto it = m_elements.find(p);
            if (it == m_elements.end() || it->second->generation != gen)
                return;
            if (it->second->listenerCount() == 0)
                disposeElement(*p);
        },
        Qt::QueuedConnection);
}

void ProviderContainer::disposeElement(const ProviderBase &p)
{
    auto it = m_elements.find(&p);
    if (it == m_elements.end())
        return;
    // Taken out of the map before its clean-up runs, so a lookup made meanwhile never finds a
    // half-released element.
    std::unique_ptr<detail::ElementBase> e = std::move(it->second);
    m_elements.erase(it);
    std::erase(m_order, &p);
    e->dispose();
}

void ProviderContainer::invalidate(const ProviderBase &p)
{
    auto it = m_elements.find(&p);
    if (it == m_elements.end())
        return;
    // Rebuilding in place keeps the listeners attached; with none, the next read makes the value.
    if (it->second->listenerCount() > 0)
        it->second->rebuild();
    else
        disposeElement(p);
}

ProviderScope::ProviderScope(ProviderContainer &c) : m_previous(g_container)
{
    g_container = &c;
}

ProviderScope::~ProviderScope()
{
    g_container = m_previous;
}

void Ref::onDispose(std::function<void()> fn)
{
    if (!m_owner)
        throw std::logic_error("onDispose is only for the Ref of a holder");
    m_owner->m_disposers.push_back(std::move(fn));
}

void Ref::beginRound()
{
    m_previousRound = std::move(m_subs);
    m_subs.clear();
    m_watched.clear();
}

void Ref::endRound()
{
    m_previousRound.clear();
}

void Ref::closeAll()
{
    m_subs.clear();
    m_previousRound.clear();
    m_watched.clear();
}

ProviderLogger::ProviderLogger(Sink sink) : m_sink(std::move(sink)) { }

QString ProviderLogger::format(const QString &providerName, const QString &newValue)
{
    QStringView value(newValue);
    QString cut;
    if (value.size() > kMaxValueLength) {
        // With a limit of 2000, a text of 2500 keeps 2000 and reports 500 more. If the cut would
        // split a surrogate pair, it keeps 1999 and reports 501.
        qsizetype keep = kMaxValueLength;
        if (value.at(keep - 1).isHighSurrogate())
            --keep;
        cut = QStringLiteral("… (") + QString::number(value.size() - keep) + QStringLiteral(" more characters)");
        value = value.left(keep);
    }
    return QStringLiteral("{\n  \"provider\": \"") + providerName + QStringLiteral("\",\n  \"newValue\": \"") + value
        + cut + QStringLiteral("\"\n}");
}

void ProviderLogger::didUpdateProvider(const ProviderBase &provider, const ProviderValue *, const ProviderValue &next,
                                       ProviderContainer &)
{
    if (m_sink) {
        m_sink(format(provider.displayName(), next.text()));
        return;
    }
    if (lcState().isDebugEnabled())
        qCDebug(lcState).noquote() << format(provider.displayName(), next.text());
}

} // namespace qv
