/*
 * Answers a tooltip event from one rectangle and its text; an empty text counts as no control
 * there and hides the tip too.
 */
#include "framework/ui/painted_tip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace qv {

bool showPaintedTip(QHelpEvent *event, QAbstractItemView *view, const PaintedTip &tip)
{
    if (!event || !view || event->type() != QEvent::ToolTip)
        return false;
    if (tip.text.isEmpty() || !tip.area.contains(event->pos())) {
        QToolTip::hideText();
        return false;
    }
    // Given the area, Qt hides the tip itself once the pointer leaves it.
    QToolTip::showText(event->globalPos(), tip.text, view->viewport(), tip.area);
    return true;
}

} // namespace qv
