// Rows of the local tables read straight into records and records bound as statement values,
// field by field from the record's table (no JSON in between). The rules are the record
// reader's: a NULL or missing column is an absent key (default, or a failed read for a required
// field), and a value of the wrong kind fails the read even where a default exists.
#pragma once

#include "data/record.h"
#include "zo_database/database_manager.h"

#include <QSqlRecord>

#include <algorithm>
#include <functional>
#include <span>
#include <utility>

namespace qv::db {

// Column names of a record in table order, without the excluded keys.
template <rec::Record R>
QStringList columnNames(std::span<const std::string_view> exclude = {})
{
    QStringList names;
    for (std::string_view key : rec::kKeys<R>) {
        if (std::find(exclude.begin(), exclude.end(), key) != exclude.end())
            continue;
        names << QString::fromLatin1(key.data(), qsizetype(key.size()));
    }
    return names;
}

// "INSERT INTO t (a,b) VALUES (?,?)" for the record's columns.
template <rec::Record R>
QString insertSql(const QString &table, std::span<const std::string_view> exclude = {})
{
    const QStringList cols = columnNames<R>(exclude);
    QStringList marks;
    for (qsizetype i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + cols.join(u',') +
           QStringLiteral(") VALUES (") + marks.join(u',') + QStringLiteral(")");
}

// "UPDATE t SET a=?,b=? WHERE id=?" writing every column of the record.
template <rec::Record R>
QString updateByIdSql(const QString &table)
{
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
           columnNames<R>().join(QStringLiteral("=?,")) + QStringLiteral("=? WHERE id=?");
}

namespace detail {

inline const QString &emptyText()
{
    static const QString empty = QStringLiteral(""); // empty, not null: binds as '' rather than NULL
    return empty;
}

template <class V>
QVariant toValue(const V &v)
{
    if constexpr (std::is_same_v<V, QString>)
        return v.isNull() ? QVariant(emptyText()) : QVariant(v);
    else if constexpr (std::is_same_v<V, qint64>)
        return QVariant(qlonglong(v));
    else if constexpr (std::is_same_v<V, double>)
        return QVariant(v);
    else if constexpr (std::is_same_v<V, bool>)
        return QVariant(qlonglong(v ? 1 : 0));
    else if constexpr (rec::IsOptional<V>::value)
        return v ? toValue(*v) : QVariant();
    else
        static_assert(sizeof(V) == 0, "only texts, integers, reals and booleans are stored in columns");
}

inline bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return true;
    default:
        return false;
    }
}

template <class V>
V fromValue(const QVariant &v, std::string_view type, std::string_view key)
{
    if constexpr (std::is_same_v<V, QString>) {
        if (v.typeId() != QMetaType::QString)
            rec::fail(type, key, "expected a text");
        return v.toString();
    } else if constexpr (std::is_same_v<V, qint64>) {
        if (!isInteger(v))
            rec::fail(type, key, "expected an integer");
        return v.toLongLong();
    } else if constexpr (std::is_same_v<V, double>) {
        if (!isInteger(v) && v.typeId() != QMetaType::Double)
            rec::fail(type, key, "expected a number");
        return v.toDouble();
    } else if constexpr (std::is_same_v<V, bool>) {
        rec::fail(type, key, "expected true or false"); // SQLite has no boolean kind
    } else {
        static_assert(sizeof(V) == 0, "only texts, integers, reals and booleans are stored in columns");
    }
}

template <class V>
void readColumn(V &out, const QVariant *v, unsigned flags, std::string_view type, std::string_view key)
{
    if (!v || v->isNull()) {
        if (flags & rec::Required)
            rec::fail(type, key, "required key is missing or null");
        if constexpr (rec::IsOptional<V>::value)
            out = std::nullopt;
        return;
    }
    if constexpr (rec::IsOptional<V>::value)
        out = fromValue<typename rec::IsOptional<V>::Inner>(*v, type, key);
    else
        out = fromValue<V>(*v, type, key);
}

} // namespace detail

// Works out (once per statement and record type) which column holds which field.
template <rec::Record R>
void mapColumns(Statement &st)
{
    if (st.mappedFor == &R::typeName && !st.columns.empty())
        return;
    const QSqlRecord cols = st.query.record();
    st.columns.clear();
    for (std::string_view key : rec::kKeys<R>)
        st.columns.push_back(cols.indexOf(QString::fromLatin1(key.data(), qsizetype(key.size()))));
    st.idColumn = cols.indexOf(QStringLiteral("id"));
    st.mappedFor = &R::typeName;
}

// The record of the statement's current row.
template <rec::Record R>
R readRow(const Statement &st)
{
    R r{};
    std::size_t i = 0;
    rec::forEachField(r, [&](std::string_view key, unsigned flags, auto &member) {
        const int col = st.columns[i++];
        if (col < 0) {
            detail::readColumn(member, nullptr, flags, R::typeName, key);
            return;
        }
        const QVariant v = st.query.value(col);
        detail::readColumn(member, &v, flags, R::typeName, key);
    });
    return r;
}

// The first row of an executed statement, or none.
template <rec::Record R>
std::optional<R> firstRow(Statement &st)
{
    std::optional<R> out;
    if (st.query.next()) {
        mapColumns<R>(st);
        out = readRow<R>(st);
    }
    st.query.finish();
    return out;
}

// Every row of an executed statement, in the order the statement gives them.
template <rec::Record R>
QList<R> allRows(Statement &st)
{
    QList<R> out;
    bool mapped = false;
    while (st.query.next()) {
        if (!mapped) {
            mapColumns<R>(st);
            mapped = true;
        }
        out.push_back(readRow<R>(st));
    }
    st.query.finish();
    return out;
}

// Every row with its "id".
template <rec::Record R>
std::vector<std::pair<qint64, R>> rowsWithId(Statement &st)
{
    std::vector<std::pair<qint64, R>> out;
    bool mapped = false;
    while (st.query.next()) {
        if (!mapped) {
            mapColumns<R>(st);
            mapped = true;
        }
        out.emplace_back(st.query.value(st.idColumn).toLongLong(), readRow<R>(st));
    }
    st.query.finish();
    return out;
}

// Binds the record's fields from position `first` on, in table order, skipping excluded keys;
// returns the next free position.
template <rec::Record R>
int bindRecord(Statement &st, const R &r, int first = 0, std::span<const std::string_view> exclude = {})
{
    int pos = first;
    rec::forEachField(r, [&](std::string_view key, unsigned, const auto &member) {
        if (std::find(exclude.begin(), exclude.end(), key) != exclude.end())
            return;
        st.query.bindValue(pos++, detail::toValue(member));
    });
    return pos;
}

// Reads every row the select statement finds for `key`, writes each one back changed by
// `change` (by its own "id"), all in one transaction; returns the number of rows changed.
template <rec::Record R>
int copyUpdate(const QString &selectSql, const QString &updateSql, const QVariant &key,
               const std::function<R(const R &)> &change)
{
    DatabaseManager &m = DatabaseManager::instance();
    DatabaseManager::Transaction tx;
    auto rows = rowsWithId<R>(m.statement(selectSql).exec({key}));
    int changed = 0;
    if (!rows.empty()) {
        Statement &upd = m.statement(updateSql);
        for (const auto &[id, stored] : rows) {
            const int next = bindRecord(upd, change(stored));
            upd.query.bindValue(next, QVariant(qlonglong(id)));
            changed += upd.exec("update").rowsAffected();
        }
    }
    tx.commit();
    return changed;
}

} // namespace qv::db
