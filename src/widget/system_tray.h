// The tray icon with its menu: "显示窗口", "隐藏窗口", "退出应用". A click opens the menu, a
// right-click shows the window. Set up again, it replaces its icon, so one icon stays. Without a
// tray host on the desktop the program runs on and looks for one every few seconds: desktop
// sessions often start their panel after the programs they start on their own.
#pragma once

#include "framework/clock.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

class SystemTray : public QObject
{
    Q_OBJECT
public:
    // window: the window the menu shows and hides; trayAvailable: whether the desktop has a tray
    // host now (tests give their own).
    explicit SystemTray(QWidget *window, QObject *parent = nullptr,
                        std::function<bool()> trayAvailable = &SystemTray::desktopHasTray);
    ~SystemTray() override;

    // Makes the menu and the icon, at once when the desktop has a tray, else as soon as one
    // appears.
    void init(const QString &title, const QIcon &icon);

    QMenu *menu() const { return m_menu; }
    QSystemTrayIcon *icon() const { return m_icon; }
    const QIcon &iconImage() const { return m_iconImage; }

    // What the event name of an activation is ("click", "right-click", ...).
    static QString eventName(QSystemTrayIcon::ActivationReason reason);
    void handleEvent(const QString &eventName);

    static bool desktopHasTray();
    // How often a missing tray host is looked for.
    static constexpr std::chrono::seconds kTrayPoll{5};

private:
    void showIcon();

    QPointer<QWidget> m_window;
    std::function<bool()> m_trayAvailable;
    QPointer<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_icon;
    QIcon m_iconImage;
    std::unique_ptr<TimerHandle> m_poll;
};

} // namespace qv
