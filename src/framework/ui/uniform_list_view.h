// A list view for rows of one height, or a grid of cells of one size (icon mode, wrapping left to
// right through a grid size). Where a row is, and which rows a rectangle meets, follow from the
// row number, so a page inserted at either end of 100,000 rows, or a frame drawn at the bottom,
// costs what it costs at 30 rows; QListView places every row again after each insert.
// A change of data repaints the rows changed that are on screen; QListView lays every row out
// and repaints the whole viewport after any change.
// Free movement, spacing, other flows or rows of their own heights keep QListView's layout.
#pragma once

#include <QListView>

namespace qv {

class UniformListView : public QListView
{
    Q_OBJECT
public:
    explicit UniformListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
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
    int gridColumns() const;
    bool uniform() const { return uniformRows() || uniformGrid(); }
    Cells cells() const;
    int rows() const;
    QModelIndex rowIndex(int row) const;
    QRect rowRect(int row, const Cells &c) const;

    mutable QSize m_itemSize; // measured from the first row; empty until then
};

} // namespace qv
