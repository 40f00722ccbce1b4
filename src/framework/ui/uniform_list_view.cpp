/*
 * Places the rows of a list view by arithmetic instead of keeping a layout item for each. Rows or
 * grid cells of one size are multiples of the first row's size hint; rows of varying height are
 * looked up in m_tops, the running sum of their heights, which measure() extends on demand.
 * cells() gathers the geometry and brings m_tops up to date, so it comes before the line helpers.
 * From the signal before a change of rows until the tops are adjusted, m_changing stops measuring,
 * because model and tops disagree. Where placed() is false, the overrides leave the work to
 * QListView.
 */
#include "framework/ui/uniform_list_view.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace qv {

// Varying heights are opted into by turning this property off again; varyingRows() requires it to
// be off.
UniformListView::UniformListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
}

// Each condition rules out something the arithmetic does not model, such as gaps, wrapping or
// hidden scroll units. Since scrolling is per pixel, the scroll bar's value can serve directly as
// the offset in pixels.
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

bool UniformListView::varyingRows() const
{
    return model() && !uniformItemSizes() && viewMode() == ListMode && flow() == TopToBottom && !isWrapping()
        && !gridSize().isValid() && spacing() == 0 && verticalScrollMode() == ScrollPerPixel && !isRightToLeft();
}

int UniformListView::gridColumns() const
{
    // As QListView wraps a grid: the room a vertical scroll bar may take is kept free whether
    // the bar shows or not, so the columns do not change when it comes.
    int room = maximumViewportSize().width();
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    // One pixel less than the room, so cells that would fill it exactly wrap earlier: 400 pixels
    // of room and cells of 100 give 399 / 100 = 3 columns, not 4.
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

// The snapshot the other helpers take as c. It is const but fills the caches m_itemSize and
// m_tops, so even a question from painting may call the delegate's sizeHint.
UniformListView::Cells UniformListView::cells() const
{
    if (varyingRows()) {
        measure();
        Cells c;
        // Height and item size have no single value here; callers get them per line from lineTop
        // and lineHeight.
        c.width = viewport()->width();
        return c;
    }
    // Asked once and kept until doItemsLayout clears it. Raising the hint to at least 1 by 1 keeps
    // isEmpty() from asking again each time. With no rows the size stays empty, which is why
    // callers test c.height <= 0.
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
    const int line = row / c.columns;
    const int width = varyingRows() ? c.width : c.item.width();
    return {(row % c.columns) * c.width - horizontalOffset(), lineTop(line, c) - verticalOffset(), width,
            lineHeight(line, c)};
}

int UniformListView::lines(const Cells &c) const
{
    // Rounded up, so a last line that is partly filled counts: 7 rows in 3 columns make (7 + 2) /
    // 3 = 3 lines, and no rows make 0.
    return (rows() + c.columns - 1) / c.columns;
}

int UniformListView::lineTop(int line, const Cells &c) const
{
    if (!varyingRows())
        return line * c.height;
    // m_tops has one entry more than there are measured rows, the last being the bottom of the
    // last one. It is never empty, so a line past the end yields that bottom.
    return m_tops[std::size_t(std::clamp(line, 0, int(m_tops.size()) - 1))];
}

int UniformListView::lineHeight(int line, const Cells &c) const
{
    if (!varyingRows())
        return c.item.height();
    if (line < 0 || line + 1 >= int(m_tops.size()))
        return 0;
    return m_tops[std::size_t(line) + 1] - m_tops[std::size_t(line)];
}

int UniformListView::lineAt(int y, const Cells &c) const
{
    if (y < 0)
        return -1;
    if (!varyingRows())
        return c.height > 0 ? y / c.height : 0;
    // The last top at or above y; the bottom of the last row counts as the line after it.
    return int(std::upper_bound(m_tops.begin(), m_tops.end(), y) - m_tops.begin()) - 1;
}

int UniformListView::contentHeight(const Cells &c) const
{
    return varyingRows() ? m_tops.back() : lines(c) * c.height;
}

// Extends m_tops to the model's row count, measuring only rows not yet in it: with tops 0, 40, 100
// and four rows, rows 2 and 3 are asked.
void UniformListView::measure() const
{
    // During a change the model's count may not match the tops, and measuring would record heights
    // under the wrong rows.
    if (m_changing || !itemDelegate())
        return;
    const int width = viewport()->width();
    // A delegate may wrap its text, so heights hold only for the width and font they were measured
    // with.
    if (width != m_measuredWidth || font() != m_measuredFont) {
        m_tops.assign(1, 0);
        m_measuredWidth = width;
        m_measuredFont = font();
    }
    const int n = rows();
    if (int(m_tops.size()) - 1 > n) // rows went without a signal: measure them all again
        m_tops.assign(1, 0);
    if (int(m_tops.size()) - 1 == n)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = int(m_tops.size()) - 1; row < n; ++row)
        m_tops.push_back(m_tops.back() + measureRow(row, option));
}

