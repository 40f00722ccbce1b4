/*
 * Loads and resets the settings by expanding the settings table, one statement a row, so a new row
 * is covered without a change here. Loading assigns the fields directly, which avoids writing each
 * value back to the store; the resets go through the setters with notify off, so a value that
 * differs is stored and one already at its default is skipped. customScheme then assembles a
 * record from the loaded custom colours.
 */
#include "theme/controllers/theme_controller.h"

namespace qv {

using namespace theme_types;

// Until loadAll runs, every field holds its default from the table.
ThemeController::ThemeController(std::shared_ptr<ThemeService> store) : m_store(std::move(store)) { }

QCoro::Task<void> ThemeController::loadAll()
{
    // The store answers from memory: the whole load finishes before the caller's next step.
#define QV_THEME_LOAD(Type, name, Setter, key, def) m_##name = m_store->load<Type>(QStringLiteral(key), Type(def));
    QV_THEME_SETTINGS(QV_THEME_LOAD)
    QV_THEME_CUSTOM_COLORS(QV_THEME_LOAD)
#undef QV_THEME_LOAD
    notifyListeners();
    // Makes the function a coroutine; with no co_await in the body, nothing suspends on the way.
    co_return;
}

void ThemeController::resetAllToDefaults()
{
// Also used by resetCustomColorsToDefaults, which undefines it, so the two functions have to stay
// in this order.
#define QV_THEME_RESET(Type, name, Setter, key, def) set##Setter(Type(def), false);
    QV_THEME_SETTINGS(QV_THEME_RESET)
    setPlatform(TargetPlatform::linuxDesktop);
    // Sent even when every setting was at its default already.
    notifyListeners();
}

void ThemeController::resetCustomColorsToDefaults()
{
    QV_THEME_CUSTOM_COLORS(QV_THEME_RESET)
#undef QV_THEME_RESET
    notifyListeners();
}

SchemeData ThemeController::customScheme() const
{
    SchemeData s;
    s.name = QStringLiteral("Custom");
    s.description = QStringLiteral("Define a custom color scheme");
    // The seventh entry has no setting of its own and repeats the secondary container. The last
    // three are fixed, so editing the custom colours changes only the first seven.
    s.light = {m_primaryLight,
               m_primaryContainerLight,
               m_secondaryLight,
               m_secondaryContainerLight,
               m_tertiaryLight,
               m_tertiaryContainerLight,
               m_secondaryContainerLight,
               Color(0xFFB00020),
               std::nullopt,
               false};
    s.dark = {m_primaryDark,
              m_primaryContainerDark,
              m_secondaryDark,
              m_secondaryContainerDark,
              m_tertiaryDark,
              m_tertiaryContainerDark,
              m_secondaryContainerDark,
              Color(0xFFCF6679),
              std::nullopt,
              false};
    return s;
}

} // namespace qv
