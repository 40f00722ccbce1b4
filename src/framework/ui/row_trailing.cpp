/*
 * Paints the control at the end of a list row and runs the cross-fade when a list's selection mode
 * changes. setMode stamps the change with the clock and starts a frame timer; its ticks repaint
 * the viewport, and rows ask progress while painting how far they have come. Nothing is kept per
 * row: a row's share follows from the shared time stamps and its own duration. Delegates find the
 * fade through a property that the constructor sets on the view, and paint without a fade where
 * there is none.
 */
#include "framework/ui/row_trailing.h"

#include "framework/clock.h"
#include "framework/ui/tinted_svg.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPaintDevice>
#include <QPalette>
#include <QPolygon>

#include <algorithm>

namespace qv {

void paintRowTrailing(QPainter *painter, const QRect &area, RowTrailing kind, const QPalette &palette, bool selected,
                      bool enabled, qreal opacity)
{
    if (kind == RowTrailing::none || opacity <= 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Multiplied rather than set, so a painter that is already translucent stays so; restore()
    // puts the old value back.
    if (opacity < 1)
        painter->setOpacity(painter->opacity() * opacity);
    if (kind == RowTrailing::more) {
        const QColor ink = enabled ? palette.color(QPalette::Text) : palette.color(QPalette::Disabled, QPalette::Text);
        const QRect icon(area.left() + (area.width() - kRowMoreIconSize) / 2,
                         area.top() + (area.height() - kRowMoreIconSize) / 2, kRowMoreIconSize, kRowMoreIconSize);
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(icon, renderTintedSvg(QStringLiteral("assets/svg/more.svg"), icon.size(), ink, dpr));
    } else {
        const QColor primary = ThemeLook::checkFill(palette);
        const QRect box(area.center().x() - 10, area.center().y() - 10, 20, 20);
        // An empty ring in the disabled text colour (the on-surface colour at 38 %): the quiet grey
        // of a control that shows a state, not an action.
        painter->setPen(QPen(selected ? primary : palette.color(QPalette::Disabled, QPalette::Text), 1.5));
        painter->setBrush(selected ? QBrush(primary) : QBrush(Qt::NoBrush));
        painter->drawEllipse(box);
        if (selected) {
            painter->setPen(QPen(ThemeLook::checkMark(palette), 2));
            // With the box at 0,0 its centre is 9,9 and its right and bottom edges are 19, so the
            // tick runs 5,9 to 8,14 to 15,6.
            painter->drawPolyline(
                QPolygon({QPoint(box.left() + 5, box.center().y()), QPoint(box.center().x() - 1, box.bottom() - 5),
                          QPoint(box.right() - 4, box.top() + 6)}));
        }
    }
    painter->restore();
}

// ---- fade ----

namespace {

const char *const kFadeProperty = "qvRowTrailingFade";

qint64 now()
{
    return Platform<Clock>::get().nowMs();
}

} // namespace

RowTrailingFade::RowTrailingFade(QAbstractItemView *view, bool mode)
    : QObject(view), m_viewport(view->viewport()), m_mode(mode)
{
    view->setProperty(kFadeProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

// Defined here because deleting m_tick needs the complete TimerHandle, which the header only
// declares.
RowTrailingFade::~RowTrailingFade() = default;

RowTrailingFade *RowTrailingFade::of(const QWidget *view)
{
    if (!view)
        return nullptr;
    return qobject_cast<RowTrailingFade *>(view->property(kFadeProperty).value<QObject *>());
}

void RowTrailingFade::setMode(bool on)
{
    if (on == m_mode)
        return;
    m_mode = on;
    const qint64 at = now();
    // Turning back during a fade: rows start from where they stand, not from the far end.
    m_reversed = running();
    m_previousChange = m_change;
    m_change = at;
    m_duration = m_longestFade ? m_longestFade() : std::chrono::milliseconds(0);
    // Without a duration no timer is made and progress answers 1, so the rows switch at once.
    if (!m_tick && m_duration.count() > 0)
        m_tick = Platform<Clock>::get().periodic(kFrame, [this] { tick(); });
    m_viewport->update();
}

void RowTrailingFade::tick()
{
    // Requested before the end check, so the tick that stops the timer still leads to one repaint,
    // in which progress answers 1 and the rows come to rest.
    m_viewport->update();
    // Rows of every kind have faded once the longest fade has run its time from the change.
    if (now() - m_change < m_duration.count())
        return;
    // Not destroyed inside its own call: stopped now, released on the loop's next turn.
    m_tick->cancel();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_tick && !m_tick->isActive())
                m_tick.reset();
        },
        Qt::QueuedConnection);
}

qreal RowTrailingFade::progress(std::chrono::milliseconds duration) const
{
    if (!m_tick || !m_tick->isActive() || duration.count() <= 0)
        return 1.0;
    const qreal d = qreal(duration.count());
    qreal p = qreal(now() - m_change) / d;
    // With d = 200 and a turn back after 50 ms the row had come 0.25 of the way, so it starts at 1
    // - 0.25 = 0.75 and arrives 50 ms later. When the earlier change is d or more old, nothing is
    // added.
    if (m_reversed)
        p += 1.0 - std::min<qreal>(1.0, qreal(m_change - m_previousChange) / d);
    return std::clamp<qreal>(p, 0.0, 1.0);
}

void paintRowTrailing(QPainter *painter, const QRect &area, const RowTrailingStates &states, bool mode,
                      const RowTrailingFade *fade, const QPalette &palette, bool selected, bool enabled)
{
    const RowTrailing shown = mode ? states.on : states.off;
    const RowTrailing before = mode ? states.off : states.on;
    // A row that shows the same in both modes gets 1, since painting one picture at 1 - p and
    // again at p would make it dim during the fade.
    const qreal p = fade && shown != before ? fade->progress(states.fade) : 1.0;
    if (p < 1.0)
        paintRowTrailing(painter, area, before, palette, selected, enabled, 1.0 - p);
    paintRowTrailing(painter, area, shown, palette, selected, enabled, p);
}

// ---- tips ----

PaintedTip rowTrailingTip(const QRect &row, RowTrailing kind)
{
    if (kind != RowTrailing::more)
        return {};
    // The same rectangle as the tail a row paints into, so the tip covers just the control: a row
    // 320 wide at 0 gives x 271 to 318.
    return {QRect(row.right() - kRowTrailingWidth, row.top(), kRowTrailingWidth, row.height()),
            Localization::i18n(QStringLiteral("更多"))};
}

} // namespace qv
