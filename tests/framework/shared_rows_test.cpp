// The shared row store of paged lists: each step of a table of cases is checked for the rows a
// fresh handle shows, the change it carries and the key look-ups; handles taken earlier must keep
// showing what they showed, and a holder's listener must get the increment only.
#include "framework/shared_rows.h"
#include "framework/state.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qv {
namespace {

struct Item {
    qint64 id = 0;
    QString name;
};
using ItemRow = std::shared_ptr<const Item>;
using Rows = SharedRows<ItemRow, qint64>;
using Store = RowStore<ItemRow, qint64>;

// Rows are shared and const, so a changed row is a new object. The name tells versions apart: "v1"
// for rows first put in, "v2" for those brought by an update step.
ItemRow item(qint64 id, const char *name = "v1")
{
    return std::make_shared<const Item>(Item{id, QString::fromLatin1(name)});
}

// The store learns a row's key only through this function; here it is the id.
Store makeStore()
{
    return Store([](const ItemRow &r) { return r->id; });
}

// Walks the handle with its own iterators instead of converting it to a QList first, so each
// comparison of shown rows tests them too.
QList<qint64> ids(const Rows &rows)
{
    QList<qint64> out;
    for (const ItemRow &r : rows)
        out.push_back(r->id);
    return out;
}

QList<qint64> ids(const QList<ItemRow> &rows)
{
    QList<qint64> out;
    for (const ItemRow &r : rows)
        out.push_back(r->id);
    return out;
}

QList<ItemRow> items(std::initializer_list<qint64> list, const char *name = "v1")
{
    QList<ItemRow> out;
    for (const qint64 id : list)
        out.push_back(item(id, name));
    return out;
}

enum class Op { replace, append, prepend, update, remove };

struct Step {
    Op op;
    // Keys to remove for Op::remove; for the other operations, the ids of the rows to build.
    QList<qint64> arg;
    QList<qint64> shown; // the rows of the new handle, in order
    RowsChangeKind kind;
    QList<qint64> changed; // the rows of its change
    // Left out of a step's braces it stays false, so only the prepend steps spell it out.
    bool atFront = false;
};

struct Case {
    const char *name;
    std::vector<Step> steps;
};

Rows apply(Store &store, const Step &s)
{
    QList<ItemRow> arg;
    for (const qint64 id : s.arg)
        arg.push_back(item(id, s.op == Op::update ? "v2" : "v1"));
    switch (s.op) {
    case Op::replace:
        return store.replace(arg);
    case Op::append:
        return store.append(arg);
    case Op::prepend:
        return store.prepend(arg);
    case Op::update:
        return store.update(arg);
    case Op::remove:
        return store.remove(s.arg);
    }
    // Reached only if op holds a value outside the enum, since each enumerator returns above.
    return {};
}

TEST(SharedRowsTest, StepsShowChangeAndFindRowsByKey)
{
    using K = RowsChangeKind;
    // Each step reads: operation, ids given, rows then shown, kind of change, rows in the change,
    // and whether they went to the front. Appending {3, 2, 4, 3} to {1, 2} skips 2, which is held,
    // and the second 3, so the change is {3, 4}. A change lists rows in the order they were given:
    // updating {6, 4, 2} reports 6, 4, 2, not list order. Removing {5, 2, 42} ignores the unknown
    // 42, and 2 and 5 can be added again afterwards because their keys are free.
    const std::vector<Case> cases = {
        {"a new list keeps the first row of a key", {{Op::replace, {1, 2, 1, 3}, {1, 2, 3}, K::replaced, {1, 2, 3}}}},
        {"appended pages skip keys held and keys repeated",
         {{Op::replace, {1, 2}, {1, 2}, K::replaced, {1, 2}},
          {Op::append, {3, 2, 4, 3}, {1, 2, 3, 4}, K::merged, {3, 4}},
          {Op::append, {}, {1, 2, 3, 4}, K::merged, {}}}},
        {"pages put in front keep their own order",
         {{Op::replace, {1, 2}, {1, 2}, K::replaced, {1, 2}},
          {Op::prepend, {5, 6, 1, 5}, {5, 6, 1, 2}, K::merged, {5, 6}, true},
          {Op::prepend, {7}, {7, 5, 6, 1, 2}, K::merged, {7}, true},
          {Op::append, {8}, {7, 5, 6, 1, 2, 8}, K::merged, {8}}}},
        {"updates replace in place; unknown keys change nothing",
         {{Op::replace, {1, 2, 3}, {1, 2, 3}, K::replaced, {1, 2, 3}},
          {Op::update, {2, 9}, {1, 2, 3}, K::updated, {2}}}},
        {"updates reach rows put in front and appended as well as the new list's",
         {{Op::replace, {1, 2}, {1, 2}, K::replaced, {1, 2}},
          {Op::prepend, {3, 4}, {3, 4, 1, 2}, K::merged, {3, 4}, true},
          {Op::append, {5, 6}, {3, 4, 1, 2, 5, 6}, K::merged, {5, 6}},
          {Op::update, {6, 4, 2}, {3, 4, 1, 2, 5, 6}, K::updated, {6, 4, 2}}}},
        {"removals renumber the rows after them, in front or behind",
         {{Op::replace, {1, 2, 3}, {1, 2, 3}, K::replaced, {1, 2, 3}},
          {Op::prepend, {4, 5}, {4, 5, 1, 2, 3}, K::merged, {4, 5}, true},
          {Op::remove, {5, 2, 42}, {4, 1, 3}, K::removed, {5, 2}},
          {Op::append, {2}, {4, 1, 3, 2}, K::merged, {2}},
          {Op::prepend, {5}, {5, 4, 1, 3, 2}, K::merged, {5}, true}}},
        {"a new list drops every key held before",
         {{Op::replace, {1, 2}, {1, 2}, K::replaced, {1, 2}},
          {Op::replace, {3}, {3}, K::replaced, {3}},
          {Op::append, {1}, {3, 1}, K::merged, {1}},
          {Op::replace, {}, {}, K::replaced, {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One store serves all the steps of a case, so each step builds on the rows the last one
        // left; the next case starts empty.
        Store store = makeStore();
        std::vector<std::pair<Rows, QList<qint64>>> earlier; // every handle with what it showed
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step &s = c.steps[i];
            const Rows rows = apply(store, s);
            EXPECT_EQ(ids(rows), s.shown);
            EXPECT_EQ(rows.change().kind, s.kind);
            EXPECT_EQ(ids(rows.change().rows), s.changed);
            EXPECT_EQ(rows.change().atFront, s.atFront);
            EXPECT_EQ(store.size(), s.shown.size());
            for (qsizetype at = 0; at < s.shown.size(); ++at) {
                EXPECT_EQ(rows.indexOf(s.shown[at]), at) << s.shown[at];
                // ASSERT rather than EXPECT, because the next line dereferences the result.
                ASSERT_NE(rows.find(s.shown[at]), nullptr);
                EXPECT_EQ(rows.find(s.shown[at])->get(), rows.at(at).get()) << "the very row object";
            }
            // Covers keys that were removed and keys the store never held: after removing {5, 2,
            // 42} all three must be unknown, as must 9 after updating {2, 9}.
            for (const qint64 id : s.arg) {
                if (!s.shown.contains(id)) {
                    EXPECT_EQ(rows.indexOf(id), -1) << id;
                    EXPECT_FALSE(store.contains(id)) << id;
                }
            }
            if (s.op == Op::update) {
                for (const ItemRow &r : rows) {
                    // Holds only while a case has a single update step. After a second update of
                    // other keys, the rows changed by the first would still say "v2" and fail
                    // here.
                    EXPECT_EQ(r->name, s.changed.contains(r->id) ? QStringLiteral("v2") : QStringLiteral("v1"));
                }
            }
            // The new handle is stored before the loop, so it is checked along with the older
            // ones, and the first handle is checked again after each later step.
            earlier.push_back({rows, ids(rows)});
            // No handle changes what it shows, whatever the store did since.
            for (const auto &[handle, shown] : earlier) {
                EXPECT_EQ(ids(handle), shown);
                for (qsizetype at = 0; at < shown.size(); ++at)
                    EXPECT_EQ(handle.indexOf(shown[at]), at);
            }
        }
    }
}

TEST(SharedRowsTest, AnEarlierHandleKeepsTheRowObjectsItShowed)
{
    Store store = makeStore();
    const Rows before = store.replace(items({1, 2, 3}));
    // Holding the row keeps it alive, so its address cannot be reused and equal pointers below do
    // mean the same object.
    const ItemRow old = before.at(1);
    const Rows after = store.update({item(2, "renamed")});
    EXPECT_EQ(before.at(1).get(), old.get());
    EXPECT_EQ(before.find(2)->get()->name, QStringLiteral("v1"));
    EXPECT_EQ(after.find(2)->get()->name, QStringLiteral("renamed"));
    // Row 3 moves from index 2 to 1 in the new handle only; the handle taken before the removal
    // goes on answering 2.
    const Rows fewer = store.remove({1});
    EXPECT_EQ(ids(after), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(ids(fewer), (QList<qint64>{2, 3}));
    EXPECT_EQ(after.indexOf(3), 2);
    EXPECT_EQ(fewer.indexOf(3), 1);
    EXPECT_EQ(fewer.indexOf(1), -1);
}

TEST(SharedRowsTest, ReadsLikeAList)
{
    Store store = makeStore();
    store.replace(items({1, 2}));
    // Row 0 comes in through prepend, so the list, front, back and iterator checks below run over
    // rows from both the front part and the part behind it.
    const Rows rows = store.prepend(items({0}));
    const QList<ItemRow> list = rows;
    EXPECT_EQ(ids(list), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(rows.front()->id, 0);
    EXPECT_EQ(rows.back()->id, 2);
    EXPECT_EQ(std::find_if(rows.begin(), rows.end(), [](const ItemRow &r) { return r->id == 2; }) - rows.begin(), 2);
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(Rows().indexOf(1), -1);
    // A handle can also be built from a list and a key function without a store; it too keeps one
    // row for each key, so {4, 4, 5} gives two.
    EXPECT_EQ(Rows(items({4, 4, 5}), [](const ItemRow &r) { return r->id; }).size(), 2);
    EXPECT_EQ(rows, rows);
    EXPECT_FALSE(rows == store.append(items({3})));
}

// A holder publishing handles: its listener hears each publish with only the rows it changed.
class PagedHolder : public StateNotifier<Rows>
{
public:
    // The base is built before m_store exists, so the first state is an empty handle of its own
    // and not one taken from the store.
    PagedHolder() : StateNotifier(Rows()) { }
    void refresh(const QList<ItemRow> &rows) { setState(m_store.replace(rows)); }
    // The store keeps the rows from call to call, and the state is just the handle it returned
    // last. That handle carries its change with it, so a listener needs no comparison of old and
    // new lists.
    void page(const QList<ItemRow> &rows) { setState(m_store.append(rows)); }
    void drop(qint64 id) { setState(m_store.remove({id})); }

private:
    Store m_store = makeStore();
};

TEST(SharedRowsTest, AListenerHearsOnlyTheIncrement)
{
    const StateNotifierProvider<PagedHolder> holder{QStringLiteral("pagedHolder"),
                                                    [](Ref &) { return std::make_shared<PagedHolder>(); }};
    ProviderContainer c;
    std::vector<std::pair<RowsChangeKind, QList<qint64>>> heard;
    // Starts at a value no size can have, so a listener that was never called cannot pass for one
    // that saw an empty list.
    qsizetype shownBefore = -1;
    auto sub = c.listen(holder, [&](const Rows *previous, const Rows &next) {
        heard.push_back({next.change().kind, ids(next.change().rows)});
        shownBefore = previous ? previous->size() : -1;
    });
    c.notifier(holder).refresh(items({1, 2, 3}));
    // Row 3 is already held, so the listener is to hear only 4 and 5, with a previous handle of
    // three rows.
    c.notifier(holder).page(items({3, 4, 5}));
    EXPECT_EQ(shownBefore, 3) << "the previous handle still shows the rows before the page";
    c.notifier(holder).drop(2);
    // Three publishes give three calls, so listening does not by itself report the initial empty
    // state. ASSERT stops here on a wrong count, before the indexing below.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], (std::pair{RowsChangeKind::replaced, QList<qint64>{1, 2, 3}}));
    EXPECT_EQ(heard[1], (std::pair{RowsChangeKind::merged, QList<qint64>{4, 5}}));
    EXPECT_EQ(heard[2], (std::pair{RowsChangeKind::removed, QList<qint64>{2}}));
    EXPECT_EQ(ids(c.read(holder)), (QList<qint64>{1, 3, 4, 5}));
}

} // namespace
} // namespace qv
