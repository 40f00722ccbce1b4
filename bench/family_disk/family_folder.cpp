// A family sub-folder of 100,000 entries in devservice's state, paged into the family folder page
// through its own load-more (a request per page, rows placed in the stored order as they come):
// an early page (30 rows shown) against a late one (99,000 rows shown), and a repaint of the page
// scrolled to the top against one scrolled to the bottom. A page is timed in the CPU time of the
// loop's thread: the client's work on the reply, not devservice's scan of 99,000 rows on its own
// threads, with the layout the view puts off to the loop's next turn; pages are compared by the
// median of the iterations, each of which times an early and a late page in turns first. Goal: a late page costs at
// most 1.3x an early one. Ratios are printed at the end.
#include "bench_goals.h"
#include "folder_rows.h"
#include "paging_bench.h"

#include "databases/settings.h"
#include "framework/state.h"
#include "http/app_http.h"
#include "http/http_client_provider.h"
#include "platform/secure_store.h"
#include "ui/file/cloud_file_list.h"
#include "ui/user/family_disk/family_folder_pages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

using namespace qv;

using qvbench::kPage;
using qvbench::kRows;
constexpr int kLatePage = qvbench::kLateFrom / kPage; // rows 99,000 on

struct World {
    std::unique_ptr<test::DevServiceHarness> harness;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ProviderScope> scope;
    qint64 folder = 0;
    QList<CloudFileRow> rows; // every entry, read once
    bool failed = false; // a load-more brought no page
};

World &world()
{
    static World w;
    return w;
}

void setUp()
{
    AppHttp::registerJsonFactories();
    World &w = world();
    w.harness = std::make_unique<test::DevServiceHarness>(false);
    w.folder = qvbench::fillFolder(*w.harness, "family", "file", ".mp4", kRows);
    w.container = std::make_unique<ProviderContainer>(
        std::vector<Override>{httpClientProvider.overrideWithValue(&w.harness->http())});
    w.scope = std::make_unique<ProviderScope>(*w.container);
    w.rows = qvbench::readFolder(*w.container, w.folder, kRows);
}

FolderHandle familyFolder()
{
    CloudFileData d;
    d.fileId = world().folder;
    d.title = QStringLiteral("family");
    d.type = 8;
    d.role = 2;
    d.level = 5;
    return makeFolderHandle(d);
}

std::map<std::string, double> &times()
{
    static std::map<std::string, double> t;
    return t;
}

// One load-more of the page holding the rows before it (none, or 99,000), laid out and repainted
// after: CPU time of the loop's thread.
double onePage(bool late)
{
    FamilyCloudFileChildsPage page(familyFolder());
    page.resize(420, 760);
    page.show();
    while (page.loading)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (late) {
        page.model()->mergeRows(world().rows.mid(0, kLatePage * kPage));
        page.page = kLatePage - 1;
    }
    QCoreApplication::processEvents();
    qvbench::PerfWindow profiled;
    const double t0 = qvbench::threadCpuNs();
    const RefreshResult r = test::awaitTask(page.loadMore());
    qvbench::layOutAndPaint(*page.list()->view());
    const double t = qvbench::threadCpuNs() - t0;
    if (r != RefreshResult::success)
        world().failed = true;
    return t;
}

// An early and a late page in each iteration.
void BM_FamilyFolderPage(benchmark::State &state)
{
    const qvbench::EarlyLate t = qvbench::earlyAndLate(state, onePage);
    times()["early"] = t.early;
    times()["late"] = t.late;
    if (world().failed)
        state.SkipWithError("no page came");
}

// One repaint of the page with every row, scrolled to the top or to the bottom.
void BM_FamilyFolderFrame(benchmark::State &state)
{
    const bool bottom = state.range(0) != 0;
    FamilyCloudFileChildsPage page(familyFolder());
    page.resize(420, 760);
    page.show();
    while (page.loading)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    page.model()->mergeRows(world().rows);
    QCoreApplication::processEvents();
    QListView *view = page.list()->view();
    qvbench::scrollToEnd(*view, bottom);
    times()[bottom ? "bottom" : "top"] = qvbench::meanFrameNs(state, [&] { view->viewport()->repaint(); });
}

BENCHMARK(BM_FamilyFolderPage)->Unit(benchmark::kMicrosecond)->Iterations(15);
BENCHMARK(BM_FamilyFolderFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    test::awaitTask(
        Settings::initAppData(home.path() + QStringLiteral("/prefs.json"), std::make_shared<MemorySecureStore>()));
    setUp();
    std::printf("rows read from devservice: %lld\n", static_cast<long long>(world().rows.size()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto &t = times();
    auto ratio = [&](const char *a, const char *b) { return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0; };
    std::printf("family folder page:  late/early page %.2f   bottom/top frame %.2f\n", ratio("late", "early"),
                ratio("bottom", "top"));
    qvbench::Goals goals;
    goals.atMost("family folder late/early page", ratio("late", "early"), 1.3);
    benchmark::Shutdown();
    world().scope.reset();
    world().container.reset();
    world().harness.reset();
    return goals.exitCode();
}
