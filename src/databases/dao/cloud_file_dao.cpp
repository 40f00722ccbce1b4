/*
 * Reads and writes the rows of cloud_file_entity, keeping decoded rows in one shared cache. The
 * lookups by file id, url, folder or status first ask the database for the matching ids, then take
 * each row from the cache or fetch it. Field changes go through copyUpdate(), which rewrites the
 * stored rows that match a key and tells the cache which ids it wrote. The two public inserts look
 * for an existing row and insert within one transaction, reading past the cache. Deletes go
 * straight to the table; because lookups ask for the ids afresh, a deleted id drops out of their
 * results.
 */
#include "databases/dao/cloud_file_dao.h"

#include "data/cloud_file_wrappers.h"
#include "zo_database/row.h"
#include "zo_database/row_cache.h"

#include <QDebug>

#include <array>

namespace qv {

namespace {

using R = CloudFileData;

// Inserted rows leave these two to their column default.
constexpr std::array<std::string_view, 2> kNotInserted = {"isFolder", "role"};

const QString &table()
{
    static const QString t = QString::fromLatin1(CloudFileDAO::kTable);
    return t;
}

// `where` is appended as it stands, so it may also carry ORDER BY and LIMIT: select("id=?") gives
// "SELECT * FROM cloud_file_entity WHERE id=?".
QString select(const char *where)
{
    return QStringLiteral("SELECT * FROM ") + table() + QStringLiteral(" WHERE ") + QString::fromLatin1(where);
}

QVariant intValue(qint64 v)
{
    return QVariant(qlonglong(v));
}

// The id-only twin of select(). Callers pass both the same `where` text, ORDER BY and LIMIT
// included; otherwise the ids and the rows would describe different results.
QString selectIds(const char *where)
{
    return QStringLiteral("SELECT id FROM ") + table() + QStringLiteral(" WHERE ") + QString::fromLatin1(where);
}

Statement &run(const QString &sql, std::initializer_list<QVariant> values)
{
    return DatabaseManager::instance().statement(sql).exec(values);
}

// Shared by every instance, so one instance's writes drop what another has kept.
db::RowCache<R> &cache()
{
    static db::RowCache<R> c(table());
    return c;
}

// The rows `rowSql` finds, in its order. `idSql` is the same query for the column "id" only,
// which the indexes answer without reading the rows; rows kept since the data last changed are
// not decoded again. The polling reads the same rows every second and writes only a few.
QList<R> cachedRows(const QString &idSql, const QString &rowSql, std::initializer_list<QVariant> values)
{
    static const QString byIdSql = select("id=?");
    db::RowCache<R> &c = cache();
    // Has to run before the first find(), or the look-ups below could return rows kept from before
    // a write.
    c.sync();
    std::vector<qint64> ids;
    qsizetype missing = 0;
    {
        Statement &st = run(idSql, values);
        while (st.next()) {
            ids.push_back(st.integer(0));
            missing += c.find(ids.back()) ? 0 : 1;
        }
        // The id query is closed before the row queries below start.
        st.finish();
    }
    auto readAll = [&] {
        QList<R> out;
        for (auto &[id, r] : db::rowsWithId<R>(run(rowSql, values))) {
            c.put(id, r);
            out.push_back(std::move(r));
        }
        return out;
    };
    // Example: with 8 ids, 2 missing rows give 8 > 8, which is false, so those two are fetched
    // singly; 3 missing give 12 > 8, and one query reads everything. With no ids the test is 0 >
    // 0, so the result is an empty list without a row query.
    if (missing * 4 > qsizetype(ids.size())) // mostly unknown rows: one pass over them all
        return readAll();
    QList<R> out;
    out.reserve(qsizetype(ids.size()));
    // Walking the ids in query order keeps the result in the order of `rowSql`, whether a row was
    // kept or has just been fetched.
    for (qint64 id : ids) {
        if (const R *kept = c.find(id)) {
            out.push_back(*kept);
            continue;
        }
        std::optional<R> r = db::firstRow<R>(run(byIdSql, {intValue(id)}));
        if (!r)
            return readAll(); // cannot happen without a write in between; read plainly
        c.put(id, *r);
        out.push_back(std::move(*r));
    }
    return out;
}

// Callers put LIMIT 1 in both queries, so at most one row is decoded. No match gives nullopt.
std::optional<R> cachedFirstRow(const QString &idSql, const QString &rowSql, std::initializer_list<QVariant> values)
{
    QList<R> rows = cachedRows(idSql, rowSql, values);
    if (rows.isEmpty())
        return std::nullopt;
    return std::move(rows.first());
}

// The JSON form without the download token, for diagnostic lines.
std::string withoutToken(const R &r)
{
    Json j = r.toJson();
    j.erase("token");
    return j.dump();
}

// insertSql() and bindRecord() must get the same kNotInserted list, or the bound values would no
// longer line up with the statement's columns.
int insertRow(const R &r)
{
    static const QString sql = db::insertSql<R>(table(), kNotInserted);
    Statement &st = DatabaseManager::instance().statement(sql);
    db::bindRecord(st, r, 0, kNotInserted);
    return st.exec("insert").rowsAffected() > 0 ? 1 : 0;
}

int copyUpdate(const QString &selectSql, const QVariant &key, const std::function<R(const R &)> &change)
{
    static const QString updateSql = db::updateByIdSql<R>(table());
    db::RowCache<R> &c = cache();
    // Taken before the write, so that wrote() receives the version the cache last matched together
    // with the ids changed since. The cache can then deal with those rows alone.
    const DataVersion before = c.sync();
    std::vector<qint64> written;
    const int n = db::copyUpdate<R>(selectSql, updateSql, key, change, &written);
    c.wrote(before, written);
    return n;
}

// Changes every row with this fileId, whereas findByCloudFileId() returns just the first. `change`
// works on a copy of the stored row, so fields it does not touch keep their stored values.
int byFileId(qint64 fileId, const std::function<void(R &)> &change)
{
    static const QString sql = select("fileId=? ORDER BY id");
    return copyUpdate(sql, intValue(fileId), [&](const R &r) { return r.copyWith(change); });
}

int byUrl(const QString &url, const std::function<void(R &)> &change)
{
    static const QString sql = select("url=? ORDER BY id");
    return copyUpdate(sql, url, [&](const R &r) { return r.copyWith(change); });
}

} // namespace

QString CloudFileDAOImpl::tableName() const
{
    return table();
}

Json CloudFileDAOImpl::defaultRow() const
{
    return CloudFileData().toJson();
}

// The (status, uid) index also serves the look-up by status alone, because status is its leading
// column. IF NOT EXISTS lets the statements run again on a file that already has the indexes.
QStringList CloudFileDAOImpl::indexStatements() const
{
    // The transfer polling looks rows up by these every second.
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS cloud_file_entity_url ON cloud_file_entity(url)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS cloud_file_entity_fileId ON cloud_file_entity(fileId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS cloud_file_entity_folderId ON cloud_file_entity(folderId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS cloud_file_entity_status_uid ON cloud_file_entity(status, uid)")};
}

// When several rows share the fileId, the one with the lowest id is returned.
std::optional<CloudFileData> CloudFileDAOImpl::findByCloudFileId(qint64 fileId)
{
    static const QString idSql = selectIds("fileId=? ORDER BY id LIMIT 1");
    static const QString sql = select("fileId=? ORDER BY id LIMIT 1");
    return cachedFirstRow(idSql, sql, {intValue(fileId)});
}

std::optional<CloudFileData> CloudFileDAOImpl::findByUrl(const QString &url)
{
    static const QString idSql = selectIds("url=? ORDER BY id LIMIT 1");
    static const QString sql = select("url=? ORDER BY id LIMIT 1");
    return cachedFirstRow(idSql, sql, {url});
}

QList<CloudFileData> CloudFileDAOImpl::findAllFolderChild(qint64 folderId)
{
    static const QString idSql = selectIds("folderId=? ORDER BY id");
    static const QString sql = select("folderId=? ORDER BY id");
    return cachedRows(idSql, sql, {intValue(folderId)});
}

QList<CloudFileData> CloudFileDAOImpl::findAllCloudFile()
{
    static const QString sql = QStringLiteral("SELECT * FROM ") + table() + QStringLiteral(" ORDER BY id");
    // Reads the whole table directly, neither using the cache nor filling it.
    return db::allRows<R>(run(sql, {}));
}

QList<CloudFileData> CloudFileDAOImpl::findAllStatusCloudFile(FileStatus status, const QString &uid)
{
    // Without this branch the query would look for rows whose uid is the text "-1".
    if (uid == u"-1")
        return findAllStatusCloudFileNotUid(status);
    static const QString idSql = selectIds("status = ? AND uid = ? ORDER BY id");
    static const QString sql = select("status = ? AND uid = ? ORDER BY id");
    return cachedRows(idSql, sql, {intValue(qint64(status)), uid});
}

QList<CloudFileData> CloudFileDAOImpl::findAllStatusCloudFileNotUid(FileStatus status)
{
    static const QString idSql = selectIds("status = ? ORDER BY id");
    static const QString sql = select("status = ? ORDER BY id");
    return cachedRows(idSql, sql, {intValue(qint64(status))});
}

int CloudFileDAOImpl::insertDownload(const DownloadCloudFile &file)
{
    static const QString sql = select("url = ? and uid = ? ORDER BY id LIMIT 1");
    const R &r = file.record();
    // Opened before the look-up so that the check and the insert form one unit. Both ways out
    // commit, including the one that writes nothing.
    DatabaseManager::Transaction tx;
    // The pair decides: the same url stored under another uid does not stop the insert.
    if (const auto found = db::firstRow<R>(run(sql, {r.url, r.uid}))) {
        qDebug().noquote() << QStringLiteral("insertDownload -> ") + found->toString();
        tx.commit();
        return 0;
    }
    const int n = insertRow(r);
    tx.commit();
    return n;
}

int CloudFileDAOImpl::insertUrl(const CloudFileData &record)
{
    static const QString sql = select("url = ? ORDER BY id");
    DatabaseManager::Transaction tx;
    // Matches on url alone, so a row of another user blocks the insert here, unlike in
    // insertDownload(). All matches are read because the log line lists them; the decision needs
    // just whether there are any.
    const QList<R> found = db::allRows<R>(run(sql, {record.url}));
    qDebug().noquote() << "insert url ->" << QString::fromStdString(withoutToken(record));
    QStringList rows;
    for (const R &r : found)
        rows << QString::fromStdString(withoutToken(r));
    qDebug().noquote() << "insert url query->" << u'[' + rows.join(QStringLiteral(", ")) + u']';
    const int n = found.isEmpty() ? insertRow(record) : 0;
    tx.commit();
    return n;
}

// Takes two values and the url from `record`; its other fields are ignored, so a record with an
// outdated title does not overwrite the stored one.
int CloudFileDAOImpl::update(const CloudFileData &record)
{
    const qint64 has = record.has, speed = record.speed;
    return byUrl(record.url, [=](R &c) {
        c.has = has;
        c.speed = speed;
    });
}

int CloudFileDAOImpl::updateDownload(const CloudFileData &record)
{
    const qint64 has = record.has, speed = record.speed;
    return byFileId(record.fileId, [=](R &c) {
        c.has = has;
        c.speed = speed;
    });
}

int CloudFileDAOImpl::updateDownloadLength(qint64 fileId, qint64 length)
{
    return byFileId(fileId, [=](R &c) { c.length = length; });
}

int CloudFileDAOImpl::updateStatusString(const QString &url, const QString &statusString)
{
    // Capturing by reference is fine here because byUrl() has finished with the callback when it
    // returns.
    return byUrl(url, [&](R &c) { c.statusString = statusString; });
}

int CloudFileDAOImpl::updateFileOperation(FileOperation operation, const QString &url)
{
    return byUrl(url, [=](R &c) { c.operation = qint64(operation); });
}

int CloudFileDAOImpl::updateFileIdOperation(qint64 fileId, FileOperation operation)
{
    return byFileId(fileId, [=](R &c) { c.operation = qint64(operation); });
}

int CloudFileDAOImpl::useFidUpdateFileOperation(qint64 fileId, FileOperation operation)
{
    return updateFileIdOperation(fileId, operation);
}

int CloudFileDAOImpl::updateTitle(qint64 fileId, const QString &title)
{
    return byFileId(fileId, [&](R &c) { c.title = title; });
}

int CloudFileDAOImpl::updateStar(qint64 fileId, bool starred)
{
    return byFileId(fileId, [=](R &c) { c.star = starred ? 1 : 0; });
}

int CloudFileDAOImpl::deleteFileId(qint64 fileId)
{
    static const QString sql = QStringLiteral("DELETE FROM ") + table() + QStringLiteral(" WHERE fileId=?");
    // The look-up sees one row, but the DELETE removes every row with this fileId: three such rows
    // give a result of 3. When none is found, the DELETE is not run.
    if (!findByCloudFileId(fileId))
        return 0;
    return run(sql, {intValue(fileId)}).rowsAffected();
}

int CloudFileDAOImpl::deleteCloudFile(qint64 fileId)
{
    static const QString sql = QStringLiteral("DELETE FROM ") + table() + QStringLiteral(" WHERE fileId = ?");
    return run(sql, {intValue(fileId)}).rowsAffected();
}

// Removes the url's rows for every uid, so it can delete several rows that insertDownload() stored
// for different users.
int CloudFileDAOImpl::deleteFileUrl(const QString &url)
{
    static const QString sql = QStringLiteral("DELETE FROM ") + table() + QStringLiteral(" WHERE url = ?");
    return run(sql, {url}).rowsAffected();
}

} // namespace qv
