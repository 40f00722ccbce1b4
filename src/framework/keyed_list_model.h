// The list model every list screen shows its rows through: rows keyed by identity, updated by
// applying a whole new list or appending a page, with only the inserts, removes, moves and
// dataChanged of what differs (never a reset, so views keep their scroll, current row and
// selection). Rows are painted by delegates from the model's roles; no widget per row.
//
//   KeyedListModel<CloudFileData, qint64> files([](const CloudFileData &f) { return f.getFileId(); });
//   files.setRowText([](const CloudFileData &f) { return f.title; });   // display / accessible text
//   connect(&files, &KeyedListModelBase::fetchRequested, this, [&] { spawn(loadNextPage()); });
//   files.setList(firstPage, /*hasMore*/ true);     // refresh: the differences only
//   files.appendPage(nextPage, /*hasMore*/ false);  // the owner's answer to fetchRequested
//   files.fetchFailed();                            // ...or this, so that a later scroll asks again
//   list->setModel(&files);
//
// Roles: RecordRole gives the whole record (QVariant of T); for a record with a field table each
// field has a role, FirstFieldRole + its index in the table, named by its JSON key
// (roleForKey("title")), whose value is the field as a QVariant (an empty optional gives an
// invalid QVariant). Delegates that know the model's type read the record without a copy:
// static_cast<const KeyedListModel<CloudFileData, qint64> *>(index.model())->at(index.row()).
//
// Keys: the key function is given per model; Key is anything QHash takes (qint64, QString).
// A key that occurs more than once in a new list or page keeps its first occurrence; the later
// ones are dropped. A page row whose key is already in the model is dropped too (the row in the
// model stays as it is): pages that shift while the user scrolls never show a file twice.
//
// Cost: setList hashes every key and compares every kept row with its new value once (O(n));
// moves come from a longest increasing subsequence of the kept rows (O(n log n)), so only rows
// that really changed place move, in as few beginMoveRows blocks as the order allows.
// appendPage and prependRows cost the rows they bring (the key index follows rows put in front
// with one shift, not an entry per row shown).
#pragma once

#include "framework/record.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QList>
#include <QLoggingCategory>
#include <QVariant>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace qv {

Q_DECLARE_LOGGING_CATEGORY(lcKeyedList)

// The QObject half of every keyed list: roles, paging and the algorithm that turns "old rows,
// new rows" into model signals. The row storage lives in the template below.
class KeyedListModelBase : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int RecordRole = Qt::UserRole;
    static constexpr int FirstFieldRole = Qt::UserRole + 1;

    QHash<int, QByteArray> roleNames() const override { return m_roleNames; }
    // The role of a field by its JSON key; -1 when the record has no such field.
    int roleForKey(const QByteArray &key) const { return m_roleNames.key(key, -1); }

    // Paging. While more pages exist and none is being fetched, a view that scrolls to the end
    // calls fetchMore, which emits fetchRequested once; the owner answers with appendPage (or
    // setList) or, when the request failed, with fetchFailed.
    bool hasMore() const { return m_hasMore; }
    void setHasMore(bool more);
    bool isFetching() const { return m_fetching; }
    void fetchFailed() { m_fetching = false; }
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

Q_SIGNALS:
    void fetchRequested();
    void hasMoreChanged(bool more);

protected:
    KeyedListModelBase(QHash<int, QByteArray> roleNames, int fieldCount, QObject *parent);

    // What the storage does at each step of applyPlan; rows are counted in the model as it is
    // at that step.
    class RowOps
    {
    public:
        virtual ~RowOps() = default;
        virtual void remove(int first, int count) = 0;
        // Moves count rows from first so that they land before row dest of the list before the move.
        virtual void move(int first, int count, int dest) = 0;
        // Inserts new rows newIndex..newIndex+count-1 at row at.
        virtual void insert(int at, int newIndex, int count) = 0;
        // Gives row the value of new row newIndex; false when they were equal. Sets the flag of
        // every field that differs in changedFields (one per field of the table).
        virtual bool update(int row, int newIndex, std::vector<char> &changedFields) = 0;
    };

    // Turns the current rows into the new list: newToOld[j] is the current row of new row j, or
    // -1 for a row that is not in the model yet (no current row appears twice). Emits removes
    // (back to front), moves, inserts (front to back), then dataChanged of the changed rows.
    void applyPlan(const std::vector<int> &newToOld, int oldCount, RowOps &ops);
    // Announces count rows appended at the end.
    void beginAppend(int count);
    void endAppend() { endInsertRows(); }
    // A page or a new first page arrived: no request is in flight any more.
    void pageArrived(bool hasMore);

    bool hasRowText() const { return m_hasRowText; }
    void setHasRowText(bool on) { m_hasRowText = on; }

