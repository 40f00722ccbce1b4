#include "framework/ui/theme_look.h"

#include <algorithm>

namespace qv::ThemeLook {

namespace {
struct Look {
    double titlePixelSize = 16;
    int titleWeight = 500;
    std::optional<QColor> checkFill;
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
    base.setPixelSize(std::max(1, qRound(look().titlePixelSize)));
    base.setWeight(QFont::Weight(std::clamp(look().titleWeight, 1, 1000)));
    return base;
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

QColor selectedRowFill(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor tint = palette.color(QPalette::Highlight);
    constexpr double share = 0.18;
    const auto mix = [](double b, double t) { return b + (t - b) * share; };
    return QColor::fromRgbF(float(mix(base.redF(), tint.redF())), float(mix(base.greenF(), tint.greenF())),
                            float(mix(base.blueF(), tint.blueF())));
}

} // namespace qv::ThemeLook
