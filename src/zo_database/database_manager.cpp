#include "zo_database/database_manager.h"

#include <QRegularExpression>

#include "zo_database/sqlite_api.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QPluginLoader>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// SQLITE_CORRUPT and SQLITE_NOTADB, also as the primary code of an extended one.
bool isDamage(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 11 || code == 26;
}

[[noreturn]] void failWith(const QString &what, const QSqlError &error)
{
    const QString text = what + QStringLiteral(": ") + error.text();
    if (isDamage(error))
        throw DamagedDatabaseError(text.toStdString());
    throw DatabaseError(text.toStdString());
}

// The one empty text: non-null, so QtSql binds it as '' and readers see "" rather than none.
const QString &emptyText()
{
    static const QString empty = QStringLiteral("");
    return empty;
}

// Rows store an empty text as '', so a null QString binds as '' too: only a value-less variant
// is SQL NULL. Otherwise `uid = ?` with an empty uid would never match a stored row.
QVariant bindable(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString && static_cast<const QString *>(v.constData())->isNull())
        return QVariant(emptyText());
    return v;
}

bool tableExists(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q = runSql(
        db, QStringLiteral("select name from sqlite_master where type='table' and name=? COLLATE NOCASE"), {table});
    return q.next();
}

// The file holds download tokens: only its owner may read it. SQLite gives its journal files
// the same mode as the file.
void createPrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        const QString reason = QString::fromLocal8Bit(::strerror(error));
        if ((error == EACCES || error == EPERM || error == EROFS) && QFileInfo::exists(path))
            throw DatabaseError(
                QStringLiteral("the database file %1 is read-only (%2)").arg(path, reason).toStdString());
        throw DatabaseError(QStringLiteral("cannot create the database file %1 (%2)").arg(path, reason).toStdString());
    }
    ::fchmod(fd, 0600);
    ::close(fd);
}

// Moves a damaged file and its WAL and SHM out of the way under one time-stamped name, so the
// next opening starts afresh and the old bytes are still there for whoever wants them.
void setAside(const QString &path, const QString &reason)
{
    const QString aside = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
    bool moved = QFile::rename(path, aside);
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString from = path + QLatin1String(suffix);
        if (QFileInfo::exists(from) && !QFile::rename(from, aside + QLatin1String(suffix)))
            moved = moved && QFile::remove(from);
    }
    qWarning().noquote() << QStringLiteral("database: %1 is damaged (%2); %3, starting with a fresh file")
                                .arg(path, reason,
                                     moved ? QStringLiteral("set aside as ") + aside
                                           : QStringLiteral("it could not be set aside"));
    if (!moved)
        throw DatabaseError(
            QStringLiteral("the damaged database file %1 could not be set aside").arg(path).toStdString());
}

// The connection's sqlite3 handle, when the driver's library offers its C interface.
sqlite3 *cHandle(const QSqlDatabase &db)
{
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0 || !sqlite::api())
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

} // namespace

DatabaseManager *DatabaseManager::_instance = nullptr;

DatabaseManager &DatabaseManager::instance()
{
    if (!_instance)
        _instance = new DatabaseManager(); // kept until the process ends
    return *_instance;
}

void DatabaseManager::preloadDriver()
{
    // Lists the drivers (Qt scans its plug-in folders once per process), then maps the SQLite
    // one's library: the opening's own load finds it loaded.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return;
    const QStringList folders = QCoreApplication::libraryPaths();
    for (const QString &folder : folders) {
        const QFileInfo plugin(folder + QStringLiteral("/sqldrivers/libqsqlite.so"));
        if (plugin.exists()) {
            QPluginLoader(plugin.filePath()).load();
            return;
        }
    }
}

QSqlQuery runSql(QSqlDatabase &db, const QString &sql, std::initializer_list<QVariant> values)
{
    DatabaseManager::instance().noteWrite(); // schema changes and pragmas: taken as writes
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        failWith(sql, q.lastError());
    int i = 0;
    for (const QVariant &v : values)
        q.bindValue(i++, bindable(v));
    if (!q.exec())
        failWith(sql, q.lastError());
    return q;
}

