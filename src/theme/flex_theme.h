// The light and dark themes built from the controller's settings: scheme-based ones with their
// component options, and plain ones around the same colour scheme. Each call builds anew.
#pragma once

#include "theme/theme_data.h"

namespace qv {

class ThemeController;

// The builder's scheme descriptions; sourceColor is the colour the code colours turn toward.
SchemeDescription colorSchemeLight(const ThemeController &controller, Color sourceColor);
SchemeDescription colorSchemeDark(const ThemeController &controller, Color sourceColor);

ThemeData flexThemeLight(const ThemeController &controller);
ThemeData flexThemeDark(const ThemeController &controller);

ThemeData themeDataLight(const ThemeController &controller);
ThemeData themeDataDark(const ThemeController &controller);

} // namespace qv
