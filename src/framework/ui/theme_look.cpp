/*
 * Holds the theme's sizes, weight and tick colour in one value shared by the whole process, and
 * derives fonts and fills from it and the caller's palette. The setters only store: they repaint
 * nothing, so a change shows at the next paint that reads it. There is no lock around the shared
 * value.
 */
#include "framework/ui/theme_look.h"

#include <algorithm>

namespace qv::ThemeLook {

namespace {
struct Look {
    double titlePixelSize = 16;
    int titleWeight = 500;
    std::optional<QColor> checkFill;
    double textScale = 1.0;
};
Look &look()
{
    static Look value;
    return value;
}
} // namespace

void setMediumTitle(double pixelSize, int weight)
{
    look().titlePixelSize = pixelSize;
    look().titleWeight = weight;
}

QFont mediumTitle(QFont base)
{
    // QFont takes only pixel sizes above 0 and weights from 1 to 1000, hence the limits. The text
    // scale is not applied here, as the stored size already includes it.
    base.setPixelSize(std::max(1, qRound(look().titlePixelSize)));
    base.setWeight(QFont::Weight(std::clamp(look().titleWeight, 1, 1000)));
    return base;
}

void setTextScale(double scale)
{
    look().textScale = scale;
}

double textScale()
{
    return look().textScale;
}

int atTextScale(int pixels)
{
    // At scale 1.25, 12 becomes 15 and 10 becomes 13 (12.5 rounded up); never below 1, so the
    // result is valid as a font size.
    return std::max(1, qRound(pixels * look().textScale));
}

int largeTitlePixelSize()
{
    return atTextScale(kLargeTitlePixelSize);
}

int detailPixelSize()
{
    return atTextScale(kDetailPixelSize);
}

int smallDetailPixelSize()
{
    return atTextScale(kSmallDetailPixelSize);
}

void setCheckFill(std::optional<QColor> fill)
{
    look().checkFill = fill;
}

QColor checkFill(const QPalette &palette)
{
    return look().checkFill.value_or(palette.color(QPalette::Highlight));
}

QColor checkMark(const QPalette &palette)
{
    // Over a fill of the theme's own (black in a light theme): the surface's colour.
    return look().checkFill ? palette.color(QPalette::Base) : palette.color(QPalette::HighlightedText);
}

namespace {
// The primary colour at share over the surface.
QColor tintedSurface(const QPalette &palette, double share)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor tint = palette.color(QPalette::Highlight);
    const auto mix = [share](double b, double t) { return b + (t - b) * share; };
    // A channel of 1.0 tinted with 0.2 at share 0.18 gives 1 - 0.8 * 0.18 = 0.856. The result is
    // opaque, so what lies under the row does not show through.
    return QColor::fromRgbF(float(mix(base.redF(), tint.redF())), float(mix(base.greenF(), tint.greenF())),
                            float(mix(base.blueF(), tint.blueF())));
}
} // namespace

QColor selectedRowFill(const QPalette &palette)
{
    return tintedSurface(palette, 0.18);
}

QColor focusRowFill(const QPalette &palette)
{
    return tintedSurface(palette, 0.08);
}

} // namespace qv::ThemeLook
