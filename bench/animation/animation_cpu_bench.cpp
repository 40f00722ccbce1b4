// What animations cost the window they are on, measured on a display with OpenGL (run it under
// xvfb-run): processor seconds per wall second of the whole process, and how long the event loop
// stalls (a 20 ms timer's late ticks: input waits that long), for
//   - a page with the activity card over it (vector animation, title, buttons) against the same
//     page without the card;
//   - a video playing (a generated clip, picture drawn by libmpv) with its controls shown and the
//     pointer moving against the same video with the controls hidden.
// Rounds alternate the two sides of each pair; medians are compared with the goals below and the
// run fails (exit 1) when one is missed.
#include "data/activity.h"
#include "framework/async.h"
#include "framework/state.h"
#include "framework/ui/modal_route.h"
#include "ui/cloud/render/player/desktop_video_controls.h"
#include "ui/cloud/render/player/mpv_backend.h"
#include "ui/cloud/render/player/mpv_render_widget.h"
#include "ui/cloud/render/player/video_view.h"
#include "ui/notice/activity_dialogs.h"
#include "widget/lottie_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qv;

namespace {

constexpr int kIntervalMs = 3000;
constexpr int kRounds = 5;
constexpr int kTickMs = 20;
const QSize kWindow(1280, 800);

// Goals: what an animation may add to the window's processor time, and the longest wait a
// click may meet (95th percentile of the loop's stalls). The card used to take a whole core; what
// is left is mostly its title's blurred shadow, drawn again wherever a spark passes near it.
constexpr double kCardExtraGoal = 0.25;
constexpr double kControlsExtraGoal = 0.15;
constexpr double kStallGoalMs = 100;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto s = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct Load {
    double cpu = 0; // processor s per wall s
    double stallMs = 0; // 95th percentile of the ticks' lateness
};

// Runs the loop for the interval; tick runs every 500 ms meanwhile (a pointer move, say).
Load measure(const std::function<void()> &tick = {})
{
    QTimer ticker;
    if (tick) {
        QObject::connect(&ticker, &QTimer::timeout, tick);
        ticker.start(500);
    }
    std::vector<double> late;
    QElapsedTimer since;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        late.push_back(std::max(0.0, double(since.nsecsElapsed()) / 1e6 - kTickMs));
        since.restart();
    });
    QEventLoop loop;
    QTimer::singleShot(kIntervalMs, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds();
    since.start();
    probe.start(kTickMs);
    loop.exec();
    Load out;
    out.cpu = (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
    std::sort(late.begin(), late.end());
    out.stallMs = late.empty() ? 0 : late[std::min(late.size() - 1, late.size() * 95 / 100)];
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A page as the program shows them: a header, a list of rows and a few controls.
QWidget *makePage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    auto *header = new QLabel(QStringLiteral("设置"), page);
    QFont f = header->font();
    f.setPixelSize(22);
    header->setFont(f);
    column->addWidget(header);
    auto *list = new QListWidget(page);
    for (int i = 0; i < 200; ++i)
        list->addItem(QStringLiteral("文件 %1 · 1.10 MB · 2026-12-15").arg(i));
    column->addWidget(list, 1);
    auto *grid = new QGridLayout;
    for (int i = 0; i < 8; ++i) {
        grid->addWidget(new QPushButton(QStringLiteral("按钮 %1").arg(i), page), i / 4, (i % 4) * 2);
        grid->addWidget(new QCheckBox(QStringLiteral("选项 %1").arg(i), page), i / 4, (i % 4) * 2 + 1);
    }
    column->addLayout(grid);
    return page;
}

struct Pair {
    std::vector<double> cpuWithout, cpuWith, stallWithout, stallWith;
    void add(const Load &without, const Load &with)
    {
        cpuWithout.push_back(without.cpu);
        cpuWith.push_back(with.cpu);
        stallWithout.push_back(without.stallMs);
        stallWith.push_back(with.stallMs);
    }
};

bool report(const char *what, const char *without, const Pair &p, double extraGoal)
{
    const double a = median(p.cpuWithout), b = median(p.cpuWith);
    const double sa = median(p.stallWithout), sb = median(p.stallWith);
    const bool ok = b - a <= extraGoal && sb <= kStallGoalMs;
    std::printf("%-34s %.3f  (%s %.3f, extra %.3f, goal <= %.2f)  stall p95 %.1f ms (without %.1f, goal <= %.0f)  %s\n",
                what, b, without, a, b - a, extraGoal, sb, sa, kStallGoalMs, ok ? "ok" : "MISSED");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ProviderContainer container;
    ProviderScope scope(container);

    QWidget window;
    window.resize(kWindow);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *page = makePage(&window);
    layout->addWidget(page);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    setRootWindow(&window);

    // The card: opened over the page, measured, closed.
    Activity activity;
    activity.title = QStringLiteral("新用户活动");
    activity.subtitle = QStringLiteral("限时");
    activity.message = QStringLiteral("# 新用户活动");
    activity.code = QStringLiteral("1001");
    const auto withCard = [&] {
        spawn(showCenterActivityTransparentDialog(&window, activity));
        ModalRoute *route = nullptr;
        (void)QTest::qWaitFor([&] { return (route = ModalRoute::top(&window)) != nullptr; }, 5000);
        auto *animation = route ? route->findChild<LottieWidget *>() : nullptr;
        if (!animation || !QTest::qWaitFor([&] { return animation->isRunning(); }, 5000))
            std::fprintf(stderr, "the card's animation did not run\n");
        const Load load = measure();
        if (route)
            route->dismiss();
        (void)QTest::qWaitFor([&] { return ModalRoute::top(&window) == nullptr; }, 5000);
        QTest::qWait(100);
        return load;
    };
    Pair card;
    for (int r = 0; r < kRounds; ++r) {
        const Load without = measure();
        card.add(without, withCard());
    }

    // The video: a generated clip in a video view over the page, controls hidden or shown.
    page->hide();
    auto *core = new MpvBackend({{"ao", "null"}, {"loop-file", "inf"}}, &window);
    auto *view = new VideoView(core, &window);
    view->setControlsFactory([&container, core](VideoView *v, bool fullScreen) -> QWidget * {
        return new DesktopVideoControls(nullptr, core, v, fullScreen, v, &container);
    });
    layout->addWidget(view);
    view->show();
    if (!QTest::qWaitFor([&] { return view->surface() && view->surface()->hasRenderContext(); }, 10000)) {
        std::fprintf(stderr, "no render context\n");
        return 1;
    }
    core->open(QStringLiteral("av://lavfi:testsrc=size=1280x720:rate=30:duration=3600"));
    core->play();
    if (!QTest::qWaitFor([&] { return core->position() > 0.5 && !core->isBuffering(); }, 20000)) {
        std::fprintf(stderr, "the clip did not play\n");
        return 1;
    }
    auto *controls = qobject_cast<DesktopVideoControls *>(view->controls());
    if (!controls) {
        std::fprintf(stderr, "no controls\n");
        return 1;
    }
    const auto hidden = [&] {
        QTest::mouseMove(&window, QPoint(kWindow.width() - 2, kWindow.height() + 50));
        (void)QTest::qWaitFor([&] { return !controls->isMounted(); }, 8000);
        return measure();
    };
    int step = 0;
    const auto shown = [&] {
        const auto move = [&] {
            QTest::mouseMove(controls, QPoint(400 + (step % 2) * 10, 300));
            ++step;
        };
        move();
        (void)QTest::qWaitFor([&] { return controls->isShown(); }, 5000);
        QTest::qWait(400); // the fade in
        const Load load = measure(move);
        if (!controls->isShown())
            std::fprintf(stderr, "the controls were not shown\n");
        return load;
    };
    Pair video;
    for (int r = 0; r < kRounds; ++r) {
        const Load without = hidden();
        video.add(without, shown());
    }

    std::printf("processor s per wall s, median of %d rounds of %d ms, window %dx%d\n", kRounds, kIntervalMs,
                kWindow.width(), kWindow.height());
    bool ok = report("page with the activity card", "page alone", card, kCardExtraGoal);
    ok = report("video with its controls shown", "controls hidden", video, kControlsExtraGoal) && ok;

    delete view; // its surface before its core
    delete core;
    return ok ? 0 : 1;
}
