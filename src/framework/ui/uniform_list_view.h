// A list view for rows of one height. Where a row is, and which rows a rectangle meets, follow
// from the row number, so a page inserted at the end of 100,000 rows, or a frame drawn at the
// bottom, costs what it costs at 30 rows; QListView places every row again after each insert.
// Icon mode, wrapping, a grid, spacing or rows of their own heights keep QListView's layout.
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
    bool uniform() const;
    int rows() const;
    int rowHeight() const;
    QModelIndex rowIndex(int row) const;

    mutable int m_rowHeight = 0; // measured from the first row; 0 until then
};

} // namespace qv
