// Two in-memory caches of the video player: pages of the files it lists beside the playing
// video (30 minutes from storing), and the stream grant (cloud file id and token) per played
// file, for the process. Both are touched on the UI loop only.
#pragma once

#include "data/cloud_file_entity.h"
#include "framework/state.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

namespace qv {

class CloudFileCache
{
public:
    // A page is dropped by the eviction pass once it has been stored longer than this.
    static constexpr qint64 kMaxAgeMs = 1'800'000;

    // The key is page + identifier: two pairs with the same sum share one entry (the player
    // relies on nothing finer).
    void setCloudFileChilds(qint64 page, qint64 id, QList<CloudFileData> childs);
    std::optional<QList<CloudFileData>> getCloudFileChilds(qint64 page, qint64 id) const;
    void deleteFolderId(qint64 key);
    void cleanCache();

    // Drops every entry stored more than kMaxAgeMs before the clock's now; reading never renews.
    void evict();
    int size() const { return int(m_childs.size()); }

private:
    QHash<qint64, QList<CloudFileData>> m_childs;
    QHash<qint64, qint64> m_storedAt;
};

// The one page cache; its holder runs the eviction pass every 1,800 seconds on the clock.
extern const Provider<std::shared_ptr<CloudFileCache>> cloudFileCacheProvider;

class CloudFileInfoCache
{
public:
    // text is the granted cloud file id and the token joined by "___"; it holds a token, so it is
    // never printed.
    static void setUrl(qint64 id, const QString &text);
    // The stored text split at every "___", or nothing.
    static std::optional<QStringList> getUrl(qint64 id);
    // A grant the relay could not open with is asked for afresh next time.
    static void remove(qint64 id);
    // Log-out: no grant of the old account stays in use.
    static void clear();
    static void clearForTest();
};

} // namespace qv
