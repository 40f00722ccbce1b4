// A file-list row whose name has 1,000,000 characters, painted by the file list's own row delegate
// offscreen into an image, against a row with an ordinary short name painted the same way. Per
// iteration each row is painted once by a new delegate (nothing laid out yet: the first paint) and
// then 20 times more by the same one (the repaints of a list that scrolls or ticks). Both names are
// the same words, Latin and Chinese with the kind's extension at the end, the long one repeated;
// the rows are a video and an installer package (whose picture is chosen by the name's end). The
// long and the short row are painted in turns, which one first alternating, after a round of both
// that is not counted (glyphs and pictures warm up there, not on one side). Times are the CPU time
// of the painting thread, each figure the median of the iterations; the ratios are printed at the
// end.
//
// Goals: a long row's first paint takes at most 16 ms (a frame at 60 Hz), and its repaint costs at
// most twice a short row's.
#include "bench_goals.h"

#include "enmus/enums.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/cloud_file_list_model.h"
#include "ui/file/cloud_file_selection.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr qsizetype kLongLength = 1'000'000;
constexpr int kRepaints = 20;
constexpr int kRowWidth = 420; // the file list's width in bench_file_list

struct Kind {
    const char *name;
    FileType type;
    const char *stem; // the short name without its extension
    const char *extension;
};

const Kind kKinds[] = {
    {"video", FileType::video, "Season 01 第一季 Episode 12 ", ".mp4"},
    {"package", FileType::application, "installer 安装包 release 2.0.1 ", ".apk"},
};

// The short name, or its words repeated to kLongLength characters with the extension at the end.
QString nameOf(const Kind &kind, bool longName)
{
    const QString stem = QString::fromUtf8(kind.stem);
    const QString extension = QString::fromUtf8(kind.extension);
    if (!longName)
        return stem.trimmed() + extension;
    return stem.repeated(kLongLength / stem.size() + 1).left(kLongLength - extension.size()) + extension;
}

// One row of a list, as the file tab has it: the user's own file, with the more button.
struct Row {
    CloudFileListModel model;
    CloudFileSelection selection{&model};
    explicit Row(const Kind &kind, bool longName)
    {
        CloudFileData file;
        file.fileId = 1;
        file.title = nameOf(kind, longName);
        file.type = qint64(kind.type);
        file.level = qint64(FileLevel::user);
        file.length = 734'003'200;
        file.createTime = 1'700'000'000'000;
        model.setRows({std::make_shared<const CloudFileData>(file)});
    }
};

struct Paints {
    double first = 0; // ns
    double repaint = 0; // ns per repaint
};

// The row painted once by a new delegate, then kRepaints times by the same one.
Paints paint(Row &row, const QStyleOptionViewItem &option, QImage &image)
{
    CloudFileRowDelegate delegate(&row.selection);
    CloudFileListOptions options;
    options.hasMore = true;
    delegate.setOptions(options);
    const QModelIndex index = row.model.index(0);
    QPainter painter(&image);
    qvbench::PerfWindow profiled;
    Paints t;
    double t0 = qvbench::threadCpuNs();
    delegate.paint(&painter, option, index);
    t.first = qvbench::threadCpuNs() - t0;
    t0 = qvbench::threadCpuNs();
    for (int i = 0; i < kRepaints; ++i)
        delegate.paint(&painter, option, index);
    t.repaint = (qvbench::threadCpuNs() - t0) / kRepaints;
    return t;
}

std::map<std::string, double> &figures()
{
    static std::map<std::string, double> f;
    return f;
}

// arg: the kind of file. The long and the short row in turns, each iteration.
void BM_LongTitleRow(benchmark::State &state)
{
    const Kind &kind = kKinds[state.range(0)];
    Row longRow(kind, true), shortRow(kind, false);
    if (CloudFileRowDelegate::titleText(*longRow.model.rowAt(0)).size() != kLongLength) {
        state.SkipWithError("the long name is not 1,000,000 characters");
        return;
    }
    // The screens' list gives the rows their font, palette and widget.
    CloudFileList list(&longRow.model, &longRow.selection);
    list.resize(kRowWidth, 760);
    QListView *view = list.view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.rect = QRect(0, 0, kRowWidth, CloudFileRowDelegate::kRowHeight);
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);

    paint(longRow, option, image);
    paint(shortRow, option, image);
    std::vector<double> longFirst, longRepaint, shortFirst, shortRepaint;
    bool longFirstInTurn = false;
    for (auto _ : state) {
        const auto one = [&](bool isLong) {
            const Paints t = paint(isLong ? longRow : shortRow, option, image);
            (isLong ? longFirst : shortFirst).push_back(t.first);
            (isLong ? longRepaint : shortRepaint).push_back(t.repaint);
        };
        one(longFirstInTurn);
        one(!longFirstInTurn);
        longFirstInTurn = !longFirstInTurn;
    }
    const std::string name = kind.name;
    auto &f = figures();
    f[name + " long first"] = qvbench::median(longFirst);
    f[name + " long repaint"] = qvbench::median(longRepaint);
    f[name + " short first"] = qvbench::median(shortFirst);
    f[name + " short repaint"] = qvbench::median(shortRepaint);
    state.counters["long_first_us"] = f[name + " long first"] / 1000.0;
    state.counters["long_repaint_us"] = f[name + " long repaint"] / 1000.0;
    state.counters["short_first_us"] = f[name + " short first"] / 1000.0;
    state.counters["short_repaint_us"] = f[name + " short repaint"] / 1000.0;
}

BENCHMARK(BM_LongTitleRow)->DenseRange(0, int(std::size(kKinds)) - 1)->Iterations(31)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto &f = figures();
    const auto at = [&](const std::string &key) { return f.count(key) ? f[key] : 0.0; };
    const auto ratio = [&](const std::string &a, const std::string &b) { return at(b) > 0 ? at(a) / at(b) : 0.0; };
    qvbench::Goals goals;
    for (const Kind &kind : kKinds) {
        const std::string n = kind.name;
        std::printf("%s row, %lld characters: first paint %.3f ms, repaint %.1f us;  %d characters: first paint "
                    "%.3f ms, repaint %.1f us;  long/short first %.2f, repaint %.2f\n",
                    n.c_str(), static_cast<long long>(kLongLength), at(n + " long first") / 1e6,
                    at(n + " long repaint") / 1e3, int(nameOf(kind, false).size()), at(n + " short first") / 1e6,
                    at(n + " short repaint") / 1e3, ratio(n + " long first", n + " short first"),
                    ratio(n + " long repaint", n + " short repaint"));
        goals.atMost(n + " row of a long name, first paint (ms)", at(n + " long first") / 1e6, 16.0);
        goals.atMost(n + " row repaint long/short name", ratio(n + " long repaint", n + " short repaint"), 2.0);
    }
    return goals.exitCode();
}
