// The application's style: Fusion, which draws everything from the palette (so dark schemes
// hold on any desktop), with corners, borders, input fields and tooltip delays from the theme.
#pragma once

#include "theme/theme_data.h"

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

namespace qv {

class ThemeStyle : public QProxyStyle
{
    Q_OBJECT
public:
    struct Look {
        double radius = 4.0;
        double borderWidth = 1.0;
        InputLook input;
        int tooltipWaitMs = -1; // -1: the style's own
        int tooltipShowMs = -1;
        std::optional<Color> checkboxFill; // ticked boxes filled with it (none: the style's own)
        bool operator==(const Look &) const = default;
    };

    explicit ThemeStyle(QStyle *base = nullptr);

    static Look lookOf(const ThemeData &theme);
    const Look &look() const { return m_look; }
    void setLook(const Look &look) { m_look = look; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    // The base style reads a standard icon's images from their files at every call, and pages
    // built anew at every showing ask for theirs each time: an icon asked for without an option
    // or a widget is made once per layout direction and icon theme, the only things it follows.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

private:
    Look m_look;
    mutable QHash<QString, QIcon> m_icons;
};

} // namespace qv
