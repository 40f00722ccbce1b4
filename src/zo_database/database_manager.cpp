#include "zo_database/database_manager.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

[[noreturn]] void failWith(const QString &what, const QSqlError &error)
{
    const QString text = what + QStringLiteral(": ") + error.text();
    throw DatabaseError(text.toStdString());
}

bool tableExists(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q = runSql(db,
                         QStringLiteral("select name from sqlite_master where type='table' and name=? COLLATE NOCASE"),
                         {table});
    return q.next();
}

// The file holds download tokens: only its owner may read it. SQLite gives its journal files
// the same mode as the file.
void createPrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DatabaseError("cannot create the database file");
    ::fchmod(fd, 0600);
    ::close(fd);
}

} // namespace

DatabaseManager *DatabaseManager::_instance = nullptr;

DatabaseManager &DatabaseManager::instance()
{
    if (!_instance)
        _instance = new DatabaseManager(); // kept until the process ends
    return *_instance;
}

QSqlQuery runSql(QSqlDatabase &db, const QString &sql, std::initializer_list<QVariant> values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        failWith(sql, q.lastError());
    int i = 0;
    for (const QVariant &v : values)
        q.bindValue(i++, v);
    if (!q.exec())
        failWith(sql, q.lastError());
    return q;
}

Statement &Statement::exec(std::initializer_list<QVariant> values)
{
    int i = 0;
    for (const QVariant &v : values)
        query.bindValue(i++, v);
    return exec("statement");
}

Statement &Statement::exec(const char *what)
{
    if (!query.exec())
        failWith(QString::fromLatin1(what) + QStringLiteral(" ") + query.lastQuery(), query.lastError());
    return *this;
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
    const QString dir = folder();
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw DatabaseError("no folder for the database file");
    const QString path = filePath();
    createPrivateFile(path);

    const QString name = QString::fromLatin1(kConnectionName);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        try {
            if (!db.open())
                failWith(QStringLiteral("open"), db.lastError());
            // WAL with NORMAL sync: the per-second progress writes need no fsync each.
            runSql(db, QStringLiteral("PRAGMA journal_mode=WAL"));
            runSql(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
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
    m_statements.clear();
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
    auto st = std::make_shared<Statement>();
    st->query = QSqlQuery(*m_db);
    st->query.setForwardOnly(true);
    if (!st->query.prepare(sql))
        failWith(sql, st->query.lastError());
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
        m.m_db->rollback();
        throw DatabaseError("transaction rolled back");
    }
    if (!m.m_db->commit()) {
        const QSqlError e = m.m_db->lastError();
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
    if (--m.m_transactionDepth > 0) {
        m.m_rollbackOnly = true;
        return;
    }
    m.m_db->rollback();
}

} // namespace qv
