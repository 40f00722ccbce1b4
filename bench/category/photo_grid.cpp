// 100,000 photos in devservice's state paged into the photo view's grid: a page asked for (and,
// apart, a page already read), put in front of the rows shown and the grid repainted, early (a few rows shown) against
// late (99,000 shown); and one repaint of the full grid scrolled to the top against the bottom. The same pages go into
// a QStringListModel in an icon-mode QListView as the yardstick (asked for from the service too). Pages are timed in
// the CPU time of the loop's thread (the client's work, not devservice answering on its own threads), with the layout
// the view puts off to the loop's next turn, and compared by the median of the iterations; each iteration times an
// early and a late run in turns first. Ratios are printed at the end; goals: a late page, and a late prepend of a page
// already read, cost at most 1.3x an early one.
#include "bench_goals.h"
#include "paging_bench.h"
#include "dev_files.h"
#include "dev_service_fixture.h"
#include "dev_state.h"

#include "await_task.h"
#include "databases/settings.h"
#include "framework/state.h"
#include "http/app_http.h"
#include "http/http_client_provider.h"
#include "platform/secure_store.h"
#include "services/cloud_disk_service.h"
#include "ui/category/cloud_category_notifier.h"
#include "ui/category/cloud_category_pages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using namespace qv;

constexpr int kRows = 100'000;
constexpr int kLate = 99'000;
constexpr int kPages = 10; // pages 1..10 of the service: rows 30..329, never among those shown

struct World {
    std::unique_ptr<test::DevServiceHarness> harness;
    std::unique_ptr<ProviderContainer> container;
    QList<ImageEntity> rows; // every photo, newest first as the service lists them
};

World &world()
{
    static World w;
    return w;
}

Json pageBody(int page, int size)
{
    Json body = Json::object();
    body["fileType"] = int(FileType::image);
    body["page"] = page;
    body["size"] = size;
    body["condition"] = 0;
    body["searchType"] = 0;
    body["other"] = Json::object();
    return body;
}

