// The trailing control at the end of a list row, painted one way on every list: the drawn more
// icon (assets/svg/more.svg in the text colour) for the row's more action, or a round check while
// the list is selecting (filled in the primary colour when the row is selected). Colours come
// from the palette the row is painted with.
//
//   const QRect tail(r.right() - kRowTrailingWidth, r.top(), kRowTrailingWidth, r.height());
//   paintRowTrailing(painter, tail, RowTrailing::check, option.palette, /*selected*/ true);
//
// When the list's selection mode changes, a row may cross-fade from what it showed to what it
// shows now. The list keeps one RowTrailingFade on its view; rows paint through it:
//
//   auto *fade = new RowTrailingFade(view);                        // once, owned by the view
//   fade->setLongestFade([model] { return longestFadeOf(*model); });  // from the kinds of its rows
//   connect(selection, &Selection::modeChanged, fade, &RowTrailingFade::setMode);
//   ...
//   paintRowTrailing(painter, tail, {.off = RowTrailing::more, .on = RowTrailing::check, .fade = 666ms},
//                    mode, RowTrailingFade::of(option.widget), option.palette, selected);
#pragma once

#include "framework/ui/painted_tip.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QAbstractItemView;
class QPainter;
class QPalette;
class QWidget;

namespace qv {

class TimerHandle;

// What the trailing part of a row shows.
enum class RowTrailing { none, more, check };

// The width of the trailing part, at the row's right end; a press there acts on the control.
inline constexpr int kRowTrailingWidth = 48;
// The side of the more icon drawn in it.
inline constexpr int kRowMoreIconSize = 24;

// enabled: a more action that does nothing now is painted in the disabled text colour.
void paintRowTrailing(QPainter *painter, const QRect &area, RowTrailing kind, const QPalette &palette, bool selected,
                      bool enabled = true, qreal opacity = 1.0);

// What a row's trailing part shows outside and inside the selection mode, and how long it takes to
// fade from one to the other (0: at once).
struct RowTrailingStates {
    RowTrailing off = RowTrailing::none;
    RowTrailing on = RowTrailing::none;
    std::chrono::milliseconds fade{0};
};

// The fade of the trailing parts of one list's rows since its selection mode last changed. Rows
// of different kinds fade for different times from the same change; the view is repainted on
// every frame for the longest of those times, which the list tells from the kinds of rows it
// holds when the mode changes (whether or not a row was painted yet). While no fade runs it holds
// no timer and a row's question costs a comparison.
class RowTrailingFade : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFrame{16};

    // Owned by view; repaints its viewport while fading. mode: the selection mode now.
    explicit RowTrailingFade(QAbstractItemView *view, bool mode = false);
    ~RowTrailingFade() override;
    // The fade of the view a row is painted on (a delegate's option.widget), or null.
    static RowTrailingFade *of(const QWidget *view);

    // How long the longest fade of the list's rows lasts, asked at each change of the mode (unset:
    // the rows switch at once).
    void setLongestFade(std::function<std::chrono::milliseconds()> longest) { m_longestFade = std::move(longest); }
    // The selection mode changed to on: the rows fade towards what they show in it. A change
    // during a fade turns the rows back from where they stand.
    void setMode(bool on);
    bool running() const { return bool(m_tick); }
    // How far a row whose fade lasts duration has come towards the current mode: 0..1, 1 when
    // no fade runs.
    qreal progress(std::chrono::milliseconds duration) const;

private:
    void tick();

    QWidget *m_viewport;
    bool m_mode = false;
    qint64 m_change = 0; // when the mode last changed (Clock ms)
    qint64 m_previousChange = 0; // the change before it, when it came during a fade
    bool m_reversed = false;
    std::function<std::chrono::milliseconds()> m_longestFade;
    std::chrono::milliseconds m_duration{0}; // the longest fade since the change
    std::unique_ptr<TimerHandle> m_tick;
};

// Paints a row's trailing part in the selection mode mode: what it shows in that mode, cross-faded
// from what it showed before while fade runs (fade may be null: no fade).
void paintRowTrailing(QPainter *painter, const QRect &area, const RowTrailingStates &states, bool mode,
                      const RowTrailingFade *fade, const QPalette &palette, bool selected, bool enabled = true);

// The tip of a row's trailing part: "更多" over a more button, none otherwise.
PaintedTip rowTrailingTip(const QRect &row, RowTrailing kind);

} // namespace qv
