// Like with like for paged lists: an early and a late run of the same work in each iteration,
// which one goes first taking turns, after a round of both that is not counted (the process's
// first pages, glyphs and pools warm up there, not on one side). Each side is the median of its
// runs.
//
//   const qvbench::EarlyLate t = qvbench::earlyAndLate(state, [&](bool late) { return pages(late); });
//
// Also what the loop does after a page came, before the frame (the layout an item view put off to
// the loop's next turn), and the timing of a list's frame scrolled to its top or bottom.
#pragma once

#include "bench_goals.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <vector>

namespace qvbench {

struct EarlyLate {
    double early = 0;
    double late = 0;
};

// run(late) times one run and returns its figure (ns); the medians go into the state's counters
// in microseconds.
template <class Run> EarlyLate earlyAndLate(benchmark::State &state, Run &&run)
{
    run(false);
    run(true);
    std::vector<double> early, late;
    bool lateFirst = false;
    for (auto _ : state) {
        if (lateFirst)
            late.push_back(run(true));
        early.push_back(run(false));
        if (!lateFirst)
            late.push_back(run(true));
        lateFirst = !lateFirst;
    }
    const EarlyLate t{median(early), median(late)};
    state.counters["early_us_per_page"] = t.early / 1000.0;
    state.counters["late_us_per_page"] = t.late / 1000.0;
    return t;
}

// The layout the view put off (if any), then the frame, as the loop's next turn shows a change.
inline void layOutAndPaint(QAbstractItemView &view)
{
    struct Access : QAbstractItemView {
        static void layOut(QAbstractItemView &v)
        {
            (v.*static_cast<void (QAbstractItemView::*)()>(&Access::executeDelayedItemsLayout))();
        }
    };
    Access::layOut(view);
    view.viewport()->repaint();
}

// A shown view scrolled to its top or to its bottom, with the events that follow handled.
inline void scrollToEnd(QAbstractItemView &view, bool bottom)
{
    QCoreApplication::processEvents();
    if (bottom)
        view.scrollToBottom();
    else
        view.scrollToTop();
    QCoreApplication::processEvents();
}

// The mean wall time (ns) of one frame, draw() run once per iteration of the benchmark's loop.
template <class Draw> double meanFrameNs(benchmark::State &state, Draw &&draw)
{
    QElapsedTimer t;
    qint64 n = 0;
    t.start();
    for (auto _ : state) {
        draw();
        ++n;
    }
    return n > 0 ? double(t.nsecsElapsed()) / double(n) : 0.0;
}

} // namespace qvbench
