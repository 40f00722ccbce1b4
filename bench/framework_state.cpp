// Cost of the state container's hot paths and of reading a large catalogue.
#include "framework/state.h"
#include "i18n/importer.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

const StateProvider<int> counter{QStringLiteral("counter"), [](Ref &) { return 0; }};
const StateProvider<QList<int>> rows{QStringLiteral("rows"), [](Ref &) { return QList<int>(); }};

void BM_SetStateTenListeners(benchmark::State &state)
{
    ProviderContainer c;
    std::vector<ProviderSubscription> subs;
    int heard = 0;
    for (int i = 0; i < 10; ++i)
        subs.push_back(c.listen(counter, [&](const int *, const int &) { ++heard; }));
    int v = 0;
    for (auto _ : state)
        c.notifier(counter).setState(++v);
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_SetStateTenListeners);

void BM_PublishListOf1000(benchmark::State &state)
{
    ProviderContainer c;
    int heard = 0;
    auto sub = c.listen(rows, [&](const QList<int> *, const QList<int> &) { ++heard; });
    QList<int> list(1000, 7);
    for (auto _ : state) {
        list[0] = int(state.iterations());
        c.notifier(rows).setState(list);
    }
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_PublishListOf1000);

void BM_ReadHolder(benchmark::State &state)
{
    ProviderContainer c;
    c.read(counter);
    for (auto _ : state)
        benchmark::DoNotOptimize(c.read(counter));
}
BENCHMARK(BM_ReadHolder);

void BM_ParseCatalogue2000Entries(benchmark::State &state)
{
    QString text = QStringLiteral("msgid \"\"\nmsgstr \"Language: en\\n\"\n\n");
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("msgid \"key %1\"\nmsgstr \"value number %1 with \\\"quotes\\\"\"\n\n").arg(i);
    struct Open : GettextImporter {
        using GettextImporter::_load;
    } importer;
    for (auto _ : state)
        benchmark::DoNotOptimize(importer._load(text));
}
BENCHMARK(BM_ParseCatalogue2000Entries);

} // namespace

BENCHMARK_MAIN();
