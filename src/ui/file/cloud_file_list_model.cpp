/*
 * Keeps the file rows sorted by a replaceable comparator and turns each change into the smallest
 * row signals it can, so a view need not be reset. Two structures share the records: m_rows holds
 * them in order, m_byId finds them by key, and every insert, replacement or removal must update
 * both. Lookups go from the key to the held record and then by binary search to its row, which
 * works only while m_rows is sorted by m_less. EndsOrder supplies an order for lists that grow at
 * either end, by giving each file id a number that the comparator reads.
 */
#include "ui/file/cloud_file_list_model.h"

#include "utils/sort_util.h"

#include <QSet>

#include <algorithm>
#include <climits>
#include <memory>

namespace qv {

namespace {

QHash<int, QByteArray> fileRoles()
{
    return {{KeyedListModelBase::RecordRole, QByteArrayLiteral("record")},
            {Qt::DisplayRole, QByteArrayLiteral("display")}};
}

} // namespace

CloudFileListModel::CloudFileListModel(QObject *parent)
    : KeyedRowsModel<qint64>(fileRoles(), 0, parent), m_less(orderFor(FileSort::time))
{
}

// Each order ends in the file id, so rows with different ids never compare equal. A custom order
// needs this too: rowOfKey() can miss a row that ties with another.
CloudFileListModel::Less CloudFileListModel::orderFor(FileSort order)
{
    switch (order) {
    case FileSort::name:
        return [](const CloudFile &a, const CloudFile &b) {
            // Compares by UTF-16 code unit, so "B" comes before "a".
            const int c = QStringView(a.getFileTitle()).compare(QStringView(b.getFileTitle()), Qt::CaseSensitive);
            return c != 0 ? c < 0 : a.getFileId() < b.getFileId();
        };
    case FileSort::length:
        return [](const CloudFile &a, const CloudFile &b) {
            const qint64 la = a.getFileLength(), lb = b.getFileLength();
            if (la != lb) {
                // With one size 0, a comes first exactly when b is the empty one: 5 against 0
                // gives true, 0 against 5 gives false. Sizes 0, 5 and 9 thus end up as 9, 5, 0.
                if (la == 0 || lb == 0)
                    return lb == 0; // size 0 (folders) after every other size
                return la > lb;
            }
            const int c = QStringView(a.getFileTitle()).compare(QStringView(b.getFileTitle()), Qt::CaseSensitive);
            return c != 0 ? c < 0 : a.getFileId() < b.getFileId();
        };
    case FileSort::time:
    default:
        // Newest first; equal times fall back to the smaller id.
        return [](const CloudFile &a, const CloudFile &b) {
            const qint64 ta = a.getCreateTime(), tb = b.getCreateTime();
            return ta != tb ? ta > tb : a.getFileId() < b.getFileId();
        };
    }
}

// Orders rows as the id list has them. Ids not in the list get INT_MAX and so follow the rest, by
// id. With a repeated id the last place counts: 7, 3, 7 puts 3 (place 1) before 7 (place 2).
CloudFileListModel::Less CloudFileListModel::replyOrder(const QList<qint64> &ids)
{
    auto place = std::make_shared<QHash<qint64, int>>();
    for (qsizetype i = 0; i < ids.size(); ++i)
        place->insert(ids[i], int(i));
    return [place](const CloudFile &a, const CloudFile &b) {
        const int pa = place->value(a.getFileId(), INT_MAX), pb = place->value(b.getFileId(), INT_MAX);
        return pa != pb ? pa < pb : a.getFileId() < b.getFileId();
    };
}

// Set this while the model is empty: m_byId is not rebuilt, so rows already held would stay filed
// under their old keys.
void CloudFileListModel::setKeyOf(KeyOf keyOf)
{
    m_keyOf = std::move(keyOf);
}

qint64 CloudFileListModel::keyOf(const CloudFile &row) const
{
    return m_keyOf ? m_keyOf(row) : row.getFileId();
}

// A flat list: a valid parent is a row, and rows have no children.
int CloudFileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CloudFileListModel::data(const QModelIndex &index, int role) const
{
    // Refuses indexes of another model, and stale ones whose row is past the end.
    if (index.model() != this || index.row() < 0 || index.row() >= rowCount())
        return {};
    const CloudFile &f = *m_rows[std::size_t(index.row())];
    if (role == Qt::AccessibleTextRole && m_accessibleText)
        return m_accessibleText(f);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return f.getFileTitle();
    if (role == RecordRole)
        return f.getFileId();
    return {};
}

// The first position whose row does not sort before this one: the row's own place if it is held,
// else where it would be inserted, which is the row count when it sorts last.
int CloudFileListModel::placeOf(const CloudFile &row) const
{
    return int(m_rows.lowerBound(row, [this](const CloudFileRow &a, const CloudFile &b) { return m_less(*a, b); }));
}

// Searches with the held record, so a caller needs only the key and not the current version. The
// pointer comparison at the end rejects a wrong hit, so a record whose sort fields were changed in
// place may give -1; rowChanged() handles that case.
int CloudFileListModel::rowOfKey(const qint64 &key) const
{
    const auto it = m_byId.constFind(key);
    if (it == m_byId.constEnd())
        return -1;
    const int at = placeOf(**it);
    return at < int(m_rows.size()) && m_rows[std::size_t(at)] == *it ? at : -1;
}

void CloudFileListModel::setOrder(Less less)
{
    // From here until the sorted rows are assigned, m_rows is still in the old order, so neither
    // placeOf() nor rowOfKey() may be used.
    m_less = std::move(less);
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal, because views and proxies may create persistent indexes in answer to
    // it. Their rows are remembered by key, as row numbers lose their meaning in the sort.
    const QModelIndexList before = persistentIndexList();
    std::vector<qint64> ids;
    ids.reserve(std::size_t(before.size()));
    for (const QModelIndex &i : before)
        ids.push_back(keyAt(i.row()));
    std::vector<CloudFileRow> sorted = m_rows.toVector();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [this](const CloudFileRow &a, const CloudFileRow &b) { return m_less(*a, *b); });
    m_rows.assign(std::move(sorted));
    QModelIndexList after;
    after.reserve(before.size());
    // Needs the sorted m_rows in place, since rowOfKey() searches by the new order. Entries must
    // stay in step with before, as Qt pairs the two lists by position.
    for (const qint64 id : ids)
        after.push_back(index(rowOfKey(id)));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The rows' keys must not be held yet; mergeRows() and setRows() filter them first.
void CloudFileListModel::insertSorted(QList<CloudFileRow> rows)
{
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(),
              [this](const CloudFileRow &a, const CloudFileRow &b) { return m_less(*a, *b); });
    // Rows that land at the same place go in as one block; later blocks land further down.
    qsizetype i = 0;
    // With sort values 10, 20, 30 held and 12, 15, 25 coming in, 12 and 15 both belong before 20
    // and go in as rows 1 to 2. The list is then 10, 12, 15, 20, 30, and the next round finds 4 as
    // the place of 25.
    while (i < rows.size()) {
        const int at = placeOf(*rows[i]);
        qsizetype j = i + 1;
        while (j < rows.size() && (at == int(m_rows.size()) || !m_less(*m_rows[std::size_t(at)], *rows[j])))
            ++j;
        // rows[i..j) all sort before m_rows[at] (or at the end): they are contiguous at 'at'.
        beginInsertRows({}, at, at + int(j - i) - 1);
        m_rows.insert(std::size_t(at), rows.begin() + i, rows.begin() + j);
        // Filled before endInsertRows(), so that whoever reacts to the inserted rows can already
        // find them by key.
        for (qsizetype k = i; k < j; ++k)
            m_byId.insert(keyOf(*rows[k]), rows[k]);
        endInsertRows();
        i = j;
    }
}

