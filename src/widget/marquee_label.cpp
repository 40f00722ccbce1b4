/*
 * Shows one line of text and scrolls it in a loop while it is wider than the widget. Changes of
 * text, size, font or visibility lead to restart, which decides whether a timer is needed; step
 * moves m_offset, and paintEvent draws from it. The timer exists only while scrolling, and
 * paintEvent relies on that to choose between still and moving text.
 */
#include "widget/marquee_label.h"

#include "framework/ui/row_text.h"

#include <QEvent>
#include <QPainter>

namespace qv {

// Members are initialised in the order of their declaration, so m_text must be declared before
// m_shown, which is built from it.
MarqueeLabel::MarqueeLabel(QString text, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_shown(boundedText(m_text))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(m_shown);
}

MarqueeLabel::~MarqueeLabel() = default;

void MarqueeLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_shown = boundedText(text);
    // Marks the width as unmeasured; it must come before restart, which compares the width with
    // the widget's.
    m_width = -1;
    setAccessibleName(m_shown);
    updateGeometry();
    restart();
}

int MarqueeLabel::textWidth() const
{
    // Measured once per text and font: the scroll asks for it at every step.
    if (m_width < 0)
        m_width = fontMetrics().horizontalAdvance(m_shown);
    return m_width;
}

QSize MarqueeLabel::sizeHint() const
{
    return {textWidth(), fontMetrics().height()};
}

QSize MarqueeLabel::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout make the label narrower than its text.
    return {0, fontMetrics().height()};
}

void MarqueeLabel::restart()
{
    m_offset = 0;
    m_pause = kPauseSteps;
    const bool needed = isVisible() && textWidth() > width();
    if (needed && !m_timer)
        m_timer = Platform<Clock>::get().periodic(kStep, [this] { step(); });
    else if (!needed)
        m_timer.reset();
    update();
}

void MarqueeLabel::step()
{
    if (m_pause > 0) {
        --m_pause;
        return;
    }
    m_offset += 1;
    // At this offset the second copy stands exactly where the first began, so going back to 0 does
    // not show as a jump.
    if (m_offset >= textWidth() + kGap) {
        m_offset = 0;
        m_pause = kPauseSteps;
    }
    update();
}

void MarqueeLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QRect r = rect();
    const int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
    if (!m_timer) {
        p.drawText(r, flags, m_shown);
        return;
    }
    const int w = textWidth();
    p.drawText(r.translated(-m_offset, 0).adjusted(0, 0, w + m_offset, 0), flags, m_shown);
    p.drawText(r.translated(w + kGap - m_offset, 0).adjusted(0, 0, w, 0), flags, m_shown);
}

void MarqueeLabel::resizeEvent(QResizeEvent *)
{
    restart();
}

void MarqueeLabel::showEvent(QShowEvent *)
{
    restart();
}

void MarqueeLabel::hideEvent(QHideEvent *)
{
    // Showing the widget again calls restart, so the text begins from the left after a pause.
    m_timer.reset();
}

void MarqueeLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_width = -1;
        restart();
    }
    QWidget::changeEvent(event);
}

} // namespace qv
