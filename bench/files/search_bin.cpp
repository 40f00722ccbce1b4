// 100,000 rows read once from devservice's state, then paged into the search results and the
// recycle bin 30 at a time, the way their screens show them: the holder publishes the page
// (appended after the results, put in front of the bin's rows, files listed already skipped),
// the screen's model takes the published rows in their order and the app's list view is
// repainted. Early pages (after the first page) against late ones (99,000 rows held), with the
// same rows in a QStringListModel/QListView as the yardstick. Pages are timed in the CPU time of
// the loop's thread and compared by the median of the iterations; each iteration times an early
// and a late run in turns first. Goals: a late page of the results and of the bin costs at most
// 1.3x an early one.
#include "bench_goals.h"
#include "folder_rows.h"
#include "paging_bench.h"

#include "data/cloud_file_wrappers.h"
#include "framework/state.h"
#include "framework/ui/uniform_list_view.h"
#include "http/app_http.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/dirty_task_page.h"
#include "ui/search/search_view_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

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

std::unique_ptr<ProviderContainer> &container()
{
    static std::unique_ptr<ProviderContainer> c;
    return c;
}

void loadRows()
{
    AppHttp::registerJsonFactories();
    allRows() = qvbench::folderRows("huge", "found", ".txt", kRows);
    container() = std::make_unique<ProviderContainer>();
}

struct Results : SearchResultsBase {
    using SearchResultsBase::append;
    using SearchResultsBase::replace;
};

struct Bin : DirtyCloudFileListStateNotifierProvider {
    using DirtyCloudFileListStateNotifierProvider::DirtyCloudFileListStateNotifierProvider;
    using DirtyCloudFileListStateNotifierProvider::putInFront;
};

std::map<std::string, double> &times()
{
    static std::map<std::string, double> t;
    return t;
}

// Ten pages after `from` rows held, of one kind (0 search, 1 bin, 2 yardstick): CPU time of the
// loop's thread per page.
double pagesFrom(int from, int kind)
{
    const QList<CloudFileRow> &rows = allRows();
    CloudFileListModel model;
    CloudFileSelection selection(&model);
    CloudFileRowDelegate delegate(&selection);
    QStringListModel strings;
    Results results;
    Ref ref(*container());
    Bin bin(ref);
    EndsOrder order; // the screens' side: what each publish changed
    std::unique_ptr<QListView> view = kind == 2 ? std::make_unique<QListView>() : std::make_unique<UniformListView>();
    view->resize(420, 760);
    view->setUniformItemSizes(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (kind == 2) {
        QStringList before;
        for (int i = 0; i < from; ++i)
            before.push_back(rows[i]->getFileTitle());
        strings.setStringList(before);
        view->setModel(&strings);
    } else {
        view->setModel(&model);
        view->setItemDelegate(&delegate);
        if (kind == 0) {
            results.replace(rows.mid(0, from));
            order.show(model, *results.state());
        } else {
            // Page by page, as the bin fills (one put of every row skips repeats page-quadratically).
            for (int at = 0; at < from; at += kPage)
                bin.putInFront(rows.mid(at, std::min(kPage, from - at)));
            order.reset(bin.state());
            model.setOrder(order.less());
            model.setRows(bin.state());
        }
    }
    view->show();
    QCoreApplication::processEvents();
    qvbench::PerfWindow profiled;
    const double t0 = qvbench::threadCpuNs();
    for (int p = 0; p < 10; ++p) {
        const QList<CloudFileRow> page = rows.mid(from + p * kPage, kPage);
        if (kind == 0) {
            results.append(page);
            order.show(model, *results.state());
        } else if (kind == 1) {
            bin.putInFront(page);
            order.show(model, bin.state());
        } else {
            const int at = strings.rowCount();
            strings.insertRows(at, int(page.size()));
            for (int i = 0; i < page.size(); ++i)
                strings.setData(strings.index(at + i), page[i]->getFileTitle());
        }
        view->viewport()->repaint();
    }
    return (qvbench::threadCpuNs() - t0) / 10.0;
}

// arg: kind. Early and late pages in each iteration.
void BM_Page(benchmark::State &state)
{
    const int kind = int(state.range(0));
    const qvbench::EarlyLate t =
        qvbench::earlyAndLate(state, [&](bool late) { return pagesFrom(late ? kLateFrom : kEarlyFrom, kind); });
    static const char *names[] = {"search_", "bin_", "qlistview_"};
    times()[std::string(names[kind]) + "early"] = t.early;
    times()[std::string(names[kind]) + "late"] = t.late;
}

BENCHMARK(BM_Page)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(11);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    loadRows();
    std::printf("rows read from devservice: %lld\n", static_cast<long long>(allRows().size()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto &t = times();
    auto ratio = [&](const std::string &a, const std::string &b) {
        return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0;
    };
    for (const char *k : {"search_", "bin_", "qlistview_"})
        std::printf("%-10s late/early page %.2f\n", k, ratio(std::string(k) + "late", std::string(k) + "early"));
    qvbench::Goals goals;
    goals.atMost("search results late/early page", ratio("search_late", "search_early"), 1.3);
    goals.atMost("recycle bin late/early page", ratio("bin_late", "bin_early"), 1.3);
    container().reset();
    benchmark::Shutdown();
    return goals.exitCode();
}
