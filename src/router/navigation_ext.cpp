#include "router/navigation_ext.h"

#include "router/navigator.h"

#include <QApplication>
#include <QWidget>

namespace qv {

void KeyBoardUtils::hideKeyBoard()
{
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
}

QCoro::Task<std::any> NavigationExt::to(QWidget *context, QWidget *screen)
{
    KeyBoardUtils::hideKeyBoard();
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        delete screen;
        co_return std::any();
    }
    co_return co_await navigator->push(screen, PageTransition::slideFromRight);
}

QCoro::Task<> NavigationExt::cpop(QWidget *context)
{
    // A back arrow is a back request: the shown screen may refuse it.
    if (Navigator *navigator = Navigator::of(context)) {
        QCoro::Task<bool> popping = navigator->maybePop(); // named: no temporaries inside co_await (GCC 12)
        co_await std::move(popping);
    }
}

} // namespace qv
