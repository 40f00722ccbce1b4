#include "framework/keyed_list_model.h"

#include <algorithm>

namespace qv {

Q_LOGGING_CATEGORY(lcKeyedList, "qv.list", QtWarningMsg)

namespace {

// Flags the members of one longest strictly increasing subsequence of seq (patience sorting).
std::vector<char> longestIncreasing(const std::vector<int> &seq)
{
    const std::size_t n = seq.size();
    std::vector<int> tails; // tails[l]: index in seq of the smallest end of a run of length l + 1
    std::vector<int> before(n, -1); // the element before each one in its best run
    tails.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), seq[i], [&](int t, int v) { return seq[std::size_t(t)] < v; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(int(i));
        else
            *at = int(i);
    }
    std::vector<char> in(n, 0);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[std::size_t(i)])
        in[std::size_t(i)] = 1;
    return in;
}

// Counts occupied slots; positions in the list are counts of occupied slots before a slot.
class Fenwick
{
public:
    explicit Fenwick(std::size_t n) : m_tree(n + 1, 0) { }
    void add(std::size_t slot, int delta)
    {
        for (std::size_t i = slot + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += delta;
    }
    // Occupied slots before slot.
    int before(std::size_t slot) const
    {
        int sum = 0;
        for (std::size_t i = slot; i > 0; i -= i & (~i + 1))
            sum += m_tree[i];
        return sum;
    }

private:
    std::vector<int> m_tree;
};

} // namespace

KeyedListModelBase::KeyedListModelBase(QHash<int, QByteArray> roleNames, int fieldCount, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames)), m_fieldCount(fieldCount)
{
}

void KeyedListModelBase::setHasMore(bool more)
{
    if (m_hasMore == more)
        return;
    m_hasMore = more;
    Q_EMIT hasMoreChanged(more);
}

bool KeyedListModelBase::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_hasMore && !m_fetching;
}

void KeyedListModelBase::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    m_fetching = true;
    Q_EMIT fetchRequested();
}

void KeyedListModelBase::pageArrived(bool hasMore)
{
    m_fetching = false;
    setHasMore(hasMore);
}

void KeyedListModelBase::beginAppend(int count)
{
    const int n = rowCount();
    beginInsertRows(QModelIndex(), n, n + count - 1);
}

