// The trailing control at the end of a list row, painted one way on every list: "⋯" for the
// row's more action, or a round check while the list is selecting (filled in the primary colour
// when the row is selected). Colours come from the palette the row is painted with.
//
//   const QRect tail(r.right() - kRowTrailingWidth, r.top(), kRowTrailingWidth, r.height());
//   paintRowTrailing(painter, tail, RowTrailing::check, option.palette, /*selected*/ true);
#pragma once

#include <QRect>

class QPainter;
class QPalette;

namespace qv {

// What the trailing part of a row shows.
enum class RowTrailing { none, more, check };

// The width of the trailing part, at the row's right end; a press there acts on the control.
inline constexpr int kRowTrailingWidth = 48;

// enabled: a more action that does nothing now is painted in the disabled text colour.
void paintRowTrailing(QPainter *painter, const QRect &area, RowTrailing kind, const QPalette &palette, bool selected,
                      bool enabled = true);

} // namespace qv