Statement::Statement(QSqlDatabase &db, sqlite3 *raw, const QString &sql, quint64 *writes, quint64 *tableWrites,
                     qint64 *counted)
    : m_sql(sql), m_db(raw), m_writes(writes), m_tableWrites(raw && counted ? tableWrites : nullptr),
      m_counted(raw ? counted : nullptr)
{
    if (m_db) {
        m_c = sqlite::api();
        const QByteArray text = sql.toUtf8();
        if (m_c->prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            fail("prepare");
        // SQLite calls BEGIN, COMMIT and ROLLBACK read-only too: only a SELECT counts as a pure read.
        m_readOnly = m_c->stmt_readonly(m_stmt) != 0 && sql.trimmed().startsWith(u"select", Qt::CaseInsensitive);
        return;
    }
    m_query = QSqlQuery(db);
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        failWith(sql, m_query.lastError());
}

Statement::~Statement()
{
    if (m_stmt)
        m_c->finalize(m_stmt);
}

void Statement::fail(const char *what) const
{
    QString text = QString::fromLatin1(what) + u' ' + m_sql + QStringLiteral(": ");
    text += m_db ? QString::fromUtf8(m_c->errmsg(m_db)) : m_query.lastError().text();
    throw DatabaseError(text.toStdString());
}

Statement &Statement::exec(std::initializer_list<QVariant> values)
{
    int i = 0;
    for (const QVariant &v : values)
        bind(i++, v);
    return exec("statement");
}

void Statement::bind(int pos, const QVariant &v)
{
    if (!m_stmt) {
        m_query.bindValue(pos, bindable(v));
        return;
    }
    if (m_rowPending || pos == 0) { // a new run: leave the previous result
        m_c->reset(m_stmt);
        m_rowPending = false;
    }
    const sqlite::Api &c = *m_c;
    const int at = pos + 1;
    int rc = SQLITE_OK;
    // Null as QtSql binds it: no value. A null text is '' (see bindable).
    const bool isText = v.typeId() == QMetaType::QString;
    if (!isText && (!v.isValid() || v.isNull())) {
        rc = c.bind_null(m_stmt, at);
    } else {
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::Bool:
            rc = c.bind_int64(m_stmt, at, v.toLongLong());
            break;
        case QMetaType::ULongLong:
            rc = c.bind_int64(m_stmt, at, qint64(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = c.bind_double(m_stmt, at, v.toDouble());
            break;
        default: {
            const QByteArray utf8 = v.toString().toUtf8();
            rc = c.bind_text(m_stmt, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        fail("bind");
}

Statement &Statement::exec(const char *what)
{
    if (!m_readOnly)
        ++*(m_tableWrites ? m_tableWrites : m_writes); // before running: a write that fails part-way counts too
    if (!m_stmt) {
        if (!m_query.exec())
            failWith(QString::fromLatin1(what) + u' ' + m_sql, m_query.lastError());
        m_changes = m_query.numRowsAffected();
        m_lastId = m_query.lastInsertId().toLongLong();
        return *this;
    }
    const sqlite::Api &c = *m_c;
    m_cellCol = -1;
    m_rowPending = false;
    c.reset(m_stmt); // a fresh run even when an earlier one was left part-way; keeps the bindings
    const int rc = c.step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_rowPending = true;
    } else if (rc == SQLITE_DONE) {
        m_changes = c.changes(m_db);
        if (m_tableWrites)
            *m_counted += m_changes;
        m_lastId = c.last_insert_rowid(m_db);
        c.reset(m_stmt);
        c.clear_bindings(m_stmt);
    } else {
        c.reset(m_stmt);
        fail(what);
    }
    return *this;
}

bool Statement::next()
{
    if (!m_stmt)
        return m_query.next();
    m_cellCol = -1;
    if (m_rowPending) {
        m_rowPending = false;
        return true;
    }
    const sqlite::Api &c = *m_c;
    const int rc = c.step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    c.reset(m_stmt);
    if (rc != SQLITE_DONE)
        fail("step");
    return false;
}

void Statement::finish()
{
    if (!m_stmt) {
        m_query.finish();
        return;
    }
    m_rowPending = false;
    m_cellCol = -1;
    m_c->reset(m_stmt);
    m_c->clear_bindings(m_stmt);
}

int Statement::columnIndex(const QString &name) const
{
    if (!m_stmt)
        return m_query.record().indexOf(name);
    const sqlite::Api &c = *m_c;
    const QByteArray want = name.toUtf8();
    const int n = c.column_count(m_stmt);
    for (int i = 0; i < n; ++i)
        if (want == c.column_name(m_stmt, i))
            return i;
    return -1;
}

Statement::Kind Statement::kind(int col) const
{
    if (!m_stmt) {
        const QVariant v = m_query.value(col);
        if (v.isNull())
            return Kind::null;
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            return Kind::integer;
        case QMetaType::Double:
            return Kind::real;
        case QMetaType::QString:
            return Kind::text;
        default:
            return Kind::other;
        }
    }
    switch (m_c->value_type(cell(col))) {
    case SQLITE_NULL:
        return Kind::null;
    case SQLITE_INTEGER:
        return Kind::integer;
    case SQLITE_FLOAT:
        return Kind::real;
    case SQLITE_TEXT:
        return Kind::text;
    default:
        return Kind::other;
    }
}

// One look-up per column and row: the value_* calls that follow take no lock.
sqlite3_value *Statement::cell(int col) const
{
    if (col != m_cellCol) {
        m_cell = m_c->column_value(m_stmt, col);
        m_cellCol = col;
    }
    return m_cell;
}

qint64 Statement::integer(int col) const
{
    return m_stmt ? m_c->value_int64(cell(col)) : m_query.value(col).toLongLong();
}

double Statement::real(int col) const
{
    return m_stmt ? m_c->value_double(cell(col)) : m_query.value(col).toDouble();
}

QString Statement::text(int col) const
{
    if (!m_stmt) {
        const QString t = m_query.value(col).toString();
        return t.isNull() ? emptyText() : t;
    }
    const sqlite::Api &c = *m_c;
    sqlite3_value *v = cell(col);
    const auto *p = reinterpret_cast<const char *>(c.value_text(v));
    const int n = c.value_bytes(v);
    return n > 0 ? QString::fromUtf8(p, n) : emptyText();
}

DataVersion DatabaseManager::dataVersion() const
{
    quint64 all = m_writes;
    for (const auto &[table, n] : m_tableWrites)
        all += n;
    return {all, 0, m_raw ? qint64(sqlite::api()->total_changes(m_raw)) : 0};
}

DataVersion DatabaseManager::dataVersion(const QString &table) const
{
    const auto it = m_tableWrites.find(table.toLower());
    return {m_writes, it == m_tableWrites.end() ? 0 : it->second,
            m_raw ? qint64(sqlite::api()->total_changes(m_raw)) - m_counted : 0};
}

QString DatabaseManager::writtenTable(const QString &sql)
{
    // Only the plain forms: anything else (a WITH clause, a RETURNING, several statements) is
    // taken as a write to every table.
    static const QRegularExpression form(
        QStringLiteral(
            R"re(^\s*(?:INSERT(?:\s+OR\s+\w+)?\s+INTO|REPLACE\s+INTO|UPDATE(?:\s+OR\s+\w+)?|DELETE\s+FROM)\s+"?(\w+)"?(?:\s|\(|$))re"),
        QRegularExpression::CaseInsensitiveOption);
    if (sql.contains(QLatin1Char(';')) || sql.contains(QLatin1String("RETURNING"), Qt::CaseInsensitive))
        return {};
    // A plain read writes nothing; it need not wait for the pattern's first compiling (the
    // rail's first frame reads the user).
    if (QStringView(sql).trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        return {};
    const QRegularExpressionMatch m = form.match(sql);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

void DatabaseManager::setFolder(const QString &folder)
{
    close();
    m_folder = folder;
}

QString DatabaseManager::folder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString DatabaseManager::filePath() const
{
    return QDir(folder()).filePath(QString::fromLatin1(kFileName));
}

QSqlDatabase DatabaseManager::getDatabase()
{
    if (!m_db)
        open();
    return *m_db;
}

void DatabaseManager::open()
{
    ++m_writes; // another file, or the same one changed while closed
    const QString dir = folder();
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw DatabaseError("no folder for the database file");
    const QString path = filePath();
    try {
        openFile(path);
    } catch (const DamagedDatabaseError &e) {
        // The transfer engine keeps its own index, so downloads still resume without this file.
        setAside(path, QString::fromUtf8(e.what()));
        openFile(path);
    }
    makeTables();
}

void DatabaseManager::setTables(std::function<void()> makeTables)
{
    m_makeTables = std::move(makeTables);
    if (m_db)
        this->makeTables();
}

void DatabaseManager::makeTables()
{
    if (!m_makeTables)
        return;
    try {
        Transaction tx;
        m_makeTables();
        tx.commit();
    } catch (...) {
        close();
        throw;
    }
}

void DatabaseManager::openFile(const QString &path)
{
    createPrivateFile(path);

    const QString name = QString::fromLatin1(kConnectionName);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        try {
            if (!db.open())
                failWith(QStringLiteral("open"), db.lastError());
            // This process keeps the only connection to the file (one instance runs at a time):
            // holding the file's lock from the first statement on spares two lock calls on every
            // read, which the per-second polling makes by the thousand. Set before WAL, so the
            // WAL index lives in memory instead of a shared file.
            runSql(db, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
            // WAL with NORMAL sync: the per-second progress writes need no fsync each.
            runSql(db, QStringLiteral("PRAGMA journal_mode=WAL"));
            runSql(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
            // Reads the schema, so a damaged one shows here rather than in a later statement.
            runSql(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
            QSqlQuery v = runSql(db, QStringLiteral("PRAGMA user_version"));
            const int stored = v.next() ? v.value(0).toInt() : 0;
            v.finish();
            if (stored < kVersion) {
                if (!db.transaction())
                    failWith(QStringLiteral("begin"), db.lastError());
                try {
                    if (stored == 0) {
                        for (const QString &sql : std::as_const(creationStatements))
                            runSql(db, sql);
                    } else {
                        upgrade(db, stored);
                    }
                    runSql(db, QStringLiteral("PRAGMA user_version = %1").arg(kVersion));
                    if (!db.commit())
                        failWith(QStringLiteral("commit"), db.lastError());
                } catch (...) {
                    db.rollback();
                    throw;
                }
            }
            m_raw = m_useC ? cHandle(db) : nullptr;
            m_db = db;
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
    }
}

void DatabaseManager::upgrade(QSqlDatabase &db, int from)
{
    // A table that is not there yet is skipped: start-up creates it with every column.
    if (from < 2 && tableExists(db, QStringLiteral("user"))) {
        runSql(db, QStringLiteral("ALTER TABLE USER ADD COLUMN phone text"));
        runSql(db, QStringLiteral("ALTER TABLE USER ADD COLUMN account text"));
    }
    if (from < 3 && tableExists(db, QStringLiteral("cloud_file_entity")))
        runSql(db, QStringLiteral("ALTER TABLE cloud_file_entity ADD COLUMN role INTEGER default 0"));
}

void DatabaseManager::close()
{
    ++m_writes;
    m_statements.clear();
    m_raw = nullptr;
    if (!m_db)
        return;
    m_db->close();
    m_db.reset();
    m_transactionDepth = 0;
    m_rollbackOnly = false;
    QSqlDatabase::removeDatabase(QString::fromLatin1(kConnectionName));
}

Statement &DatabaseManager::statement(const QString &sql)
{
    if (!m_db)
        open();
    auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd())
        return **it;
    const QString table = writtenTable(sql);
    auto st = table.isEmpty()
        ? std::make_shared<Statement>(*m_db, m_raw, sql, &m_writes)
        : std::make_shared<Statement>(*m_db, m_raw, sql, &m_writes, &m_tableWrites[table], &m_counted);
    m_statements.insert(sql, st);
    return *st;
}

DatabaseManager::Transaction::Transaction()
{
    DatabaseManager &m = instance();
    if (!m.m_db)
        m.open();
    if (m.m_transactionDepth == 0) {
        if (!m.m_db->transaction())
            failWith(QStringLiteral("begin"), m.m_db->lastError());
        m.m_rollbackOnly = false;
    }
    ++m.m_transactionDepth;
}

void DatabaseManager::Transaction::commit()
{
    DatabaseManager &m = instance();
    m_done = true;
    if (--m.m_transactionDepth > 0)
        return;
    if (m.m_rollbackOnly) {
        m.noteWrite();
        m.m_db->rollback();
        throw DatabaseError("transaction rolled back");
    }
    if (!m.m_db->commit()) {
        const QSqlError e = m.m_db->lastError();
        m.noteWrite();
        m.m_db->rollback();
        failWith(QStringLiteral("commit"), e);
    }
}

DatabaseManager::Transaction::~Transaction()
{
    if (m_done)
        return;
    DatabaseManager &m = instance();
    if (!m.m_db || m.m_transactionDepth == 0)
        return;
    m.noteWrite(); // what the inner scope wrote is undone, now or by the outer rollback
    if (--m.m_transactionDepth > 0) {
        m.m_rollbackOnly = true;
        return;
    }
    m.m_db->rollback();
}

} // namespace qv
