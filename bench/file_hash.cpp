// Checking a 256 MiB update package: FileHash (on a worker, awaited from the loop) against one
// OpenSSL SHA-1 call on the same bytes (goal <= 1.2), and the longest gap between ticks of a
// 10-ms timer on the loop while the check runs, against the loop idle (goal <= 2.0). Prints the
// medians of five runs and their ratios.
#include "bench_goals.h"
#include "hash/file_hash.h"

#include "await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv;

namespace {

constexpr qsizetype kBytes = qsizetype(256) << 20;

// Filled once, on the first call, then shared by both sides so they hash the same bytes; main
// calls it before any measurement to keep the fill out of the timings.
const QByteArray &package()
{
    static const QByteArray bytes = [] {
        QByteArray b(kBytes, Qt::Uninitialized);
        // A fixed seed gives the same bytes on each run. The unsigned product wraps modulo 2^32
        // and the top 8 bits become the byte: the first step leaves x = 87628868, and x >> 24
        // gives 5.
        quint32 x = 12345;
        for (qsizetype i = 0; i < b.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            b[i] = char(x >> 24);
        }
        return b;
    }();
    return bytes;
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; five values give
// index 2, the middle one, and an even count gives the upper of the two middle ones.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double openSslMs()
{
    unsigned char out[SHA_DIGEST_LENGTH];
    QElapsedTimer t;
    t.start();
    SHA1(reinterpret_cast<const unsigned char *>(package().constData()), size_t(package().size()), out);
    benchmark::DoNotOptimize(out);
    return double(t.nsecsElapsed()) / 1e6;
}

// The time of one check and the longest gap between the ticks of a 10-ms timer meanwhile.
std::pair<double, double> fileHashMs()
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    double longest = 0;
    // Timeouts are delivered only while this thread's loop runs, so anything that holds the loop
    // up shows as a longer gap between two ticks.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    timer.start(10);
    sinceTick.start();
    QElapsedTimer t;
    t.start();
    const QString digest = test::awaitTask(FileHash::computeHash(package()));
    const double ms = double(t.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(digest);
    return {ms, longest};
}

// Takes the length of a check, so that the idle maximum is drawn from about as many ticks as the
// busy one; a longer wait would have more chances of a stray long gap.
double idleGapMs(double forMs)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    double longest = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    timer.start(10);
    sinceTick.start();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < qint64(forMs))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return longest;
}

void BM_OpenSslSha1(benchmark::State &state)
{
    // Manual time is given in seconds, hence the division of milliseconds by 1e3.
    for (auto _ : state)
        state.SetIterationTime(openSslMs() / 1e3);
}
BENCHMARK(BM_OpenSslSha1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileHash(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(fileHashMs().first / 1e3);
}
BENCHMARK(BM_FileHash)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    package();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::vector<double> ssl, ours, gaps, idle;
    // The printed ratios and the goals come from these rounds, not from the registered benchmarks.
    // Taking turns within a round spreads a drift in machine speed over all four series.
    for (int i = 0; i < 5; ++i) {
        ssl.push_back(openSslMs());
        const auto [ms, gap] = fileHashMs();
        ours.push_back(ms);
        gaps.push_back(gap);
        idle.push_back(idleGapMs(ms));
    }
    std::printf("256 MiB: OpenSSL SHA-1 %.1f ms, FileHash %.1f ms, ratio %.2f (goal <= 1.2)\n", median(ssl),
                median(ours), median(ours) / median(ssl));
    std::printf("10-ms timer: longest gap during the check %.1f ms, idle %.1f ms, ratio %.2f (goal <= 2.0)\n",
                median(gaps), median(idle), median(gaps) / median(idle));
    qvbench::Goals goals;
    goals.atMost("FileHash / OpenSSL SHA-1", median(ours) / median(ssl), 1.2);
    goals.atMost("longest timer gap during the check / idle", median(gaps) / median(idle), 2.0);
    benchmark::Shutdown();
    return goals.exitCode();
}
