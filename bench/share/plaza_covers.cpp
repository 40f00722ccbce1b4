// Covers arriving in the share plaza: the plaza's own list (the page's list, its tiles and its
// handling of a cover that came), shown 420 by 760, scrolled one tile at a time through its first
// 20 albums while their covers come over loopback (each album its own address, 288 by 216, so a
// tile grows when its cover comes). The CPU time of the loop's thread from the first scroll until
// the last of those covers is shown, per cover that came: the same walk over a plaza of 30 albums
// and one of 2,000, each the median of its runs.
// Goal: a cover costs the UI thread about as much in a long plaza as in a short one (at most 1.3x).
#include "bench_goals.h"
#include "paging_bench.h"
#include "databases/settings.h"
#include "framework/state.h"
#include "framework/ui/pull_to_refresh.h"
#include "platform/secure_store.h"
#include "ui/album/piazza_page.h"
#include "widget/image_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace qv;

constexpr int kShort = 30;
constexpr int kLong = 2'000;
constexpr int kWalked = 20; // tiles scrolled through, the same in both plazas

int g_port = 0;
int g_generation = 0; // a new generation gives new cover addresses (nothing cached)

// The page's own list, made as the page makes it, without a service behind it.
struct Page : PiazzaPage {
    using PiazzaPage::PiazzaPage;
    using PiazzaPage::makeList;
};

QByteArray coverBytes()
{
    QImage image(288, 216, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(200, 160, 220));
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("cover"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QList<AlbumData> albums(int count)
{
    ++g_generation;
    QList<AlbumData> rows;
    AlbumData disclaimer;
    disclaimer.id = AlbumItemWidget::kDisclaimerId;
    rows.push_back(disclaimer);
    for (int i = 0; i < count; ++i) {
        AlbumData a;
        a.id = i + 1;
        a.title = QStringLiteral("Album %1").arg(i);
        a.description = QStringLiteral("Holiday pictures and a few clips, number %1").arg(i);
        a.img = QStringLiteral(R"(["http://127.0.0.1:%1/c/%2/%3.png"])").arg(g_port).arg(g_generation).arg(i);
        a.createTime = 1'600'000'000'000 + i;
        a.length = i % 40;
        a.fileSize = qint64(i) * 4096;
        a.nikename = QStringLiteral("user%1").arg(i % 97);
        rows.push_back(a);
    }
    return rows;
}

// Runs the loop, sleeping between events, until done (bounded).
template <class Done> bool waitUntil(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

struct Run {
    double nsPerCover = 0;
    int covers = 0;
};

Run walk(int count)
{
    ImageLoader::instance().clearMemoryCache();
    ProviderContainer container;
    Page page(nullptr, &container);
    PullToRefreshList *pull = nullptr;
    std::unique_ptr<QWidget> list(page.makeList(pull));
    QListView *view = pull->view();
    list->resize(420, 760);
    list->show();
    page.model()->setList(albums(count), false);
    QCoreApplication::processEvents();
    // Heights before any cover came: a tile that grew has its cover.
    std::vector<int> before(kWalked + 6);
    for (int row = 1; row < int(before.size()); ++row)
        before[std::size_t(row)] = view->visualRect(page.model()->index(row)).height();
    const auto hasCover = [&](int row) {
        return view->visualRect(page.model()->index(row)).height() > before[std::size_t(row)];
    };
    const auto shownRows = [&] {
        std::vector<int> rows;
        for (int row = 1; row < int(before.size()); ++row)
            if (view->visualRect(page.model()->index(row)).intersects(view->viewport()->rect()))
                rows.push_back(row);
        return rows;
    };

    qvbench::PerfWindow profiled;
    const double t0 = qvbench::threadCpuNs();
    for (int row = 1; row <= kWalked; ++row) {
        view->scrollTo(page.model()->index(row), QAbstractItemView::PositionAtTop);
        view->viewport()->repaint(); // the tiles shown ask for their covers
        waitUntil([&] {
            for (int shown : shownRows())
                if (!hasCover(shown))
                    return false;
            return true;
        });
    }
    const double cpu = qvbench::threadCpuNs() - t0;
    Run r;
    for (int row = 1; row < int(before.size()); ++row)
        r.covers += hasCover(row) ? 1 : 0;
    r.nsPerCover = r.covers > 0 ? cpu / r.covers : 0;
    return r;
}

std::map<std::string, double> &times()
{
    static std::map<std::string, double> t;
    return t;
}

void BM_PlazaCoverArrival(benchmark::State &state)
{
    int fewest = kWalked;
    const qvbench::EarlyLate t = qvbench::earlyAndLate(state, [&](bool late) {
        const Run r = walk(late ? kLong : kShort);
        fewest = std::min(fewest, r.covers);
        return r.nsPerCover;
    });
    state.counters["short_us_per_cover"] = t.early / 1000.0;
    state.counters["long_us_per_cover"] = t.late / 1000.0;
    times()["short"] = t.early;
    times()["long"] = t.late;
    times()["covers"] = fewest;
}

BENCHMARK(BM_PlazaCoverArrival)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir cache;
    ImageLoader::instance().setCacheFolder(cache.path());
    // The tiles read the like markers from the preferences.
    QCoro::waitFor(
        Settings::initAppData(cache.path() + QStringLiteral("/prefs.json"), std::make_shared<MemorySecureStore>()));

    const QByteArray cover = coverBytes();
    httplib::Server server;
    server.Get(R"(/c/(\d+)/(\d+)\.png)", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(cover.constData(), std::size_t(cover.size()), "image/png");
    });
    g_port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    for (int i = 0; i < 200 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    server.stop();
    serving.join();

    auto &t = times();
    const double ratio = t["short"] > 0 ? t["long"] / t["short"] : 0.0;
    std::printf("plaza covers: UI thread per cover %.3f ms with %d albums, %.3f ms with %d albums (ratio %.2f)\n",
                t["short"] / 1e6, kShort, t["long"] / 1e6, kLong, ratio);
    qvbench::Goals goals;
    goals.atLeast("plaza covers that came in a walk", t["covers"], kWalked);
    goals.atMost("plaza cover long/short plaza", ratio, 1.3);
    benchmark::Shutdown();
    return goals.exitCode();
}
