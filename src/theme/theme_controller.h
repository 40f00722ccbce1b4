// The theme settings and the palettes built from them. The controller tells its listeners of
// every change; the root applies the palette of the current mode.
//
//   co_await ref.read(themeServerProvider)->init();       // once, at start-up
//   auto controller = ref.read(themeControllerProvider);  // starts loading the settings
#pragma once

#include "framework/state.h"

#include <QPalette>

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class Preferences;

enum class ThemeMode { system, light, dark };

// The store of the theme settings (a preferences file of its own next to the main one).
class ThemeServicePrefs
{
public:
    explicit ThemeServicePrefs(QString filePath = {});
    ~ThemeServicePrefs();

    // Opens the preferences; called once before the controller is made.
    QCoro::Task<void> init();
    Preferences *prefs() const { return m_prefs.get(); }

    static constexpr const char *kThemeMode = "theme_mode";
    static constexpr const char *kUseSchemeTheming = "use_scheme_theming";
    static constexpr const char *kUseNewDesignSystem = "use_new_design_system";

private:
    QString m_path;
    std::unique_ptr<Preferences> m_prefs;
};

class ThemeController : public ChangeNotifier
{
public:
    explicit ThemeController(std::shared_ptr<ThemeServicePrefs> service);

    // Reads every setting from the store and tells the listeners once.
    QCoro::Task<void> loadAll();

    ThemeMode themeMode() const { return m_themeMode; }
    void setThemeMode(ThemeMode mode);
    bool useSchemeTheming() const { return m_useSchemeTheming; }
    void setUseSchemeTheming(bool on);
    bool useNewDesignSystem() const { return m_useNewDesignSystem; }
    // Switches the newer design system off (and saves that) when it is on.
    void setUseNewDesignSystem();

    // Whether the dark palette applies now (system mode follows the desktop's palette).
    bool isDark() const;

private:
    std::shared_ptr<ThemeServicePrefs> m_service;
    ThemeMode m_themeMode = ThemeMode::system;
    bool m_useSchemeTheming = false;
    bool m_useNewDesignSystem = true;
};

// Plain light and dark palettes; the scheme-based ones share them until schemes are chosen.
QPalette themeDataLight(const ThemeController &controller);
QPalette themeDataDark(const ThemeController &controller);
QPalette flexThemeLight(const ThemeController &controller);
QPalette flexThemeDark(const ThemeController &controller);

inline const Provider<std::shared_ptr<ThemeServicePrefs>> themeServerProvider{
    QStringLiteral("themeServerProvider"), [](Ref &) { return std::make_shared<ThemeServicePrefs>(); }};

extern const ChangeNotifierProvider<ThemeController> themeControllerProvider;

} // namespace qv
