// The screen for a location that matches no route: the unmatched path and a countdown from 5;
// after it runs out the router goes back by itself when there is something to go back to.
#pragma once

#include "framework/clock.h"
#include "router/go_router.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace qv {

class RouterErrorPage : public QWidget
{
    Q_OBJECT
public:
    RouterErrorPage(RouteState state, GoRouter *router, QWidget *parent = nullptr);
    ~RouterErrorPage() override;

    int remaining() const { return m_remaining; }
    QString titleText() const;
    QString messageText() const { return m_message->text(); }
    QString countdownText() const { return m_countdown->text(); }
    bool countdownHidden() const { return m_countdown->isHidden(); }
    const RouteState &state() const { return m_state; }

private:
    void tick();
    void updateHeader();
    void updateTexts();

    RouteState m_state;
    QPointer<GoRouter> m_router;
    int m_remaining = 5;
    std::unique_ptr<TimerHandle> m_timer;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_message;
    QLabel *m_countdown;
};

} // namespace qv
