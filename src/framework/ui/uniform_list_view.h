// A list view for rows of one height, or a grid of cells of one size (icon mode, wrapping left to
// right through a grid size). Where a row is, and which rows a rectangle meets, follow from the
// row number, so a page inserted at either end of 100,000 rows, or a frame drawn at the bottom,
// costs what it costs at 30 rows; QListView places every row again after each insert.
// A change of data repaints the rows changed that are on screen; QListView lays every row out
// and repaints the whole viewport after any change.
// Rows of their own heights (a list without uniform item sizes) are measured once each and kept
// as the tops of the rows: a page appended measures its own rows only, a page inserted or rows
// removed shift the tops after them, and a row is found by a binary search over the tops.
// QListView measures every row again after each insert. A new width, font, order or model
// measures every row again.
// Free movement, spacing and other flows keep QListView's layout.
#pragma once

#include <QListView>

#include <vector>

namespace qv {

class UniformListView : public QListView
{
    Q_OBJECT
public:
    explicit UniformListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void setModel(QAbstractItemModel *model) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void updateGeometries() override;
    int verticalOffset() const override;
    int horizontalOffset() const override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    QSize viewportSizeHint() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Rows go in lines of columns cells, each width × height, the item at the cell's top left
    // taking item (a list: one full-width cell a line, the item filling it).
    struct Cells {
        int columns = 1;
        int width = 0;
        int height = 0;
        QSize item;
    };
    bool uniformRows() const;
    bool uniformGrid() const;
    bool varyingRows() const;
    int gridColumns() const;
    bool uniform() const { return uniformRows() || uniformGrid(); }
    // Rows placed by this view rather than by QListView.
    bool placed() const { return uniform() || varyingRows(); }
    Cells cells() const;
    int rows() const;
    QModelIndex rowIndex(int row) const;
    QRect rowRect(int row, const Cells &c) const;
    // Lines of cells (rows of a list) in content coordinates.
    int lines(const Cells &c) const;
    int lineTop(int line, const Cells &c) const;
    int lineHeight(int line, const Cells &c) const;
    // The line at content y: -1 above the first, lines() below the last.
    int lineAt(int y, const Cells &c) const;
    int contentHeight(const Cells &c) const;

    // Rows of their own heights: the rows not measured yet are measured (all of them after a new
    // width or font).
    void measure() const;
    int measureRow(int row, const QStyleOptionViewItem &option) const;
    void forgetHeights();
    void rowsRemovedFromModel(const QModelIndex &parent, int start, int end);

    mutable QSize m_itemSize; // measured from the first row; empty until then
    // The tops of the rows measured and the bottom of the last: rows measured + 1 numbers.
    mutable std::vector<int> m_tops{0};
    mutable int m_measuredWidth = -1;
    mutable QFont m_measuredFont;
    // Rows are coming into or leaving the model: the tops are left as they are until the model
    // says the rows have come or gone.
    bool m_changing = false;
    // A removal already shifted the tops: the layout it asks for keeps them.
    bool m_keepTops = false;
    QList<QMetaObject::Connection> m_modelConnections;
};

} // namespace qv
