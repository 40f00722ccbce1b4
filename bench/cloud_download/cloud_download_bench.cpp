// Cloud download lists at 10,000 rows, each beside a QStringListModel in a QListView holding the
// same names, in the same run:
//  - the pick sheet's list: opened (the model made, videos preselected, the list painted),
//    "全选" twice, 100 toggles, and a scroll to the bottom with a repaint; the yardstick makes the
//    same changes as row updates of its strings (a reset for "全选"); each arm runs one untimed
//    round first;
//  - a task folder's children paged in 30 at a time, each page put in front and shown in title
//    order: pages early (after the first page, shown with its scroll bar) against late (9,000
//    rows shown), and a frame at the top against one at the bottom. Pages are timed in the CPU time of the loop's
//    thread and compared by the median of the iterations; goal: a late page costs at most 1.3x an early one.
// Ratios are printed at the end; the program fails when a goal is missed.
#include "bench_goals.h"
#include "framework/ui/uniform_list_view.h"
#include "ui/dialogs/select_cloud_download_list_dialog.h"
#include "ui/file/cloud_file_selection.h"
#include "ui/transfer/stream_cloud_file_child_page.h"
#include "ui/transfer/transfer_rows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

using namespace qv;

constexpr int kRows = 10'000;
constexpr int kPage = 30;
// A further page only ever follows the first one (the refresh's page 0 is shown, and with it the
// scroll bar): early pages go on a list of one page, late ones on 9,000 rows.
constexpr int kEarlyFrom = kPage;
constexpr int kLateFrom = 9'000;

std::map<std::string, double> &times()
{
    static std::map<std::string, double> t;
    return t;
}

QString nameOf(int i)
{
    static const char *kinds[] = {".mkv", ".srt", ".txt", ".mp4", ".nfo"};
    return QStringLiteral("Season %1 part %2%3")
        .arg(i / 100)
        .arg(i, 5, 10, QLatin1Char('0'))
        .arg(QLatin1String(kinds[i % 5]));
}

QList<CloudDownloadFileInfoItem> pickItems()
{
    QList<CloudDownloadFileInfoItem> items;
    items.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        CloudDownloadFileInfoItem it;
        it.fname = nameOf(i);
        it.fsize = 1000 + i;
        it.index = i;
        items.push_back(it);
    }
    return items;
}

// uniformView: the list view of the task folder page (PullToRefreshList's UniformListView);
// otherwise a plain QListView, as the pick sheet and the yardstick.
struct Shown {
    std::unique_ptr<QListView> owned;
    QListView &view;
    Shown(QAbstractItemModel *model, QAbstractItemDelegate *delegate, bool uniformView = false)
        : owned(uniformView ? std::make_unique<UniformListView>() : std::make_unique<QListView>()), view(*owned)
    {
        view.resize(420, 760);
        view.setUniformItemSizes(true);
        if (uniformView)
            view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel); // as PullToRefreshList sets it
        view.setModel(model);
        if (delegate)
            view.setItemDelegate(delegate);
        view.show();
    }
    void draw() { view.viewport()->repaint(); }
};

void BM_PickSheet(benchmark::State &state)
{
    const bool yardstick = state.range(0) != 0;
    const QList<CloudDownloadFileInfoItem> items = pickItems();
    QStringList names;
    for (const auto &i : items)
        names.push_back(i.fname);
    // One round of the sequence; the first round of a process also pays for fonts, glyphs and
    // style (whichever arm runs first), so one untimed round comes before the timed ones.
    const auto round = [&] {
        if (yardstick) {
            QStringListModel strings(names);
            Shown shown(&strings, nullptr);
            shown.draw();
            for (int r = 0; r < 2; ++r) {
                strings.setStringList(names);
                shown.draw();
            }
            for (int k = 0; k < 100; ++k) {
                const QModelIndex i = strings.index((k * 97) % kRows);
                strings.setData(i, names[i.row()]);
                shown.draw();
            }
            shown.view.scrollToBottom();
            shown.draw();
        } else {
            CloudDownloadPickModel model(items);
            CloudDownloadPickDelegate delegate;
            model.preselectVideos();
            Shown shown(&model, &delegate);
            shown.draw();
            for (int r = 0; r < 2; ++r) {
                model.toggleAll();
                shown.draw();
            }
            for (int k = 0; k < 100; ++k) {
                model.toggle((k * 97) % kRows);
                shown.draw();
            }
            shown.view.scrollToBottom();
            shown.draw();
            benchmark::DoNotOptimize(model.selectedIndexes());
        }
    };
    round();
    QElapsedTimer t;
    qint64 total = 0;
    qint64 n = 0;
    for (auto _ : state) {
        t.start();
        round();
        total += t.nsecsElapsed();
        ++n;
    }
    times()[yardstick ? "pick_qlistview" : "pick_sheet"] = double(total) / double(n);
}

CloudDownloadRow child(int i)
{
    CloudFileData d;
    d.cloudDownloadId = i + 1;
    d.title = nameOf((i * 7919) % kRows); // pages arrive in no title order
    d.length = 1000 + i;
    d.isFinish = i % 3 ? 1 : 0;
    return std::make_shared<CloudDownloadFile>(d);
}

