/*
 * The filter sees both the application's Quit event and the window's Close event, and decide()
 * answers each. The constructor installs no filter, so the object must be installed on the
 * application and on the window.
 */
#include "quit_rule.h"

#include <QCloseEvent>
#include <QCoreApplication>

QuitRule::QuitRule(QWidget *window, std::function<void()> terminate, QObject *parent)
    : QObject(parent), m_window(window),
      m_terminate(terminate ? std::move(terminate) : [] { QCoreApplication::exit(0); })
{
}

QuitRule::Answer QuitRule::decide()
{
    if (!m_window)
        return Answer::terminateNow;
    if (m_window->isMinimized())
        return Answer::terminateNow;
    m_window->showMinimized();
    return Answer::terminateCancel;
}

bool QuitRule::eventFilter(QObject *watched, QEvent *event)
{
    if (m_terminating)
        return false;
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        if (decide() == Answer::terminateCancel) {
            event->ignore();
            return true;
        }
        // From here on each event passes untouched, so a close that follows this quit does not
        // call m_terminate too.
        m_terminating = true;
        return false;
    }
    if (watched == m_window && event->type() == QEvent::Close) {
        // Closing the last window asks to quit, by the same rule.
        if (decide() == Answer::terminateCancel) {
            event->ignore();
            return true;
        }
        m_terminating = true;
        m_terminate();
        return false;
    }
    return false;
}
