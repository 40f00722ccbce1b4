/*
 * Derives layout figures from the window that holds a widget, or from the root window when the
 * context is null.
 */
#include "ui/screen_utils.h"

#include "framework/ui/overlay_layer.h"

#include <QWidget>

namespace qv {

namespace {
QSize windowSize(QWidget *context)
{
    QWidget *w = context ? context->window() : rootWindow();
    // Without a window the size is -1 by -1, so isRotate() gives false.
    return w ? w->size() : QSize();
}
} // namespace

bool ScreenUtils::isRotate(QWidget *context)
{
    const QSize s = windowSize(context);
    return s.width() > s.height();
}

double ScreenUtils::getBottomItemSingleHeight(QWidget *context)
{
    return windowSize(context).height() * 0.08;
}

QCoro::Task<void> SystemChromeUtils::playerModel()
{
    co_return;
}

QCoro::Task<void> SystemChromeUtils::exitPlayerModel()
{
    co_return;
}

} // namespace qv