void loadRows()
{
    AppHttp::registerJsonFactories();
    // The views read their layout choice from the preferences.
    static QTemporaryDir prefs;
    test::awaitTask(
        Settings::initAppData(prefs.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
    World &w = world();
    w.harness = std::make_unique<test::DevServiceHarness>(false);
    std::int64_t demo = 0;
    w.harness->service().withDb([&](QSqlDatabase &db) {
        demo = dev::userByLogin(db, "demo", false)->id;
        db.transaction();
        for (int i = 0; i < kRows; ++i) {
            dev::FileRow r =
                dev::newFile(demo, dev::FolderRef{0, 0, demo, ""}, "photo" + std::to_string(i) + ".jpg", 1000 + i);
            r.type = int(FileType::image);
            r.createTime = 1'600'000'000'000 + qint64(i) * 1000;
            dev::insertFile(db, r);
        }
        db.commit();
    });
    w.harness->session.token = QString::fromStdString(dev::issueToken(w.harness->service(), demo));
    w.container = std::make_unique<ProviderContainer>(
        std::vector<Override>{httpClientProvider.overrideWithValue(&w.harness->http())});
    CloudDiskService disk(&w.harness->http());
    for (int page = 0; w.rows.size() < kRows; ++page) {
        const auto reply = test::awaitTask(disk.searchCloudFile(pageBody(page, 200)));
        if (reply.pagination.data.isEmpty())
            break;
        for (const CloudFileData &d : reply.pagination.data)
            w.rows.append(ImageEntity::from(d));
    }
}

std::map<std::string, double> &times()
{
    static std::map<std::string, double> t;
    return t;
}

QStringList titles(const QList<ImageEntity> &rows)
{
    QStringList out;
    out.reserve(rows.size());
    for (const ImageEntity &e : rows)
        out.push_back(e.title);
    return out;
}

// The build a publish scheduled for the page's next turn: the rows go into its model now, so the
// page's work is timed with the page and the repaint shows it.
void applyBuild()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// The photo view over the holder, the holder already showing shown.
struct PhotoView {
    CloudPhotoPage page;
    explicit PhotoView(const QList<ImageEntity> &shown) : page(nullptr, world().container.get())
    {
        // The view asks for page 0 when it is first built; the rows shown replace it once it came.
        // The holder outlives the view before and still has its rows: it starts again from none,
        // or the wait below ends at once and page 0 lands among the timed pages, putting 30 rows
        // in place of the ones shown (a late run that is not late).
        auto &holder = world().container->notifier(imageCloudFileStateNotifierProvider);
        holder.setState(std::nullopt);
        page.resize(420, 760);
        page.show();
        QElapsedTimer wait;
        wait.start();
        while (!holder.state().has_value() && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Put in front as pages are, so the holder's list has room at its front as a list grown
        // by pages has (a copy of shown would be shared with it, and copied at the first page).
        holder.setState(std::nullopt);
        holder.prependRows(shown);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The layout the view put off to the loop's next turn, then the frame.
    void draw() { qvbench::layOutAndPaint(*page.view()); }
};

struct Yardstick {
    QStringListModel strings;
    QListView view;
    explicit Yardstick(const QList<ImageEntity> &shown)
    {
        strings.setStringList(titles(shown));
        view.setViewMode(QListView::IconMode);
        view.setResizeMode(QListView::Adjust);
        view.setUniformItemSizes(true);
        view.setGridSize(QSize(130, 150));
        view.setModel(&strings);
        view.resize(420, 760);
        view.show();
        QCoreApplication::processEvents();
    }
    void prepend(const QStringList &page)
    {
        strings.insertRows(0, int(page.size()));
        for (int i = 0; i < page.size(); ++i)
            strings.setData(strings.index(i), page[i]);
    }
    void draw() { qvbench::layOutAndPaint(view); }
};

// Pages 1..kPages put in front of the rows a view shows (30 early, 99,000 late), the view drawn
// after each: CPU time of the loop's thread per page. photoPage(p) brings page p to the photo
// view's holder (its build applied after), plainPage(p) gives the yardstick's titles of page p.
template <class PhotoPage, class PlainPage>
double pages(bool late, bool yardstick, PhotoPage &&photoPage, PlainPage &&plainPage)
{
    const QList<ImageEntity> shown = world().rows.mid(330, late ? kLate : 30);
    std::unique_ptr<PhotoView> photos;
    std::unique_ptr<Yardstick> plain;
    if (yardstick)
        plain = std::make_unique<Yardstick>(shown);
    else
        photos = std::make_unique<PhotoView>(shown);
    qvbench::PerfWindow profiled;
    const double t0 = qvbench::threadCpuNs();
    for (int p = 1; p <= kPages; ++p) {
        if (yardstick) {
            plain->prepend(plainPage(p));
            plain->draw();
        } else {
            photoPage(p);
            applyBuild();
            photos->draw();
        }
    }
    return (qvbench::threadCpuNs() - t0) / kPages;
}

// arg: yardstick. A page asked for, early and late in each iteration.
void BM_PhotoPage(benchmark::State &state)
{
    const bool yardstick = state.range(0) != 0;
    CloudDiskService disk(&world().harness->http());
    auto &holder = world().container->notifier(imageCloudFileStateNotifierProvider);
    const qvbench::EarlyLate t = qvbench::earlyAndLate(state, [&](bool late) {
        return pages(
            late, yardstick,
            // What the page's load at the end runs.
            [&](int) { test::awaitTask(holder.loadMore()); },
            [&](int p) {
                const auto reply = test::awaitTask(disk.searchCloudFile(pageBody(p, 30)));
                QStringList out;
                for (const CloudFileData &d : reply.pagination.data)
                    out.push_back(d.title);
                return out;
            });
    });
    const std::string name = yardstick ? "qlistview_" : "grid_";
    times()[name + "early"] = t.early;
    times()[name + "late"] = t.late;
}

// The same without the request: a page already read put in front of the holder's rows (as the
// holder does after its reply) and the grid drawn.
void BM_PhotoPrepend(benchmark::State &state)
{
    const bool yardstick = state.range(0) != 0;
    auto &holder = world().container->notifier(imageCloudFileStateNotifierProvider);
    const qvbench::EarlyLate t = qvbench::earlyAndLate(state, [&](bool late) {
        return pages(
            late, yardstick, [&](int p) { holder.prependRows(world().rows.mid(p * 30, 30)); },
            [&](int p) { return titles(world().rows.mid(p * 30, 30)); });
    });
    const std::string name = yardstick ? "qlistview_prepend_" : "grid_prepend_";
    times()[name + "early"] = t.early;
    times()[name + "late"] = t.late;
}

void BM_PhotoFrame(benchmark::State &state)
{
    const bool bottom = state.range(0) != 0;
    const bool yardstick = state.range(1) != 0;
    std::unique_ptr<PhotoView> photos;
    std::unique_ptr<Yardstick> plain;
    QListView *view = nullptr;
    if (yardstick) {
        plain = std::make_unique<Yardstick>(world().rows);
        view = &plain->view;
    } else {
        photos = std::make_unique<PhotoView>(world().rows);
        view = photos->page.view();
    }
    qvbench::scrollToEnd(*view, bottom);
    times()[std::string(yardstick ? "qlistview_" : "grid_") + (bottom ? "bottom" : "top")] =
        qvbench::meanFrameNs(state, [&] { view->viewport()->repaint(); });
}

BENCHMARK(BM_PhotoPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(13);
BENCHMARK(BM_PhotoPrepend)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(13);
BENCHMARK(BM_PhotoFrame)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    loadRows();
    std::printf("photos read from devservice: %lld\n", static_cast<long long>(world().rows.size()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto &t = times();
    auto ratio = [&](const char *a, const char *b) { return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0; };
    std::printf("photo grid: late/early page %.2f   bottom/top frame %.2f\n", ratio("grid_late", "grid_early"),
                ratio("grid_bottom", "grid_top"));
    std::printf("QListView:  late/early page %.2f   bottom/top frame %.2f\n",
                ratio("qlistview_late", "qlistview_early"), ratio("qlistview_bottom", "qlistview_top"));
    std::printf(
        "prepend and draw only: grid late/early %.2f   QListView late/early %.2f   grid/QListView early %.2f late "
        "%.2f\n",
        ratio("grid_prepend_late", "grid_prepend_early"), ratio("qlistview_prepend_late", "qlistview_prepend_early"),
        ratio("grid_prepend_early", "qlistview_prepend_early"), ratio("grid_prepend_late", "qlistview_prepend_late"));
    std::printf("grid / QListView:  early page %.2f  late page %.2f  top frame %.2f  bottom frame %.2f\n",
                ratio("grid_early", "qlistview_early"), ratio("grid_late", "qlistview_late"),
                ratio("grid_top", "qlistview_top"), ratio("grid_bottom", "qlistview_bottom"));
    qvbench::Goals goals;
    goals.atMost("photo grid late/early page", ratio("grid_late", "grid_early"), 1.3);
    goals.atMost("photo grid late/early prepend", ratio("grid_prepend_late", "grid_prepend_early"), 1.3);
    world().container.reset();
    world().harness.reset();
    benchmark::Shutdown();
    return goals.exitCode();
}