private:
    void emitChanged(int first, int last, const std::vector<char> &fields);

    QHash<int, QByteArray> m_roleNames;
    int m_fieldCount = 0;
    bool m_hasMore = false;
    bool m_fetching = false;
    bool m_hasRowText = false;
};

// Key access shared by the models of one key type; what KeyedSelection works on.
template <class Key> class KeyedRowsModel : public KeyedListModelBase
{
public:
    virtual Key keyAt(int row) const = 0;
    // The row of a key, or -1.
    virtual int rowOfKey(const Key &key) const = 0;
    bool containsKey(const Key &key) const { return rowOfKey(key) >= 0; }

protected:
    using KeyedListModelBase::KeyedListModelBase;
};

namespace keyed_list_detail {

template <class V> QVariant toVariant(const V &v)
{
    if constexpr (rec::IsOptional<V>::value)
        return v ? toVariant(*v) : QVariant();
    else
        return QVariant::fromValue(v);
}

template <class T> constexpr int fieldCount()
{
    if constexpr (rec::Record<T>)
        return int(rec::kFieldCount<T>);
    else
        return 0;
}

template <class T> QHash<int, QByteArray> roleNames()
{
    QHash<int, QByteArray> names{{KeyedListModelBase::RecordRole, QByteArrayLiteral("record")},
                                 {Qt::DisplayRole, QByteArrayLiteral("display")}};
    if constexpr (rec::Record<T>) {
        for (std::size_t i = 0; i < rec::kFieldCount<T>; ++i)
            names.insert(KeyedListModelBase::FirstFieldRole + int(i),
                         QByteArray(rec::kKeys<T>[i].data(), qsizetype(rec::kKeys<T>[i].size())));
    }
    return names;
}

// One function per field: the field of a record as a QVariant.
template <class T> using FieldReader = QVariant (*)(const T &);

template <class T, std::size_t I> QVariant readField(const T &r)
{
    return toVariant(r.*(std::remove_cvref_t<decltype(std::get<I>(rec::kFields<T>))>::member));
}

template <class T, std::size_t... I>
constexpr std::array<FieldReader<T>, sizeof...(I)> fieldReaders(std::index_sequence<I...>)
{
    return {&readField<T, I>...};
}

template <class T, auto M> bool fieldDiffers(const T &a, const T &b, const rec::Field<M> &f)
{
    using V = typename rec::MemberTraits<decltype(M)>::Value;
    return !(f.flags & rec::Tag) && !rec::Codec<V>::equals(a.*M, b.*M);
}

// Flags the fields that differ; tag fields take no part, as in the record's equality.
template <class T> void diffFields(const T &a, const T &b, std::vector<char> &changed)
{
    std::size_t i = 0;
    std::apply([&](const auto &...f) { ((changed[i++] |= char(fieldDiffers(a, b, f))), ...); }, rec::kFields<T>);
}

} // namespace keyed_list_detail

