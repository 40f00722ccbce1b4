// Reads 10,000 cloud-file records from one JSON array text and writes them back, against
// ordered_json parse + dump of the same text alone. Prints both and their ratio (goal <= 2.0).
#include "bench_goals.h"
#include "data/cloud_file_entity.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace qv;

namespace {

// The text comes from the records' own toJson, so it has the fields the timed read expects. Values
// vary with the index: record 3 gets length 1000003 and progress 1.5.
std::string makeText(int count)
{
    Json arr = Json::array();
    for (int i = 0; i < count; ++i) {
        CloudFileData d;
        d.title = QStringLiteral("视频文件 %1.mp4").arg(i);
        d.url = QStringLiteral("/home/user/Downloads/Quorvane/file-%1.mp4").arg(i);
        d.type = 1;
        d.length = 1'000'000 + i;
        d.has = i;
        d.progress = i * 0.5;
        d.sha1 = QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        d.fileId = 100000 + i;
        d.folderId = 42;
        d.createTime = 1'700'000'000'000 + i;
        d.img = QStringLiteral("https://img.example.invalid/t/%1.jpg").arg(i);
        d.fid = QStringLiteral("fid-%1").arg(i);
        arr.push_back(d.toJson());
    }
    return arr.dump();
}

// Returns the shortest run in milliseconds, since other work on the machine can only lengthen a
// run. Whatever f builds is also destroyed inside the timed span.
template <class F> double bestOf(int runs, F &&f)
{
    // Larger than any real time, so the first run replaces it; with no runs it would be returned
    // as is.
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main()
{
    const std::string text = makeText(10'000);

    // The JSON cost that both measurements share, so a ratio above 1 is what the records add.
    const double plain = bestOf(15, [&] {
        Json j = Json::parse(text);
        std::string out = j.dump();
        // Keeps the compiler from dropping work whose result nobody reads.
        benchmark::DoNotOptimize(out);
    });
    const double records = bestOf(15, [&] {
        const Json j = Json::parse(text);
        QList<CloudFileData> list = rec::readList<CloudFileData>(j);
        Json back = Json::array();
        // The JSON value has no reserve of its own, so the array inside it is reached directly,
        // saving regrowth during the pushes.
        auto &arr = back.get_ref<Json::array_t &>();
        arr.reserve(std::size_t(list.size()));
        for (const auto &d : list)
            arr.push_back(d.toJson());
        std::string out = back.dump();
        benchmark::DoNotOptimize(out);
    });
    std::printf("records: 10000 CloudFileData read+write %.2f ms; parse+dump alone %.2f ms; ratio %.2f (goal <= 2.0)\n",
                records, plain, records / plain);
    qvbench::Goals goals;
    goals.atMost("records read+write / parse+dump alone", records / plain, 2.0);
    return goals.exitCode();
}
