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

// The window's text scale (1 until the root sets its own): the theme's text sizes and the sizes
// below are multiplied by it.
void setTextScale(double scale);
double textScale();

// A size the design gives in pixels, at the window's text scale.
int atTextScale(int pixels);
// Sizes the design gives in pixels, each named once and read at the window's text scale.
// The large title style: the page header's title, the selection header's count.
inline constexpr int kLargeTitlePixelSize = 22;
int largeTitlePixelSize();
// The small body style: the second line of rows.
inline constexpr int kDetailPixelSize = 12;
int detailPixelSize();
// The folder details' counters, smaller than the second line they sit on.
inline constexpr int kSmallDetailPixelSize = 10;
int smallDetailPixelSize();

// The fill of a ticked check box: a colour of the theme's own, or none for the primary colour.
void setCheckFill(std::optional<QColor> fill);
QColor checkFill(const QPalette &palette);
// The tick drawn over that fill.
QColor checkMark(const QPalette &palette);

// The fill behind a selected row: the primary colour faint over the surface, so the row's text in
// the theme's text colour reads on it in light and dark themes alike.
QColor selectedRowFill(const QPalette &palette);
// The fill behind the row that has the keyboard focus or the pointer: the same tint, fainter, so a
// focused row is told apart from a selected one. Every kind of row uses these two.
QColor focusRowFill(const QPalette &palette);

} // namespace qv::ThemeLook
