// A folder of 100,000 entries in devservice's state, read once through the folder view model,
// then paged into the sorted file list model 30 rows at a time with the app's list view
// repainted after each page: early pages (after the first page) against late ones (99,000 rows shown), and a
// repaint of the list scrolled to the top against one scrolled to the bottom. The same rows go
// through a QStringListModel in a QListView as the yardstick. Pages are timed in the CPU time of
// the loop's thread (the client's work) and compared by the median of the iterations. Ratios are
// printed at the end; goal: a late page costs at most 1.3x an early one.
#include "bench_goals.h"
#include "dev_files.h"
#include "dev_service_fixture.h"
#include "dev_state.h"

#include "framework/state.h"
#include "http/app_http.h"
#include "http/http_client_provider.h"
#include "framework/ui/uniform_list_view.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/file_view_model.h"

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

constexpr int kRows = 100'000;
constexpr int kPage = 30;
// A further page only ever follows the first one (page 0 is shown, and with it the scroll bar):
// early pages go on a list of one page, late ones on 99,000 rows.
constexpr int kEarlyFrom = kPage;
constexpr int kLateFrom = 99'000;

QList<CloudFileRow> &allRows()
{
    static QList<CloudFileRow> rows;
    return rows;
}

void loadRows()
{
    AppHttp::registerJsonFactories();
    test::DevServiceHarness harness(false);
    std::int64_t demo = 0;
    qint64 folder = 0;
    harness.service().withDb([&](QSqlDatabase &db) {
        demo = dev::userByLogin(db, "demo", false)->id;
        db.transaction();
        dev::FileRow f = dev::newFile(demo, dev::FolderRef{0, 0, demo, ""}, "huge", 0);
        f.isFolder = true;
        f.type = 8;
        folder = dev::insertFile(db, f);
        for (int i = 0; i < kRows; ++i) {
            dev::FileRow r = dev::newFile(demo, dev::FolderRef{folder, 0, demo, "/huge"},
                                          "file" + std::to_string(i) + ".mp4", 1000 + i);
            r.createTime = 1'600'000'000'000 + qint64(i) * 1000;
            dev::insertFile(db, r);
        }
        db.commit();
    });
    harness.session.token = QString::fromStdString(dev::issueToken(harness.service(), demo));
    ProviderContainer c({httpClientProvider.overrideWithValue(&harness.http())});
    auto vm = c.read(fileViewModelProvider);
    // The service gives at most 200 rows a page.
    for (qint64 page = 0; allRows().size() < kRows; ++page) {
        const QList<CloudFileRow> rows = test::awaitTask(vm->loadFolderChild(0, folder, page, 200));
        if (rows.isEmpty())
            break;
        allRows().append(rows);
    }
}

// The file list's own view (as the app's lists use it) or, for the yardstick, a plain QListView.
struct Shown {
    std::unique_ptr<QListView> owned;
    QListView &view;
    Shown(QAbstractItemModel *model, QAbstractItemDelegate *delegate)
        : owned(delegate ? std::make_unique<UniformListView>() : std::make_unique<QListView>()), view(*owned)
    {
        view.resize(420, 760);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setModel(model);
        if (delegate)
            view.setItemDelegate(delegate);
        view.show();
    }
    void draw() { view.viewport()->repaint(); }
};

std::map<std::string, double> &times()
{
    static std::map<std::string, double> t;
    return t;
}

// Pages [from, from + pages) into a model already holding the rows before from.
void BM_FileListPage(benchmark::State &state)
{
    const int from = int(state.range(0));
    const bool yardstick = state.range(1) != 0;
    const QList<CloudFileRow> &rows = allRows();
    std::vector<double> perPage;
    for (auto _ : state) {
        state.PauseTiming();
        CloudFileListModel model;
        CloudFileSelection selection(&model);
        CloudFileRowDelegate delegate(&selection);
        QStringListModel strings;
        QStringList before;
        model.setRows(rows.mid(0, from));
        for (int i = 0; i < from; ++i)
            before.push_back(rows[i]->getFileTitle());
        strings.setStringList(before);
        Shown shown(yardstick ? static_cast<QAbstractItemModel *>(&strings) : &model, yardstick ? nullptr : &delegate);
        QCoreApplication::processEvents();
        state.ResumeTiming();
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
            shown.draw();
        }
        perPage.push_back((qvbench::threadCpuNs() - t0) / 10.0);
    }
    const double median = qvbench::median(perPage);
    times()[std::string(yardstick ? "qlistview_" : "files_") + (from == kEarlyFrom ? "early" : "late")] = median;
    state.counters["us_per_page"] = median / 1000.0;
}

// One repaint of the full list scrolled to the top or to the bottom.
void BM_FileListFrame(benchmark::State &state)
{
    const bool bottom = state.range(0) != 0;
    const bool yardstick = state.range(1) != 0;
    CloudFileListModel model;
    CloudFileSelection selection(&model);
    CloudFileRowDelegate delegate(&selection);
    QStringListModel strings;
    model.setRows(allRows());
    QStringList all;
    for (const CloudFileRow &r : allRows())
        all.push_back(r->getFileTitle());
    strings.setStringList(all);
    Shown shown(yardstick ? static_cast<QAbstractItemModel *>(&strings) : &model, yardstick ? nullptr : &delegate);
    QCoreApplication::processEvents();
    if (bottom)
        shown.view.scrollToBottom();
    else
        shown.view.scrollToTop();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    qint64 n = 0;
    t.start();
    for (auto _ : state) {
        shown.draw();
        ++n;
    }
    times()[std::string(yardstick ? "qlistview_" : "files_") + (bottom ? "bottom" : "top")] =
        double(t.nsecsElapsed()) / double(n);
}

BENCHMARK(BM_FileListPage)
    ->Args({kEarlyFrom, 0})
    ->Args({kLateFrom, 0})
    ->Args({kEarlyFrom, 1})
    ->Args({kLateFrom, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(7);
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
