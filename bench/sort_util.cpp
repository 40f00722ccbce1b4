// Sorts 100,000 file rows in each list order with SortUtil, against std::sort of the bare keys
// of that order (the key values the order compares, no rows: the size order compares titles
// where sizes are equal, as they are for the tenth of the rows that are folders). Prints both and
// their ratio for rows held by value and through shared pointers. The lists hold their rows
// through shared pointers, so the goal is on those: at most 1.5x the bare keys in each order
// (rows by value are printed only).
#include "bench_goals.h"
#include "data/cloud_file_wrappers.h"
#include "utils/sort_util.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

using namespace qv;

namespace {

constexpr int kRows = 100'000;

QList<CloudFileData> makeRows()
{
    std::mt19937_64 rng(7);
    const QStringList stems{QStringLiteral("视频"), QStringLiteral("Holiday"), QStringLiteral("report"),
                            QStringLiteral("音乐合集"), QStringLiteral("IMG_")};
    QList<CloudFileData> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        CloudFileData d;
        d.fileId = i;
        d.title = stems[int(rng() % stems.size())] + QString::number(rng() % 1'000'000) + QStringLiteral(".mp4");
        d.length = rng() % 10 == 0 ? 0 : qint64(rng() % 5'000'000'000ULL); // a tenth are folders
        d.createTime = 1'600'000'000'000 + qint64(rng() % 100'000'000'000ULL);
        d.url = QStringLiteral("/home/user/Downloads/Quorvane/%1").arg(i);
        d.sha1 = QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        d.img = QStringLiteral("https://img.example.invalid/t/%1.jpg").arg(i);
        rows.append(std::move(d));
    }
    return rows;
}

// Best of runs; setup runs before each timed call and is not timed.
template <class Setup, class F> double bestOf(int runs, Setup &&setup, F &&f)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        auto input = setup();
        const auto t0 = std::chrono::steady_clock::now();
        f(input);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(input);
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

template <class Rows> double sortRows(const Rows &rows, FileSort order)
{
    return bestOf(
        7,
        [&] {
            Rows copy = rows;
            copy.detach(); // the rows' own copy, made before the clock starts
            return copy;
        },
        [&](Rows &copy) { SortUtil::sortBy(copy, order); });
}

double sortKeys(const QList<CloudFileData> &rows, FileSort order)
{
    switch (order) {
    case FileSort::time: {
        std::vector<qint64> keys;
        for (const auto &r : rows)
            keys.push_back(r.createTime);
        return bestOf(
            7, [&] { return keys; }, [](auto &k) { std::sort(k.begin(), k.end(), std::greater<>()); });
    }
    case FileSort::name: {
        std::vector<QString> keys;
        for (const auto &r : rows)
            keys.push_back(r.title);
        return bestOf(
            7, [&] { return keys; },
            [](auto &k) {
                std::sort(k.begin(), k.end(),
                          [](const QString &a, const QString &b) { return SortUtil::titleLess(a, b); });
            });
    }
    case FileSort::length: {
        std::vector<std::pair<qint64, QString>> keys;
        for (const auto &r : rows)
            keys.emplace_back(r.length, r.title);
        return bestOf(
            7, [&] { return keys; },
            [](auto &k) {
                std::sort(k.begin(), k.end(), [](const auto &a, const auto &b) {
                    if (a.first != b.first)
                        return a.first == 0 ? false : b.first == 0 ? true : a.first > b.first;
                    return SortUtil::titleLess(a.second, b.second);
                });
            });
    }
    }
    return 0;
}

} // namespace

int main()
{
    const QList<CloudFileData> rows = makeRows();
    QList<std::shared_ptr<const CloudFile>> refs;
    for (const auto &r : rows)
        refs.append(std::make_shared<CloudFileData>(r));
    const char *names[] = {"time", "name", "length"};
    qvbench::Goals goals;
    for (FileSort order : {FileSort::time, FileSort::name, FileSort::length}) {
        const double keys = sortKeys(rows, order);
        const double byValue = sortRows(rows, order);
        const double byRef = sortRows(refs, order);
        std::printf("sort %-6s 100000 rows: by value %.2f ms (ratio %.2f), through pointers %.2f ms (ratio %.2f); "
                    "bare keys %.2f ms\n",
                    names[int(order)], byValue, byValue / keys, byRef, byRef / keys, keys);
        goals.atMost(std::string("sort by ") + names[int(order)] + " through pointers / bare keys", byRef / keys, 1.5);
    }
    return goals.exitCode();
}
