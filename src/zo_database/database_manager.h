// The one local SQLite file "zo_database" (schema version 3) and its connection.
//
// Everything here is synchronous: QtSql runs each statement on the calling (UI) thread and a
// statement on this small file takes microseconds, so the DAOs return plain values instead of
// futures. A caller inside a coroutine simply calls them; nothing can run between the read and
// the write of one DAO operation. Failures throw DatabaseError (or rec::ReadError for a row that
// does not fit its record) to the caller; nothing is retried.
//
// Prepared statements are kept per SQL text for the life of the connection, so the 1-second
// transfer polling re-binds and re-runs them instead of parsing SQL again.
#pragma once

#include <QHash>

#include <map>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace qv::sqlite {
struct Api;
}

namespace qv {

class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// SQLite says the file is not a database or its content is damaged.
class DamagedDatabaseError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// A prepared statement, kept for the life of the connection. It runs on the SQLite C interface of
// the connection when the driver's library offers it (see sqlite_api.h), else on QSqlQuery.
class Statement
{
public:
    enum class Kind { null, integer, real, text, other };

    // Every run that may write adds one to `*writes` (see DatabaseManager::dataVersion), or,
    // when `tableWrites` is given (a statement that writes one known table), to `*tableWrites`,
    // adding the rows it changed to `*counted`.
    Statement(QSqlDatabase &db, sqlite3 *raw, const QString &sql, quint64 *writes, quint64 *tableWrites = nullptr,
              qint64 *counted = nullptr); // throws DatabaseError
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Values bind as QtSql binds them, except that a null QString is the empty text '' like an
    // empty one (rows store '' for empty texts); only a value-less QVariant is SQL NULL. A text
    // column holding '' reads back as an empty, non-null QString.
    //
    // Binds the values in order, runs the statement and returns it; throws DatabaseError.
    Statement &exec(std::initializer_list<QVariant> values = {});
    // Binds one value (position from 0) for the next exec(const char *).
    void bind(int pos, const QVariant &value);
    // Runs with the values bound by bind(); `what` names the statement in the error.
    Statement &exec(const char *what);

    // Moves to the next row of the result; false after the last. Throws DatabaseError.
    bool next();
    // Ends the result early so the statement holds no read lock.
    void finish();
    int rowsAffected() const { return m_changes; }
    qint64 lastInsertId() const { return m_lastId; }

    // Column of the result named `name`, -1 when the result has none.
    int columnIndex(const QString &name) const;
    // Values of the current row.
    Kind kind(int col) const;
    qint64 integer(int col) const;
    double real(int col) const;
    QString text(int col) const;

    std::vector<int> columns; // column of each record field, -1 where the table has none
    int idColumn = -1; // column "id", -1 when not selected
    const void *mappedFor = nullptr; // the record type `columns` was worked out for

private:
    [[noreturn]] void fail(const char *what) const;

    sqlite3_value *cell(int col) const;

    QString m_sql;
    const sqlite::Api *m_c = nullptr;
    sqlite3 *m_db = nullptr;
    mutable int m_cellCol = -1; // the column whose value m_cell holds, in the current row
    mutable sqlite3_value *m_cell = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QSqlQuery m_query; // only without m_stmt
    quint64 *m_writes = nullptr;
    quint64 *m_tableWrites = nullptr;
    qint64 *m_counted = nullptr;
    bool m_readOnly = false; // a SELECT that SQLite says cannot write; false on QSqlQuery
    bool m_rowPending = false; // exec() has stepped onto the first row
    int m_changes = 0;
    qint64 m_lastId = 0;
};

// The state of the stored data as this process sees it: it changes with every statement run
// through Statement or runSql that may have written, with any row changed on the connection by
// other means, with every rollback of a Transaction and with every opening and closing. A value
// read while it was V is current for as long as it is still V. This holds because this process
// keeps the only connection to the file and ends transactions only through Transaction.
//
// The version of one table leaves out the writes that Statement knows went to other tables (a
// plain INSERT, UPDATE or DELETE names its one table; the schema has no triggers or cascades),
// so polling that keeps one table's rows is not reset by writes elsewhere.
struct DataVersion {
    quint64 writes = 0; // writes that may have touched any table
    quint64 tableWrites = 0; // writes to the one table asked for (0 for the whole database)
    qint64 changes = 0; // rows changed on the connection past Statement's knowledge
    bool operator==(const DataVersion &) const = default;
};

class DatabaseManager
{
public:
    static constexpr int kVersion = 3;
    static constexpr const char *kFileName = "zo_database";
    static constexpr const char *kConnectionName = "zo_database";

