// The grid of the list view of rows of one size against QListView laying out the same rows (icon
// mode, wrapping, a grid size): every row at the same place, the same row under every point and the
// same scroll range, before and after a page goes in front. A change of data repaints only the rows
// changed on screen, unless the first row, which gives every row its size, changed size. Rows of
// their own heights go where QListView puts them after each kind of change, and a page appended
// measures only its own rows.
#include "framework/ui/uniform_list_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;

namespace {

// Tiles as the photo grid sizes them: the grid's width, a fixed height below the grid's.
class TileDelegate : public QStyledItemDelegate
{
public:
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width() > 0 ? option.rect.width() : 120, 130};
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void setUp(QListView &v, QAbstractItemModel *model, QAbstractItemDelegate *delegate, int width, int gridWidth)
{
    v.setItemDelegate(delegate);
    v.setUniformItemSizes(true);
    v.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (gridWidth > 0) {
        v.setViewMode(QListView::IconMode);
        v.setFlow(QListView::LeftToRight);
        v.setMovement(QListView::Static);
        v.setResizeMode(QListView::Adjust);
        v.setWrapping(true);
        v.setGridSize(QSize(gridWidth, 135));
    }
    v.setModel(model);
    v.resize(width, 500);
    v.show();
}

// Every difference between the two views' geometry, as text.
QString differences(QListView &plain, UniformListView &uniform, const QAbstractItemModel &model)
{
    QString out;
    if (plain.verticalScrollBar()->maximum() != uniform.verticalScrollBar()->maximum())
        out += QStringLiteral("scroll range %1 / %2; ")
                   .arg(plain.verticalScrollBar()->maximum())
                   .arg(uniform.verticalScrollBar()->maximum());
    for (int row = 0; row < model.rowCount(); ++row) {
        const QRect a = plain.visualRect(model.index(row, 0)), b = uniform.visualRect(model.index(row, 0));
        if (a != b)
            out += QStringLiteral("row %1 at %2,%3 %4x%5 / %6,%7 %8x%9; ")
                       .arg(row)
                       .arg(a.x())
                       .arg(a.y())
                       .arg(a.width())
                       .arg(a.height())
                       .arg(b.x())
                       .arg(b.y())
                       .arg(b.width())
                       .arg(b.height());
    }
    for (int x = 0; x < plain.viewport()->width(); x += 9)
        for (int y = 0; y < plain.viewport()->height(); y += 7)
            if (plain.indexAt(QPoint(x, y)) != uniform.indexAt(QPoint(x, y)))
                out += QStringLiteral("point %1,%2; ").arg(x).arg(y);
    return out;
}

} // namespace

TEST(UniformListViewTest, PlacesRowsWhereQListViewDoes)
{
    struct Case {
        const char *name;
        int rows;
        int width;
        int gridWidth;
    };
    const Case cases[] = {
        {"grid, three columns, scroll bar shown", 100, 420, 130},
        {"grid, a column less than fits without the bar's room", 100, 420, 135},
        {"grid, exact fit of the room", 100, 420, 101},
        {"grid, four columns", 100, 600, 140},
        {"grid, one column", 40, 300, 200},
        {"cells wider than the view (QListView's own layout)", 10, 300, 400},
        {"grid, a few rows, no scroll bar", 7, 420, 134},
        {"grid, one row", 1, 420, 134},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList names;
        for (int i = 0; i < c.rows; ++i)
            names << QString::number(i);
        QStringListModel model(names);
        TileDelegate delegate;
        QListView plain;
        UniformListView uniform;
        setUp(plain, &model, &delegate, c.width, c.gridWidth);
        setUp(uniform, &model, &delegate, c.width, c.gridWidth);
        settle();
        EXPECT_EQ(differences(plain, uniform, model).toStdString(), "") << "at the top";
        plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum());
        uniform.verticalScrollBar()->setValue(uniform.verticalScrollBar()->maximum());
        settle();
        EXPECT_EQ(differences(plain, uniform, model).toStdString(), "") << "at the bottom";
        // A page in front and a row gone at the end, as paging and the bin change the rows.
        model.insertRows(0, 30);
        model.removeRows(model.rowCount() - 1, 1);
        settle();
        EXPECT_EQ(differences(plain, uniform, model).toStdString(), "") << "after rows came and went";
    }
}

