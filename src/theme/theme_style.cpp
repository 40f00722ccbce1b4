/*
 * Turns a theme into a small Look value and paints buttons, text fields, check boxes and radio
 * buttons from that value and the option's palette. lookOf makes the Look, setLook stores it, and
 * later drawPrimitive and styleHint calls read it from m_look. Storing a Look asks for no repaint,
 * so a widget already on screen shows it at its next paint. Elements and hints with no case here
 * go to the base style. The icon cache is separate from the Look and survives a change of it.
 */
#include "theme/theme_style.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace qv {

// QProxyStyle takes ownership of the style it is given, so a base passed in must not be deleted
// elsewhere or shared with another proxy.
ThemeStyle::ThemeStyle(QStyle *base) : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion"))) { }

ThemeStyle::Look ThemeStyle::lookOf(const ThemeData &theme)
{
    Look l;
    l.radius = theme.defaultRadius;
    l.borderWidth = theme.thinBorderWidth;
    l.input = theme.input;
    // An unset delay becomes -1, which styleHint passes on to the base style; a delay of 0 stays 0
    // and counts as a real setting.
    l.tooltipWaitMs = theme.tooltipWait ? int(theme.tooltipWait->count()) : -1;
    l.tooltipShowMs = theme.tooltipShow ? int(theme.tooltipShow->count()) : -1;
    l.checkboxFill = theme.checkboxFill;
    return l;
}

// A case that returns has drawn its element completely; one that breaks leaves it to the base
// style at the end.
void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    switch (element) {
    case PE_PanelButtonCommand: {
        // A checked toggle button looks the same as one held down, and both win over hover.
        const bool pressed = option->state & (State_Sunken | State_On);
        const bool hover = option->state & State_MouseOver;
        QColor fill = option->palette.color(QPalette::Button);
        // darker(115) divides the brightness by 1.15, so a value of 230 drops to 200; a hovered
        // button darkens less.
        if (pressed)
            fill = fill.darker(115);
        else if (hover)
            fill = fill.darker(105);
        const double w = std::max(1.0, m_look.borderWidth);
        // A pen is centred on its path, so the path is moved in by half the border: with a width
        // of 1, a button from 0 to 100 gets a path from 0.5 to 99.5 and the border is not cut off.
        const QRectF r = QRectF(option->rect).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option->palette.color(QPalette::Mid), w));
        painter->setBrush(fill);
        painter->drawRoundedRect(r, m_look.radius, m_look.radius);
        painter->restore();
        return;
    }
    case PE_PanelLineEdit: {
        // A line edit with its frame switched off reports a line width of 0 and is left to the
        // base style.
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (!frame || frame->lineWidth <= 0)
            break;
        const bool focused = option->state & State_HasFocus;
        const InputLook &in = m_look.input;
        const double width = std::max(focused ? in.focusedWidth : in.unfocusedWidth, 0.0);
        const QColor line = focused ? option->palette.color(QPalette::Highlight) : option->palette.color(QPalette::Mid);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = option->palette.color(QPalette::Base);
        if (in.filled)
            fill = option->palette.color(QPalette::AlternateBase);
        if (in.borderType == InputBorderType::underline) {
            QPainterPath top;
            top.addRoundedRect(r, in.radius, in.radius);
            painter->fillPath(top, fill);
            // Focus draws the line even for a theme whose unfocused fields have none.
            if (focused || in.unfocusedHasBorder) {
                // A hairline for widths below one pixel, so the line never vanishes.
                painter->setPen(QPen(line, std::max(width, 1.0)));
                painter->drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
            }
        } else {
            painter->setBrush(fill);
            painter->setPen(focused || in.unfocusedHasBorder ? QPen(line, std::max(width, 1.0)) : QPen(Qt::NoPen));
            painter->drawRoundedRect(r, in.radius, in.radius);
        }
        painter->restore();
        return;
    }
    case PE_FrameLineEdit:
        return; // drawn with the panel
    case PE_IndicatorCheckBox:
        // State_On means a full tick. An empty or partly ticked box goes on to the outlined
        // drawing below, as does a ticked one when the theme has no fill.
        if (m_look.checkboxFill && (option->state & State_On)) {
            // A theme with a fill of its own: the ticked box filled with it, the tick in the surface's colour.
            const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
            const QColor fill = m_look.checkboxFill->toQColor();
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(fill, 1.0));
            painter->setBrush(fill);
            painter->drawRoundedRect(r, 2, 2);
            // The tick grows with the box but stays at least 1.5 wide: a 16 pixel box gives 15 / 8
            // = 1.875, a 10 pixel box 9 / 8, raised to 1.5.
            painter->setPen(QPen(option->palette.color(QPalette::Base), std::max(1.5, r.width() / 8)));
            painter->setBrush(Qt::NoBrush);
            // The points are fractions of the box, so the tick scales with it; in a 16 pixel box
            // it runs from about (3.8, 8.3) down to (6.8, 11.3) and up to (12.2, 5).
            painter->drawPolyline(QPolygonF({QPointF(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52),
                                             QPointF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72),
                                             QPointF(r.left() + r.width() * 0.78, r.top() + r.height() * 0.30)}));
            painter->restore();
            return;
        }
        [[fallthrough]];
    case PE_IndicatorRadioButton: {
        // The desktop style outlines these with a shade of the window colour, which vanishes
        // on a dark one: the scheme's outline colour keeps them visible.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option->palette.color(QPalette::Dark), 1.0));
        // The base style has already drawn the tick or dot, and a brush would paint over it.
        painter->setBrush(Qt::NoBrush);
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(r);
        else
            painter->drawRoundedRect(r, 2, 2);
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    // The test is for 0 or more, so a theme can ask for tooltips without any wait.
    if (hint == SH_ToolTip_WakeUpDelay && m_look.tooltipWaitMs >= 0)
        return m_look.tooltipWaitMs;
    if (hint == SH_ToolTip_FallAsleepDelay && m_look.tooltipShowMs >= 0)
        return m_look.tooltipShowMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon ThemeStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    // An option or a widget can change which icon comes back, and the key holds neither, so such
    // calls bypass the cache.
    if (option || widget)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // For example, icon 5 in a left-to-right layout with a theme named breeze has the key
    // "5>breeze". Entries are not removed, so going back to an earlier icon theme or direction
    // finds its icons again.
    const QString key =
        QString::number(int(standardIcon)) + (QGuiApplication::isRightToLeft() ? u'<' : u'>') + QIcon::themeName();
    auto found = m_icons.constFind(key);
    if (found == m_icons.cend())
        found = m_icons.insert(key, QProxyStyle::standardIcon(standardIcon, option, widget));
    return *found;
}

} // namespace qv
