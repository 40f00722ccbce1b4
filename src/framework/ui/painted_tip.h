// Tooltips of controls a delegate paints inside a row: no widget is there to carry one, so the
// delegate answers the view's tooltip event with the tip of what lies under the pointer.
//
//   bool Delegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, ...) {
//       return showPaintedTip(event, view, {saveArea, i18n(u"保存分享"_s)});
//   }
#pragma once

#include <QRect>
#include <QString>

class QAbstractItemView;
class QHelpEvent;

namespace qv {

// A tooltip of a control painted in a row: over area (viewport coordinates) the view shows text.
struct PaintedTip {
    QRect area;
    QString text;
};

// Answers a tooltip event that a view handed to its delegate (QAbstractItemDelegate::helpEvent):
// shows the tip of the control under the pointer, or hides any tip elsewhere. True when a tip was
// shown.
bool showPaintedTip(QHelpEvent *event, QAbstractItemView *view, const PaintedTip &tip);

} // namespace qv
