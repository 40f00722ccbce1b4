// The rows of a paged list, held once and shared by everything that shows them: the holder owns a
// RowStore and publishes SharedRows handles, each of which shows the rows the store held when it
// was taken, together with what changed since the handle before it. Putting a page at either end
// costs the page, not the rows held, so a list's late pages cost what its early ones cost:
//
//   RowStore<CloudFileRow, qint64> m_store{[](const CloudFileRow &r) { return r->getFileId(); }};
//   setState(m_store.append(page));        // publishes a handle; listeners read state().change()
//   ...
//   void onRows(const SharedRows<CloudFileRow, qint64> &rows) {
//       if (rows.change().kind == RowsChangeKind::merged) model.insert(rows.change().rows);
//   }
//
// A key is held once: a page row whose key is held already is skipped (pages shift while the user
// scrolls), and the first row of a key wins in a new list. Rows are found by key through a hash
// kept with the store.
//
// A handle never changes what it shows. Pages go in at the ends of the shared rows, outside what
// earlier handles show; a replacement or removal inside them, while a handle other than the
// store's own still shares them, first copies them (copy on write: updates and removals are the
// user's single actions, not paging).
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>

namespace qv {

enum class RowsChangeKind {
    replaced, // a new list: rows holds every row
    merged, // rows were put in at one end (atFront tells which), keys not held before
    updated, // rows are the new versions of rows held (same keys, same places)
    removed, // rows left the list
};

// What a publish changed, so a screen applies only that.
template <class T> struct RowsChangeOf {
    using Kind = RowsChangeKind;
    Kind kind = Kind::replaced;
    QList<T> rows;
    bool atFront = false; // merged: the rows went in front of the rows held
};

template <class T, class Key> class RowStore;

namespace shared_rows_detail {

// The rows in order: those put in front since the new list, the new list, those appended since.
// The new list is the very list its change holds, so a handle that drops that change (the next
// publish) releases no row.
template <class T, class Key> struct Data {
    std::deque<T> front;
    QList<T> listed;
    std::deque<T> back;
    qint64 base = 0; // the number of the first row; a row put in front takes base - 1
    QHash<Key, qint64> numbers; // key -> the number of its row

    std::size_t size() const { return front.size() + std::size_t(listed.size()) + back.size(); }
    // The row at position i (its number - base).
    const T &at(std::size_t i) const
    {
        if (i < front.size())
            return front[i];
        i -= front.size();
        if (i < std::size_t(listed.size()))
            return listed[qsizetype(i)];
        return back[i - std::size_t(listed.size())];
    }
    void assign(std::size_t i, const T &row)
    {
        if (i < front.size()) {
            front[i] = row;
            return;
        }
        i -= front.size();
        if (i < std::size_t(listed.size()))
            listed[qsizetype(i)] = row;
        else
            back[i - std::size_t(listed.size())] = row;
    }
};

} // namespace shared_rows_detail

// A read-only handle to the rows of a RowStore, cheap to copy. It reads like a QList (size,
// indexes, iteration) and converts to one (a copy of every row, for code that wants a list).
template <class T, class Key> class SharedRows
{
    using Data = shared_rows_detail::Data<T, Key>;

public:
    using value_type = T;
    using Change = RowsChangeOf<T>;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T *;
        using reference = const T &;
        const_iterator() = default;
        const_iterator(const SharedRows *rows, qsizetype i) : m_rows(rows), m_i(i) { }
        reference operator*() const { return m_rows->at(m_i); }
        pointer operator->() const { return &m_rows->at(m_i); }
        reference operator[](difference_type n) const { return m_rows->at(m_i + n); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            auto c = *this;
            ++m_i;
            return c;
        }
        const_iterator &operator--()
        {
            --m_i;
            return *this;
        }
        const_iterator operator--(int)
        {
            auto c = *this;
            --m_i;
            return c;
        }
        const_iterator &operator+=(difference_type n)
        {
            m_i += n;
            return *this;
        }
        const_iterator &operator-=(difference_type n)
        {
            m_i -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_i - b.m_i; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_i == b.m_i; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_i <=> b.m_i; }

    private:
        const SharedRows *m_rows = nullptr;
        qsizetype m_i = 0;
    };
    using iterator = const_iterator;