// next must have the key of the row it replaces, and row must be in range. next is a copy of the
// pointer, so it stays valid while m_rows and m_byId are changed.
void CloudFileListModel::replaceAt(int row, CloudFileRow next)
{
    const qint64 id = keyOf(*next);
    // Still between its neighbours (a download's progress, a star): it stays where it is, and
    // only its row is repainted.
    const std::size_t at = std::size_t(row);
    if ((at == 0 || m_less(*m_rows[at - 1], *next)) && (at + 1 == m_rows.size() || m_less(*next, *m_rows[at + 1]))) {
        m_rows[at] = next;
        m_byId.insert(id, next);
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i);
        return;
    }
    // Take the row out, find where the new version belongs among the others.
    const CloudFileRow old = m_rows[std::size_t(row)];
    // The row has to be out during the search: a record changed in place would leave m_rows
    // unsorted and mislead it. The old row is then put back without a signal, because the model
    // must look unchanged until beginMoveRows().
    m_rows.erase(at, at + 1);
    const int to = placeOf(*next);
    m_rows.insert(at, &old, &old + 1);
    if (to != row) {
        // Qt counts the target with the moved row still in place, while to was found without it.
        // In A B C D, moving B behind C gives to = 2 but needs target 3, the place before D.
        // Moving up needs no correction.
        beginMoveRows({}, row, row, {}, to > row ? to + 1 : to);
        m_rows.erase(at, at + 1);
        m_rows.insert(std::size_t(to), &next, &next + 1);
        endMoveRows();
    } else {
        m_rows[std::size_t(row)] = next;
    }
    m_byId.insert(id, next);
    const QModelIndex i = index(to);
    Q_EMIT dataChanged(i, i);
}

