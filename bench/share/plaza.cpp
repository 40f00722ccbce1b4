// The share plaza at 10,000 albums, each with a cover and an avatar served over loopback (50
// distinct pictures, so covers keep decoding while the list scrolls): pages of 30 albums put
// into a shown plaza list early (an almost empty list) and late (9,700 rows shown), a repaint
// scrolled to the top against one at the bottom, and the longest gap of the UI loop while new
// covers load and decode against the same loop idle. Pages are timed in the CPU time of the
// loop's thread, with the layout the view puts off to the loop's next turn, and compared by the
// median of the iterations; each iteration times an early and a late run in turns first.
// Ratios are printed at the end; goal: a late page costs at most 1.3x an early one.
#include "bench_goals.h"
#include "paging_bench.h"
#include "databases/settings.h"
#include "framework/ui/uniform_list_view.h"
#include "platform/secure_store.h"
#include "ui/album/album_images.h"
#include "ui/album/piazza_page.h"
#include "widget/image_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <map>
#include <thread>

namespace {

using namespace qv;

constexpr int kAlbums = 10'000;
constexpr int kPage = 30;
constexpr int kLateFrom = 9'700;
constexpr int kPictures = 50;

int g_port = 0;
int g_generation = 0; // a new generation gives new cover addresses (nothing cached)

QByteArray picture(int i, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QList<AlbumData> albums()
{
    QList<AlbumData> rows;
    rows.reserve(kAlbums);
    for (int i = 0; i < kAlbums; ++i) {
        AlbumData a;
        a.id = i + 1;
        a.title = QStringLiteral("Album %1").arg(i);
        a.description = QStringLiteral("Holiday pictures and a few clips, number %1").arg(i);
        a.img =
            QStringLiteral(R"(["http://127.0.0.1:%1/c/%2/%3.png"])").arg(g_port).arg(g_generation).arg(i % kPictures);
        a.avatar = QStringLiteral("http://127.0.0.1:%1/a/%2.png").arg(g_port).arg(i % 10);
        a.createTime = 1'600'000'000'000 + i;
        a.length = i % 40;
        a.fileSize = qint64(i) * 4096;
        a.nikename = QStringLiteral("user%1").arg(i % 97);
        rows.push_back(a);
    }
    return rows;
}

AlbumData disclaimer()
{
    AlbumData d;
    d.id = AlbumItemWidget::kDisclaimerId;
    return d;
}

// The plaza's list view, set up as the plaza sets it up (tiles of their own heights that follow
// the width).
struct View : UniformListView {
    using QAbstractItemView::executeDelayedItemsLayout;
};

struct Shown {
    View view;
    PlazaListModel model{[](const AlbumData &a) { return a.id; }};
    AlbumItemWidget delegate;
    Shown()
    {
        view.resize(420, 760);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setUniformItemSizes(false);
        view.setResizeMode(QListView::Adjust);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.show();
    }
    // What the loop does after a page came: the layout the view put off (the rows placed again
    // as the view places them), then the frame.
    void draw()
    {
        view.executeDelayedItemsLayout();
        view.viewport()->repaint();
    }
};

// Runs the loop until every picture asked for has come (bounded).
void settle(QListView &view, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        view.viewport()->repaint();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

std::map<std::string, double> &times()
{
    static std::map<std::string, double> t;
    return t;
}

// Ten pages put into a shown plaza that holds `from` albums: CPU time of the loop's thread per page.
double pagesFrom(const QList<AlbumData> &rows, int from)
{
    Shown shown;
    QList<AlbumData> before{disclaimer()};
    before.append(rows.mid(0, from));
    shown.model.setList(before, true);
    shown.view.scrollToBottom();
    settle(shown.view, 300);
    qvbench::PerfWindow profiled;
    const double t0 = qvbench::threadCpuNs();
    for (int p = 0; p < 10; ++p) {
        shown.model.appendPage(rows.mid(from + p * kPage, kPage), true);
        shown.draw();
    }
    return (qvbench::threadCpuNs() - t0) / 10.0;
}

// Early and late pages in each iteration.
void BM_PlazaPage(benchmark::State &state)
{
    const QList<AlbumData> rows = albums();
    const qvbench::EarlyLate t =
        qvbench::earlyAndLate(state, [&](bool late) { return pagesFrom(rows, late ? kLateFrom : 0); });
    times()["early"] = t.early;
    times()["late"] = t.late;
}

void BM_PlazaFrame(benchmark::State &state)
{
    const bool bottom = state.range(0) != 0;
    Shown shown;
    QList<AlbumData> all{disclaimer()};
    all.append(albums());
    shown.model.setList(all, false);
    if (bottom)
        shown.view.scrollToBottom();
    settle(shown.view, 500); // the shown covers arrive
    times()[bottom ? "bottom" : "top"] = qvbench::meanFrameNs(state, [&] { shown.draw(); });
}

// The longest gap between 1 ms ticks of the loop over 1.5 s: the plaza shown and idle, or
// scrolled a page every 50 ms through albums whose covers nobody has loaded yet.
double longestGap(bool loading)
{
    ++g_generation;
    ImageLoader::instance().clearMemoryCache();
    Shown shown;
    QList<AlbumData> all{disclaimer()};
    all.append(albums());
    shown.model.setList(all, false);
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    QTimer scroll;
    QObject::connect(&scroll, &QTimer::timeout, [&] {
        QScrollBar *bar = shown.view.verticalScrollBar();
        bar->setValue(bar->value() + shown.view.viewport()->height());
    });
    clock.start();
    tick.start(1);
    if (loading)
        scroll.start(50);
    last = clock.nsecsElapsed();
    worst = 0;
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(worst);
}

BENCHMARK(BM_PlazaPage)->Unit(benchmark::kMicrosecond)->Iterations(15);
BENCHMARK(BM_PlazaFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir cache;
    ImageLoader::instance().setCacheFolder(cache.path());
    // The tiles read the like markers from the preferences.
    QCoro::waitFor(
        Settings::initAppData(cache.path() + QStringLiteral("/prefs.json"), std::make_shared<MemorySecureStore>()));

    std::vector<QByteArray> covers, avatars;
    for (int i = 0; i < kPictures; ++i)
        covers.push_back(picture(i, QSize(576, 324)));
    for (int i = 0; i < 10; ++i)
        avatars.push_back(picture(i, QSize(96, 96)));
    httplib::Server server;
    server.Get(R"(/c/(\d+)/(\d+)\.png)", [&](const httplib::Request &req, httplib::Response &res) {
        const QByteArray &b = covers[std::size_t(std::stoi(req.matches[2]) % kPictures)];
        res.set_content(b.constData(), std::size_t(b.size()), "image/png");
    });
    server.Get(R"(/a/(\d+)\.png)", [&](const httplib::Request &req, httplib::Response &res) {
        const QByteArray &b = avatars[std::size_t(std::stoi(req.matches[1]) % 10)];
        res.set_content(b.constData(), std::size_t(b.size()), "image/png");
    });
    g_port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    for (int i = 0; i < 200 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double idle = longestGap(false);
    const double busy = longestGap(true);
    server.stop();
    serving.join();

    auto &t = times();
    auto ratio = [&](const char *a, const char *b) { return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0; };
    std::printf("plaza: late/early page %.2f   bottom/top frame %.2f\n", ratio("late", "early"),
                ratio("bottom", "top"));
    std::printf("plaza: longest loop gap idle %.1f ms, loading covers %.1f ms, ratio %.2f\n", idle / 1e6, busy / 1e6,
                idle > 0 ? busy / idle : 0.0);
    qvbench::Goals goals;
    goals.atMost("plaza late/early page", ratio("late", "early"), 1.3);
    benchmark::Shutdown();
    return goals.exitCode();
}
