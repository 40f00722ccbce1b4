// The transfer tabs under the 1-second tick. A table of 1,000 top-level download records of the
// signed-in user, 5 of them moving each second, 20 running uploads and 30 server rows:
//  - the tick (both refreshes of the transfer view model, then the event loop's turn) with the
//    transfer and download tabs shown and painted, against the same tick without a view (printed
//    ratio, goal <= 1.5). Both sides share the table: one state container has the tabs, a second
//    one none, and their ticks alternate, so a busy machine weighs on both alike. Each tick is
//    timed in the CPU time of the loop's thread (the client's work: the table, the models and the
//    painting all run there), the first rounds are left out (the tabs drop the uploads the table
//    does not hold, caches fill) and the sides are compared by the median of their ticks. The
//    heap keeps the memory it gets, so that no tick pays for faulting in pages another one gave
//    back;
//  - a frame of the download tab scrolled while its 5 rows move, against a QListView over a
//    QStringListModel with the same titles scrolled the same way (printed ratio, goal <= 2.0).
// The program fails when a goal is missed.
//   taskset -c 0,1 build/release/bin/bench_transfer_tabs
#include "await_task.h"
#include "bench_goals.h"

#include "components/cloud_file_provider.h"
#include "databases/app_database.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/ui/overlay_layer.h"
#include "platform/keep_awake.h"
#include "platform/secure_store.h"
#include "services/user_provider.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/my_download_page.h"
#include "ui/transfer/transfer_page.h"
#include "ui/transfer/transfer_view_model.h"
#include "zo_database/database_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace qv;

namespace {

constexpr int kRows = 1000;
constexpr int kMoving = 5;
const QString kUid = QStringLiteral("bench-user");

void turn()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Settings and a database with the table.
struct Table {
    Table()
    {
        test::awaitTask(
            Settings::initAppData(dir.path() + QStringLiteral("/prefs.json"), std::make_shared<MemorySecureStore>()));
        Platform<KeepAwake>::set(std::make_shared<FakeKeepAwake>());
        DatabaseManager::instance().setFolder(dir.path());
        AppDatabase::initSqlDatabase();
        CloudFileDAOImpl dao;
        for (int i = 0; i < kRows; ++i) {
            CloudFileData d;
            d.fileId = 1000 + i;
            d.title = QStringLiteral("Episode %1 of the long series.mkv").arg(i, 4, 10, QLatin1Char('0'));
            d.url = dir.path() + QStringLiteral("/dl/") + d.title;
            d.uid = kUid;
            d.folderId = -1;
            d.status = int(FileStatus::download);
            d.operation = int(i < kMoving ? FileOperation::pause : FileOperation::normal);
            d.length = 1'000'000'000;
            d.has = i < kMoving ? 0 : d.length;
            d.createTime = 1'700'000'000'000 + i;
            d.type = int(FileType::video);
            dao.insertUrl(d);
        }
    }
    ~Table()
    {
        DatabaseManager::instance().close();
        Settings::shutdown();
        Platform<KeepAwake>::set(nullptr);
    }

    // The 5 running records move.
    void move(int step)
    {
        CloudFileDAOImpl dao;
        for (int i = 0; i < kMoving; ++i) {
            CloudFileData d;
            d.fileId = 1000 + i;
            d.has = qint64(step % 1000) * 1'000'000;
            d.speed = 1'000'000 + step;
            dao.updateDownload(d);
        }
    }

    QTemporaryDir dir;
};

// The holders of the signed-in user in a state container of their own.
struct Holders {
    Holders()
    {
        user.uid = kUid;
        container.notifier(userProvider).setState(user);
        QList<CloudFileData> running;
        for (int i = 0; i < 20; ++i) {
            CloudFileData u;
            u.fileId = -1;
            u.title = QStringLiteral("upload-%1.bin").arg(i);
            u.url = QStringLiteral("/home/u/upload-%1.bin").arg(i);
            u.status = int(FileStatus::upload);
            u.operation = int(FileOperation::upload);
            u.length = 10'000'000;
            u.has = 30;
            running.push_back(u);
        }
        container.notifier(runingUploadTaskListStateNotifierProvider).setState(running);
        QList<CloudFileRow> tasks;
        for (int i = 0; i < 30; ++i) {
            CloudFileData t;
            t.fileId = 5000 + i;
            t.title = QStringLiteral("task-%1.iso").arg(i);
            t.cloudDownloadId = 100 + i;
            t.fid = QStringLiteral("fid-%1").arg(i);
            t.status = 1;
            t.length = 4'000'000'000;
            t.has = 1'000'000;
            tasks.push_back(wrapTaskRecord(t));
        }
        container.notifier(allTaskStateNotifierProvider).setState(tasks);
    }

    // Both refreshes of the transfer view model.
    void tick()
    {
        auto vm = container.read(transferViewModelProvider);
        test::awaitTask(vm->uplateDownload(user));
        test::awaitTask(vm->updateUpload(user));
    }

    ProviderContainer container;
    User user;
};

struct World {
    void tick(int step)
    {
        table.move(step);
        holders.tick();
    }