// Adds only unknown keys: a row already held keeps its present version, and of duplicates within
// the batch the first wins.
void CloudFileListModel::mergeRows(const QList<CloudFileRow> &rows)
{
    QList<CloudFileRow> fresh;
    QSet<qint64> seen;
    for (const CloudFileRow &r : rows) {
        const qint64 id = keyOf(*r);
        if (m_byId.contains(id) || seen.contains(id))
            continue;
        seen.insert(id);
        fresh.push_back(r);
    }
    insertSorted(std::move(fresh));
}

void CloudFileListModel::updateRows(const QList<CloudFileRow> &rows)
{
    for (const CloudFileRow &r : rows) {
        const int at = rowOfKey(keyOf(*r));
        // An identical pointer is skipped, so a record modified in place is not repainted from
        // here; that takes rowChanged(). Unknown keys are ignored, not added.
        if (at >= 0 && m_rows[std::size_t(at)] != r)
            replaceAt(at, r);
    }
}

void CloudFileListModel::rowChanged(qint64 fileId)
{
    const auto it = m_byId.constFind(fileId);
    if (it == m_byId.constEnd())
        return;
    // Its sort key may have changed in place: find it by address.
    int row = 0;
    // A linear scan, because binary search cannot be relied on when the record's sort fields may
    // have changed.
    for (const CloudFileRow &r : m_rows) {
        if (r == *it) {
            // Return at once: replaceAt() alters the containers that this loop and the iterator
            // refer to.
            replaceAt(row, *it);
            return;
        }
        ++row;
    }
}

void CloudFileListModel::removeFiles(const QList<CloudFileRow> &rows)
{
    for (const CloudFileRow &r : rows) {
        // Looked up afresh for each row, as every removal shifts those below. The row passed in
        // may be another version of the held one, and a repeated row is simply not found the
        // second time.
        const int at = rowOfKey(keyOf(*r));
        if (at < 0)
            continue;
        beginRemoveRows({}, at, at);
        m_rows.erase(std::size_t(at), std::size_t(at) + 1);
        m_byId.remove(keyOf(*r));
        endRemoveRows();
    }
}

