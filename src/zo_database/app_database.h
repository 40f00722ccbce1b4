// The DAO base and the helper that creates a DAO's table from its record's default JSON form.
#pragma once

#include "framework/value_text.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qv {

// Base of the DAO interfaces: every DAO works on the one shared handle.
class Appdatabase
{
public:
    virtual ~Appdatabase() = default;
    QSqlDatabase db() const;
};

// Mixed into each DAO implementation: creates its table when it is missing.
class AppdatabaseHelperMixin
{
public:
    virtual ~AppdatabaseHelperMixin() = default;

    // Creates the table when missing (an existing table is never changed), then makes sure the
    // table's look-up indexes exist.
    void createTable();

    // "Create table t(id INTEGER PRIMARY KEY autoincrement,<key> <type>,...)": one column per
    // key of the default record's JSON form except "id", typed by the kind of its value.
    static QString _createTableSql(const QString &table, const Json &defaults);

protected:
    virtual QString tableName() const = 0;
    virtual Json defaultRow() const = 0;
    // "CREATE INDEX IF NOT EXISTS ..." statements of the table; none by default.
    virtual QStringList indexStatements() const { return {}; }
};

} // namespace qv
