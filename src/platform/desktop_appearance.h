// The desktop's light or dark preference, from the freedesktop settings portal
// ("org.freedesktop.appearance" "color-scheme") and its change signal. No portal (no session
// bus, no answer): no answer here, and the caller falls back on the desktop's palette.
#pragma once

#include "base/platform_slot.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <memory>
#include <optional>

namespace qv {

class DesktopAppearance : public QObject
{
    Q_OBJECT
public:
    enum class ColorScheme { noPreference = 0, dark = 1, light = 2 };

    // The desktop's preference now; none when no portal answers.
    virtual std::optional<ColorScheme> colorScheme() = 0;

Q_SIGNALS:
    void colorSchemeChanged();
};

class PortalAppearance : public DesktopAppearance
{
    Q_OBJECT
public:
    // Reads the setting once (waiting at most half a second) and follows its change signal.
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus());
    std::optional<ColorScheme> colorScheme() override { return m_scheme; }

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    std::optional<ColorScheme> m_scheme;
};

// Answers what the test sets; set() also tells the subscribers.
class FakeDesktopAppearance : public DesktopAppearance
{
    Q_OBJECT
public:
    explicit FakeDesktopAppearance(std::optional<ColorScheme> now = std::nullopt) : m_now(now) { }
    std::optional<ColorScheme> colorScheme() override { return m_now; }
    void set(std::optional<ColorScheme> now)
    {
        m_now = now;
        Q_EMIT colorSchemeChanged();
    }

private:
    std::optional<ColorScheme> m_now;
};

// The process instance: the portal unless a test installed another one.
template <> std::shared_ptr<DesktopAppearance> makeDefaultPlatform<DesktopAppearance>();

} // namespace qv
