// While a 5 MB reply arrives and is decoded, how long does the UI loop go without running a
// 1 ms timer? Goal: the longest gap stays under 16 ms (one frame).
#include "dev_service_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::DevServiceHarness h(true);
    constexpr std::size_t kBytes = 5u << 20;
    h.service().setFault(dev::Fault{.kind = dev::Fault::LargeBody, .bodyBytes = kBytes});

    std::vector<double> gaps, totals, frees;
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
        maxGap = std::max(maxGap, end - last);
        tick.stop();
        if (reply.data["data"]["items"].size() < 1000) {
            std::fprintf(stderr, "unexpected reply\n");
            return 1;
        }
        QElapsedTimer freeClock;
        freeClock.start();
        reply = HttpReply{};
        frees.push_back(freeClock.nsecsElapsed() / 1e6);
        if (round == 0)
            continue; // warm-up
        gaps.push_back(maxGap / 1e6);
        totals.push_back(end / 1e6);
    }
    std::sort(gaps.begin(), gaps.end());
    std::sort(totals.begin(), totals.end());
    std::sort(frees.begin(), frees.end());
    std::printf("5 MB reply over HTTPS, decoded on a worker: %d worker decodes\n", h.http().workerDecodeCount());
    std::printf("longest UI-loop gap between 1 ms ticks: median %.2f ms, worst %.2f ms (goal < 16 ms)\n",
                gaps[gaps.size() / 2], gaps.back());
    std::printf("request to decoded reply: median %.1f ms\n", totals[totals.size() / 2]);
    std::printf("freeing the decoded reply on the UI loop: median %.1f ms\n", frees[frees.size() / 2]);
    return gaps.back() < 16.0 ? 0 : 1;
}