template <class T, class Key> class KeyedListModel : public KeyedRowsModel<Key>
{
public:
    using KeyFunction = std::function<Key(const T &)>;
    using TextFunction = std::function<QString(const T &)>;

    explicit KeyedListModel(KeyFunction keyOf, QObject *parent = nullptr)
        : KeyedRowsModel<Key>(keyed_list_detail::roleNames<T>(), keyed_list_detail::fieldCount<T>(), parent),
          m_keyOf(std::move(keyOf))
    {
    }

    // The text of a row for Qt::DisplayRole and Qt::AccessibleTextRole (screen readers, keyboard
    // search); none unless set.
    void setRowText(TextFunction text)
    {
        m_text = std::move(text);
        this->setHasRowText(bool(m_text));
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.model() != this || index.parent().isValid() || index.row() < 0 || index.row() >= rowCount())
            return {};
        const T &r = *m_rows[std::size_t(index.row())].value;
        if (role == KeyedListModelBase::RecordRole)
            return QVariant::fromValue(r);
        if (m_text && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
            return m_text(r);
        if constexpr (rec::Record<T>) {
            static constexpr auto readers =
                keyed_list_detail::fieldReaders<T>(std::make_index_sequence<rec::kFieldCount<T>>{});
            const int field = role - KeyedListModelBase::FirstFieldRole;
            if (field >= 0 && field < int(readers.size()))
                return readers[std::size_t(field)](r);
        }
        return {};
    }

    const T &at(int row) const { return *m_rows[std::size_t(row)].value; }
    Key keyAt(int row) const override { return m_rows[std::size_t(row)].key; }
    int rowOfKey(const Key &key) const override
    {
        ensureIndex();
        return indexedRow(key);
    }
    // The row's record, or null.
    const T *find(const Key &key) const
    {
        const int row = rowOfKey(key);
        return row < 0 ? nullptr : &at(row);
    }
    QList<T> rows() const
    {
        QList<T> out;
        out.reserve(qsizetype(m_rows.size()));
        for (const Row &r : m_rows)
            out.push_back(*r.value);
        return out;
    }

    // Makes the model show list (a refresh or any change of the whole list); paging state is
    // left as it is.
    void setList(const QList<T> &list) { apply(list); }
    // The same, and a new first page: a page request in flight no longer counts.
    void setList(const QList<T> &list, bool hasMore)
    {
        apply(list);
        this->pageArrived(hasMore);
    }

    // Appends the rows of a page whose keys the model does not hold yet.
    void appendPage(const QList<T> &page, bool hasMore)
    {
        ensureIndex();
        std::vector<qsizetype> take;
        take.reserve(std::size_t(page.size()));
        const int start = int(m_rows.size());
        std::vector<Key> keys;
        keys.reserve(std::size_t(page.size()));
        for (qsizetype i = 0; i < page.size(); ++i) {
            Key k = m_keyOf(page[i]);
            if (m_index.contains(k))
                continue;
            m_index.insert(k, start + int(take.size()) - m_shift);
            take.push_back(i);
            keys.push_back(std::move(k));
        }
        if (std::size_t(page.size()) != take.size())
            qCDebug(lcKeyedList) << "page: dropped" << page.size() - qsizetype(take.size())
                                 << "rows with a key shown already";
        if (!take.empty()) {
            this->beginAppend(int(take.size()));
            for (std::size_t i = 0; i < take.size(); ++i)
                m_rows.push_back({std::move(keys[i]), std::make_unique<const T>(page[take[i]])});
            this->endAppend();
        }
        this->pageArrived(hasMore);
    }

    // When list is some new rows followed by exactly the rows shown (a page put in front, as the
    // photo view pages), inserts them at the top with one signal instead of comparing every row
    // by key; false, changing nothing, for any other list (new keys repeated or already shown).
    // Compares every row shown; an owner that knows the rest is what the model shows calls
    // prependRows with the new rows only.
    bool prependFrom(const QList<T> &list)
    {
        const qsizetype count = list.size() - qsizetype(m_rows.size());
        if (count <= 0)
            return false;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const T &next = list[count + qsizetype(i)];
            if (!(m_keyOf(next) == m_rows[i].key) || !(next == *m_rows[i].value))
                return false;
        }
        return prependRows(list.first(count));
    }

    // Inserts rows at the top with one signal, at the cost of these rows alone; false, changing
    // nothing, when one of their keys repeats or is shown already (or there are none).
    bool prependRows(const QList<T> &rows)
    {
        if (rows.isEmpty())
            return false;
        ensureIndex();
        std::vector<Key> keys;
        keys.reserve(std::size_t(rows.size()));
        QSet<Key> fresh;
        for (const T &r : rows) {
            Key k = m_keyOf(r);
            if (m_index.contains(k) || fresh.contains(k))
                return false;
            fresh.insert(k);
            keys.push_back(std::move(k));
        }
        const int count = int(rows.size());
        this->beginInsertRows(QModelIndex(), 0, count - 1);
        // The rows shown move down by count: the index keeps their entries and counts the shift.
        m_shift += count;
        for (int i = count; i-- > 0;) {
            m_index.insert(keys[std::size_t(i)], i - m_shift);
            m_rows.push_front({std::move(keys[std::size_t(i)]), std::make_unique<const T>(rows[i])});
        }
        this->endInsertRows();
        return true;
    }

