// Window-shape helpers and the screen-mode calls of the player and the log-in page. A desktop
// window has no orientation lock or system overlays, so the screen-mode calls change nothing.
#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace qv {

class ScreenUtils
{
public:
    // The window is wider than high.
    static bool isRotate(QWidget *context);
    // One row of a bottom sheet: 8 % of the window height.
    static double getBottomItemSingleHeight(QWidget *context);
};

class SystemChromeUtils
{
public:
    static QCoro::Task<void> playerModel();
    static QCoro::Task<void> exitPlayerModel();
};

} // namespace qv