int UniformListView::measureRow(int row, const QStyleOptionViewItem &option) const
{
    const QModelIndex index = rowIndex(row);
    // A negative hint counts as 0, since lineAt searches m_tops by halving and needs it never to
    // decrease.
    return std::max(0, itemDelegateForIndex(index)->sizeHint(option, index).height());
}

void UniformListView::forgetHeights()
{
    m_tops.assign(1, 0);
    // Dropped together with the tops: there is nothing left for the next layout to keep.
    m_keepTops = false;
}

void UniformListView::setModel(QAbstractItemModel *model)
{
    // Without this, a model that has been replaced but still lives would go on altering the tops
    // of its successor.
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    // Done before the base class takes the model, as it may ask for positions that the old tops
    // would answer wrongly.
    forgetHeights();
    m_changing = false;
    QListView::setModel(model);
    if (!model)
        return;
    // Moves and a new order place rows elsewhere: their tops are measured again. Removals shift
    // the tops once the rows have gone.
    m_modelConnections = {
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { forgetHeights(); }),
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { forgetHeights(); }),
        connect(model, &QAbstractItemModel::modelReset, this,
                [this] {
                    // A reset replaces whatever change was under way; left set, the flag would
                    // keep measure() from ever filling the tops.
                    m_changing = false;
                    forgetHeights();
                }),
        connect(
            model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &parent) { m_changing = m_changing || (parent == rootIndex() && varyingRows()); }),
        connect(model, &QAbstractItemModel::rowsRemoved, this, &UniformListView::rowsRemovedFromModel),
    };
}

// Takes the removed rows out of m_tops without measuring the others again. It acts only when
// rowsAboutToBeRemoved has set m_changing, that is for varying rows directly under the root.
void UniformListView::rowsRemovedFromModel(const QModelIndex &parent, int start, int end)
{
    if (!m_changing || parent != rootIndex())
        return;
    m_changing = false;
    const int measured = int(m_tops.size()) - 1;
    if (end >= measured) {
        // The removal reaches past the measured rows, so only those before start remain known:
        // tops 0, 40, 100 less rows 1 to 5 become 0, 40.
        m_tops.resize(std::size_t(std::min(start, measured)) + 1);
        return;
    }
    // Tops 0, 40, 100, 130, 180 less rows 1 and 2: gone is 130 - 40 = 90, the entries 100 and 130
    // are erased, and 180 moves up to 90, leaving 0, 40, 90. The height must be read before the
    // erase shifts the entries.
    const int gone = m_tops[std::size_t(end) + 1] - m_tops[std::size_t(start)];
    m_tops.erase(m_tops.begin() + start + 1, m_tops.begin() + end + 2);
    for (std::size_t i = std::size_t(start) + 1; i < m_tops.size(); ++i)
        m_tops[i] -= gone;
}

QRect UniformListView::visualRect(const QModelIndex &index) const
{
    if (!placed())
        return QListView::visualRect(index);
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    return rowRect(index.row(), cells());
}

QModelIndex UniformListView::indexAt(const QPoint &point) const
{
    if (!placed())
        return QListView::indexAt(point);
    const Cells c = cells();
    const int y = point.y() + verticalOffset();
    if ((!varyingRows() && c.height <= 0) || c.width <= 0 || y < 0 || point.x() < 0)
        return {};
    const int column = point.x() / c.width;
    const int line = lineAt(y, c);
    const int row = line * c.columns + column;
    // The column test keeps a point right of the last column from landing on the next line's first
    // row. The rectangle test refuses the gap around an item smaller than its cell.
    if (column >= c.columns || line < 0 || row >= rows() || !rowRect(row, c).contains(point))
        return {};
    return rowIndex(row);
}

void UniformListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!placed()) {
        QListView::scrollTo(index, hint);
        return;
    }
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const Cells c = cells();
    const int top = lineTop(index.row() / c.columns, c);
    const int h = lineHeight(index.row() / c.columns, c);
    const int height = viewport()->height();
    int value = verticalScrollBar()->value();
    // With a viewport of 400, a row at 500 of height 50 and the bar at 0, EnsureVisible scrolls to
    // 150 and PositionAtCenter to 325. Values outside the range need no check, because the scroll
    // bar limits them.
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
    // After the bar has moved, since visualRect depends on the new offset.
    viewport()->update(visualRect(index));
}

void UniformListView::doItemsLayout()
{
    if (!placed()) {
        QListView::doItemsLayout();
        return;
    }
    // A new model, order, font or grid may change the size of a row: measure again (but a
    // removal has shifted the tops already).
    m_itemSize = QSize();
    // The flag holds for one layout only: exchange clears it, so a later layout measures again.
    if (!std::exchange(m_keepTops, false))
        m_tops.assign(1, 0);
    // Goes past QListView to its base, so no layout of single items is built.
    QAbstractItemView::doItemsLayout();
}

void UniformListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (!placed() || !topLeft.isValid() || topLeft.parent() != rootIndex()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (varyingRows() && !m_changing) {
        // The changed rows that are measured are measured again; a new height moves the rows
        // under it.
        measure();
        // m_tops has one entry more than measured rows, so size - 2 is the last measured row.
        // Changed rows beyond it are measured when first needed.
        const int last = std::min(bottomRight.row(), int(m_tops.size()) - 2);
        if (topLeft.row() <= last) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const int oldEnd = m_tops[std::size_t(last) + 1];
            bool moved = false;
            for (int row = topLeft.row(); row <= last; ++row) {
                const std::size_t i = std::size_t(row);
                // m_tops[i] already holds the new bottom of the row before, so heights add up
                // along the loop. Tops 0, 40, 80, 120 with row 1 grown to 60 give a bottom of 100;
                // the shift of 20 then moves 120 to 140.
                const int bottom = m_tops[i] + measureRow(row, option);
                moved = moved || bottom != m_tops[i + 1];
                m_tops[i + 1] = bottom;
            }
            if (moved) {
                const int shift = m_tops[std::size_t(last) + 1] - oldEnd;
                for (std::size_t i = std::size_t(last) + 2; i < m_tops.size(); ++i)
                    m_tops[i] += shift;
                // Rows below have moved too, so repainting the changed ones would not do: the
                // scroll range is set anew and the whole viewport drawn.
                updateGeometries();
                viewport()->update();
                return;
            }
        }
    }
    // Every row has the size of the first one: only a change of that size lays the rows out again.
    if (uniform() && topLeft.row() == 0 && !m_itemSize.isEmpty() && itemDelegate()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = rowIndex(0);
        // Raised to 1 by 1 as in cells(), or an empty hint would differ from the cached size at
        // every change.
        if (itemDelegateForIndex(first)->sizeHint(option, first).expandedTo(QSize(1, 1)) != m_itemSize) {
            QListView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
    }
    // A few rows: each one repainted where it is on screen. More than a screenful: the viewport.
    const Cells c = cells();
    // The extra 2 allow for lines cut at the top and bottom: a height of 600 with rows of 48 gives
    // 12 + 2 = 14.
    const int screenful = varyingRows()
        ? lineAt(verticalOffset() + viewport()->height(), c) - lineAt(verticalOffset(), c) + 2
        : (viewport()->height() / std::max(1, c.height) + 2) * c.columns;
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
    // The flag is cleared before any geometry is asked for, since measure() does nothing while it
    // is set. Insertions under another parent leave it alone.
    const bool measuring = parent == rootIndex() && std::exchange(m_changing, false);
    if (!placed()) {
        QListView::rowsInserted(parent, start, end);
        return;
    }
    if (measuring && varyingRows()) {
        // Rows put in among the rows measured are measured now, the rows under them move down;
        // rows after the last one measured are measured when asked for.
        const int measured = int(m_tops.size()) - 1;
        if (start < measured) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            std::vector<int> tops;
            tops.reserve(std::size_t(end - start + 1));
            // Tops 0, 40, 100 with a row of 30 put in at 1: the new bottom is 70, placed after 40,
            // and the old 100 moves down by 30, giving 0, 40, 70, 130.
            int y = m_tops[std::size_t(start)];
            for (int row = start; row <= end; ++row)
                tops.push_back(y += measureRow(row, option));
            const int shift = y - m_tops[std::size_t(start)];
            m_tops.insert(m_tops.begin() + start + 1, tops.begin(), tops.end());
            for (std::size_t i = std::size_t(end) + 2; i < m_tops.size(); ++i)
                m_tops[i] += shift;
        }
    }
    // Called once the tops match the model again, as the base class may ask where rows are.
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent == rootIndex()) {
        updateGeometries();
        viewport()->update();
    }
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (!placed()) {
        QListView::rowsAboutToBeRemoved(parent, start, end);
        return;
    }
    // Runs before m_changing is set: the rows are still in the model, so positions asked for here
    // can still be measured.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    if (parent == rootIndex() && varyingRows()) {
        // The tops still count the rows until they have gone (rowsRemovedFromModel); the layout
        // of the next turn keeps the tops shifted then.
        m_changing = true;
        // Tells the layout scheduled below that rowsRemovedFromModel has adjusted the tops, so
        // removing one row does not measure all the others again.
        m_keepTops = true;
    }
    // The rows are still counted here; the scroll range follows on the next turn.
    scheduleDelayedItemsLayout();
}

