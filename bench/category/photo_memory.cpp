// The photo view's memory while scrolling 20,000 photos, each with a picture of its own (local
// files, 320 x 240): the grid from top to bottom a screen at a time, then, the cache emptied, the
// list from bottom to top, each screen's pictures loaded before the next. The view is shown at
// 420 x 760 over devservice's answer for page 0, its holder then given the 20,000 rows.
// Figures: the growth of the resident size from the first screen on (its peak over the whole
// scroll), the bytes the pictures' cache holds at the end, how many photos had their picture
// shown in each layout, and the most loads at once.
// Goals: the resident size grows by at most 80 MB (about 57 MB measured here); every photo's
// picture was shown in both layouts; never more loads at once than the cache allows. (Kept for
// ever, as row painters did each on its own, the grid's and the list's pictures would take about
// 2 x 20,000 x 53 KB.)
#include "bench_goals.h"
#include "dev_files.h"
#include "dev_service_fixture.h"
#include "dev_state.h"

#include "await_task.h"
#include "databases/settings.h"
#include "framework/state.h"
#include "http/app_http.h"
#include "http/http_client_provider.h"
#include "platform/secure_store.h"
#include "ui/category/cloud_category_notifier.h"
#include "ui/category/cloud_category_pages.h"
#include "widget/picture_cache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr int kPhotos = 20'000;
constexpr int kDistinctFiles = 8; // the photos' files link to a few real pictures
constexpr double kGrowthGoalMb = 80;

// The resident size of the process in MB.
double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

template <class F> bool waitFor(F done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// kPhotos links in folder, each to one of a few pictures with some detail to decode.
QStringList makePictures(const QString &folder)
{
    QStringList files;
    for (int i = 0; i < kDistinctFiles; ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 320, 240);
        g.setColorAt(0, QColor::fromHsv(i * 40, 200, 230));
        g.setColorAt(1, QColor::fromHsv((i * 40 + 120) % 360, 160, 90));
        p.fillRect(image.rect(), g);
        for (int k = 0; k < 40; ++k)
            p.drawEllipse(QPoint((k * 37 + i * 11) % 320, (k * 53) % 240), 6 + k % 9, 6 + k % 7);
        p.end();
        files << QDir(folder).filePath(QStringLiteral("picture%1.png").arg(i));
        image.save(files.back(), "PNG");
    }
    QStringList links;
    links.reserve(kPhotos);
    for (int i = 0; i < kPhotos; ++i) {
        links << QDir(folder).filePath(QStringLiteral("p%1.png").arg(i));
        QFile::link(files[i % kDistinctFiles], links.back());
    }
    return links;
}

QList<ImageEntity> photoRows(const QStringList &links)
{
    QList<ImageEntity> rows;
    rows.reserve(kPhotos);
    for (int i = 0; i < kPhotos; ++i) {
        CloudFileData d;
        d.fileId = 1'000'000 + i;
        d.title = QStringLiteral("photo%1.png").arg(i);
        d.type = qint64(FileType::image);
        d.length = 30'000 + i;
        d.parentPath = QStringLiteral("/照片");
        d.img = links[i];
        rows << ImageEntity::from(d);
    }
    return rows;
}

struct Scroll {
    int shown = 0; // photos whose picture came
    double peakMb = 0;
};

