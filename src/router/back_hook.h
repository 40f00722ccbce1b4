// A screen's say over a back request (Escape, the mouse's back button, Alt+Left, the header's
// back arrow through NavigationExt::cpop) before its navigator pops it. The hook is asked also
// when nothing could be popped, so the first page of the window can still answer a back request.
//
//   BackHook::install(this, [this]() -> QCoro::Task<bool> { co_return !m_editing; }); // true: pop
//   BackHook::install(this, BackHook::confirmExit(this)); // "确定要离开吗?"; OK ends the program
//
// A hook belongs to the widget it is installed on and to the navigator that holds that widget;
// hooks of screens in a nested navigator answer for that navigator only. Programmatic pops
// (GoRouter::pop, Navigator::pop, a go elsewhere) do not ask.
#pragma once

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>

namespace qv {

class Navigator;

class BackHook : public QObject
{
    Q_OBJECT
public:
    // Completes with true when the back request may go ahead.
    using Decide = std::function<QCoro::Task<bool>()>;

    // Installs decide on widget (a route's screen or any widget inside it); a second install on
    // the same widget replaces the first. The hook lives as long as the widget. If a page holds
    // several, each is asked in turn until one refuses.
    static BackHook *install(QWidget *widget, Decide decide);
    // Whether page, or a widget inside it held by navigator, has a hook.
    static bool has(QWidget *page, const Navigator *navigator);
    // Asks the hooks of page (those held by navigator) in turn; true when none refuses. While a
    // hook is still answering an earlier request, a new request is refused.
    static QCoro::Task<bool> allows(QPointer<QWidget> page, QPointer<Navigator> navigator);

    // The back action of the log-in and registration pages: asks "确定要离开吗?" on context's
    // window; OK ends the process at once with code 0 through the tray's exit, nothing saved or
    // closed first; cancel or dismissing keeps the page. Never allows the pop.
    static Decide confirmExit(QWidget *context);

    bool isAsking() const { return m_asking; }

private:
    BackHook(QWidget *widget, Decide decide);
    static QCoro::Task<bool> askToExit(QPointer<QWidget> context);
    static QList<BackHook *> hooksOf(QWidget *page, const Navigator *navigator);

    Decide m_decide;
    bool m_asking = false;
};

} // namespace qv
