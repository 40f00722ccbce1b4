/*
 * Picks between two fixed colours by the brightness of a theme's colour scheme. The overloads
 * taking a widget ignore it and ask ThemeApply::current() at each call, so null will do, and a
 * colour kept by the caller does not follow a later theme change.
 */
#include "theme/theme_util.h"

#include "theme/theme_apply.h"

namespace qv {

bool ThemeDataExt::isDarkTheme(const ThemeData &theme)
{
    return theme.colorScheme.brightness == Brightness::dark;
}

bool ThemeDataExt::isDarkTheme(const QWidget *)
{
    return isDarkTheme(ThemeApply::current());
}

Color ThemeUtil::textSelectColors(const ThemeData &theme)
{
    return ThemeDataExt::isDarkTheme(theme) ? colors::black : colors::white;
}

Color ThemeUtil::textSelectColors(const QWidget *)
{
    return textSelectColors(ThemeApply::current());
}

Color ThemeUtil::backgroundSelectColors(const ThemeData &theme)
{
    return ThemeDataExt::isDarkTheme(theme) ? colors::white.withRed(230) : colors::black;
}

Color ThemeUtil::backgroundSelectColors(const QWidget *)
{
    return backgroundSelectColors(ThemeApply::current());
}

} // namespace qv