// Keys move the current row by a cell in the grid and by a line of cells up and down.
TEST(UniformListViewTest, KeysMoveThroughTheGrid)
{
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names << QString::number(i);
    QStringListModel model(names);
    TileDelegate delegate;
    UniformListView view;
    setUp(view, &model, &delegate, 420, 130); // three columns
    settle();
    view.setFocus();
    view.setCurrentIndex(model.index(4, 0));
    struct Step {
        Qt::Key key;
        int row;
    };
    const Step steps[] = {{Qt::Key_Down, 7}, {Qt::Key_Right, 8}, {Qt::Key_Up, 5},   {Qt::Key_Left, 4},
                          {Qt::Key_End, 19}, {Qt::Key_Down, 19}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0}};
    for (const Step &s : steps) {
        QKeyEvent press(QEvent::KeyPress, s.key, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        EXPECT_EQ(view.currentIndex().row(), s.row) << "after key " << s.key;
    }
}

namespace {

// Rows 30 px high; a row whose text starts with "tall" asks for 60.
class RowDelegate : public QStyledItemDelegate
{
public:
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {100, index.data().toString().startsWith(QStringLiteral("tall")) ? 60 : 30};
    }
};

// Rows whose data a test says changed, one by one or as a block.
class TouchedModel : public QStringListModel
{
public:
    using QStringListModel::QStringListModel;
    void touch(int first, int last) { Q_EMIT dataChanged(index(first), index(last), {Qt::DisplayRole}); }
};

// The region a widget was painted in.
class PaintSpy : public QObject
{
public:
    explicit PaintSpy(QWidget *w) { w->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};

} // namespace

TEST(UniformListViewTest, ChangedDataRepaintsTheChangedRowsOnScreen)
{
    struct Case {
        const char *name;
        int first;
        int last;
        QRect painted; // in the viewport, which shows rows 0 to 9
    };
    const Case cases[] = {
        {"a row on screen", 2, 2, QRect(0, 60, 300, 30)},
        {"a block on screen", 1, 3, QRect(0, 30, 300, 90)},
        {"a block reaching past the bottom", 8, 12, QRect(0, 240, 300, 60)},
        {"a row off screen", 500, 500, QRect()},
        {"a block off screen", 40, 45, QRect()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList names;
        for (int i = 0; i < 1000; ++i)
            names << QString::number(i);
        TouchedModel model(names);
        RowDelegate delegate;
        UniformListView view;
        view.setFrameShape(QFrame::NoFrame);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setUp(view, &model, &delegate, 300, 0);
        view.resize(300, 300);
        settle();
        PaintSpy spy(view.viewport());
        model.touch(c.first, c.last);
        settle();
        EXPECT_EQ(spy.painted, QRegion(c.painted));
        EXPECT_EQ(view.visualRect(model.index(c.first)).height(), 30);
    }
}

TEST(UniformListViewTest, FirstRowOfANewSizeLaysTheRowsOutAgain)
{
    QStringList names;
    for (int i = 0; i < 1000; ++i)
        names << QString::number(i);
    QStringListModel model(names);
    RowDelegate delegate;
    UniformListView view;
    setUp(view, &model, &delegate, 300, 0);
    settle();
    const int range = view.verticalScrollBar()->maximum();
    model.setData(model.index(0), QStringLiteral("tall 0"));
    settle();
    EXPECT_EQ(view.visualRect(model.index(5)).top(), 300);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), range + 30 * 1000);
    // Back to the old size.
    model.setData(model.index(0), QStringLiteral("0"));
    settle();
    EXPECT_EQ(view.visualRect(model.index(5)).top(), 150);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), range);
}

