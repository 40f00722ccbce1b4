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
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qv {

class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A prepared statement with the column layout of its last result, for reading rows into records.
struct Statement {
    QSqlQuery query;
    std::vector<int> columns;       // column of each record field, -1 where the table has none
    int idColumn = -1;              // column "id", -1 when not selected
    const void *mappedFor = nullptr; // the record type `columns` was worked out for

    // Binds the values in order, runs the statement and returns it; throws DatabaseError.
    Statement &exec(std::initializer_list<QVariant> values = {});
    // Runs with the values already bound; throws DatabaseError.
    Statement &exec(const char *what);
    int rowsAffected() const { return query.numRowsAffected(); }
};

class DatabaseManager
{
public:
    static constexpr int kVersion = 3;
    static constexpr const char *kFileName = "zo_database";
    static constexpr const char *kConnectionName = "zo_database";

    static DatabaseManager &instance();

    // Opens (creating and upgrading when needed) the file on the first call and keeps the
    // handle; later calls return the kept handle. A failed opening keeps nothing, so the next
    // call tries again.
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

    // Statements run when a new file is created; none.
    QStringList creationStatements;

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
    void upgrade(QSqlDatabase &db, int from);

    static DatabaseManager *_instance;
    std::optional<QSqlDatabase> m_db;
    QString m_folder;
    QHash<QString, std::shared_ptr<Statement>> m_statements;
    int m_transactionDepth = 0;
    bool m_rollbackOnly = false;
};

// Runs one statement outside the cache (schema changes, pragmas); throws DatabaseError.
QSqlQuery runSql(QSqlDatabase &db, const QString &sql, std::initializer_list<QVariant> values = {});

} // namespace qv
