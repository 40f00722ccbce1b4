// Puts a theme on the application: its colours as the palette, its font, and the little styling
// this program's controls take from it (corner radius, border widths, input fields with an
// underline or an outline, tooltip delays). Options of components the program does not have
// stay in the theme value.
#pragma once

#include "theme/theme_data.h"

#include <QFont>
#include <QPalette>

#include <optional>

namespace qv {

enum class ThemeMode;

namespace ThemeApply {

QPalette paletteOf(const ThemeData &theme);
void apply(const ThemeData &theme);

// The window's text scale: the theme's text sizes are multiplied by it when applied (1 until the
// root sets its own).
void setTextScale(double scale);
double textScale();
// The application font the last apply set (already scaled), if any.
std::optional<QFont> appliedFont();
// The theme applied last (a light one before any).
const ThemeData &current();

// Whether the dark theme applies in a mode; "system" follows the desktop: its portal setting,
// else the palette it gave the program before the program set its own.
bool isDark(ThemeMode mode);
// Keeps the desktop's palette; the first apply does it on its own.
void captureDesktopPalette();

} // namespace ThemeApply
} // namespace qv
