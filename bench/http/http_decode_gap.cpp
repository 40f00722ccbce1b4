// While a 5 MB reply arrives, is decoded and is then dropped, how long does the UI loop go without
// running a 1 ms timer? Goal: the longest gap of a round stays under 16 ms (one frame), in the median
// of the rounds, on a quiet machine and with every core kept busy by other threads.
#include "bench_goals.h"
#include "dev_service_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace qv;

namespace {

struct Figures {
    double worstGap = 0, medianGap = 0, medianTotal = 0, medianDrop = 0;
    double medianCpuGap = 0, worstCpuGap = 0, medianFloor = 0, worstFloor = 0;
};

// Besides the wall-time gap, each round notes the most CPU time the loop's thread spent between
// two ticks (the program's own work, without the time it waited for a core) and the longest gap
// of an idle thread in the same time (what the machine makes any thread wait).
Figures measure(test::DevServiceHarness &h, qvbench::IdleTicker &idle)
{
    std::vector<double> gaps, totals, drops, cpuGaps, floors;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer clock;
        qint64 last = 0, maxGap = 0;
        double lastCpu = qvbench::threadCpuNs(), maxCpuGap = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = qvbench::threadCpuNs();
            maxGap = std::max(maxGap, now - last);
            maxCpuGap = std::max(maxCpuGap, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        });
        idle.reset();
        clock.start();
        tick.start();
        auto reply = test::awaitTask(h.http().post(QStringLiteral("_dev/echo"), Json{{"page", 0}}));
        const qint64 end = clock.nsecsElapsed();
        if (reply.data["data"]["items"].size() < 1000)
            throw std::runtime_error("unexpected reply");
        // Dropping the reply is part of what the loop pays for it: the ticks go on through it.
        QElapsedTimer dropClock;
        dropClock.start();
        reply = HttpReply{};
        drops.push_back(dropClock.nsecsElapsed() / 1e6);
        QEventLoop settle;
        QTimer::singleShot(30, &settle, &QEventLoop::quit);
        settle.exec();
        maxGap = std::max(maxGap, clock.nsecsElapsed() - last);
        maxCpuGap = std::max(maxCpuGap, qvbench::threadCpuNs() - lastCpu);
        tick.stop();
        if (round == 0)
            continue; // warm-up
        gaps.push_back(maxGap / 1e6);
        totals.push_back(end / 1e6);
        cpuGaps.push_back(maxCpuGap / 1e6);
        floors.push_back(idle.longestMs());
    }
    auto worst = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
    return {worst(gaps),
            qvbench::median(gaps),
            qvbench::median(totals),
            qvbench::median(drops),
            qvbench::median(cpuGaps),
            worst(cpuGaps),
            qvbench::median(floors),
            worst(floors)};
}

void print(const char *label, const Figures &f)
{
    std::printf("%s: longest UI-loop gap between 1 ms ticks, reply dropped included: median %.2f ms, worst %.2f ms "
                "(goal < 16 ms); most UI-loop CPU time between two ticks: median %.2f ms, worst %.2f ms; an idle "
                "thread's longest gap meanwhile: median %.2f ms, worst %.2f ms; request to decoded reply %.1f ms; "
                "dropping it on the loop %.2f ms\n",
                label, f.medianGap, f.worstGap, f.medianCpuGap, f.worstCpuGap, f.medianFloor, f.worstFloor,
                f.medianTotal, f.medianDrop);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::DevServiceHarness h(true);
    constexpr std::size_t kBytes = 5u << 20;
    h.service().setFault(dev::Fault{.kind = dev::Fault::LargeBody, .bodyBytes = kBytes});

    qvbench::IdleTicker idle;
    const Figures quiet = measure(h, idle);

    // The same with every core busy: the worker that decodes competes with this load.
    std::atomic<bool> stop = false;
    std::vector<std::thread> load;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([&stop] {
            volatile unsigned long x = 0;
            while (!stop.load(std::memory_order_relaxed))
                x = x + 1;
        });
    const Figures loaded = measure(h, idle);
    stop = true;
    for (auto &t : load)
        t.join();

    std::printf("5 MB reply over HTTPS, decoded on a worker: %d worker decodes\n", h.http().workerDecodeCount());
    print("quiet ", quiet);
    print("loaded", loaded);
    return quiet.medianGap < 16.0 && loaded.medianGap < 16.0 ? 0 : 1;
}
