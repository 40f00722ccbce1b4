// What a screen reader finds in a list whose rows are painted (no widget per row): one item per
// row with a name, a description and the actions a user has with the mouse, and the row's "more"
// button as a child of its item. Qt's own item view offers a cell per row whose only action
// ("Toggle") selects it, with the display text as its name.
//
//   AccessibleRows rows;
//   rows.name = [this](int row) { return titleOf(row); };
//   rows.press = [this](int row) { open(row); };
//   setAccessibleRows(view, std::move(rows));      // before anything asks the view's interface
//
// The rows are found through QAccessible::queryAccessibleInterface(view), as the desktop's
// bridge (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) reads them.
#pragma once

#include <QString>

#include <functional>

class QAbstractItemView;
class QWidget;

namespace qv {

struct AccessibleRows {
    std::function<QString(int row)> name;
    std::function<QString(int row)> description;
    // The row's main action ("Press"): what a click does.
    std::function<void(int row)> press;
    // Whether a row can be checked now (a selection is being made), and whether it is.
    std::function<bool(int row)> checkable;
    std::function<bool(int row)> checked;
    // "Toggle": checks or unchecks a row (starting the selection when none is made).
    std::function<void(int row)> toggle;
    // The row's "more" button: its name, "" when the row has none; and what it does.
    std::function<QString(int row)> moreName;
    std::function<void(int row)> more;
};

void setAccessibleRows(QAbstractItemView *view, AccessibleRows rows);

// Makes window's tree what a user can reach: while a modal layer (a sheet, a dialog) is up, the
// pages under it are left out, and a pop-up menu opened over the window is listed as its child
// (Qt lists pop-ups nowhere). Called for the root window before it is shown.
void setAccessibleHost(QWidget *window);

// Whether widget is shown to the user: visible and not under a modal layer of its window (a
// sheet, a dialog) that it is not part of.
bool isUncovered(const QWidget *widget);

} // namespace qv
