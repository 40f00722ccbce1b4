/*
 * Runs the SQL of table open_log and turns its rows into OpenLog records. Methods keep their SQL
 * text in function statics and fetch the statement for that text from the DatabaseManager, most of
 * them through run(). The finders also serve insert(), which looks for a duplicate and writes
 * inside one transaction. The position update hands db::copyUpdate a select, an update by id and a
 * function that makes the changed copy.
 */
#include "databases/dao/open_log_dao.h"

#include "framework/clock.h"
#include "zo_database/row.h"

namespace qv {

namespace {

// The table name as a QString, converted from the header's constant at the first call and then
// shared by tableName() and the SQL builders.
const QString &table()
{
    static const QString t = QString::fromLatin1(OpenLogoDAO::kTable);
    return t;
}

// Binds values to the question marks in order, with {} for SQL that has none. It passes on the
// reference that exec returns, so callers read the rows or the affected count from that statement
// directly.
Statement &run(const QString &sql, std::initializer_list<QVariant> values)
{
    return DatabaseManager::instance().statement(sql).exec(values);
}

// Binds ids as 64-bit integers, so a large id is not narrowed on its way into a query.
QVariant intValue(qint64 v)
{
    return QVariant(qlonglong(v));
}

} // namespace

QString OpenLogoDAOImpl::tableName() const
{
    return table();
}

// Takes the defaults of OpenLog except for fileId, which becomes -1.
Json OpenLogoDAOImpl::defaultRow() const
{
    OpenLog r;
    r.fileId = -1;
    return r.toJson();
}

QList<OpenLog> OpenLogoDAOImpl::findAll(const QString &userUid)
{
    static const QString sql = QStringLiteral("SELECT * FROM open_log WHERE userUid=? ORDER BY id");
    return db::allRows<OpenLog>(run(sql, {userUid}));
}

// Several rows may match the query; the one with the lowest id wins. With rows 3 and 8 for the
// same file, row 3 is returned.
std::optional<OpenLog> OpenLogoDAOImpl::findByFileId(qint64 fileId)
{
    static const QString sql = QStringLiteral("SELECT * FROM open_log WHERE fileId=? ORDER BY id LIMIT 1");
    return db::firstRow<OpenLog>(run(sql, {intValue(fileId)}));
}

std::optional<OpenLog> OpenLogoDAOImpl::findByOvId(qint64 ovid)
{
    static const QString sql = QStringLiteral("SELECT * FROM open_log WHERE ovid=? ORDER BY id LIMIT 1");
    return db::firstRow<OpenLog>(run(sql, {intValue(ovid)}));
}

// IF NOT EXISTS lets these statements run again on a database that already has the indexes.
QStringList OpenLogoDAOImpl::indexStatements() const
{
    // A history sync inserts each record after looking for it by these three, and lists by user.
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS open_log_fileId ON open_log(fileId)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS open_log_ovid ON open_log(ovid)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS open_log_openLogId ON open_log(openLogId)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS open_log_userUid ON open_log(userUid)")};
}

// The three lookups run in turn and stop at the first match, so a record whose fileId is already
// stored costs one query. A match on a single key is enough to refuse the record, even when the
// other two differ.
qint64 OpenLogoDAOImpl::insert(const OpenLog &openLog)
{
    static const QString byLogId = QStringLiteral("SELECT * FROM open_log WHERE openLogId = ? ORDER BY id LIMIT 1");
    static const QString sql = db::insertSql<OpenLog>(table());
    // Opened before the lookups so that the duplicate check and the insert belong to the same
    // transaction.
    DatabaseManager::Transaction tx;
    if (findByFileId(openLog.fileId) || findByOvId(openLog.ovid)
        || db::firstRow<OpenLog>(run(byLogId, {intValue(openLog.openLogId)}))) {
        // Only reads have happened here, so the commit stores nothing and just ends the
        // transaction.
        tx.commit();
        return 0;
    }
    Statement &st = DatabaseManager::instance().statement(sql);
    db::bindRecord(st, openLog);
    st.exec("insert open_log");
    // Read straight after the insert, before another statement can change the last id.
    const qint64 id = st.lastInsertId();
    tx.commit();
    return id;
}

int OpenLogoDAOImpl::updateVideoPostion(qint64 position, qint64 length, qint64 fileId)
{
    static const QString select = QStringLiteral("SELECT * FROM open_log WHERE fileId=? ORDER BY id");
    static const QString update = db::updateByIdSql<OpenLog>(table());
    // Taken once, outside the function below, so that all rows changed by this call carry the same
    // updateTime.
    const qint64 now = Platform<Clock>::get().nowMs();
    // The select has no LIMIT, unlike findByFileId(), so every row of the file is updated and not
    // just the first. The function works on a copy of the stored row, which keeps the fields it
    // does not set.
    return db::copyUpdate<OpenLog>(select, update, intValue(fileId), [&](const OpenLog &stored) {
        return stored.copyWith([&](OpenLog &c) {
            c.position = position;
            c.length = length;
            c.updateTime = now;
        });
    });
}

int OpenLogoDAOImpl::deleteByFileId(qint64 value)
{
    static const QString sql = QStringLiteral("DELETE FROM open_log WHERE ovid=?");
    return run(sql, {intValue(value)}).rowsAffected();
}

int OpenLogoDAOImpl::deleteAll()
{
    static const QString sql = QStringLiteral("DELETE FROM open_log");
    return run(sql, {}).rowsAffected();
}

// Rows of other users stay, in contrast to deleteAll().
int OpenLogoDAOImpl::deleteAllOfUser(const QString &userUid)
{
    static const QString sql = QStringLiteral("DELETE FROM open_log WHERE userUid=?");
    return run(sql, {userUid}).rowsAffected();
}

} // namespace qv
