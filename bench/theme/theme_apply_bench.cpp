// Switching a window from light to dark and back: what the root does at a theme notification
// (build both themes from the controller, apply the one of the mode: palette, font, style look)
// against setting the same two palettes alone. The window holds a header, buttons, fields, a
// check box and a 1,000-row list, shown and painted after each switch.
//   theme_apply/N   N = 1: our apply; N = 0: the palette alone
// Prints the ratio of the two (the goal is at most 2.0).
#include "bench_goals.h"
#include "await_task.h"

#include "framework/ui/custom_header.h"
#include "framework/ui/pull_to_refresh.h"
#include "platform/preferences.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace qv;

namespace {

std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    column->addWidget(new CustomHeader([](double) {}));
    auto *title = new QLabel(QStringLiteral("我的文件"));
    column->addWidget(title);
    for (int i = 0; i < 3; ++i)
        column->addWidget(new QPushButton(QStringLiteral("按钮 %1").arg(i)));
    for (int i = 0; i < 2; ++i) {
        auto *edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("请输入"));
        column->addWidget(edit);
    }
    column->addWidget(new QCheckBox(QStringLiteral("记住我")));
    auto *list = new PullToRefreshList;
    QStringList rows;
    for (int i = 0; i < 1000; ++i)
        rows << QStringLiteral("文件 %1.mp4").arg(i);
    list->setModel(new QStringListModel(rows, list));
    column->addWidget(list, 1);
    window->resize(800, 600);
    window->show();
    return window;
}

void theme_apply(benchmark::State &state)
{
    const bool ours = state.range(0) == 1;
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.json")));
    auto store = std::make_shared<ThemeServicePrefs>([&prefs] { return &prefs; });
    test::awaitTask(store->init());
    ThemeController controller(store);
    test::awaitTask(controller.loadAll());
    auto window = makeWindow();
    const QPalette light = ThemeApply::paletteOf(flexThemeLight(controller));
    const QPalette dark = ThemeApply::paletteOf(flexThemeDark(controller));
    ThemeApply::apply(flexThemeLight(controller));
    QApplication::processEvents();
    bool toDark = true;
    for (auto _ : state) {
        if (ours) {
            // As the root does at a notification: both themes built, the one of the mode applied.
            const ThemeData l = flexThemeLight(controller);
            const ThemeData d = flexThemeDark(controller);
            ThemeApply::apply(toDark ? d : l);
        } else {
            QApplication::setPalette(toDark ? dark : light);
        }
        window->repaint();
        QApplication::processEvents();
        toDark = !toDark;
    }
}
BENCHMARK(theme_apply)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // With --benchmark_repetitions the medians, else the single runs.
        auto time = [this](const std::string &name) {
            const auto median = times.find(name + "_median");
            return median != times.end() ? median->second : times[name];
        };
        const double ours = time("theme_apply/1/real_time");
        const double palette = time("theme_apply/0/real_time");
        if (ours > 0 && palette > 0)
            std::printf("theme apply / palette alone: %.1f us / %.1f us = %.2f (goal <= 2.0)\n", ours, palette,
                        ours / palette);
        goals.atMost("theme apply / palette alone", ours > 0 && palette > 0 ? ours / palette : 0.0, 2.0);
    }
    std::map<std::string, double> times;
    qvbench::Goals goals;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.goals.exitCode();
}
