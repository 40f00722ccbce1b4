// The theme of the application: the settings store, the controller and the builders, and the
// two app-wide holders.
//
//   co_await ref.read(themeServerProvider)->init();       // once, at start-up
//   auto controller = ref.read(themeControllerProvider);  // made once; loads every setting
#pragma once

#include "framework/state.h"
#include "theme/controllers/theme_controller.h"
#include "theme/flex_theme.h"
#include "theme/services/theme_service_prefs.h"

#include <memory>

namespace qv {

inline const Provider<std::shared_ptr<ThemeServicePrefs>> themeServerProvider{
    QStringLiteral("themeServerProvider"), [](Ref &) { return std::make_shared<ThemeServicePrefs>(); }};

extern const ChangeNotifierProvider<ThemeController> themeControllerProvider;

} // namespace qv