    static DatabaseManager &instance();

    // Loads the SQLite driver's plug-in (finding it and mapping its library, without making a
    // driver), on any thread: start-up runs it on a worker, so that the first opening on the UI
    // thread only makes the driver.
    static void preloadDriver();

    // Opens (creating and upgrading when needed) the file on the first call and keeps the
    // handle; later calls return the kept handle. A failed opening keeps nothing, so the next
    // call tries again. A file SQLite finds damaged while opening is set aside, with its WAL
    // and SHM, as "zo_database.damaged-<time>" and a fresh file takes its place.
    QSqlDatabase getDatabase();

    // The folder of the file: the application's data folder unless set. Setting it closes an
    // open handle (tests point it at a temporary folder).
    void setFolder(const QString &folder);
    QString folder() const;
    QString filePath() const;
    bool isOpen() const { return m_db.has_value(); }
    void close();

    // The prepared statement for this SQL text, opening the database when needed.
    Statement &statement(const QString &sql);

    // Whether statements may use the SQLite C interface (tests switch it off to cover the
    // QSqlQuery path); takes effect at the next opening.
    void setUseCInterface(bool on) { m_useC = on; }
    bool usesCInterface() const { return m_raw != nullptr; }

    DataVersion dataVersion() const;
    // The version of the rows of `table` alone (see DataVersion).
    DataVersion dataVersion(const QString &table) const;
    // The one table an INSERT, REPLACE, UPDATE or DELETE statement writes; empty for any other.
    static QString writtenTable(const QString &sql);
    // Counts a change the manager cannot see (a rollback, a statement run past it).
    void noteWrite() { ++m_writes; }

    // Statements run when a new file is created; none.
    QStringList creationStatements;

    // Run in one transaction each time the file is opened, after any upgrade: the tables the
    // program keeps, made where missing. Set while the file is open, it runs at once. When it
    // throws, the opening fails: the handle is closed and the next use tries again.
    void setTables(std::function<void()> makeTables);

    // Nested guards share one SQLite transaction; only the outermost commits. Leaving the scope
    // without commit() rolls the whole transaction back.
    class Transaction
    {
    public:
        Transaction();
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        bool m_done = false;
    };

private:
    DatabaseManager() = default;
    void open();
    void openFile(const QString &path);
    void makeTables();
    void upgrade(QSqlDatabase &db, int from);

    static DatabaseManager *_instance;
    std::optional<QSqlDatabase> m_db;
    QString m_folder;
    QHash<QString, std::shared_ptr<Statement>> m_statements;
    sqlite3 *m_raw = nullptr; // the connection's C handle when the C interface is usable
    bool m_useC = true;
    std::function<void()> m_makeTables;
    quint64 m_writes = 0; // never reset, so a reopened file never repeats a version
    std::map<QString, quint64> m_tableWrites; // by table; statements keep the values' addresses
    qint64 m_counted = 0; // rows changed by statements that count their table's writes
    int m_transactionDepth = 0;
    bool m_rollbackOnly = false;
};

// Runs one statement outside the cache (schema changes, pragmas), binding values as Statement
// does; throws DatabaseError.
QSqlQuery runSql(QSqlDatabase &db, const QString &sql, std::initializer_list<QVariant> values = {});

} // namespace qv
