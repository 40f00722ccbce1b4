/*
 * Keeps the user's theme choices in memory, fills them from a preferences file and stores changes
 * back, and supplies one light and one dark palette. The service must have opened its file through
 * init before the provider makes the controller, because loadAll gives up at once when there is no
 * store and the defaults then stay. The setters share one path: change the field, notify
 * listeners, then start the write without waiting for it.
 */
#include "theme/theme_controller.h"

#include "framework/async.h"
#include "platform/preferences.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QStyleHints>

namespace qv {

const ChangeNotifierProvider<ThemeController> themeControllerProvider{
    QStringLiteral("themeControllerProvider"), [](Ref &ref) {
        auto controller = std::make_shared<ThemeController>(ref.read(themeServerProvider));
        // loadAll never suspends and QCoro starts a task at the call, so the stored settings are
        // in place before the controller is returned.
        spawn(controller->loadAll());
        return controller;
    }};

ThemeServicePrefs::ThemeServicePrefs(QString filePath)
    : m_path(std::move(filePath))
{
}

ThemeServicePrefs::~ThemeServicePrefs() = default;

QCoro::Task<void> ThemeServicePrefs::init()
{
    // A repeated call keeps the store that is already open, so pointers to it stay valid.
    if (m_prefs)
        co_return;
    QString path = m_path;
    // An empty path selects a file in the same directory as the default preferences file.
    if (path.isEmpty())
        path = QFileInfo(Preferences::defaultFilePath()).absolutePath() + QStringLiteral("/theme_preferences.json");
    m_prefs = co_await Preferences::open(path);
}

ThemeController::ThemeController(std::shared_ptr<ThemeServicePrefs> service)
    : m_service(std::move(service))
{
}

QCoro::Task<void> ThemeController::loadAll()
{
    Preferences *p = m_service ? m_service->prefs() : nullptr;
    if (!p)
        co_return;
    const qint64 mode = p->getInt(QString::fromLatin1(ThemeServicePrefs::kThemeMode)).value_or(0);
    // A missing entry reads as 0; a stored number outside 0 to 2, such as 3 or -1, falls back to
    // the system mode instead of becoming an invalid enum value.
    m_themeMode = mode >= 0 && mode <= 2 ? ThemeMode(mode) : ThemeMode::system;
    m_useSchemeTheming = p->getBool(QString::fromLatin1(ThemeServicePrefs::kUseSchemeTheming)).value_or(false);
    m_useNewDesignSystem = p->getBool(QString::fromLatin1(ThemeServicePrefs::kUseNewDesignSystem)).value_or(true);
    // One notification after the three fields are set, so listeners never see a half-loaded state.
    notifyListeners();
}

void ThemeController::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    notifyListeners();
    // Listeners have already been told, so without a store the choice still holds for this run but
    // is not kept.
    if (Preferences *p = m_service ? m_service->prefs() : nullptr)
        spawn(p->setInt(QString::fromLatin1(ThemeServicePrefs::kThemeMode), qint64(mode)));
}

void ThemeController::setUseSchemeTheming(bool on)
{
    if (on == m_useSchemeTheming)
        return;
    m_useSchemeTheming = on;
    notifyListeners();
    if (Preferences *p = m_service ? m_service->prefs() : nullptr)
        spawn(p->setBool(QString::fromLatin1(ThemeServicePrefs::kUseSchemeTheming), on));
}

// One way only: this switches the setting off, and later calls return early. The stored false is
// needed because loadAll takes a missing entry as true.
void ThemeController::setUseNewDesignSystem()
{
    if (!m_useNewDesignSystem)
        return;
    m_useNewDesignSystem = false;
    notifyListeners();
    if (Preferences *p = m_service ? m_service->prefs() : nullptr)
        spawn(p->setBool(QString::fromLatin1(ThemeServicePrefs::kUseNewDesignSystem), false));
}

bool ThemeController::isDark() const
{
    if (m_themeMode == ThemeMode::system) {
        // Qt 6.4 has no colour-scheme hint: a dark window colour means a dark desktop.
        const QPalette desktop = QGuiApplication::palette();
        // Lightness runs from 0 to 255, split at the middle: a window grey of 0x1e gives 30 and
        // counts as dark, 0xf7 gives 247 and counts as light.
        return desktop.color(QPalette::Window).lightness() < 128;
    }
    return m_themeMode == ThemeMode::dark;
}

QPalette themeDataLight(const ThemeController &)
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xf7, 0xf7, 0xf7));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf0, 0xf0, 0xf0));
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Highlight, Qt::black);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(0x88, 0x88, 0x88));
    return p;
}

QPalette themeDataDark(const ThemeController &)
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x12, 0x12, 0x12));
    p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x2d, 0x2d, 0x2d));
    p.setColor(QPalette::ButtonText, Qt::white);
    // A pale highlight needs black text on it, the reverse of the light palette's pair; change
    // both together.
    p.setColor(QPalette::Highlight, QColor(0xe6, 0xff, 0xff));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, QColor(0x2d, 0x2d, 0x2d));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    return p;
}

QPalette flexThemeLight(const ThemeController &controller)
{
    return themeDataLight(controller);
}

QPalette flexThemeDark(const ThemeController &controller)
{
    return themeDataDark(controller);
}

} // namespace qv
