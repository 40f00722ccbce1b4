/*
 * Gives DAOs the shared connection and creates their tables. createTable asks the derived class
 * for its table name, default row and indexes, and _createTableSql turns that row into column
 * definitions. A failed table creation reaches the caller, while a failed index is only logged.
 */
#include "zo_database/app_database.h"

#include "zo_database/database_manager.h"

#include <QDebug>

namespace qv {

QSqlDatabase Appdatabase::db() const
{
    return DatabaseManager::instance().getDatabase();
}

QString AppdatabaseHelperMixin::_createTableSql(const QString &table, const Json &defaults)
{
    QStringList columns;
    for (const auto &item : defaults.items()) {
        // The statement below adds its own id column; a second would be a duplicate.
        if (item.key() == "id")
            continue;
        const Json &v = item.value();
        // Null, array and object values match no branch below and keep this text type.
        const char *type = "TEXT default ''";
        if (v.is_string())
            type = "TEXT default ''";
        else if (v.is_number_integer() || v.is_boolean())
            type = "INTEGER default 0";
        else if (v.is_number_float())
            type = "REAL default 0.0";
        columns << QString::fromStdString(item.key()) + u' ' + QString::fromLatin1(type);
    }
    // For table t with keys name "" and size 0 the columns become: name TEXT default '',size
    // INTEGER default 0.
    return QStringLiteral("Create table ") + table + QStringLiteral("(id INTEGER PRIMARY KEY autoincrement,")
        + columns.join(u',') + u')';
}

void AppdatabaseHelperMixin::createTable()
{
    QSqlDatabase handle = DatabaseManager::instance().getDatabase();
    const QString table = tableName();
    // The inner scope destroys the query, ending its read of the schema before the table is
    // created.
    bool exists = false;
    {
        QSqlQuery q = runSql(
            handle, QStringLiteral("select name from sqlite_master where type='table' and name='") + table + u'\'');
        exists = q.next();
    }
    if (!exists)
        runSql(handle, _createTableSql(table, defaultRow()));
    // Indexes only make look-ups cheaper: a table too old or odd to take one still works.
    for (const QString &sql : indexStatements()) {
        // Caught per statement, so one failing index does not stop the ones after it.
        try {
            runSql(handle, sql);
        } catch (const DatabaseError &e) {
            qWarning().noquote() << "index not created:" << e.what();
        }
    }
}

} // namespace qv
