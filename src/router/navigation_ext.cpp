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
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        co_return;
    // The request is about context's own screen. A page that pops itself once its work is done
    // may find that the user went on meanwhile (the router dropped the page, or a screen came up
    // over it): popping then would take away the screen the user went to.
    if (context != navigator && navigator->screenOf(context) != navigator->top())
        co_return;
    QCoro::Task<bool> popping = navigator->maybePop(); // named: no temporaries inside co_await (GCC 12)
    co_await std::move(popping);
}

} // namespace qv