void UniformListView::updateGeometries()
{
    if (!placed()) {
        QListView::updateGeometries();
        return;
    }
    const Cells c = cells();
    const int height = viewport()->height();
    // An arrow click moves by the first line's height, at least 1 when there are no rows or that
    // row has no height.
    verticalScrollBar()->setSingleStep(std::max(1, lineHeight(0, c)));
    verticalScrollBar()->setPageStep(height);
    // The range ends where the last line touches the viewport's bottom: content of 1000 in a
    // viewport of 400 scrolls up to 600, and shorter content not at all.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight(c) - height));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

int UniformListView::verticalOffset() const
{
    return placed() ? verticalScrollBar()->value() : QListView::verticalOffset();
}

int UniformListView::horizontalOffset() const
{
    return placed() ? 0 : QListView::horizontalOffset();
}

void UniformListView::scrollContentsBy(int dx, int dy)
{
    if (!placed()) {
        QListView::scrollContentsBy(dx, dy);
        return;
    }
    // Moves the pixels already drawn, so only the strip uncovered has to be painted.
    viewport()->scroll(dx, dy);
}

QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (!placed())
        return QListView::moveCursor(action, modifiers);
    const int n = rows();
    if (n == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return rowIndex(0);
    const Cells c = cells();
    int row = current.row();
    // A page: the lines a viewport's height away from the current one.
    const int line = row / c.columns;
    const int pageDown = varyingRows() ? std::max(1, lineAt(lineTop(line, c) + viewport()->height(), c) - line)
                                       : std::max(1, viewport()->height() / std::max(1, c.height));
    // Has its own count because the rows above may differ in height from those below. Near the top
    // lineAt gives -1, and the clamp at the end turns the overshoot into row 0.
    const int pageUp =
        varyingRows() ? std::max(1, line - lineAt(lineTop(line, c) - viewport()->height(), c)) : pageDown;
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
        // In a single column left and right keep the current row.
        if (c.columns > 1)
            --row;
        break;
    case MoveRight:
        if (c.columns > 1)
            ++row;
        break;
    case MovePageUp:
        row -= pageUp * c.columns;
        break;
    case MovePageDown:
        row += pageDown * c.columns;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = n - 1;
        break;
    }
    // Overshooting lands on the first or last row rather than staying put: in 7 rows of 3 columns,
    // down from row 5 aims at 8 and goes to 6.
    return rowIndex(std::clamp(row, 0, n - 1));
}

