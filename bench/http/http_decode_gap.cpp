// While a 5 MB reply arrives, is decoded and is then dropped, how long does the UI loop go without
// running a 1 ms timer? Goal: the longest gap stays under 16 ms (one frame), on a quiet machine and
// with every core kept busy by other threads.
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
};

Figures measure(test::DevServiceHarness &h)
{
    std::vector<double> gaps, totals, drops;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer clock;
        qint64 last = 0, maxGap = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            maxGap = std::max(maxGap, now - last);
            last = now;
        });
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
        tick.stop();
        if (round == 0)
            continue; // warm-up
        gaps.push_back(maxGap / 1e6);
        totals.push_back(end / 1e6);
    }
    std::sort(gaps.begin(), gaps.end());
    std::sort(totals.begin(), totals.end());
    std::sort(drops.begin(), drops.end());
    return {gaps.back(), gaps[gaps.size() / 2], totals[totals.size() / 2], drops[drops.size() / 2]};
}

void print(const char *label, const Figures &f)
{
    std::printf("%s: longest UI-loop gap between 1 ms ticks, reply dropped included: median %.2f ms, worst %.2f ms "
                "(goal < 16 ms); request to decoded reply %.1f ms; dropping it on the loop %.2f ms\n",
                label, f.medianGap, f.worstGap, f.medianTotal, f.medianDrop);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::DevServiceHarness h(true);
    constexpr std::size_t kBytes = 5u << 20;
    h.service().setFault(dev::Fault{.kind = dev::Fault::LargeBody, .bodyBytes = kBytes});

    const Figures quiet = measure(h);

    // The same with every core busy: the worker that decodes competes with this load.
    std::atomic<bool> stop = false;
    std::vector<std::thread> load;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([&stop] {
            volatile unsigned long x = 0;
            while (!stop.load(std::memory_order_relaxed))
                x = x + 1;
        });
    const Figures loaded = measure(h);
    stop = true;
    for (auto &t : load)
        t.join();

    std::printf("5 MB reply over HTTPS, decoded on a worker: %d worker decodes\n", h.http().workerDecodeCount());
    print("quiet ", quiet);
    print("loaded", loaded);
    return quiet.worstGap < 16.0 && loaded.worstGap < 16.0 ? 0 : 1;
}
