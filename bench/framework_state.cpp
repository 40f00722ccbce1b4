// Cost of the state container's hot paths and of reading a large catalogue.
#include "data/cloud_file_entity.h"
#include "framework/state.h"
#include "i18n/importer.h"

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

const StateProvider<int> counter{QStringLiteral("counter"), [](Ref &) { return 0; }};
const StateProvider<QList<int>> rows{QStringLiteral("rows"), [](Ref &) { return QList<int>(); }};

void BM_SetStateTenListeners(benchmark::State &state)
{
    // The container is declared before the subscriptions, so they are destroyed first, while it
    // still exists.
    ProviderContainer c;
    std::vector<ProviderSubscription> subs;
    int heard = 0;
    for (int i = 0; i < 10; ++i)
        subs.push_back(c.listen(counter, [&](const int *, const int &) { ++heard; }));
    int v = 0;
    // Pre-increment makes the first value set 1, not the initial 0, and no set repeats the one
    // before it.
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
    // The write to list[0] in the loop detaches the list if its buffer is still shared with the
    // published state, so a copy of 1,000 ints can be part of the measured time.
    QList<int> list(1000, 7);
    for (auto _ : state) {
        list[0] = int(state.iterations());
        c.notifier(rows).setState(list);
    }
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_PublishListOf1000);

const StateProvider<QList<CloudFileData>> files{QStringLiteral("files"), [](Ref &) { return QList<CloudFileData>(); }};

// Builds `count` records whose numbered strings are each allocated separately; type, sha1 and
// folderId are the same in every record. Record 5, for example, gets fileId 100005 and length
// 1,000,005.
QList<CloudFileData> makeFiles(int count)
{
    QList<CloudFileData> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        CloudFileData d;
        d.title = QStringLiteral("视频文件 %1.mp4").arg(i);
        d.url = QStringLiteral("/home/user/Downloads/Quorvane/file-%1.mp4").arg(i);
        d.type = 1;
        d.length = 1'000'000 + i;
        d.sha1 = QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        d.fileId = 100000 + i;
        d.folderId = 42;
        d.createTime = 1'700'000'000'000 + i;
        d.img = QStringLiteral("https://img.example.invalid/t/%1.jpg").arg(i);
        d.fid = QStringLiteral("fid-%1").arg(i);
        out.append(d);
    }
    return out;
}

// Publishing a page of 10,000 records: Arg 0 without an observer, 1 with the program's state
// logger attached as it runs (category off), 2 with its category turned on (lines dropped).
void BM_Publish10000Records(benchmark::State &state)
{
    const int mode = int(state.range(0));
    // The observer list holds a bare pointer to the logger, so the logger is declared before the
    // container and outlives it.
    ProviderLogger logger;
    std::vector<ProviderObserver *> observers;
    if (mode > 0)
        observers.push_back(&logger);
    QtMessageHandler previous = nullptr;
    if (mode == 2) {
        QLoggingCategory::setFilterRules(QStringLiteral("qv.state.debug=true"));
        // The handler swallows each line after it has been formatted, so mode 2 measures producing
        // the log text without the cost of writing it out.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    }
    ProviderContainer c({}, observers);
    int heard = 0;
    auto sub = c.listen(files, [&](const QList<CloudFileData> *, const QList<CloudFileData> &) { ++heard; });
    const QList<CloudFileData> list = makeFiles(10'000);
    // The list is built before the loop, so making the records is not timed; copying a QList
    // shares its buffer instead of duplicating 10,000 records.
    for (auto _ : state)
        c.notifier(files).setState(list);
    benchmark::DoNotOptimize(heard);
    // The handler and the filter rules are process-wide; left in place, they would affect
    // benchmarks that run later.
    if (mode == 2) {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
}
BENCHMARK(BM_Publish10000Records)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_ReadHolder(benchmark::State &state)
{
    ProviderContainer c;
    // An untimed first read keeps whatever it sets up out of the loop's figure.
    c.read(counter);
    for (auto _ : state)
        benchmark::DoNotOptimize(c.read(counter));
}
BENCHMARK(BM_ReadHolder);

void BM_ParseCatalogue2000Entries(benchmark::State &state)
{
    // The entry with the empty msgid is the gettext header; its doubled backslash leaves the two
    // characters \n in the text for the parser to unescape.
    QString text = QStringLiteral("msgid \"\"\nmsgstr \"Language: en\\n\"\n\n");
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("msgid \"key %1\"\nmsgstr \"value number %1 with \\\"quotes\\\"\"\n\n").arg(i);
    // The using-declaration makes _load public here, so the parser is timed on text in memory,
    // without reading a file.
    struct Open : GettextImporter {
        using GettextImporter::_load;
    } importer;
    for (auto _ : state)
        benchmark::DoNotOptimize(importer._load(text));
}
BENCHMARK(BM_ParseCatalogue2000Entries);

} // namespace

BENCHMARK_MAIN();
