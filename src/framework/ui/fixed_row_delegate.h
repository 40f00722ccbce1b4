// A painted row delegate whose rows are all Height pixels tall and as wide as the view; the
// subclass paints.
//
//   class ShareCloudFileWidget : public FixedRowDelegate<72> {
//       Q_OBJECT
//   public:
//       using FixedRowDelegate::FixedRowDelegate;
//       void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const override;
//   };
#pragma once

#include <QStyledItemDelegate>

namespace qv {

template <int Height> class FixedRowDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kRowHeight = Height;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), Height};
    }
};

} // namespace qv