QList<CloudDownloadRow> &children()
{
    static QList<CloudDownloadRow> rows = [] {
        QList<CloudDownloadRow> r;
        for (int i = 0; i < kRows; ++i)
            r.push_back(child(i));
        return r;
    }();
    return rows;
}

QList<CloudFileRow> rowsOf(const QList<CloudDownloadRow> &tasks)
{
    return {tasks.begin(), tasks.end()};
}

// The task folder page's list: its keys, order and row.
struct FolderList {
    CloudFileListModel model;
    CloudFileSelection selection{&model};
    CloudDownloadCloudFileWidget delegate{&selection};
    FolderList()
    {
        model.setKeyOf([](const CloudFile &r) { return static_cast<const CloudDownloadFile &>(r).id(); });
        model.setSameRow(&sameTransferRow);
        model.setOrder(&StreamCloudFileChildPage::lessChild);
    }
};

// Ten pages put in front of a list already holding from rows, a repaint after each.
void BM_TaskFolderPage(benchmark::State &state)
{
    const int from = int(state.range(0));
    const bool yardstick = state.range(1) != 0;
    std::vector<double> perPage;
    for (auto _ : state) {
        state.PauseTiming();
        FolderList list;
        CloudFileListModel &model = list.model;
        QStringListModel strings;
        RowStore<CloudFileRow, qint64> store(cloudDownloadIdOfRow);
        CloudDownloadChildren held;
        for (int at = 0; at < from; at += kPage)
            held = store.prepend(rowsOf(children().mid(at, kPage)));
        model.setRows(held);
        QStringList before;
        for (const auto &r : held)
            before.push_back(r->getFileTitle());
        strings.setStringList(before);
        Shown shown(yardstick ? static_cast<QAbstractItemModel *>(&strings) : &model,
                    yardstick ? nullptr : &list.delegate, !yardstick);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        qvbench::PerfWindow profiled;
        const double t0 = qvbench::threadCpuNs();
        for (int p = 0; p < 10; ++p) {
            const QList<CloudDownloadRow> page = children().mid(from + p * kPage, kPage);
            if (yardstick) {
                strings.insertRows(0, int(page.size()));
                for (int i = 0; i < page.size(); ++i)
                    strings.setData(strings.index(i), page[i]->getFileTitle());
            } else {
                // What the holder's loadMore publishes.
                held = store.prepend(rowsOf(page));
                model.applyChange(held);
            }
            shown.draw();
        }
        perPage.push_back((qvbench::threadCpuNs() - t0) / 10.0);
    }
    const double median = qvbench::median(perPage);
    times()[std::string(yardstick ? "folder_qlistview_" : "folder_") + (from == kEarlyFrom ? "early" : "late")] =
        median;
    state.counters["us_per_page"] = median / 1000.0;
}

void BM_TaskFolderFrame(benchmark::State &state)
{
    const bool bottom = state.range(0) != 0;
    const bool yardstick = state.range(1) != 0;
    FolderList list;
    CloudFileListModel &model = list.model;
    model.setRows(rowsOf(children()));
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i)
        names.push_back(model.rowAt(i)->getFileTitle());
    QStringListModel strings(names);
    Shown shown(yardstick ? static_cast<QAbstractItemModel *>(&strings) : &model, yardstick ? nullptr : &list.delegate,
                !yardstick);
    QCoreApplication::processEvents();
    bottom ? shown.view.scrollToBottom() : shown.view.scrollToTop();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    qint64 n = 0;
    t.start();
    for (auto _ : state) {
        shown.draw();
        ++n;
    }
    times()[std::string(yardstick ? "folder_qlistview_" : "folder_") + (bottom ? "bottom" : "top")] =
        double(t.nsecsElapsed()) / double(n);
}

BENCHMARK(BM_PickSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_TaskFolderPage)
    ->Args({kEarlyFrom, 0})
    ->Args({kLateFrom, 0})
    ->Args({kEarlyFrom, 1})
    ->Args({kLateFrom, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(7);
BENCHMARK(BM_TaskFolderFrame)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto &t = times();
    auto ratio = [&](const char *a, const char *b) { return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0; };
    std::printf("pick sheet / QListView (open, 全选 twice, 100 toggles, scroll): %.2f\n",
                ratio("pick_sheet", "pick_qlistview"));
    std::printf("task folder:  late/early page %.2f   bottom/top frame %.2f\n", ratio("folder_late", "folder_early"),
                ratio("folder_bottom", "folder_top"));
    std::printf("QListView:    late/early page %.2f   bottom/top frame %.2f\n",
                ratio("folder_qlistview_late", "folder_qlistview_early"),
                ratio("folder_qlistview_bottom", "folder_qlistview_top"));
    qvbench::Goals goals;
    goals.atMost("task folder late/early page", ratio("folder_late", "folder_early"), 1.3);
    benchmark::Shutdown();
    return goals.exitCode();
}
