// The dark-theme test and the badge colours, for a theme or for the theme the window shows now.
#pragma once

#include "theme/theme_data.h"

class QWidget;

namespace qv {

namespace ThemeDataExt {
// The colour scheme in use is dark, whatever the stored theme mode says.
bool isDarkTheme(const ThemeData &theme);
bool isDarkTheme(const QWidget *context);
} // namespace ThemeDataExt

namespace ThemeUtil {
// Badge text: black on a dark theme, white on a light one.
Color textSelectColors(const ThemeData &theme);
Color textSelectColors(const QWidget *context);
// Badge background: white with its red channel at 230 on a dark theme, black on a light one.
Color backgroundSelectColors(const ThemeData &theme);
Color backgroundSelectColors(const QWidget *context);
} // namespace ThemeUtil

} // namespace qv
