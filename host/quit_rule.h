// The quit rule: a request to quit, including the one that follows closing the last window,
// minimises the window and is cancelled, unless there is no window or it is minimised already.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QuitRule : public QObject
{
    Q_OBJECT
public:
    enum class Answer { terminateNow, terminateCancel };

    // Watches the application's quit requests and window's close requests.
    // terminate ends the program (by default the event loop with code 0).
    explicit QuitRule(QWidget *window, std::function<void()> terminate = {}, QObject *parent = nullptr);

    // Decides one quit request; minimises the window when it cancels.
    Answer decide();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_terminate;
    bool m_terminating = false;
};
