// The program's background work and Qt's painting: Qt's raster painter splits a large fill
// across Qt's global thread pool and waits for the pieces, so the program's own work (decoding
// covers, replies, files) must leave that pool free or a frame waits for a decode to end.
#include "base/work_pool.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qv;

TEST(WorkPool, ALargeFillEndsWhileEveryWorkerIsBusy)
{
    const int workers = workPool().maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < workers; ++i) {
        workPool().start([&] {
            started.release();
            release.acquire();
        });
    }
    started.acquire(workers);

    // Painted on a thread of neither pool, as the UI thread paints.
    std::atomic<bool> painted{false};
    std::thread painter([&] {
        QImage image(1600, 1600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(10, 20, 30, 128));
        p.end();
        painted = true;
    });
    // A fill this size takes milliseconds; a painter held up by the busy workers never ends
    // before they are let go.
    QElapsedTimer waited;
    waited.start();
    while (!painted && waited.elapsed() < 30000)
        QThread::msleep(1);
    const bool paintedWhileBusy = painted;
    release.release(workers);
    painter.join();
    workPool().waitForDone();
    EXPECT_TRUE(paintedWhileBusy);
}
