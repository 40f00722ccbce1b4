/*
 * Holds two in-memory caches: child lists of cloud folders, which age out, and texts by file id,
 * which stay until removed or cleared. The child lists and their storing times sit in two maps
 * under one key and must change together, since evict finds old entries only through the times.
 * The provider ties a timer to the folder cache and empties it on disposal.
 */
#include "utils/cloud_file_cache.h"

#include "framework/clock.h"

#include <QDebug>

#include <chrono>
#include <exception>

namespace qv {

void CloudFileCache::setCloudFileChilds(qint64 page, qint64 id, QList<CloudFileData> childs)
{
    const qint64 key = page + id;
    m_childs.insert(key, std::move(childs));
    // Storing a key again replaces the list and restarts its age.
    m_storedAt.insert(key, Platform<Clock>::get().nowMs());
}

// None means nothing is stored; an empty folder gives an empty list. Age is not checked here, so
// an old entry is still returned until evict removes it.
std::optional<QList<CloudFileData>> CloudFileCache::getCloudFileChilds(qint64 page, qint64 id) const
{
    const auto it = m_childs.constFind(page + id);
    if (it == m_childs.constEnd())
        return std::nullopt;
    return *it;
}

void CloudFileCache::deleteFolderId(qint64 key)
{
    m_childs.remove(key);
    m_storedAt.remove(key);
}

void CloudFileCache::cleanCache()
{
    m_childs.clear();
    m_storedAt.clear();
}

void CloudFileCache::evict()
{
    const qint64 now = Platform<Clock>::get().nowMs();
    // Keys are collected first because removing from the hash inside the loop would invalidate its
    // iterator.
    QList<qint64> stale;
    for (auto it = m_storedAt.constBegin(); it != m_storedAt.constEnd(); ++it) {
        if (it.value() + kMaxAgeMs < now)
            stale.append(it.key());
    }
    for (qint64 key : stale)
        deleteFolderId(key);
}

const Provider<std::shared_ptr<CloudFileCache>> cloudFileCacheProvider{
    QStringLiteral("cloudFileCacheProvider"), [](Ref &ref) -> std::shared_ptr<CloudFileCache> {
        auto cache = std::make_shared<CloudFileCache>();
        // The timer holds a weak pointer, so it does not keep the cache alive. It ticks once per
        // kMaxAgeMs, so an entry stored just after a tick survives the next one and goes at the
        // second, almost twice that age.
        std::weak_ptr<CloudFileCache> weak = cache;
        std::shared_ptr<TimerHandle> timer =
            Platform<Clock>::get().periodic(std::chrono::milliseconds(CloudFileCache::kMaxAgeMs), [weak] {
                auto c = weak.lock();
                if (!c)
                    return;
                try {
                    c->evict();
                } catch (const std::exception &e) {
                    // A failed pass ends quietly; the next tick looks at every entry again.
                    qDebug() << "cloudFileCache evict" << e.what();
                }
            });
        ref.onDispose([timer, weak] {
            timer->cancel();
            // Someone may still hold the cache after disposal; it is emptied for them too.
            if (auto c = weak.lock())
                c->cleanCache();
        });
        return cache;
    }};

namespace {

// One map for the whole process, created at the first call and independent of the provider above.
QHash<qint64, QString> &infoMap()
{
    static QHash<qint64, QString> map;
    return map;
}

} // namespace

void CloudFileInfoCache::setUrl(qint64 id, const QString &text)
{
    infoMap().insert(id, text);
}

std::optional<QStringList> CloudFileInfoCache::getUrl(qint64 id)
{
    const auto it = infoMap().constFind(id);
    if (it == infoMap().constEnd())
        return std::nullopt;
    // "a___b" gives two parts; a text without the separator gives a list of one.
    return it->split(QStringLiteral("___"));
}

void CloudFileInfoCache::remove(qint64 id)
{
    infoMap().remove(id);
}

void CloudFileInfoCache::clear()
{
    infoMap().clear();
}

void CloudFileInfoCache::clearForTest()
{
    infoMap().clear();
}

} // namespace qv