namespace {

// Rows of their own heights, as the plaza's tiles: a height from the row's text, counting each
// row it measures.
class HeightDelegate : public QStyledItemDelegate
{
public:
    mutable int measured = 0;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        ++measured;
        const QString text = index.data().toString();
        return {100, text.startsWith(QStringLiteral("tall")) ? 90 : 20 + int(text.size()) * 7};
    }
};

void setUpVarying(QListView &v, QAbstractItemModel *model, QAbstractItemDelegate *delegate)
{
    v.setItemDelegate(delegate);
    v.setUniformItemSizes(false);
    v.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v.setResizeMode(QListView::Adjust);
    v.setModel(model);
    v.resize(300, 400);
    v.show();
}

} // namespace

TEST(UniformListViewTest, RowsOfTheirOwnHeightsGoWhereQListViewPutsThem)
{
    struct Case {
        const char *name;
        std::function<void(QStringListModel &)> change;
    };
    const auto append = [](QStringListModel &m, int at, std::initializer_list<const char *> rows) {
        m.insertRows(at, int(rows.size()));
        for (const char *row : rows)
            m.setData(m.index(at++), QString::fromLatin1(row));
    };
    const Case cases[] = {
        {"as shown", [](QStringListModel &) {}},
        {"a page appended",
         [&](QStringListModel &m) {
             append(m, m.rowCount(), {"a", "tall b", "ccccccccc"});
         }},
        {"a page in front",
         [&](QStringListModel &m) {
             append(m, 0, {"tall x", "yy", "zzzzzzzzzzzz"});
         }},
        {"rows put in the middle",
         [&](QStringListModel &m) {
             append(m, 20, {"tall m", "n"});
         }},
        {"rows removed in the middle", [](QStringListModel &m) { m.removeRows(10, 5); }},
        {"the last rows removed", [](QStringListModel &m) { m.removeRows(m.rowCount() - 3, 3); }},
        {"a row grows", [](QStringListModel &m) { m.setData(m.index(5), QStringLiteral("tall now")); }},
        {"a row shrinks", [](QStringListModel &m) { m.setData(m.index(3), QString()); }},
        {"rows moved", [](QStringListModel &m) { m.moveRows({}, 2, 3, {}, 40); }},
        {"rows sorted", [](QStringListModel &m) { m.sort(0); }},
        {"every row new",
         [](QStringListModel &m) {
             m.setStringList({QStringLiteral("tall 1"), QStringLiteral("22"), QStringLiteral("3")});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList names;
        for (int i = 0; i < 60; ++i)
            names << (i % 7 == 3 ? QStringLiteral("tall %1").arg(i) : QString(i % 5 + 1, QLatin1Char('x')));
        QStringListModel model(names);
        HeightDelegate delegate;
        QListView plain;
        UniformListView varying;
        setUpVarying(plain, &model, &delegate);
        setUpVarying(varying, &model, &delegate);
        settle();
        c.change(model);
        settle();
        EXPECT_EQ(differences(plain, varying, model).toStdString(), "") << "at the top";
        plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum());
        varying.verticalScrollBar()->setValue(varying.verticalScrollBar()->maximum());
        settle();
        EXPECT_EQ(differences(plain, varying, model).toStdString(), "") << "at the bottom";
    }
}

// A page appended to a long list measures the page's rows only; a new width measures every row.
TEST(UniformListViewTest, AppendedPageMeasuresItsOwnRows)
{
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names << QString(i % 9 + 1, QLatin1Char('x'));
    QStringListModel model(names);
    HeightDelegate delegate;
    UniformListView view;
    setUpVarying(view, &model, &delegate);
    settle();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    settle();
    const int range = view.verticalScrollBar()->maximum();
    delegate.measured = 0;
    model.insertRows(model.rowCount(), 30);
    settle();
    EXPECT_LE(delegate.measured, 30 * 2);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), range + 30 * 20);
    EXPECT_EQ(view.visualRect(model.index(model.rowCount() - 1)).height(), 20);
    delegate.measured = 0;
    view.resize(280, 400);
    settle();
    EXPECT_GE(delegate.measured, model.rowCount());
}