void KeyedListModelBase::applyPlan(const std::vector<int> &newToOld, int oldCount, RowOps &ops)
{
    const int m = int(newToOld.size());

    // 1. Rows that are gone, in blocks from the back so the rows before stay where they are.
    std::vector<char> kept(std::size_t(oldCount), 0);
    for (const int o : newToOld)
        if (o >= 0)
            kept[std::size_t(o)] = 1;
    for (int last = oldCount - 1; last >= 0;) {
        if (kept[std::size_t(last)]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !kept[std::size_t(first - 1)])
            --first;
        beginRemoveRows(QModelIndex(), first, last);
        ops.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // 2. Moves. The kept rows now stand in their old order (position c); order[k] is the row
    // that must end up k-th among them. Rows on a longest run already in order stay; every
    // other row moves, in target order, to just after its predecessor in the new order.
    std::vector<int> position(std::size_t(oldCount), -1);
    int keptCount = 0;
    for (int o = 0; o < oldCount; ++o)
        if (kept[std::size_t(o)])
            position[std::size_t(o)] = keptCount++;
    const std::size_t s = std::size_t(keptCount);
    std::vector<int> order;
    order.reserve(s);
    for (const int o : newToOld)
        if (o >= 0)
            order.push_back(position[std::size_t(o)]);
    std::vector<int> rank(s);
    for (std::size_t k = 0; k < s; ++k)
        rank[std::size_t(order[k])] = int(k);
    const std::vector<char> stays = longestIncreasing(rank);

    // Positions under moves: every row has a slot, slots are ordered like the list, and a row's
    // position is the number of occupied slots before its slot. A moving row's final slot lies
    // in the chain right after the staying row it follows (or at the very front), so all slots
    // are known in advance: [front chain] [row 0] [chain of 0] [row 1] [chain of 1] ...
    std::vector<int> anchor(s, -1); // the staying row a moving row's chain hangs from, -1: front
    std::vector<int> chainLength(s + 1, 0); // index 0: the front chain; c + 1: chain of row c
    std::vector<int> chainIndex(s, 0);
    for (std::size_t k = 0; k < s; ++k) {
        const int c = order[k];
        if (stays[std::size_t(c)])
            continue;
        const int prev = k == 0 ? -1 : order[k - 1];
        anchor[std::size_t(c)] = prev < 0 ? -1 : (stays[std::size_t(prev)] ? prev : anchor[std::size_t(prev)]);
        chainIndex[std::size_t(c)] = chainLength[std::size_t(anchor[std::size_t(c)] + 1)]++;
    }
    std::vector<std::size_t> ownSlot(s), chainStart(s + 1);
    std::size_t next = 0;
    chainStart[0] = next;
    next += std::size_t(chainLength[0]);
    for (std::size_t c = 0; c < s; ++c) {
        ownSlot[c] = next++;
        chainStart[c + 1] = next;
        next += std::size_t(chainLength[c + 1]);
    }
    Fenwick slots(next);
    std::vector<std::size_t> slotOf(ownSlot);
    for (std::size_t c = 0; c < s; ++c)
        slots.add(ownSlot[c], 1);
    const auto at = [&](int c) { return slots.before(slotOf[std::size_t(c)]); };

    for (std::size_t k = 0; k < s;) {
        const int c = order[k];
        if (stays[std::size_t(c)]) {
            ++k;
            continue;
        }
        // A block: the next rows in target order that move too and stand right after this one.
        const int from = at(c);
        std::size_t count = 1;
        while (k + count < s && !stays[std::size_t(order[k + count])] && at(order[k + count]) == from + int(count))
            ++count;
        const int dest = k == 0 ? 0 : at(order[k - 1]) + 1;
        if (dest != from && dest != from + int(count)) {
            beginMoveRows(QModelIndex(), from, from + int(count) - 1, QModelIndex(), dest);
            ops.move(from, int(count), dest);
            endMoveRows();
        }
        for (std::size_t i = k; i < k + count; ++i) {
            const auto r = std::size_t(order[i]);
            slots.add(slotOf[r], -1);
            slotOf[r] = chainStart[std::size_t(anchor[r] + 1)] + std::size_t(chainIndex[r]);
            slots.add(slotOf[r], 1);
        }
        k += count;
    }

    // 3. New rows, front to back: every row before them is in place by now.
    for (int j = 0; j < m;) {
        if (newToOld[std::size_t(j)] >= 0) {
            ++j;
            continue;
        }
        int end = j + 1;
        while (end < m && newToOld[std::size_t(end)] < 0)
            ++end;
        beginInsertRows(QModelIndex(), j, end - 1);
        ops.insert(j, j, end - j);
        endInsertRows();
        j = end;
    }

    // 4. Kept rows whose value changed, in blocks of neighbouring rows.
    std::vector<char> fields(std::size_t(m_fieldCount), 0);
    int first = -1;
    for (int j = 0; j <= m; ++j) {
        const bool changed = j < m && newToOld[std::size_t(j)] >= 0 && ops.update(j, j, fields);
        if (changed && first < 0)
            first = j;
        if (!changed && first >= 0) {
            emitChanged(first, j - 1, fields);
            std::fill(fields.begin(), fields.end(), 0);
            first = -1;
        }
    }
}

void KeyedListModelBase::emitChanged(int first, int last, const std::vector<char> &fields)
{
    QList<int> roles;
    if (m_fieldCount > 0) {
        roles << RecordRole;
        if (m_hasRowText)
            roles << Qt::DisplayRole << Qt::AccessibleTextRole;
        for (int i = 0; i < m_fieldCount; ++i)
            if (fields[std::size_t(i)])
                roles << FirstFieldRole + i;
    } // a type without a field table: every role may have changed (an empty list says so)
    Q_EMIT dataChanged(index(first), index(last), roles);
}

} // namespace qv
