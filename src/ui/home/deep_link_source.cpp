/*
 * Passes each link to the listeners whose owners live, or parks it while there are none and
 * replays the parked links, oldest first, to the next listener.
 */
#include "ui/home/deep_link_source.h"

namespace qv {

std::shared_ptr<DeepLinkSource> DeepLinkSource::desktop()
{
    static const auto source = std::make_shared<DeepLinkSource>();
    return source;
}

void DeepLinkSource::listen(QObject *owner, std::function<void(const QString &)> fn)
{
    m_listeners.push_back({owner, fn});
    const QStringList kept = std::exchange(m_pending, {});
    for (const QString &link : kept)
        fn(link);
}

void DeepLinkSource::deliver(const QString &link)
{
    std::erase_if(m_listeners, [](const Listener &l) { return !l.owner; });
    if (m_listeners.empty()) {
        m_pending.append(link);
        while (m_pending.size() > kMaxPending)
            m_pending.removeFirst();
        return;
    }
    // Walks a copy, since a callback may call listen and reallocate m_listeners.
    const auto listeners = m_listeners;
    for (const Listener &l : listeners)
        if (l.owner)
            l.fn(link);
}

} // namespace qv
