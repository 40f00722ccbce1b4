/*
 * Arranges items in lines from left to right, starting a new line when the next item would cross
 * the right edge. Measuring and placing share place(), so the height promised by heightForWidth()
 * agrees with what setGeometry() does. The layout owns its items but not their widgets; only
 * clear() deletes those too.
 */
#include "widget/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace qv {

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.push_back(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // The null answer past the end is what stops the loops in the destructor and in clear().
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void FlowLayout::clear()
{
    while (QLayoutItem *item = takeAt(0)) {
        // Later: a card may be the sender of the click that clears.
        if (QWidget *w = item->widget()) {
            // deleteLater() waits for the event loop, so the widget is hidden and detached now;
            // otherwise it would stay visible in the parent until then.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    invalidate();
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The width is that of the widest item, not a sum, because items can wrap down to one per
    // line.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// With a width of 200, a gap of 8 and three cards of 90 x 30, the first two stand at x 0 and 98.
// The third would end at 286, so it moves to y 38 and the height is 68.
int FlowLayout::place(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // A card wider than the line gets a line of its own.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
        x += hint.width() + m_gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace qv
