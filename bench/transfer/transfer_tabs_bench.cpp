// The transfer tabs under the 1-second tick. A table of 1,000 top-level download records of the
// signed-in user, 5 of them moving each second, 20 running uploads and 30 server rows:
//  - the tick (both refreshes of the transfer view model) with the transfer and download tabs
//    shown and painted, against the same tick without a view (printed ratio, goal <= 1.5);
//  - a frame of the download tab scrolled while its 5 rows move, against a QListView over a
//    QStringListModel with the same titles scrolled the same way (printed ratio, goal <= 2.0).
// The program fails when a goal is missed.
//   taskset -c 0,1 build/ci/bin/bench_transfer_tabs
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
#include <QHBoxLayout>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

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

// Settings, a database with the table, the holders of a signed-in user.
struct World {
    World()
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
    ~World()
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

    void tick(int step)
    {
        move(step);
        auto vm = container.read(transferViewModelProvider);
        test::awaitTask(vm->uplateDownload(user));
        test::awaitTask(vm->updateUpload(user));
    }

    QTemporaryDir dir;
    ProviderContainer container;
    User user;
};

void BM_TickWithoutView(benchmark::State &state)
{
    World world;
    ProviderScope scope(world.container);
    int step = 0;
    for (auto _ : state)
        world.tick(++step);
}
BENCHMARK(BM_TickWithoutView)->Unit(benchmark::kMillisecond);

void BM_TickWithBothTabs(benchmark::State &state)
{
    World world;
    ProviderScope scope(world.container);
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
    int step = 0;
    for (auto _ : state) {
        world.tick(++step);
        turn(); // the pages rebuild from what the tick published and paint what changed
        if (state.range(0))
            window.repaint(); // everything, as a window uncovered would
    }
    state.counters["download_rows"] = downloads->model()->rowCount();
    setRootWindow(nullptr);
}
// Arg 0: the rows changed are painted, as the event loop does; 1: the whole window as well.
BENCHMARK(BM_TickWithBothTabs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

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
    ProviderScope scope(world.container);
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
    for (auto _ : state) {
        ++step;
        QList<DownloadCloudFile> shown = world.container.read(downloadCloudFileListStateNotifierProvider);
        for (int i = 0; i < kMoving && i < shown.size(); ++i) {
            CloudFileData d = shown[i].record();
            d.has = qint64(step % 1000) * 1'000'000;
            shown[i] = DownloadCloudFile(d);
        }
        world.container.notifier(downloadCloudFileListStateNotifierProvider).setState(shown);
        turn();
        scrollFrame(view, step);
    }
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
    for (auto _ : state) {
        ++step;
        for (int i = 0; i < kMoving; ++i)
            model.setData(model.index(i), QString(titles[i] + QString::number(step % 10)));
        turn();
        scrollFrame(&view, step);
    }
}
BENCHMARK(BM_ScrollStringList)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                time[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> time;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto &t = reporter.time;
    auto ratio = [&](const char *a, const char *b) {
        const auto x = t.find(a), y = t.find(b);
        return x != t.end() && y != t.end() && y->second > 0 ? x->second / y->second : 0.0;
    };
    std::printf("BM_TickWithBothTabs/1 / BM_TickWithoutView = %.2f (whole window painted each tick; no goal)\n",
                ratio("BM_TickWithBothTabs/1", "BM_TickWithoutView"));
    qvbench::Goals goals;
    goals.atMost("tick with both tabs shown / without a view", ratio("BM_TickWithBothTabs/0", "BM_TickWithoutView"),
                 1.5);
    goals.atMost("download tab scrolled / QListView scrolled", ratio("BM_ScrollDownloadTab", "BM_ScrollStringList"),
                 2.0);
    return goals.exitCode();
}
