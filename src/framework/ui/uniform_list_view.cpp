#include "framework/ui/uniform_list_view.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace qv {

UniformListView::UniformListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
}

bool UniformListView::uniformRows() const
{
    return model() && uniformItemSizes() && viewMode() == ListMode && flow() == TopToBottom && !isWrapping()
        && !gridSize().isValid() && spacing() == 0 && verticalScrollMode() == ScrollPerPixel;
}

bool UniformListView::uniformGrid() const
{
    return model() && uniformItemSizes() && viewMode() == IconMode && flow() == LeftToRight && isWrapping()
        && gridSize().isValid() && spacing() == 0 && movement() == Static && verticalScrollMode() == ScrollPerPixel
        && !isRightToLeft() && gridColumns() > 0; // a cell wider than the view scrolls sideways
}

int UniformListView::gridColumns() const
{
    // As QListView wraps a grid: the room a vertical scroll bar may take is kept free whether
    // the bar shows or not, so the columns do not change when it comes.
    int room = maximumViewportSize().width();
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return (room - 1) / std::max(1, gridSize().width());
}

int UniformListView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QModelIndex UniformListView::rowIndex(int row) const
{
    return model()->index(row, modelColumn(), rootIndex());
}

UniformListView::Cells UniformListView::cells() const
{
    if (m_itemSize.isEmpty() && rows() > 0 && itemDelegate()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = rowIndex(0);
        m_itemSize = itemDelegateForIndex(first)->sizeHint(option, first).expandedTo(QSize(1, 1));
    }
    Cells c;
    if (!uniformGrid()) {
        c.width = viewport()->width();
        c.height = m_itemSize.height();
        c.item = QSize(c.width, c.height);
        return c;
    }
    const QSize grid = gridSize();
    c.columns = std::max(1, gridColumns());
    c.width = grid.width();
    c.height = grid.height();
    c.item = m_itemSize;
    return c;
}

QRect UniformListView::rowRect(int row, const Cells &c) const
{
    return {(row % c.columns) * c.width - horizontalOffset(), (row / c.columns) * c.height - verticalOffset(),
            c.item.width(), c.item.height()};
}

QRect UniformListView::visualRect(const QModelIndex &index) const
{
    if (!uniform())
        return QListView::visualRect(index);
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    return rowRect(index.row(), cells());
}

QModelIndex UniformListView::indexAt(const QPoint &point) const
{
    if (!uniform())
        return QListView::indexAt(point);
    const Cells c = cells();
    const int y = point.y() + verticalOffset();
    if (c.height <= 0 || c.width <= 0 || y < 0 || point.x() < 0)
        return {};
    const int column = point.x() / c.width;
    const int row = y / c.height * c.columns + column;
    if (column >= c.columns || row >= rows() || !rowRect(row, c).contains(point))
        return {};
    return rowIndex(row);
}

void UniformListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!uniform()) {
        QListView::scrollTo(index, hint);
        return;
    }
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const Cells c = cells();
    const int top = index.row() / c.columns * c.height;
    const int h = c.item.height();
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
    // A new model, order, font or grid may change the size of a row: measure again.
    m_itemSize = QSize();
    QAbstractItemView::doItemsLayout();
}

void UniformListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (!uniform() || !topLeft.isValid() || topLeft.parent() != rootIndex()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Every row has the size of the first one: only a change of that size lays the rows out again.
    if (topLeft.row() == 0 && !m_itemSize.isEmpty() && itemDelegate()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = rowIndex(0);
        if (itemDelegateForIndex(first)->sizeHint(option, first).expandedTo(QSize(1, 1)) != m_itemSize) {
            QListView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
    }
    // A few rows: each one repainted where it is on screen. More than a screenful: the viewport.
    const Cells c = cells();
    const int screenful = (viewport()->height() / std::max(1, c.height) + 2) * c.columns;
    if (topLeft == bottomRight || bottomRight.row() - topLeft.row() >= screenful) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex index = rowIndex(row);
        QAbstractItemView::dataChanged(index, index, roles);
    }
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
    const Cells c = cells();
    const int lines = (rows() + c.columns - 1) / c.columns;
    const int height = viewport()->height();
    verticalScrollBar()->setSingleStep(std::max(1, c.item.height()));
    verticalScrollBar()->setPageStep(height);
    verticalScrollBar()->setRange(0, std::max(0, lines * c.height - height));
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
    const Cells c = cells();
    const int page = std::max(1, viewport()->height() / std::max(1, c.height)) * c.columns;
    int row = current.row();
    switch (action) {
    case MoveUp:
        row -= c.columns;
        break;
    case MoveDown:
        row += c.columns;
        break;
    case MovePrevious:
        --row;
        break;
    case MoveNext:
        ++row;
        break;
    case MoveLeft:
        if (c.columns > 1)
            --row;
        break;
    case MoveRight:
        if (c.columns > 1)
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
    const Cells c = cells();
    const int n = rows();
    const QRect r = rect.normalized();
    if (c.height <= 0 || c.width <= 0 || n == 0)
        return;
    const int lines = (n + c.columns - 1) / c.columns;
    const int firstLine = std::clamp((r.top() + verticalOffset()) / c.height, 0, lines - 1);
    const int lastLine = std::clamp((r.bottom() + verticalOffset()) / c.height, 0, lines - 1);
    const int firstColumn = std::clamp(r.left() / c.width, 0, c.columns - 1);
    const int lastColumn = std::clamp(r.right() / c.width, 0, c.columns - 1);
    QItemSelection picked;
    if (firstColumn == 0 && lastColumn == c.columns - 1) {
        picked.select(rowIndex(firstLine * c.columns), rowIndex(std::min(n - 1, lastLine * c.columns + lastColumn)));
    } else {
        for (int line = firstLine; line <= lastLine; ++line) {
            const int first = line * c.columns + firstColumn;
            if (first < n)
                picked.select(rowIndex(first), rowIndex(std::min(n - 1, line * c.columns + lastColumn)));
        }
    }
    selectionModel()->select(picked, command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection &selection) const
{
    if (!uniform())
        return QListView::visualRegionForSelection(selection);
    const Cells c = cells();
    const int n = rows();
    if (c.height <= 0 || n == 0)
        return {};
    // Only the rows on screen can show.
    const int shownFirst = std::clamp(verticalOffset() / c.height * c.columns, 0, n - 1);
    const int shownLast =
        std::clamp(((verticalOffset() + viewport()->height()) / c.height + 1) * c.columns - 1, 0, n - 1);
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int first = std::max(range.top(), shownFirst), last = std::min(range.bottom(), shownLast);
        if (c.columns == 1 && first <= last) {
            const QRect top = rowRect(first, c);
            region += QRect(top.left(), top.top(), top.width(), (last - first + 1) * c.height);
            continue;
        }
        for (int row = first; row <= last; ++row)
            region += rowRect(row, c);
    }
    return region & viewport()->rect();
}

QSize UniformListView::viewportSizeHint() const
{
    if (!uniform())
        return QListView::viewportSizeHint();
    const Cells c = cells();
    const int lines = (rows() + c.columns - 1) / c.columns;
    return {uniformGrid() ? c.columns * c.width : viewport()->width(), lines * c.height};
}

void UniformListView::paintEvent(QPaintEvent *event)
{
    if (!uniform()) {
        QListView::paintEvent(event);
        return;
    }
    const int n = rows();
    const Cells c = cells();
    if (n == 0 || c.height <= 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state;
    const QRect area = event->rect();
    const int lines = (n + c.columns - 1) / c.columns;
    const int firstLine = std::clamp((area.top() + verticalOffset()) / c.height, 0, lines - 1);
    const int lastLine = std::clamp((area.bottom() + verticalOffset()) / c.height, 0, lines - 1);
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QModelIndex hover =
        viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
    const int last = std::min(n - 1, (lastLine + 1) * c.columns - 1);
    for (int row = firstLine * c.columns; row <= last; ++row) {
        const QModelIndex index = rowIndex(row);
        option.rect = rowRect(row, c);
        if (!option.rect.intersects(area))
            continue;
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
