// Records of one table kept by row "id", so a look-up that runs every second can find the
// matching ids with a cheap index-only query and decode only rows it has not seen.
//
// Never stale: every use starts with sync(), which drops everything once the data version of
// the manager moved (any write, rollback or reopening since the last look; with a table named,
// writes known to go to other tables leave it alone). The owner's own
// writes keyed by id call wrote() with the ids written, which drops just those rows; this is
// only right when nothing else wrote between the sync() before them and wrote().
#pragma once

#include "framework/record.h"
#include "zo_database/database_manager.h"

#include <QHash>

#include <optional>
#include <vector>

namespace qv::db {

template <rec::Record R> class RowCache
{
public:
    // Bounds the memory a whole-table read could take; past it the cache starts again.
    static constexpr qsizetype kMaxRows = 8192;

    // `table`: the one table the kept rows come from, in lower case; empty: any write drops them.
    explicit RowCache(QString table = {}) : m_table(std::move(table)) { }

    // Returns the version the kept rows belong to.
    DataVersion sync()
    {
        const DataVersion now = version();
        if (!(now == m_version)) {
            m_rows.clear();
            m_version = now;
        }
        return now;
    }

    const R *find(qint64 id) const
    {
        const auto it = m_rows.constFind(id);
        return it == m_rows.constEnd() ? nullptr : &*it;
    }

    void put(qint64 id, const R &r)
    {
        if (m_rows.size() >= kMaxRows)
            m_rows.clear();
        m_rows.insert(id, r);
    }

    // After the owner's own writes that changed only the rows `ids`; `before` is what sync()
    // returned just before them.
    void wrote(const DataVersion &before, const std::vector<qint64> &ids)
    {
        if (!(before == m_version)) {
            m_rows.clear();
        } else {
            for (qint64 id : ids)
                m_rows.remove(id);
        }
        m_version = version();
    }

    qsizetype size() const { return m_rows.size(); }

private:
    DataVersion version() const
    {
        const DatabaseManager &m = DatabaseManager::instance();
        return m_table.isEmpty() ? m.dataVersion() : m.dataVersion(m_table);
    }

    QString m_table;
    QHash<qint64, R> m_rows;
    DataVersion m_version{~quint64(0), 0, -1};
};

} // namespace qv::db