// Makes the content equal to rows, the first of duplicates winning, but the order still comes from
// m_less and not from the list passed in.
void CloudFileListModel::setRows(const QList<CloudFileRow> &rows)
{
    QHash<qint64, CloudFileRow> next;
    next.reserve(rows.size());
    for (const CloudFileRow &r : rows)
        if (!next.contains(keyOf(*r)))
            next.insert(keyOf(*r), r);
    // Removed first (back to front, in runs), then replaced, then inserted.
    for (int row = int(m_rows.size()) - 1; row >= 0;) {
        if (next.contains(keyOf(*m_rows[std::size_t(row)]))) {
            --row;
            continue;
        }
        // With A B C D E held and only A and D kept, E goes first as a run of one, then B and C as
        // rows 1 to 2. Working from the back leaves the lower row numbers valid.
        int first = row;
        while (first > 0 && !next.contains(keyOf(*m_rows[std::size_t(first - 1)])))
            --first;
        beginRemoveRows({}, first, row);
        // The keys are read from the records, so this must come before the erase.
        for (int k = first; k <= row; ++k)
            m_byId.remove(keyOf(*m_rows[std::size_t(k)]));
        m_rows.erase(std::size_t(first), std::size_t(row) + 1);
        endRemoveRows();
        row = first - 1;
    }
    QList<CloudFileRow> fresh;
    QList<CloudFileRow> changed;
    // The hash yields rows in no useful order; insertSorted() sorts the new ones. Where m_same
    // calls two versions equal, the old record stays held and no signal is sent.
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        const auto have = m_byId.constFind(it.key());
        if (have == m_byId.constEnd())
            fresh.push_back(*it);
        else if (*have != *it && !(m_same && m_same(**have, **it)))
            changed.push_back(*it);
    }
    updateRows(changed);
    insertSorted(std::move(fresh));
}

void CloudFileListModel::applyChange(const CloudFileRows &rows)
{
    const RowsChange &change = rows.change();
    switch (change.kind) {
    case RowsChange::Kind::merged:
        mergeRows(change.rows);
        break;
    case RowsChange::Kind::updated:
        updateRows(change.rows);
        break;
    case RowsChange::Kind::removed:
        removeFiles(change.rows);
        break;
    case RowsChange::Kind::replaced:
        // The one case that needs the complete list; the others work from the changed rows alone.
        setRows(rows);
        break;
    }
}

// ---- ends order ----

CloudFileListModel::Less EndsOrder::less() const
{
    // The comparator reads the same map that place() writes, so rows placed later are sorted
    // correctly without another setOrder(). Ids with no place go to the end, by id.
    return [place = m_place](const CloudFile &a, const CloudFile &b) {
        const qint64 pa = place->value(a.getFileId(), LLONG_MAX), pb = place->value(b.getFileId(), LLONG_MAX);
        return pa != pb ? pa < pb : a.getFileId() < b.getFileId();
    };
}

void EndsOrder::place(const CloudFileRow &row, qint64 at)
{
    m_place->insert(row->getFileId(), at);
}

// An id that already has a place keeps it and uses up no number.
void EndsOrder::append(const QList<CloudFileRow> &rows)
{
    for (const CloudFileRow &r : rows)
        if (!m_place->contains(r->getFileId()))
            place(r, m_back++);
}

void EndsOrder::prepend(const QList<CloudFileRow> &rows)
{
    // Reserves numbers for the whole batch in front of the others. With m_front at 0 and three
    // rows, the second already placed, the new ones get -3 and -2; -1 stays unused, which does no
    // harm as only the order counts.
    m_front -= rows.size();
    qint64 at = m_front;
    for (const CloudFileRow &r : rows)
        if (!m_place->contains(r->getFileId()))
            place(r, at++);
}

// For merged rows the model must already sort by less(), as it does after a replaced change.
void EndsOrder::show(CloudFileListModel &model, const CloudFileRows &rows)
{
    const RowsChange &change = rows.change();
    switch (change.kind) {
    case RowsChange::Kind::merged:
        if (change.atFront)
            prepend(change.rows);
        else
            append(change.rows);
        // The places must be given before this: rows without one would be sorted in at the end.
        model.mergeRows(change.rows);
        return;
    case RowsChange::Kind::updated:
        model.updateRows(change.rows);
        return;
    case RowsChange::Kind::removed:
        model.removeFiles(change.rows);
        return;
    case RowsChange::Kind::replaced:
        reset(rows);
        // Comes before setRows(), because the rows still held must be sorted by the new places
        // before setRows() searches among them.
        model.setOrder(less());
        model.setRows(rows);
        return;
    }
}

} // namespace qv