// Scrolls view a screen at a time (down or up), waiting at each for its pictures; seen marks the
// photos whose picture came.
Scroll scrollThrough(QListView *view, bool down, std::vector<char> &seen, double baseMb)
{
    PictureCache &cache = PictureCache::shared();
    std::fill(seen.begin(), seen.end(), 0);
    QScrollBar *bar = view->verticalScrollBar();
    const int step = std::max(1, bar->pageStep());
    Scroll out;
    for (int value = down ? 0 : bar->maximum(); down ? value <= bar->maximum() + step - 1 : value >= -step + 1;
         value += down ? step : -step) {
        bar->setValue(std::clamp(value, 0, bar->maximum()));
        view->viewport()->repaint();
        waitFor([&] { return cache.loading() == 0 && cache.queued() == 0; });
        QCoreApplication::processEvents(); // the repaint of the pictures that came
        out.peakMb = std::max(out.peakMb, residentMb() - baseMb);
    }
    out.shown = int(std::count(seen.begin(), seen.end(), 1));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppHttp::registerJsonFactories();
    QTemporaryDir prefs;
    test::awaitTask(
        Settings::initAppData(prefs.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
    test::awaitTask(Settings::defaultItemShowType(0)); // the grid first
    auto harness = std::make_unique<test::DevServiceHarness>(false);
    std::int64_t demo = 0;
    harness->service().withDb([&](QSqlDatabase &db) { demo = dev::userByLogin(db, "demo", false)->id; });
    harness->session.token = QString::fromStdString(dev::issueToken(harness->service(), demo));
    auto container =
        std::make_unique<ProviderContainer>(std::vector<Override>{httpClientProvider.overrideWithValue(&harness->http())});

    QTemporaryDir pictures;
    const QList<ImageEntity> rows = photoRows(makePictures(pictures.path()));
    std::vector<char> seen(kPhotos, 0);
    QObject::connect(&PictureCache::shared(), &PictureCache::loaded, [&](const QString &link) {
        const int slash = int(link.lastIndexOf(QLatin1Char('/')));
        bool ok = false;
        const int i = link.mid(slash + 2).chopped(4).toInt(&ok);
        if (ok && i >= 0 && i < kPhotos)
            seen[std::size_t(i)] = 1;
    });

    qvbench::Goals goals;
    {
        CloudPhotoPage page(nullptr, container.get());
        page.resize(420, 760);
        page.show();
        auto &holder = container->notifier(imageCloudFileStateNotifierProvider);
        if (!waitFor([&] { return holder.state().has_value(); }))
            goals.fail("page 0 of the photos came");
        holder.setState(rows);
        if (!waitFor([&] { return page.model()->rowCount() == kPhotos; }))
            goals.fail("the view shows the 20,000 photos");
        waitFor([&] { return PictureCache::shared().loading() == 0 && PictureCache::shared().queued() == 0; });
        QCoreApplication::processEvents();
        const double baseMb = residentMb();
        std::printf("resident at the first screen: %.1f MB\n", baseMb);

        QElapsedTimer took;
        took.start();
        const Scroll grid = scrollThrough(page.view(), true, seen, baseMb);
        std::printf("grid, top to bottom: %d photos shown, peak growth %.1f MB, %.1f s\n", grid.shown, grid.peakMb,
                    double(took.restart()) / 1000);

        // The list starts from an empty cache, so that each of its photos has to come again.
        PictureCache::shared().clear();
        page.findChild<QToolButton *>(QStringLiteral("layoutButton"))->click();
        if (!waitFor([&] { return page.isListLayout() && page.view()->viewMode() == QListView::ListMode; }))
            goals.fail("the list layout came");
        const Scroll list = scrollThrough(page.view(), false, seen, baseMb);
        std::printf("list, bottom to top: %d photos shown, peak growth %.1f MB, %.1f s\n", list.shown, list.peakMb,
                    double(took.elapsed()) / 1000);
        std::printf("pictures held at the end: %d, %.1f MB (bound %.1f MB); most loads at once: %d\n",
                    PictureCache::shared().count(), double(PictureCache::shared().bytes()) / (1 << 20),
                    double(PictureCache::shared().maxBytes()) / (1 << 20), PictureCache::shared().mostLoading());

        goals.atMost("resident growth while scrolling (MB)", std::max(grid.peakMb, list.peakMb), kGrowthGoalMb);
        goals.atLeast("grid photos whose picture was shown", grid.shown, kPhotos);
        goals.atLeast("list photos whose picture was shown", list.shown, kPhotos);
        if (PictureCache::shared().mostLoading() > PictureCache::kLoads)
            goals.fail("more loads at once than the cache allows");
    }
    container.reset();
    harness.reset();
    return goals.exitCode();
}