// Selects the cells a rectangle in viewport coordinates touches, gaps around items included. Parts
// outside the content are drawn to the nearest line or column, so a rectangle below the last row
// picks that row.
void UniformListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!placed()) {
        QListView::setSelection(rect, command);
        return;
    }
    if (!selectionModel())
        return;
    const Cells c = cells();
    const int n = rows();
    const QRect r = rect.normalized();
    // Without rows the clamps below would have an upper limit of -1 under a lower one of 0, which
    // std::clamp does not allow.
    if ((!varyingRows() && c.height <= 0) || c.width <= 0 || n == 0)
        return;
    const int count = lines(c);
    const int firstLine = std::clamp(lineAt(r.top() + verticalOffset(), c), 0, count - 1);
    const int lastLine = std::clamp(lineAt(r.bottom() + verticalOffset(), c), 0, count - 1);
    const int firstColumn = std::clamp(r.left() / c.width, 0, c.columns - 1);
    const int lastColumn = std::clamp(r.right() / c.width, 0, c.columns - 1);
    QItemSelection picked;
    // Across the full width the rows are consecutive and one range covers them, as is the case for
    // any single column list.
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
    if (!placed())
        return QListView::visualRegionForSelection(selection);
    const Cells c = cells();
    const int n = rows();
    if ((!varyingRows() && c.height <= 0) || n == 0)
        return {};
    // Only the rows on screen can show.
    const int shownFirst = std::clamp(lineAt(verticalOffset(), c) * c.columns, 0, n - 1);
    // One line more than the one at the viewport's bottom edge, less one row, reaches the end of
    // that line in a grid. The limits keep the cost to a screenful however many rows are selected.
    const int shownLast =
        std::clamp((lineAt(verticalOffset() + viewport()->height(), c) + 1) * c.columns - 1, 0, n - 1);
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int first = std::max(range.top(), shownFirst), last = std::min(range.bottom(), shownLast);
        if (c.columns == 1 && first <= last) {
            const QRect top = rowRect(first, c);
            // Rows of one column touch each other, so a single rectangle covers the range.
            // bottom() is the last pixel inside, hence the + 1: from 40 to 119 is a height of 80.
            region += QRect(top.left(), top.top(), top.width(), rowRect(last, c).bottom() - top.top() + 1);
            continue;
        }
        for (int row = first; row <= last; ++row)
            region += rowRect(row, c);
    }
    return region & viewport()->rect();
}

QSize UniformListView::viewportSizeHint() const
{
    if (!placed())
        return QListView::viewportSizeHint();
    const Cells c = cells();
    return {uniformGrid() ? c.columns * c.width : viewport()->width(), contentHeight(c)};
}

// Paints only the lines the event's area touches, through one option reused for all rows. Whatever
// depends on the row, its rectangle and state, must therefore be set anew on each turn.
void UniformListView::paintEvent(QPaintEvent *event)
{
    if (!placed()) {
        QListView::paintEvent(event);
        return;
    }
    const int n = rows();
    const Cells c = cells();
    if (n == 0 || (!varyingRows() && c.height <= 0))
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state;
    const QRect area = event->rect();
    const int count = lines(c);
    const int firstLine = std::clamp(lineAt(area.top() + verticalOffset(), c), 0, count - 1);
    const int lastLine = std::clamp(lineAt(area.bottom() + verticalOffset(), c), 0, count - 1);
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    // Found once from the pointer's present position and then compared per row, instead of testing
    // each row's rectangle.
    const QModelIndex hover =
        viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
    const int last = std::min(n - 1, (lastLine + 1) * c.columns - 1);
    for (int row = firstLine * c.columns; row <= last; ++row) {
        const QModelIndex index = rowIndex(row);
        option.rect = rowRect(row, c);
        // The lines are taken whole, so in a grid some of their cells can lie left or right of the
        // area.
        if (!option.rect.intersects(area))
            continue;
        // Starts from the view's own state again, or the selection and focus of one row would
        // carry over to the next.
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
