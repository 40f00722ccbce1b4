#include "framework/ui/uniform_list_view.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace qv {

UniformListView::UniformListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
}

bool UniformListView::uniform() const
{
    return model() && uniformItemSizes() && viewMode() == ListMode && flow() == TopToBottom && !isWrapping()
        && !gridSize().isValid() && spacing() == 0 && verticalScrollMode() == ScrollPerPixel;
}

int UniformListView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QModelIndex UniformListView::rowIndex(int row) const
{
    return model()->index(row, modelColumn(), rootIndex());
}

int UniformListView::rowHeight() const
{
    if (m_rowHeight <= 0 && rows() > 0 && itemDelegate()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = rowIndex(0);
        m_rowHeight = std::max(1, itemDelegateForIndex(first)->sizeHint(option, first).height());
    }
    return m_rowHeight;
}

QRect UniformListView::visualRect(const QModelIndex &index) const
{
    if (!uniform())
        return QListView::visualRect(index);
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    const int h = rowHeight();
    return {-horizontalOffset(), index.row() * h - verticalOffset(), viewport()->width(), h};
}

QModelIndex UniformListView::indexAt(const QPoint &point) const
{
    if (!uniform())
        return QListView::indexAt(point);
    const int h = rowHeight();
    const int y = point.y() + verticalOffset();
    if (h <= 0 || y < 0 || point.x() < 0 || point.x() >= viewport()->width() || y / h >= rows())
        return {};
    return rowIndex(y / h);
}

void UniformListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!uniform()) {
        QListView::scrollTo(index, hint);
        return;
    }
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int h = rowHeight();
    const int top = index.row() * h;
    const int height = viewport()->height();
    int value = verticalScrollBar()->value();
    switch (hint) {
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (top + h > value + height)
            value = top + h - height;
        break;
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + h - height;
        break;
    case PositionAtCenter:
        value = top + h / 2 - height / 2;
        break;
    }
    verticalScrollBar()->setValue(value);
    viewport()->update(visualRect(index));
}

void UniformListView::doItemsLayout()
{
    if (!uniform()) {
        QListView::doItemsLayout();
        return;
    }
    // A new model, order or font may change the row height: measure again.
    m_rowHeight = 0;
    QAbstractItemView::doItemsLayout();
}

void UniformListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (!uniform()) {
        QListView::rowsInserted(parent, start, end);
        return;
    }
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent == rootIndex()) {
        updateGeometries();
        viewport()->update();
    }
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (!uniform()) {
        QListView::rowsAboutToBeRemoved(parent, start, end);
        return;
    }
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still counted here; the scroll range follows on the next turn.
    scheduleDelayedItemsLayout();
}

void UniformListView::updateGeometries()
{
    if (!uniform()) {
        QListView::updateGeometries();
        return;
    }
    const int h = rowHeight();
    const int height = viewport()->height();
    verticalScrollBar()->setSingleStep(std::max(1, h));
    verticalScrollBar()->setPageStep(height);
    verticalScrollBar()->setRange(0, std::max(0, rows() * h - height));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

int UniformListView::verticalOffset() const
{
    return uniform() ? verticalScrollBar()->value() : QListView::verticalOffset();
}

int UniformListView::horizontalOffset() const
{
    return uniform() ? 0 : QListView::horizontalOffset();
}

void UniformListView::scrollContentsBy(int dx, int dy)
{
    if (!uniform()) {
        QListView::scrollContentsBy(dx, dy);
        return;
    }
    viewport()->scroll(dx, dy);
}

QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (!uniform())
        return QListView::moveCursor(action, modifiers);
    const int n = rows();
    if (n == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return rowIndex(0);
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight()));
    int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = n - 1;
        break;
    default:
        break;
    }
    return rowIndex(std::clamp(row, 0, n - 1));
}

void UniformListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!uniform()) {
        QListView::setSelection(rect, command);
        return;
    }
    if (!selectionModel())
        return;
    const int h = rowHeight();
    const int n = rows();
    const QRect r = rect.normalized();
    if (h <= 0 || n == 0)
        return;
    const int first = std::clamp((r.top() + verticalOffset()) / h, 0, n - 1);
    const int last = std::clamp((r.bottom() + verticalOffset()) / h, 0, n - 1);
    selectionModel()->select(QItemSelection(rowIndex(first), rowIndex(last)), command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection &selection) const
{
    if (!uniform())
        return QListView::visualRegionForSelection(selection);
    QRegion region;
    const int h = rowHeight();
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        region +=
            QRect(0, range.top() * h - verticalOffset(), viewport()->width(), (range.bottom() - range.top() + 1) * h);
    }
    return region & viewport()->rect();
}

QSize UniformListView::viewportSizeHint() const
{
    if (!uniform())
        return QListView::viewportSizeHint();
    return {viewport()->width(), rows() * rowHeight()};
}

void UniformListView::paintEvent(QPaintEvent *event)
{
    if (!uniform()) {
        QListView::paintEvent(event);
        return;
    }
    const int n = rows();
    const int h = rowHeight();
    if (n == 0 || h <= 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state;
    const QRect area = event->rect();
    const int first = std::clamp((area.top() + verticalOffset()) / h, 0, n - 1);
    const int last = std::clamp((area.bottom() + verticalOffset()) / h, 0, n - 1);
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QModelIndex hover =
        viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = rowIndex(row);
        option.rect = visualRect(index);
        option.state = base;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (!(model()->flags(index) & Qt::ItemIsEnabled))
            option.state &= ~QStyle::State_Enabled;
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        if (index == hover)
            option.state |= QStyle::State_MouseOver;
        else
            option.state &= ~QStyle::State_MouseOver;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

} // namespace qv