private:
    struct Row {
        Key key;
        std::unique_ptr<const T> value;
    };

    void ensureIndex() const
    {
        if (m_indexValid)
            return;
        m_index.clear();
        m_index.reserve(qsizetype(m_rows.size()));
        m_shift = 0;
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            m_index.insert(m_rows[i].key, int(i));
        m_indexValid = !m_applying;
    }

    // The row of a key by the index (built), or -1.
    int indexedRow(const Key &key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? -1 : it.value() + m_shift;
    }

    class Ops final : public KeyedListModelBase::RowOps
    {
    public:
        Ops(std::deque<Row> &rows, const QList<T> &list, const std::vector<qsizetype> &source, std::vector<Key> &keys)
            : m_rows(rows), m_list(list), m_source(source), m_keys(keys)
        {
        }
        void remove(int first, int count) override
        {
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
        }
        void move(int first, int count, int dest) override
        {
            const auto b = m_rows.begin();
            if (dest > first)
                std::rotate(b + first, b + first + count, b + dest);
            else
                std::rotate(b + dest, b + first, b + first + count);
        }
        void insert(int at, int newIndex, int count) override
        {
            std::vector<Row> made;
            made.reserve(std::size_t(count));
            for (int i = newIndex; i < newIndex + count; ++i)
                made.push_back({m_keys[std::size_t(i)], std::make_unique<const T>(m_list[m_source[std::size_t(i)]])});
            m_rows.insert(m_rows.begin() + at, std::make_move_iterator(made.begin()),
                          std::make_move_iterator(made.end()));
        }
        bool update(int row, int newIndex, std::vector<char> &changedFields) override
        {
            Row &r = m_rows[std::size_t(row)];
            const T &next = m_list[m_source[std::size_t(newIndex)]];
            if (*r.value == next)
                return false;
            if constexpr (rec::Record<T>)
                keyed_list_detail::diffFields(*r.value, next, changedFields);
            r.value = std::make_unique<const T>(next);
            return true;
        }

    private:
        std::deque<Row> &m_rows;
        const QList<T> &m_list;
        const std::vector<qsizetype> &m_source;
        std::vector<Key> &m_keys;
    };

    void apply(const QList<T> &list)
    {
        ensureIndex();
        // The first occurrence of each key, in list order; seen ends up as the new key index.
        QHash<Key, int> seen;
        seen.reserve(list.size());
        std::vector<qsizetype> source;
        std::vector<int> newToOld;
        std::vector<Key> keys;
        source.reserve(std::size_t(list.size()));
        newToOld.reserve(std::size_t(list.size()));
        keys.reserve(std::size_t(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i) {
            Key k = m_keyOf(list[i]);
            const qsizetype before = seen.size();
            int &slot = seen[k];
            if (seen.size() == before)
                continue;
            slot = int(source.size());
            source.push_back(i);
            newToOld.push_back(indexedRow(k));
            keys.push_back(std::move(k));
        }
        if (std::size_t(list.size()) != source.size())
            qCDebug(lcKeyedList) << "list: dropped" << list.size() - qsizetype(source.size())
                                 << "rows with a repeated key";
        // Rows are counted as they are at each step, which the index does not follow: a look-up
        // from a slot in the middle builds it afresh.
        m_indexValid = false;
        m_applying = true;
        Ops ops(m_rows, list, source, keys);
        this->applyPlan(newToOld, int(m_rows.size()), ops);
        m_applying = false;
        m_index = std::move(seen);
        m_shift = 0;
        m_indexValid = true;
    }

    KeyFunction m_keyOf;
    TextFunction m_text;
    // A deque: pages go in at either end without moving the rows shown.
    std::deque<Row> m_rows;
    // A key's row is its entry plus m_shift, the rows put in front since the index was built.
    mutable QHash<Key, int> m_index;
    mutable int m_shift = 0;
    mutable bool m_indexValid = true;
    bool m_applying = false;
};

} // namespace qv
