/*
 * Keeps a tray icon and its menu for one window, and waits for a tray host when there is none.
 * init builds the menu and stores the image, then shows the icon at once or starts a timer that
 * checks until a host appears. Activations become event names, and handleEvent acts on the name
 * alone, so it works without a real icon.
 */
#include "widget/system_tray.h"

#include "framework/app_exit.h"

#include <QCursor>
#include <QDebug>
#include <QWidget>

namespace qv {

bool SystemTray::desktopHasTray()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

SystemTray::SystemTray(QWidget *window, QObject *parent, std::function<bool()> trayAvailable)
    : QObject(parent), m_window(window), m_trayAvailable(std::move(trayAvailable))
{
}

SystemTray::~SystemTray()
{
    // The poll's callback uses this object and its icon, so its handle goes first.
    m_poll.reset();
    delete m_icon;
    delete m_menu;
}

void SystemTray::init(const QString &title, const QIcon &icon)
{
    // The menu has no parent, so it is deleted by hand here and in the destructor. On the first
    // call the pointer is null and delete does nothing.
    delete m_menu;
    m_menu = new QMenu(title);
    m_menu->addAction(QStringLiteral("显示窗口"), this, [this] {
        if (m_window) {
            m_window->showNormal();
            m_window->raise();
            m_window->activateWindow();
        }
    });
    m_menu->addAction(QStringLiteral("隐藏窗口"), this, [this] {
        if (m_window)
            m_window->hide();
    });
    m_menu->addAction(QStringLiteral("退出应用"), this, [] { AppExit::quit(0); });

    delete m_icon;
    // Stored because showIcon may run long after init has returned, from the poll.
    m_iconImage = icon;
    m_poll.reset();
    if (m_trayAvailable()) {
        showIcon();
        return;
    }
    m_poll = Platform<Clock>::get().periodic(kTrayPoll, [this] {
        if (!m_trayAvailable())
            return;
        // Cancelled rather than reset: a reset would destroy the handle from inside its own
        // callback.
        m_poll->cancel();
        showIcon();
    });
}

void SystemTray::showIcon()
{
    delete m_icon;
    m_icon = new QSystemTrayIcon(m_iconImage, this);
    // No tool tip; the title names the menu. The menu is not the icon's own context menu, so
    // a right-click can show the window instead of opening it.
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { handleEvent(eventName(reason)); });
    m_icon->show();
}

QString SystemTray::eventName(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return QStringLiteral("click");
    case QSystemTrayIcon::Context:
        return QStringLiteral("right-click");
    case QSystemTrayIcon::DoubleClick:
        return QStringLiteral("double-click");
    case QSystemTrayIcon::MiddleClick:
        return QStringLiteral("middle-click");
    default:
        return QStringLiteral("unknown");
    }
}

void SystemTray::handleEvent(const QString &eventName)
{
    qDebug().noquote() << QStringLiteral("eventName: ") + eventName;
    // Double-click, middle-click and unknown names are only logged.
    if (eventName == QLatin1String("click")) {
        if (m_menu)
            m_menu->popup(QCursor::pos());
    } else if (eventName == QLatin1String("right-click")) {
        if (m_window) {
            m_window->showNormal();
            m_window->raise();
            m_window->activateWindow();
        }
    }
}

} // namespace qv