    SharedRows() = default;
    // A handle of its own rows (tests, lists made in one go).
    SharedRows(const QList<T> &rows, std::function<Key(const T &)> keyOf);

    qsizetype size() const { return qsizetype(m_last - m_first); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_last == m_first; }
    bool empty() const { return isEmpty(); }
    const T &at(qsizetype i) const { return m_data->at(std::size_t(m_first + i - m_data->base)); }
    const T &operator[](qsizetype i) const { return at(i); }
    const T &front() const { return at(0); }
    const T &first() const { return at(0); }
    const T &back() const { return at(size() - 1); }
    const T &last() const { return at(size() - 1); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The index of the row of key, or -1.
    qsizetype indexOf(const Key &key) const
    {
        if (!m_data)
            return -1;
        const auto it = m_data->numbers.constFind(key);
        if (it == m_data->numbers.constEnd() || *it < m_first || *it >= m_last)
            return -1;
        return qsizetype(*it - m_first);
    }
    bool contains(const Key &key) const { return indexOf(key) >= 0; }
    // The row of key, or null.
    const T *find(const Key &key) const
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? nullptr : &at(i);
    }

    // What changed since the handle published before this one.
    const Change &change() const
    {
        static const Change none;
        return m_change ? *m_change : none;
    }

    QList<T> toList() const
    {
        QList<T> out;
        out.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            out.push_back(at(i));
        return out;
    }
    operator QList<T>() const { return toList(); }

    // Handles are equal when they show the same rows of the same store.
    bool operator==(const SharedRows &o) const
    {
        return (isEmpty() && o.isEmpty()) || (m_data == o.m_data && m_first == o.m_first && m_last == o.m_last);
    }
    // The rows in the state log, as a list prints (cut after a few hundred rows: a list of
    // thousands of records is never read whole).
    QString toString() const;

private:
    friend class RowStore<T, Key>;
    SharedRows(std::shared_ptr<const Data> data, qint64 first, qint64 last, std::shared_ptr<const Change> change)
        : m_data(std::move(data)), m_first(first), m_last(last), m_change(std::move(change))
    {
    }

    std::shared_ptr<const Data> m_data;
    qint64 m_first = 0; // the numbers of the rows shown: [m_first, m_last)
    qint64 m_last = 0;
    std::shared_ptr<const Change> m_change;
};

