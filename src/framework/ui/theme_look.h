// What rows and controls below the theme take from it: the theme sets these when it is applied
// (sizes already at the window's text scale), and they read them as they paint.
//
//   painter->setFont(ThemeLook::mediumTitle(option.font));
//   painter->setBrush(ThemeLook::checkFill(option.palette));
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include <optional>

namespace qv::ThemeLook {

// The medium title style: size in pixels and weight (16 pixels, medium weight until a theme
// says otherwise).
void setMediumTitle(double pixelSize, int weight);
// base in the medium title's size and weight (its family and other settings kept).
QFont mediumTitle(QFont base);

// The large title style's size in pixels: the page header's title, the selection header's count.
inline constexpr int kLargeTitlePixelSize = 22;

// The fill of a ticked check box: a colour of the theme's own, or none for the primary colour.
void setCheckFill(std::optional<QColor> fill);
QColor checkFill(const QPalette &palette);
// The tick drawn over that fill.
QColor checkMark(const QPalette &palette);

// The fill behind a selected (or focused) row: the primary colour faint over the surface, so the
// row's text in the theme's text colour reads on it in light and dark themes alike.
QColor selectedRowFill(const QPalette &palette);

} // namespace qv::ThemeLook
