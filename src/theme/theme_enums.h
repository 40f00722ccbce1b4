// The enumerations of the theme settings. The settings store keeps each value as its index, so
// the order of every enumeration is fixed; EnumTraits gives the count that bounds a stored index
// and the names of the values' text forms ("ThemeMode.dark").
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <type_traits>

namespace qv {

// Declared without a body on purpose: an enumeration that has no specialization leaves this an
// incomplete type, and the ThemeEnum concept below then evaluates to false.
template <class E> struct EnumTraits; // count, typeName, names

// Asks for an enumeration whose traits have a count. An enumeration without traits is thus refused
// at the call of enumText as an unmet constraint, not by an error deep inside its body.
template <class E>
concept ThemeEnum = std::is_enum_v<E> && requires
{
    EnumTraits<E>::count;
};

// Joins the type name, a dot and the name found at the value's index. SchemeId(4) reads names[4]
// and gives "SchemeId.hippieBlue"; a value past the end, such as ThemeMode(7) with a count of 3,
// gives "ThemeMode.?" instead of reading outside the array.
template <ThemeEnum E> QString enumText(E value)
{
    // The cast to an unsigned type turns a negative value into a very large one, so the single
    // comparison with count guards both ends of the array.
    const auto i = static_cast<std::size_t>(value);
    const char *name = i < EnumTraits<E>::count ? EnumTraits<E>::names[i] : "?";
    return QLatin1String(EnumTraits<E>::typeName) + QLatin1Char('.') + QLatin1String(name);
}

// The count comes from the number of strings, not from the enumerators, and nothing compares the
// two. The strings must therefore stand in the order of the enumerators, one for each index. The
// macro specializes a template of this namespace, so it has to be used inside qv.
#define QV_THEME_ENUM(Type, ...)                                                                                       \
    template <> struct EnumTraits<Type> {                                                                              \
        static constexpr const char *typeName = #Type;                                                                 \
        static constexpr auto names = std::to_array<const char *>({__VA_ARGS__});                                      \
        static constexpr std::size_t count = names.size();                                                             \
    };

// The value system has index 0, so a value-initialized ThemeMode means system.
enum class ThemeMode { system, light, dark };
QV_THEME_ENUM(ThemeMode, "system", "light", "dark")

// The builder's predefined schemes: 52 built-in ones, then the custom entry.
enum class SchemeId : int { hippieBlue = 4, custom = 52 };
// The enumeration names just two of its values; the others are reached by casting an index. The
// list holds 52 built-in names at 0 to 51 and "custom" at 52, so count is 53, one more than
// kBuiltInSchemeCount.
QV_THEME_ENUM(SchemeId, "harbor", "slate", "meadow", "ember", "hippieBlue", "lagoon", "orchid", "saffron", "forest",
              "cranberry", "glacier", "dune", "plum", "moss", "coral", "indigo", "amber", "teal", "rosewood", "steel",
              "olive", "lavender", "rust", "ocean", "mint", "crimson", "sky", "bronze", "violet", "pine", "peach",
              "navy", "sage", "ruby", "cobalt", "sand", "magenta", "jade", "copper", "denim", "lime", "mulberry",
              "aqua", "mahogany", "iris", "fern", "tangerine", "midnight", "heather", "spruce", "clay", "graphite",
              "custom")
inline constexpr int kBuiltInSchemeCount = 52;

// How surfaces, background and scaffold are tinted with the primary colour.
enum class SurfaceMode {
    flat,
    raisedBackground,
    raisedSurface,
    raisedScaffold,
    raisedScaffoldLevelSurface,
    levelSurfacesLowScaffold,
    lowScaffoldRaisedSurfaces,
    raisedBackgroundLowScaffold,
    raisedSurfaceLowScaffold,
    custom
};
QV_THEME_ENUM(SurfaceMode, "flat", "raisedBackground", "raisedSurface", "raisedScaffold", "raisedScaffoldLevelSurface",
              "levelSurfacesLowScaffold", "lowScaffoldRaisedSurfaces", "raisedBackgroundLowScaffold",
              "raisedSurfaceLowScaffold", "custom")

enum class InputBorderType { outline, underline };
QV_THEME_ENUM(InputBorderType, "outline", "underline")

enum class AppBarStyle { primary, surface, background, scaffold, secondary, custom };
QV_THEME_ENUM(AppBarStyle, "primary", "surface", "background", "scaffold", "secondary", "custom")

enum class TabBarStyle { forAppBar, forBackground, plain, universal };
QV_THEME_ENUM(TabBarStyle, "forAppBar", "forBackground", "plain", "universal")

enum class SysNavBarStyle { system, surface, background, scaffold, transparent };
QV_THEME_ENUM(SysNavBarStyle, "system", "surface", "background", "scaffold", "transparent")

// The 30 colour roles of a colour scheme, primary first.
enum class SchemeColor {
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    tertiary,
    onTertiary,
    tertiaryContainer,
    onTertiaryContainer,
    error,
    onError,
    errorContainer,
    onErrorContainer,
    background,
    onBackground,
    surface,
    onSurface,
    surfaceVariant,
    onSurfaceVariant,
    outline,
    outlineVariant,
    shadow,
    scrim,
    inverseSurface,
    onInverseSurface,
    inversePrimary,
    surfaceTint
};
// These 30 names give a count of 30, and kSchemeColorCount repeats that number as a literal, so a
// new role has to be added in three places: the enumerators, this list and the constant.
QV_THEME_ENUM(SchemeColor, "primary", "onPrimary", "primaryContainer", "onPrimaryContainer", "secondary", "onSecondary",
              "secondaryContainer", "onSecondaryContainer", "tertiary", "onTertiary", "tertiaryContainer",
              "onTertiaryContainer", "error", "onError", "errorContainer", "onErrorContainer", "background",
              "onBackground", "surface", "onSurface", "surfaceVariant", "onSurfaceVariant", "outline", "outlineVariant",
              "shadow", "scrim", "inverseSurface", "onInverseSurface", "inversePrimary", "surfaceTint")
inline constexpr int kSchemeColorCount = 30;

enum class NavBarLabelBehavior { alwaysShow, alwaysHide, onlyShowSelected };
QV_THEME_ENUM(NavBarLabelBehavior, "alwaysShow", "alwaysHide", "onlyShowSelected")

enum class NavRailLabelType { none, selected, all };
QV_THEME_ENUM(NavRailLabelType, "none", "selected", "all")

// The platform the themes are built for: this program runs on the Linux desktop only.
enum class TargetPlatform { linuxDesktop };
// With a single name the count is 1, so 0 is the one index that passes the bound.
QV_THEME_ENUM(TargetPlatform, "linuxDesktop")

#undef QV_THEME_ENUM

} // namespace qv
