// Form controls of the account pages: the verification-code button with its countdown, and the
// agreement row whose tick gates log-in and registration.
#pragma once

#include "data/app_config_data.h"
#include "framework/clock.h"
#include "framework/guarded_task.h"

#include <QCheckBox>
#include <QColor>
#include <QPushButton>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;

namespace qv {

enum class ButtonTimerState { start, end };

// Idle it shows "验证码"; a press asks the callback (start) and, unless it answers false, counts
// 60 down to 0 once a second on the process clock, then calls it again (end) and goes idle.
// A switch (a QCheckBox) drawn as a track with a round thumb in the theme's primary colour.
class SwitchBox : public QCheckBox
{
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
    QSize sizeHint() const override { return {46, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent *event) override;
};

class SecondTimerButton : public QPushButton
{
    Q_OBJECT
    // What the button is drawn at; it fades over 200 ms to targetOpacity.
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
public:
    // nullopt: the callback answered nothing, which starts the countdown too.
    using Callback = std::function<QCoro::Task<std::optional<bool>>(ButtonTimerState)>;

    static constexpr int kCount = 60;

    explicit SecondTimerButton(Callback callback, QWidget *parent = nullptr);
    ~SecondTimerButton() override;

    int count() const { return m_count; }
    bool counting() const { return m_counting; }
    // The opacity the button is at or animating to: 0.5 while counting, else 1.0.
    double targetOpacity() const { return m_counting ? 0.5 : 1.0; }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

protected:
    // Drawn at its opacity: a graphics effect would re-render the button off screen on every
    // repaint for as long as it lives.
    void paintEvent(QPaintEvent *event) override;

private:
    GuardedTask<> pressed();
    void tick();
    void refresh();

    Callback m_callback;
    int m_count = kCount;
    bool m_counting = false;
    std::unique_ptr<TimerHandle> m_timer;
    double m_opacity = 1.0;
    QPropertyAnimation *m_fade;
};

// "同意并且阅读：隐私协议 and 用户协议" behind a round tick box. The tick is read from the stored
// preference at creation and written at every change; a click anywhere on the row but the two
// links turns it over. The links open the configuration's addresses in the browser.
class PrivacyAgreementWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PrivacyAgreementWidget(AppConfigData config, QWidget *parent = nullptr);

    bool agreed() const { return m_agreed; }
    // The agreements' addresses, when the configuration arrives after the widget was shown.
    void setConfig(AppConfigData config) { m_config = std::move(config); }
    QCheckBox *checkBox() const { return m_check; }
    QPushButton *privacyButton() const { return m_privacy; }
    QPushButton *userButton() const { return m_user; }

    // Only web addresses (http, https) are handed to the desktop; anything else opens nothing.
    static bool openAgreement(const QString &address);

Q_SIGNALS:
    void agreedChanged(bool agreed);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setAgreed(bool agreed);
    void styleLinks();
    void showCheckFill();

    AppConfigData m_config;
    bool m_agreed = false;
    QCheckBox *m_check;
    QColor m_checkFill; // the fill its style sheet was given
    QPushButton *m_privacy;
    QPushButton *m_user;
};

} // namespace qv