// The owner's side: the rows, changed only through these calls, each returning the handle to
// publish.
template <class T, class Key> class RowStore
{
    using Data = shared_rows_detail::Data<T, Key>;

public:
    using KeyOf = std::function<Key(const T &)>;
    using Rows = SharedRows<T, Key>;
    using Change = RowsChangeOf<T>;

    explicit RowStore(KeyOf keyOf) : m_keyOf(std::move(keyOf)), m_data(std::make_shared<Data>()) { }

    Rows rows() const { return handle({}); }
    qsizetype size() const { return qsizetype(m_data->size()); }
    bool contains(const Key &key) const { return m_data->numbers.contains(key); }
    Key keyOf(const T &row) const { return m_keyOf(row); }

    // A new list (its first row of each key); its change holds every row. The rows held before
    // are left to the handles that still show them.
    Rows replace(const QList<T> &rows)
    {
        m_data = std::make_shared<Data>();
        QList<T> kept;
        kept.reserve(rows.size());
        for (const T &r : rows) {
            Key k = m_keyOf(r);
            if (m_data->numbers.contains(k))
                continue;
            m_data->numbers.insert(std::move(k), qint64(kept.size()));
            kept.push_back(r);
        }
        m_data->listed = kept;
        return handle(Change{RowsChangeKind::replaced, std::move(kept)});
    }
    Rows clear() { return replace({}); }

    // The page's rows of keys not held, after the rows held (in the page's order).
    Rows append(const QList<T> &page)
    {
        QList<T> added;
        for (const T &r : page) {
            Key k = m_keyOf(r);
            if (m_data->numbers.contains(k))
                continue;
            m_data->numbers.insert(std::move(k), m_data->base + qint64(m_data->size()));
            m_data->back.push_back(r);
            added.push_back(r);
        }
        return handle(Change{RowsChangeKind::merged, std::move(added), false});
    }

    // The page's rows of keys not held, in front of the rows held (in the page's order).
    Rows prepend(const QList<T> &page)
    {
        QList<T> added;
        for (const T &r : page) {
            const Key k = m_keyOf(r);
            bool repeated = m_data->numbers.contains(k);
            for (qsizetype i = 0; !repeated && i < added.size(); ++i)
                repeated = m_keyOf(added[i]) == k;
            if (!repeated)
                added.push_back(r);
        }
        for (qsizetype i = added.size() - 1; i >= 0; --i) {
            m_data->front.push_front(added[i]);
            --m_data->base;
            m_data->numbers.insert(m_keyOf(added[i]), m_data->base);
        }
        return handle(Change{RowsChangeKind::merged, std::move(added), true});
    }

    // Each row replaces the row of its key, in place; rows of keys not held change nothing.
    Rows update(const QList<T> &rows)
    {
        QList<T> changed;
        for (const T &r : rows) {
            const auto it = m_data->numbers.constFind(m_keyOf(r));
            if (it == m_data->numbers.constEnd())
                continue;
            detach();
            m_data->assign(std::size_t(m_data->numbers.value(m_keyOf(r)) - m_data->base), r);
            changed.push_back(r);
        }
        return handle(Change{RowsChangeKind::updated, std::move(changed)});
    }

    // The rows of these keys leave; the change holds the rows as they were held.
    Rows remove(const QList<Key> &keys)
    {
        QSet<qint64> gone;
        for (const Key &k : keys) {
            const auto it = m_data->numbers.constFind(k);
            if (it != m_data->numbers.constEnd())
                gone.insert(*it);
        }
        QList<T> removed;
        if (!gone.isEmpty()) {
            // A new vector either way: the rows after a removed one change their numbers.
            auto next = std::make_shared<Data>();
            next->base = m_data->base;
            next->numbers.reserve(qsizetype(m_data->size()) - gone.size());
            for (std::size_t i = 0; i < m_data->size(); ++i) {
                const T &r = m_data->at(i);
                if (gone.contains(m_data->base + qint64(i))) {
                    removed.push_back(r);
                    continue;
                }
                next->numbers.insert(m_keyOf(r), next->base + qint64(next->back.size()));
                next->back.push_back(r);
            }
            m_data = std::move(next);
        }
        return handle(Change{RowsChangeKind::removed, std::move(removed)});
    }
    // The same, naming the rows.
    Rows removeRows(const QList<T> &rows)
    {
        QList<Key> keys;
        keys.reserve(rows.size());
        for (const T &r : rows)
            keys.push_back(m_keyOf(r));
        return remove(keys);
    }

    // A handle of the rows held that tells nothing changed (a publish for other fields).
    Rows unchanged() const { return handle(Change{RowsChangeKind::updated, {}}); }

private:
    Rows handle(Change change) const
    {
        const qint64 first = m_data->base;
        return Rows(m_data, first, first + qint64(m_data->size()), std::make_shared<const Change>(std::move(change)));
    }
    // Gives the store rows of its own before a change inside them: handles given out keep theirs.
    void detach()
    {
        if (m_data.use_count() > 1)
            m_data = std::make_shared<Data>(*m_data);
    }

    KeyOf m_keyOf;
    std::shared_ptr<Data> m_data;
};

template <class T, class Key> SharedRows<T, Key>::SharedRows(const QList<T> &rows, std::function<Key(const T &)> keyOf)
{
    RowStore<T, Key> store(std::move(keyOf));
    *this = store.replace(rows);
}

} // namespace qv

#include "framework/state_text.h"

namespace qv {

template <class T, class Key> QString SharedRows<T, Key>::toString() const
{
    constexpr qsizetype kShown = 200;
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < size() && i < kShown; ++i) {
        if (i)
            out += QStringLiteral(", ");
        out += stateText(at(i));
    }
    if (size() > kShown)
        out += QStringLiteral(", … %1 more").arg(size() - kShown);
    return out + QLatin1Char(']');
}

} // namespace qv
