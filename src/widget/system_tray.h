// The tray icon with its menu: "显示窗口", "隐藏窗口", "退出应用". A click opens the menu, a
// right-click shows the window. Set up again, it replaces its icon, so one icon stays. Without a
// tray host on the desktop no icon is made and the program runs on.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>

namespace qv {

class SystemTray : public QObject
{
    Q_OBJECT
public:
    // window: the window the menu shows and hides.
    explicit SystemTray(QWidget *window, QObject *parent = nullptr);
    ~SystemTray() override;

    // Makes the menu and, when the desktop has a tray, the icon.
    void init(const QString &title, const QIcon &icon);

    QMenu *menu() const { return m_menu; }
    QSystemTrayIcon *icon() const { return m_icon; }

    // What the event name of an activation is ("click", "right-click", ...).
    static QString eventName(QSystemTrayIcon::ActivationReason reason);
    void handleEvent(const QString &eventName);

    // Ends the process at once with the given code ("退出应用" and the log-in pages' back action
    // pass 0); tests replace it.
    static std::function<void(int exitCode)> &exitProcess();

private:
    QPointer<QWidget> m_window;
    QPointer<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_icon;
};

} // namespace qv
