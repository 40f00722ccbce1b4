// A refreshed 10,000-row file list: the keyed model applying the differences (1% of the rows
// removed, added, changed or moved) against a plain model reset, bare and with a sorting proxy
// attached as a view's sorting would be. Each iteration applies one list, alternating between
// the two, so every apply is a real change. A reset costs the model itself nothing: its price is
// paid by every consumer (the proxy sorts all rows again; a view lays out all rows again and
// loses its scroll position, current row and selection), which the proxy runs show.
#include "data/cloud_file_entity.h"
#include "framework/keyed_list_model.h"

#include <QSortFilterProxyModel>

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

constexpr int kRows = 10000;

CloudFileData file(qint64 id)
{
    CloudFileData f;
    f.fileId = id;
    f.title = QStringLiteral("file %1.mp4").arg(id, 6, 10, QLatin1Char('0'));
    f.length = id * 1000;
    f.createTime = 1700000000 + id;
    f.parentPath = QStringLiteral("/videos/");
    f.sha1 = QStringLiteral("%1").arg(id, 40, 16, QLatin1Char('0'));
    return f;
}

QList<CloudFileData> baseList()
{
    QList<CloudFileData> list;
    list.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        list.push_back(file(i));
    return list;
}

enum Change { renamed = 1, moved = 2, removed = 4, added = 8, all = 15 };

// Up to 100 changes spread over the list: 25 rows renamed, 25 moved far, 25 gone, 25 new.
QList<CloudFileData> changedList(int kinds = all)
{
    QList<CloudFileData> list = baseList();
    for (int i = 0; i < 25; ++i) {
        if (kinds & renamed)
            list[i * 397 + 11] =
                list[i * 397 + 11].copyWith([](CloudFileData &f) { f.title += QStringLiteral(" (1)"); });
        if (kinds & moved)
            list.move(i * 397 + 50, (i * 397 + 5050) % kRows);
    }
    for (int i = 24; i >= 0 && (kinds & removed); --i)
        list.removeAt(i * 397 + 200);
    for (int i = 0; i < 25 && (kinds & added); ++i)
        list.insert(i * 397 + 300, file(kRows + i));
    return list;
}

// The baseline: a model that takes each new list with a reset.
class ResetModel : public QAbstractListModel
{
public:
    void set(const QList<CloudFileData> &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_rows[index.row()].title) : QVariant();
    }

private:
    QList<CloudFileData> m_rows;
};

void attachSortingProxy(QSortFilterProxyModel &proxy, QAbstractItemModel &model, int role)
{
    proxy.setSourceModel(&model);
    proxy.setSortRole(role);
    proxy.setDynamicSortFilter(true);
    proxy.sort(0);
}

void BM_KeyedApply1Percent(benchmark::State &state)
{
    const QList<CloudFileData> lists[] = {baseList(), changedList(int(state.range(1)))};
    KeyedListModel<CloudFileData, qint64> model([](const CloudFileData &f) { return f.fileId; });
    model.setList(lists[0]);
    QSortFilterProxyModel proxy;
    if (state.range(0))
        attachSortingProxy(proxy, model, model.roleForKey("title"));
    int signals = 0;
    const auto count = [&] { ++signals; };
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, count);
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, count);
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, count);
    QObject::connect(&model, &QAbstractItemModel::dataChanged, count);
    std::size_t i = 1;
    for (auto _ : state)
        model.setList(lists[i++ % 2]);
    state.SetLabel(state.range(0) ? "with sorting proxy" : "bare");
    state.counters["signals"] = benchmark::Counter(signals, benchmark::Counter::kAvgIterations);
}
// Second argument: which changes (all, then each kind alone).
BENCHMARK(BM_KeyedApply1Percent)
    ->ArgsProduct({{0, 1}, {all, renamed, moved, removed, added}})
    ->Unit(benchmark::kMillisecond);

void BM_ResetModel(benchmark::State &state)
{
    const QList<CloudFileData> lists[] = {baseList(), changedList()};
    ResetModel model;
    model.set(lists[0]);
    QSortFilterProxyModel proxy;
    if (state.range(0))
        attachSortingProxy(proxy, model, Qt::DisplayRole);
    std::size_t i = 1;
    for (auto _ : state)
        model.set(lists[i++ % 2]);
    state.SetLabel(state.range(0) ? "with sorting proxy" : "bare");
}
BENCHMARK(BM_ResetModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor of every apply: hashing the keys and comparing every row with its new value.
void BM_KeyedApplyUnchanged(benchmark::State &state)
{
    const QList<CloudFileData> list = baseList();
    KeyedListModel<CloudFileData, qint64> model([](const CloudFileData &f) { return f.fileId; });
    model.setList(list);
    for (auto _ : state)
        model.setList(list);
}
BENCHMARK(BM_KeyedApplyUnchanged)->Unit(benchmark::kMillisecond);

// The worst order change: every row but one moves (a list sorted the other way round).
void BM_KeyedApplyReversed(benchmark::State &state)
{
    QList<CloudFileData> lists[] = {baseList(), baseList()};
    std::reverse(lists[1].begin(), lists[1].end());
    KeyedListModel<CloudFileData, qint64> model([](const CloudFileData &f) { return f.fileId; });
    model.setList(lists[0]);
    std::size_t i = 1;
    for (auto _ : state)
        model.setList(lists[i++ % 2]);
}
BENCHMARK(BM_KeyedApplyReversed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
