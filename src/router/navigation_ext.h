// Pushing and popping screens outside the route table, on the navigator nearest to a widget:
//
//   std::any picked = co_await NavigationExt::to(this, new FolderPicker(folder));
//   NavigationExt::cpop(this);
#pragma once

#include <QCoro/QCoroTask>

#include <any>

class QWidget;

namespace qv {

class NavigationExt
{
public:
    // Hides the keyboard, slides screen in from the right on context's navigator and completes
    // with the value it is popped with (empty without a navigator).
    static QCoro::Task<std::any> to(QWidget *context, QWidget *screen);
    // Pops context's navigator without a value when it can pop and its top screen's back hook,
    // if any, allows it (the hook is asked also when nothing can pop). Only context's own screen
    // is popped: when another screen is on top, or the router has dropped context's screen,
    // nothing happens.
    static QCoro::Task<> cpop(QWidget *context);
};

class KeyBoardUtils
{
public:
    // Takes the focus from the focused input, if any.
    static void hideKeyBoard();
};

} // namespace qv
