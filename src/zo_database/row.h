// Rows of the local tables read straight into records and records bound as statement values,
// field by field from the record's table (no JSON in between). The rules are the record
// reader's: a NULL or missing column is an absent key (default, or a failed read for a required
// field), and a value of the wrong kind fails the read even where a default exists.
#pragma once

#include "framework/record.h"
#include "zo_database/database_manager.h"

#include <algorithm>
#include <functional>
#include <span>
#include <utility>

namespace qv::db {

// Column names of a record in table order, without the excluded keys.
template <rec::Record R> QStringList columnNames(std::span<const std::string_view> exclude = {})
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
template <rec::Record R> QString insertSql(const QString &table, std::span<const std::string_view> exclude = {})
{
    const QStringList cols = columnNames<R>(exclude);
    QStringList marks;
    for (qsizetype i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + cols.join(u',')
        + QStringLiteral(") VALUES (") + marks.join(u',') + QStringLiteral(")");
}

// "UPDATE t SET a=?,b=? WHERE id=?" writing every column of the record.
template <rec::Record R> QString updateByIdSql(const QString &table)
{
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + columnNames<R>().join(QStringLiteral("=?,"))
        + QStringLiteral("=? WHERE id=?");
}

namespace detail {

inline const QString &emptyText()
{
    static const QString empty = QStringLiteral(""); // empty, not null: binds as '' rather than NULL
    return empty;
}

template <class V> QVariant toValue(const V &v)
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

template <class V>
V fromColumn(const Statement &st, int col, Statement::Kind kind, std::string_view type, std::string_view key)
{
    using K = Statement::Kind;
    if constexpr (std::is_same_v<V, QString>) {
        if (kind != K::text)
            rec::fail(type, key, "expected a text");
        return st.text(col);
    } else if constexpr (std::is_same_v<V, qint64>) {
        if (kind != K::integer)
            rec::fail(type, key, "expected an integer");
        return st.integer(col);
    } else if constexpr (std::is_same_v<V, double>) {
        if (kind != K::integer && kind != K::real)
            rec::fail(type, key, "expected a number");
        return kind == K::integer ? double(st.integer(col)) : st.real(col);
    } else if constexpr (std::is_same_v<V, bool>) {
        rec::fail(type, key, "expected true or false"); // SQLite has no boolean kind
    } else {
        static_assert(sizeof(V) == 0, "only texts, integers, reals and booleans are stored in columns");
    }
}

// col -1: the result has no such column, read like an absent key.
template <class V>
void readColumn(V &out, const Statement &st, int col, unsigned flags, std::string_view type, std::string_view key)
{
    const Statement::Kind kind = col < 0 ? Statement::Kind::null : st.kind(col);
    if (kind == Statement::Kind::null) {
        if (flags & rec::Required)
            rec::fail(type, key, "required key is missing or null");
        if constexpr (rec::IsOptional<V>::value)
            out = std::nullopt;
        return;
    }
    if constexpr (rec::IsOptional<V>::value)
        out = fromColumn<typename rec::IsOptional<V>::Inner>(st, col, kind, type, key);
    else
        out = fromColumn<V>(st, col, kind, type, key);
}

} // namespace detail

// Works out (once per statement and record type) which column holds which field.
template <rec::Record R> void mapColumns(Statement &st)
{
    if (st.mappedFor == &R::typeName && !st.columns.empty())
        return;
    st.columns.clear();
    for (std::string_view key : rec::kKeys<R>)
        st.columns.push_back(st.columnIndex(QString::fromLatin1(key.data(), qsizetype(key.size()))));
    st.idColumn = st.columnIndex(QStringLiteral("id"));
    st.mappedFor = &R::typeName;
}

// The record of the statement's current row.
template <rec::Record R> R readRow(const Statement &st)
{
    R r{};
    std::size_t i = 0;
    rec::forEachField(r, [&](std::string_view key, unsigned flags, auto &member) {
        detail::readColumn(member, st, st.columns[i++], flags, R::typeName, key);
    });
    return r;
}

// The first row of an executed statement, or none.
template <rec::Record R> std::optional<R> firstRow(Statement &st)
{
    std::optional<R> out;
    if (st.next()) {
        mapColumns<R>(st);
        out = readRow<R>(st);
    }
    st.finish();
    return out;
}

// Every row of an executed statement, in the order the statement gives them.
template <rec::Record R> QList<R> allRows(Statement &st)
{
    QList<R> out;
    bool mapped = false;
    while (st.next()) {
        if (!mapped) {
            mapColumns<R>(st);
            mapped = true;
        }
        out.push_back(readRow<R>(st));
    }
    st.finish();
    return out;
}

// Every row with its "id".
template <rec::Record R> std::vector<std::pair<qint64, R>> rowsWithId(Statement &st)
{
    std::vector<std::pair<qint64, R>> out;
    bool mapped = false;
    while (st.next()) {
        if (!mapped) {
            mapColumns<R>(st);
            mapped = true;
        }
        out.emplace_back(st.integer(st.idColumn), readRow<R>(st));
    }
    st.finish();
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
        st.bind(pos++, detail::toValue(member));
    });
    return pos;
}

// Reads every row the select statement finds for `key`, writes each one back changed by
// `change` (by its own "id"), all in one transaction; returns the number of rows changed. The
// "id" of each row written is added to `written` when given.
template <rec::Record R>
int copyUpdate(const QString &selectSql, const QString &updateSql, const QVariant &key,
               const std::function<R(const R &)> &change, std::vector<qint64> *written = nullptr)
{
    DatabaseManager &m = DatabaseManager::instance();
    DatabaseManager::Transaction tx;
    auto rows = rowsWithId<R>(m.statement(selectSql).exec({key}));
    int changed = 0;
    if (!rows.empty()) {
        Statement &upd = m.statement(updateSql);
        for (const auto &[id, stored] : rows) {
            const int next = bindRecord(upd, change(stored));
            upd.bind(next, QVariant(qlonglong(id)));
            if (written)
                written->push_back(id);
            changed += upd.exec("update").rowsAffected();
        }
    }
    tx.commit();
    return changed;
}

} // namespace qv::db
