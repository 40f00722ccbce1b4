#include "framework/ui/row_trailing.h"

#include "framework/ui/theme_look.h"

#include <QPainter>
#include <QPalette>
#include <QFontMetricsF>
#include <QPolygon>
#include <QStaticText>

namespace qv {

void paintRowTrailing(QPainter *painter, const QRect &area, RowTrailing kind, const QPalette &palette, bool selected,
                      bool enabled)
{
    if (kind == RowTrailing::none)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (kind == RowTrailing::more) {
        painter->setPen(enabled ? palette.color(QPalette::Text) : palette.color(QPalette::Disabled, QPalette::Text));
        // Laid out once (again when the painter's font changes), not on every row painted; kept
        // to the end of the process, past the application's fonts.
        static const QStaticText &dots = *[] {
            auto *s = new QStaticText(QStringLiteral("\u22EF"));
            s->setTextFormat(Qt::PlainText);
            return s;
        }();
        const QFontMetricsF metrics(painter->font());
        const QSizeF size(metrics.horizontalAdvance(QChar(0x22EF)), metrics.height());
        painter->drawStaticText(
            QPointF(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2),
            dots);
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
            painter->drawPolyline(
                QPolygon({QPoint(box.left() + 5, box.center().y()), QPoint(box.center().x() - 1, box.bottom() - 5),
                          QPoint(box.right() - 4, box.top() + 6)}));
        }
    }
    painter->restore();
}

} // namespace qv
