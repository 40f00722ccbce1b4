// The trailing control at the end of a list row, painted one way on every list: "⋯" for the
// row's more action, or a round check while the list is selecting (filled in the primary colour
// when the row is selected). Colours come from the palette the row is painted with.
//
//   const QRect tail(r.right() - kRowTrailingWidth, r.top(), kRowTrailingWidth, r.height());
//   paintRowTrailing(painter, tail, RowTrailing::check, option.palette, /*selected*/ true);
//
// When the list's selection mode changes, a row may cross-fade from what it showed to what it
// shows now. The list keeps one RowTrailingFade on its view; rows paint through it:
//
//   new RowTrailingFade(view);                                    // once, owned by the view
//   connect(selection, &Selection::modeChanged, RowTrailingFade::of(view), &RowTrailingFade::setMode);
//   ...
//   paintRowTrailing(painter, tail, {.off = RowTrailing::more, .on = RowTrailing::check, .fade = 666ms},
//                    mode, RowTrailingFade::of(option.widget), option.palette, selected);
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <chrono>
#include <memory>

class QAbstractItemView;
class QHelpEvent;
class QPainter;
class QPalette;
class QWidget;

namespace qv {

class TimerHandle;

// What the trailing part of a row shows.
enum class RowTrailing { none, more, check };

// The width of the trailing part, at the row's right end; a press there acts on the control.
inline constexpr int kRowTrailingWidth = 48;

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
// every frame until the longest fade a row asked for has ended. While no fade runs it holds no
// timer and a row's question costs a comparison.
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
    mutable std::chrono::milliseconds m_longest{0}; // the longest fade asked for since the change
    std::unique_ptr<TimerHandle> m_tick;
};

// Paints a row's trailing part in the selection mode mode: what it shows in that mode, cross-faded
// from what it showed before while fade runs (fade may be null: no fade).
void paintRowTrailing(QPainter *painter, const QRect &area, const RowTrailingStates &states, bool mode,
                      const RowTrailingFade *fade, const QPalette &palette, bool selected, bool enabled = true);

// A tooltip of a control painted in a row: over area (viewport coordinates) the view shows text.
struct PaintedTip {
    QRect area;
    QString text;
};

// Answers a tooltip event that a view handed to its delegate (QAbstractItemDelegate::helpEvent):
// shows the tip of the control under the pointer, or hides any tip elsewhere. True when a tip was
// shown.
bool showPaintedTip(QHelpEvent *event, QAbstractItemView *view, const PaintedTip &tip);

// The tip of a row's trailing part: "更多" over a more button, none otherwise.
PaintedTip rowTrailingTip(const QRect &row, RowTrailing kind);

} // namespace qv
