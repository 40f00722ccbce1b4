// A folder of 100,000 entries in devservice's state, read once through the folder view model,
// then paged into the sorted file list model 30 rows at a time, the file list (the screens' list
// widget) laid out and repainted after each page: early pages (after the first page) against late
// ones (99,000 rows shown), and a
// repaint of the list scrolled to the top against one scrolled to the bottom. The same rows go
// through a QStringListModel in a QListView as the yardstick. Pages are timed in the CPU time of
// the loop's thread (the client's work), with the layout the view puts off to the loop's next
// turn, and compared by the median of the iterations; each iteration times an early and a late
// run in turns first. Ratios are printed at the end; goal: a late page costs at most 1.3x an
// early one.
#include "bench_goals.h"
#include "folder_rows.h"
#include "paging_bench.h"

#include "http/app_http.h"
#include "ui/file/cloud_file_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using namespace qv;

using qvbench::kEarlyFrom;
using qvbench::kLateFrom;
using qvbench::kPage;
using qvbench::kRows;

QList<CloudFileRow> &allRows()
{
    static QList<CloudFileRow> rows;
    return rows;
}

void loadRows()
{
    AppHttp::registerJsonFactories();
    allRows() = qvbench::folderRows("huge", "file", ".mp4", kRows);
}

// The file list as the screens show it (its own list view, rows and gestures) or, for the
// yardstick, a plain QListView.
struct Shown {
    std::unique_ptr<CloudFileList> list;
    std::unique_ptr<QListView> plain;
    QListView &view;
    Shown(CloudFileListModel *model, CloudFileSelection *selection)
        : list(std::make_unique<CloudFileList>(model, selection)), view(*list->view())
    {
        list->resize(420, 760);
        list->show();
    }
    explicit Shown(QAbstractItemModel *model) : plain(std::make_unique<QListView>()), view(*plain)
    {
        view.resize(420, 760);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setModel(model);
        view.show();
    }
    // The layout the view put off to the loop's next turn, then the frame.
    void draw() { qvbench::layOutAndPaint(view); }
};

std::map<std::string, double> &times()
{
    static std::map<std::string, double> t;
    return t;
}

// Ten pages after `from` rows shown: CPU time of the loop's thread per page.
double pagesFrom(int from, bool yardstick)
{
    const QList<CloudFileRow> &rows = allRows();
    CloudFileListModel model;
    CloudFileSelection selection(&model);
    QStringListModel strings;
    std::unique_ptr<Shown> shown;
    if (yardstick) {
        QStringList before;
        for (int i = 0; i < from; ++i)
            before.push_back(rows[i]->getFileTitle());
        strings.setStringList(before);
        shown = std::make_unique<Shown>(&strings);
    } else {
        model.setRows(rows.mid(0, from));
        shown = std::make_unique<Shown>(&model, &selection);
    }
    QCoreApplication::processEvents();
    qvbench::PerfWindow profiled;
    const double t0 = qvbench::threadCpuNs();
    for (int p = 0; p < 10; ++p) {
        const QList<CloudFileRow> page = rows.mid(from + p * kPage, kPage);
        if (yardstick) {
            const int at = strings.rowCount();
            strings.insertRows(at, int(page.size()));
            for (int i = 0; i < page.size(); ++i)
                strings.setData(strings.index(at + i), page[i]->getFileTitle());
        } else {
            model.mergeRows(page);
        }
        shown->draw();
    }
    return (qvbench::threadCpuNs() - t0) / 10.0;
}

// arg: yardstick. Ten pages into a list already holding the rows before them, early and late in
// each iteration.
void BM_FileListPage(benchmark::State &state)
{
    const bool yardstick = state.range(0) != 0;
    const qvbench::EarlyLate t =
        qvbench::earlyAndLate(state, [&](bool late) { return pagesFrom(late ? kLateFrom : kEarlyFrom, yardstick); });
    const std::string name = yardstick ? "qlistview_" : "files_";
    times()[name + "early"] = t.early;
    times()[name + "late"] = t.late;
}

// One repaint of the full list scrolled to the top or to the bottom.
void BM_FileListFrame(benchmark::State &state)
{
    const bool bottom = state.range(0) != 0;
    const bool yardstick = state.range(1) != 0;
    CloudFileListModel model;
    CloudFileSelection selection(&model);
    QStringListModel strings;
    model.setRows(allRows());
    QStringList all;
    for (const CloudFileRow &r : allRows())
        all.push_back(r->getFileTitle());
    strings.setStringList(all);
    std::unique_ptr<Shown> made =
        yardstick ? std::make_unique<Shown>(&strings) : std::make_unique<Shown>(&model, &selection);
    Shown &shown = *made;
    qvbench::scrollToEnd(shown.view, bottom);
    times()[std::string(yardstick ? "qlistview_" : "files_") + (bottom ? "bottom" : "top")] =
        qvbench::meanFrameNs(state, [&] { shown.draw(); });
}

BENCHMARK(BM_FileListPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(13);
BENCHMARK(BM_FileListFrame)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    loadRows();
    std::printf("rows read from devservice: %lld\n", static_cast<long long>(allRows().size()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto &t = times();
    auto ratio = [&](const char *a, const char *b) { return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0; };
    std::printf("file list:  late/early page %.2f   bottom/top frame %.2f\n", ratio("files_late", "files_early"),
                ratio("files_bottom", "files_top"));
    std::printf("QListView:  late/early page %.2f   bottom/top frame %.2f\n",
                ratio("qlistview_late", "qlistview_early"), ratio("qlistview_bottom", "qlistview_top"));
    std::printf("file list / QListView:  early page %.2f  late page %.2f  top frame %.2f  bottom frame %.2f\n",
                ratio("files_early", "qlistview_early"), ratio("files_late", "qlistview_late"),
                ratio("files_top", "qlistview_top"), ratio("files_bottom", "qlistview_bottom"));
    qvbench::Goals goals;
    goals.atMost("file list late/early page", ratio("files_late", "files_early"), 1.3);
    benchmark::Shutdown();
    return goals.exitCode();
}