    Table table;
    Holders holders;
};

std::map<std::string, double> &times()
{
    static std::map<std::string, double> t;
    return t;
}

// Rounds left out at the start: the tabs drop the 20 uploads the table does not hold, the
// database's pages and the glyph caches fill.
constexpr int kWarmRounds = 30;
constexpr int kRounds = 300;

// The tick with the transfer and download tabs shown (a state container they watch) against the
// same tick with no view (a container nobody watches), on one table. A round ticks each side
// once, in turns (bare first in even rounds, shown first in odd ones). Each tick ends with the
// loop's turn, so what a side posted is handled in its own time: with the tabs, their rebuild
// and the painting of the rows changed, as the event loop does in the app. Arg 1 repaints the
// whole window as well, as a window uncovered would (printed, no goal).
void BM_Tick(benchmark::State &state)
{
    const bool repaintAll = state.range(0) != 0;
    Table table;
    Holders none;
    Holders tabs;
    ProviderScope scope(tabs.container);
    QWidget window;
    window.resize(1100, 760);
    auto *row = new QHBoxLayout(&window);
    setRootWindow(&window);
    auto *transfer = new TransferPage(&window);
    auto *downloads = new MyDownloadPage(&window);
    row->addWidget(transfer);
    row->addWidget(downloads);
    window.show();
    turn();

    std::vector<double> bareNs, shownNs;
    int step = 0;
    int round = 0;
    const auto tick = [&](bool shown) {
        Holders &holders = shown ? tabs : none;
        ProviderScope current(holders.container);
        std::optional<qvbench::PerfWindow> profiled;
        if (shown)
            profiled.emplace();
        const double t0 = qvbench::threadCpuNs();
        table.move(++step);
        holders.tick();
        turn();
        if (shown && repaintAll)
            window.repaint();
        const double t = qvbench::threadCpuNs() - t0;
        if (round >= kWarmRounds)
            (shown ? shownNs : bareNs).push_back(t);
    };
    for (auto _ : state) {
        tick(round % 2 != 0);
        tick(round % 2 == 0);
        ++round;
    }
    const std::string shownName = repaintAll ? "tick_repainted" : "tick_shown";
    const std::string bareName = shownName + "_bare";
    times()[shownName] = qvbench::median(shownNs);
    times()[bareName] = qvbench::median(bareNs);
    state.counters["bare_ms"] = times()[bareName] / 1e6;
    state.counters["shown_ms"] = times()[shownName] / 1e6;
    state.counters["download_rows"] = downloads->model()->rowCount();
    setRootWindow(nullptr);
}
BENCHMARK(BM_Tick)->Arg(0)->Arg(1)->Iterations(kWarmRounds + kRounds)->Unit(benchmark::kMillisecond);

// One frame: 5 rows move, the list scrolls 40 px, the viewport paints.
void scrollFrame(QListView *view, int step)
{
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue((bar->value() + 40) % std::max(1, bar->maximum()));
    view->viewport()->repaint();
    Q_UNUSED(step);
}

void BM_ScrollDownloadTab(benchmark::State &state)
{
    World world;
    ProviderScope scope(world.holders.container);
    QWidget window;
    window.resize(560, 760);
    auto *row = new QHBoxLayout(&window);
    setRootWindow(&window);
    auto *downloads = new MyDownloadPage(&window);
    row->addWidget(downloads);
    window.show();
    world.tick(0);
    turn();
    QListView *view = downloads->list()->view();
    int step = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        ++step;
        QList<DownloadCloudFile> shown = world.holders.container.read(downloadCloudFileListStateNotifierProvider);
        for (int i = 0; i < kMoving && i < shown.size(); ++i) {
            CloudFileData d = shown[i].record();
            d.has = qint64(step % 1000) * 1'000'000;
            shown[i] = DownloadCloudFile(d);
        }
        world.holders.container.notifier(downloadCloudFileListStateNotifierProvider).setState(shown);
        turn();
        scrollFrame(view, step);
    }
    times()["scroll_tab"] = double(clock.nsecsElapsed()) / double(std::max(1, step));
    state.counters["rows"] = view->model()->rowCount();
    setRootWindow(nullptr);
}
BENCHMARK(BM_ScrollDownloadTab)->Unit(benchmark::kMicrosecond);

void BM_ScrollStringList(benchmark::State &state)
{
    QStringList titles;
    for (int i = 0; i < kRows; ++i)
        titles << QStringLiteral("Episode %1 of the long series.mkv").arg(i, 4, 10, QLatin1Char('0'));
    QStringListModel model(titles);
    QListView view;
    view.resize(560, 700);
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.show();
    turn();
    int step = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        ++step;
        for (int i = 0; i < kMoving; ++i)
            model.setData(model.index(i), QString(titles[i] + QString::number(step % 10)));
        turn();
        scrollFrame(&view, step);
    }
    times()["scroll_strings"] = double(clock.nsecsElapsed()) / double(std::max(1, step));
}
BENCHMARK(BM_ScrollStringList)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The heap keeps what it was given: memory handed back to the system after one tick would
    // be faulted in again by whichever tick came next (tens of microseconds a page on a busy
    // machine), charging one side for the other's frees.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto &t = times();
    auto ratio = [&](const char *a, const char *b) {
        const auto x = t.find(a), y = t.find(b);
        return x != t.end() && y != t.end() && y->second > 0 ? x->second / y->second : 0.0;
    };
    std::printf("tick, median CPU of the loop's thread: %.3f ms without a view, %.3f ms with both tabs shown\n",
                t.count("tick_shown_bare") ? t.at("tick_shown_bare") / 1e6 : 0.0,
                t.count("tick_shown") ? t.at("tick_shown") / 1e6 : 0.0);
    std::printf("tick with the whole window painted / without a view = %.2f (no goal)\n",
                ratio("tick_repainted", "tick_repainted_bare"));
    qvbench::Goals goals;
    goals.atMost("tick with both tabs shown / without a view", ratio("tick_shown", "tick_shown_bare"), 1.5);
    goals.atMost("download tab scrolled / QListView scrolled", ratio("scroll_tab", "scroll_strings"), 2.0);
    return goals.exitCode();
}
