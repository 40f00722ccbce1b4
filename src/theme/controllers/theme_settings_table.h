// Every theme setting, once: X(type, name, Setter, "key", default), in the order the controller
// loads them. The controller's fields, getters, setters, loading, resets and the tests all come
// from this table. The twelve custom colours are a table of their own: only their own reset
// puts them back.
#pragma once

#include "theme/color.h"
#include "theme/theme_enums.h"

#include <optional>

namespace qv::theme_types {
using OptReal = std::optional<double>;
using OptInt = std::optional<qint64>;
using OptRole = std::optional<SchemeColor>;
using OptColor = std::optional<Color>;
using OptAppBarStyle = std::optional<AppBarStyle>;
} // namespace qv::theme_types

// clang-format off
#define QV_THEME_SETTINGS(X) \
    X(ThemeMode, themeMode, ThemeMode, "themeMode", ThemeMode::system) \
    X(bool, useSchemeTheming, UseSchemeTheming, "useSchemeTheming", true) \
    X(bool, useSubThemes, UseSubThemes, "useSubThemes", false) \
    X(bool, useToolkitDefaults, UseToolkitDefaults, "useToolkitDefaults", false) \
    X(bool, useTextTheme, UseTextTheme, "useTextTheme", true) \
    X(bool, useAppFont, UseAppFont, "useAppFont", true) \
    X(SchemeId, usedScheme, UsedScheme, "usedScheme", SchemeId::hippieBlue) \
    X(qint64, schemeIndex, SchemeIndex, "schemeIndex", 4) \
    X(bool, interactionEffects, InteractionEffects, "interactionEffects", true) \
    X(OptReal, defaultRadius, DefaultRadius, "defaultRadius", std::nullopt) \
    X(OptReal, thinBorderWidth, ThinBorderWidth, "thinBorderWidth", std::nullopt) \
    X(OptReal, thickBorderWidth, ThickBorderWidth, "thickBorderWidth", std::nullopt) \
    X(bool, tooltipsMatchBackground, TooltipsMatchBackground, "tooltipsMatchBackground", false) \
    X(SurfaceMode, surfaceModeLight, SurfaceModeLight, "surfaceModeLight", SurfaceMode::levelSurfacesLowScaffold) \
    X(SurfaceMode, surfaceModeDark, SurfaceModeDark, "surfaceModeDark", SurfaceMode::levelSurfacesLowScaffold) \
    X(qint64, blendLevel, BlendLevel, "blendLevel", 4) \
    X(qint64, blendLevelDark, BlendLevelDark, "blendLevelDark", 15) \
    X(qint64, blendOnLevel, BlendOnLevel, "blendOnLevel", 10) \
    X(qint64, blendOnLevelDark, BlendOnLevelDark, "blendOnLevelDark", 20) \
    X(qint64, usedColors, UsedColors, "usedColors", 6) \
    X(bool, swapLegacyColors, SwapLegacyColors, "swapLegacyColors", true) \
    X(bool, swapLightColors, SwapLightColors, "swapLightColors", false) \
    X(bool, swapDarkColors, SwapDarkColors, "swapDarkColors", false) \
    X(bool, lightIsWhite, LightIsWhite, "lightIsWhite", false) \
    X(bool, darkIsTrueBlack, DarkIsTrueBlack, "darkIsTrueBlack", false) \
    X(bool, useDarkColorsForSeed, UseDarkColorsForSeed, "useDarkColorsForSeed", false) \
    X(bool, useToDarkMethod, UseToDarkMethod, "useToDarkMethod", false) \
    X(bool, toDarkSwapPrimaryAndContainer, ToDarkSwapPrimaryAndContainer, "toDarkSwapPrimaryAndContainer", true) \
    X(qint64, darkMethodLevel, DarkMethodLevel, "darkMethodLevel", 10) \
    X(bool, blendLightOnColors, BlendLightOnColors, "blendLightOnColors", false) \
    X(bool, blendDarkOnColors, BlendDarkOnColors, "blendDarkOnColors", true) \
    X(bool, blendLightTextTheme, BlendLightTextTheme, "blendLightTextTheme", true) \
    X(bool, blendDarkTextTheme, BlendDarkTextTheme, "blendDarkTextTheme", true) \
    X(bool, useNewDesignSystem, UseNewDesignSystem, "useNewDesignSystem", false) \
    X(bool, useKeyColors, UseKeyColors, "useKeyColors", false) \
    X(bool, useSecondary, UseSecondary, "useSecondary", false) \
    X(bool, useTertiary, UseTertiary, "useTertiary", false) \
    X(bool, keepPrimary, KeepPrimary, "keepPrimary", false) \
    X(bool, keepSecondary, KeepSecondary, "keepSecondary", false) \
    X(bool, keepTertiary, KeepTertiary, "keepTertiary", false) \
    X(bool, keepPrimaryContainer, KeepPrimaryContainer, "keepPrimaryContainer", false) \
    X(bool, keepSecondaryContainer, KeepSecondaryContainer, "keepSecondaryContainer", false) \
    X(bool, keepTertiaryContainer, KeepTertiaryContainer, "keepTertiaryContainer", false) \
    X(bool, keepDarkPrimary, KeepDarkPrimary, "keepDarkPrimary", false) \
    X(bool, keepDarkSecondary, KeepDarkSecondary, "keepDarkSecondary", false) \
    X(bool, keepDarkTertiary, KeepDarkTertiary, "keepDarkTertiary", false) \
    X(bool, keepDarkPrimaryContainer, KeepDarkPrimaryContainer, "keepDarkPrimaryContainer", false) \
    X(bool, keepDarkSecondaryContainer, KeepDarkSecondaryContainer, "keepDarkSecondaryContainer", false) \
    X(bool, keepDarkTertiaryContainer, KeepDarkTertiaryContainer, "keepDarkTertiaryContainer", false) \
    X(qint64, usedFlexToneSetup, UsedFlexToneSetup, "usedFlexToneSetup", 1) \
    X(bool, useNewDesignErrorColors, UseNewDesignErrorColors, "useNewDesignErrorColors", false) \
    X(bool, onMainsUseBWLight, OnMainsUseBWLight, "onMainsUseBWLight", false) \
    X(bool, onMainsUseBWDark, OnMainsUseBWDark, "onMainsUseBWDark", false) \
    X(bool, onSurfacesUseBWLight, OnSurfacesUseBWLight, "onSurfacesUseBWLight", false) \
    X(bool, onSurfacesUseBWDark, OnSurfacesUseBWDark, "onSurfacesUseBWDark", false) \
    X(OptRole, inputDecoratorSchemeColorLight, InputDecoratorSchemeColorLight, "inputDecoratorSchemeColorLight", std::nullopt) \
    X(OptRole, inputDecoratorSchemeColorDark, InputDecoratorSchemeColorDark, "inputDecoratorSchemeColorDark", std::nullopt) \
    X(bool, inputDecoratorIsFilled, InputDecoratorIsFilled, "inputDecoratorIsFilled", true) \
    X(InputBorderType, inputDecoratorBorderType, InputDecoratorBorderType, "inputDecoratorBorderType", InputBorderType::outline) \
    X(OptReal, inputDecoratorBorderRadius, InputDecoratorBorderRadius, "inputDecoratorBorderRadius", std::nullopt) \
    X(bool, inputDecoratorUnfocusedHasBorder, InputDecoratorUnfocusedHasBorder, "inputDecoratorUnfocusedHasBorder", true) \
    X(bool, inputDecoratorUnfocusedBorderIsColored, InputDecoratorUnfocusedBorderIsColored, "inputDecoratorUnfocusedBorderIsColored", true) \
    X(OptReal, inputDecoratorBorderWidth, InputDecoratorBorderWidth, "inputDecoratorBorderWidth", std::nullopt) \
    X(OptReal, inputDecoratorFocusedBorderWidth, InputDecoratorFocusedBorderWidth, "inputDecoratorFocusedBorderWidth", std::nullopt) \
    X(OptAppBarStyle, appBarStyleLight, AppBarStyleLight, "lightAppBarStyle", std::nullopt) \
    X(OptAppBarStyle, appBarStyleDark, AppBarStyleDark, "darkAppBarStyle", std::nullopt) \
    X(double, appBarOpacityLight, AppBarOpacityLight, "appBarOpacity", 1.0) \
    X(double, appBarOpacityDark, AppBarOpacityDark, "appBarOpacityDark", 1.0) \
    X(double, appBarElevationLight, AppBarElevationLight, "appBarElevation", 0.0) \
    X(double, appBarElevationDark, AppBarElevationDark, "appBarElevationDark", 0.0) \
    X(bool, transparentStatusBar, TransparentStatusBar, "transparentStatusBar", true) \
    X(OptRole, appBarBackgroundSchemeColorLight, AppBarBackgroundSchemeColorLight, "appBarBackgroundSchemeColor", std::nullopt) \
    X(OptRole, appBarBackgroundSchemeColorDark, AppBarBackgroundSchemeColorDark, "appBarBackgroundSchemeColorDark", std::nullopt) \
    X(TabBarStyle, tabBarStyle, TabBarStyle, "tabBarStyle", TabBarStyle::forAppBar) \
    X(OptRole, tabBarIndicatorLight, TabBarIndicatorLight, "tabBarIndicatorLight", std::nullopt) \
    X(OptRole, tabBarIndicatorDark, TabBarIndicatorDark, "tabBarIndicatorDark", std::nullopt) \
    X(OptRole, tabBarItemSchemeColorLight, TabBarItemSchemeColorLight, "tabBarItemSchemeColorLight", std::nullopt) \
    X(OptRole, tabBarItemSchemeColorDark, TabBarItemSchemeColorDark, "tabBarItemSchemeColorDark", std::nullopt) \
    X(OptRole, bottomSheetSchemeColor, BottomSheetSchemeColor, "bottomSheetSchemeColor", std::nullopt) \
    X(OptReal, bottomSheetElevation, BottomSheetElevation, "bottomSheetElevation", std::nullopt) \
    X(OptReal, bottomSheetBorderRadius, BottomSheetBorderRadius, "bottomSheetBorderRadius", std::nullopt) \
    X(SysNavBarStyle, sysNavBarStyle, SysNavBarStyle, "sysNavBarStyle", SysNavBarStyle::background) \
    X(double, sysNavBarOpacity, SysBarOpacity, "sysSysNavBarOpacity", 1.0) \
    X(bool, useSysNavDivider, UseSysNavDivider, "useSysNavDivider", false) \
    X(OptRole, bottomNavBarBackgroundSchemeColor, BottomNavBarBackgroundSchemeColor, "bottomNavBarBackgroundSchemeColor", std::nullopt) \
    X(double, bottomNavigationBarOpacity, BottomNavigationBarOpacity, "bottomNavigationBarOpacity", 1.0) \
    X(double, bottomNavigationBarElevation, BottomNavigationBarElevation, "bottomNavigationBarElevation", 0.0) \
    X(OptRole, bottomNavBarSelectedSchemeColor, BottomNavBarSelectedSchemeColor, "bottomNavBarSelectedItemSchemeColor", std::nullopt) \
    X(OptRole, bottomNavBarUnselectedSchemeColor, BottomNavBarUnselectedSchemeColor, "bottomNavBarUnselectedItemSchemeColor", std::nullopt) \
    X(bool, bottomNavBarMuteUnselected, BottomNavBarMuteUnselected, "bottomNavBarMuteUnselected", true) \
    X(bool, bottomNavShowSelectedLabels, BottomNavShowSelectedLabels, "bottomNavShowSelectedLabels", true) \
    X(bool, bottomNavShowUnselectedLabels, BottomNavShowUnselectedLabels, "bottomNavShowUnselectedLabels", true) \
    X(OptRole, navBarBackgroundSchemeColor, NavBarBackgroundSchemeColor, "navBarBackgroundSchemeColor", std::nullopt) \
    X(double, navBarOpacity, NavBarOpacity, "navBarOpacity", 1.0) \
    X(OptReal, navigationBarElevation, NavigationBarElevation, "navigationBarElevation", std::nullopt) \
    X(OptReal, navBarHeight, NavBarHeight, "navBarHeight", std::nullopt) \
    X(OptRole, navBarSelectedSchemeColor, NavBarSelectedSchemeColor, "navBarSelectedItemSchemeColor", std::nullopt) \
    X(OptRole, navBarUnselectedSchemeColor, NavBarUnselectedSchemeColor, "navBarUnselectedItemSchemeColor", std::nullopt) \
    X(bool, navBarMuteUnselected, NavBarMuteUnselected, "navBarMuteUnselected", true) \
    X(OptRole, navBarIndicatorSchemeColor, NavBarIndicatorSchemeColor, "navBarIndicatorSchemeColor", std::nullopt) \
    X(OptReal, navBarIndicatorOpacity, NavBarIndicatorOpacity, "navBarIndicatorOpacity", std::nullopt) \
    X(NavBarLabelBehavior, navBarLabelBehavior, NavBarLabelBehavior, "navBarLabelBehavior", NavBarLabelBehavior::alwaysShow) \
    X(OptRole, navRailBackgroundSchemeColor, NavRailBackgroundSchemeColor, "navRailBackgroundSchemeColor", std::nullopt) \
    X(double, navRailOpacity, NavRailOpacity, "navRailOpacity", 1.0) \
    X(double, navigationRailElevation, NavigationRailElevation, "navigationRailElevation", 0.0) \
    X(OptRole, navRailSelectedSchemeColor, NavRailSelectedSchemeColor, "navRailSelectedItemSchemeColor", std::nullopt) \
    X(OptRole, navRailUnselectedSchemeColor, NavRailUnselectedSchemeColor, "navRailUnselectedItemSchemeColor", std::nullopt) \
    X(bool, navRailMuteUnselected, NavRailMuteUnselected, "navRailMuteUnselected", true) \
    X(NavRailLabelType, navRailLabelType, NavRailLabelType, "navRailLabelType", NavRailLabelType::all) \
    X(bool, navRailUseIndicator, NavRailUseIndicator, "navRailUseIndicator", true) \
    X(OptRole, navRailIndicatorSchemeColor, NavRailIndicatorSchemeColor, "navRailIndicatorSchemeColor", std::nullopt) \
    X(OptReal, navRailIndicatorOpacity, NavRailIndicatorOpacity, "navRailIndicatorOpacity", std::nullopt) \
    X(OptRole, textButtonSchemeColor, TextButtonSchemeColor, "textButtonSchemeColor", std::nullopt) \
    X(OptReal, textButtonBorderRadius, TextButtonBorderRadius, "textButtonBorderRadius", std::nullopt) \
    X(OptRole, elevatedButtonSchemeColor, ElevatedButtonSchemeColor, "elevatedButtonSchemeColor", std::nullopt) \
    X(OptRole, elevatedButtonSecondarySchemeColor, ElevatedButtonSecondarySchemeColor, "elevatedButtonSecondarySchemeColor", std::nullopt) \
    X(OptReal, elevatedButtonBorderRadius, ElevatedButtonBorderRadius, "elevatedButtonBorderRadius", std::nullopt) \
    X(OptRole, outlinedButtonSchemeColor, OutlinedButtonSchemeColor, "outlinedButtonSchemeColor", std::nullopt) \
    X(OptRole, outlinedButtonOutlineSchemeColor, OutlinedButtonOutlineSchemeColor, "outlinedButtonOutlineSchemeColor", std::nullopt) \
    X(OptReal, outlinedButtonBorderRadius, OutlinedButtonBorderRadius, "outlinedButtonBorderRadius", std::nullopt) \
    X(OptReal, outlinedButtonBorderWidth, OutlinedButtonBorderWidth, "outlinedButtonBorderWidth", std::nullopt) \
    X(OptReal, outlinedButtonPressedBorderWidth, OutlinedButtonPressedBorderWidth, "outlinedButtonPressedBorderWidth", std::nullopt) \
    X(OptRole, toggleButtonsSchemeColor, ToggleButtonsSchemeColor, "toggleButtonsSchemeColor", std::nullopt) \
    X(OptReal, toggleButtonsBorderRadius, ToggleButtonsBorderRadius, "toggleButtonsBorderRadius", std::nullopt) \
    X(OptReal, toggleButtonsBorderWidth, ToggleButtonsBorderWidth, "toggleButtonsBorderWidth", std::nullopt) \
    X(bool, unselectedToggleIsColored, UnselectedToggleIsColored, "unselectedToggleIsColored", false) \
    X(OptRole, switchSchemeColor, SwitchSchemeColor, "switchSchemeColor", std::nullopt) \
    X(OptRole, switchThumbSchemeColor, SwitchThumbSchemeColor, "switchThumbSchemeColor", std::nullopt) \
    X(OptRole, checkboxSchemeColor, CheckboxSchemeColor, "checkboxSchemeColor", std::nullopt) \
    X(OptRole, radioSchemeColor, RadioSchemeColor, "radioSchemeColor", std::nullopt) \
    X(OptRole, sliderBaseSchemeColor, SliderBaseSchemeColor, "sliderBaseSchemeColor", std::nullopt) \
    X(bool, sliderValueTinted, SliderValueTinted, "sliderValueTinted", false) \
    X(OptReal, sliderTrackHeight, SliderTrackHeight, "sliderTrackHeight", std::nullopt) \
    X(bool, fabUseShape, FabUseShape, "fabUseShape", false) \
    X(bool, fabAlwaysCircular, FabAlwaysCircular, "fabAlwaysCircular", false) \
    X(OptReal, fabBorderRadius, FabBorderRadius, "fabBorderRadius", std::nullopt) \
    X(OptRole, fabSchemeColor, FabSchemeColor, "fabSchemeColor", std::nullopt) \
    X(OptRole, chipSchemeColor, ChipSchemeColor, "chipSchemeColor", std::nullopt) \
    X(OptRole, chipSelectedSchemeColor, ChipSelectedSchemeColor, "chipSelectedSchemeColor", std::nullopt) \
    X(OptRole, chipDeleteIconSchemeColor, ChipDeleteIconSchemeColor, "chipDeleteIconSchemeColor", std::nullopt) \
    X(OptReal, chipBorderRadius, ChipBorderRadius, "chipBorderRadius", std::nullopt) \
    X(OptRole, snackBarSchemeColor, SnackBarSchemeColor, "snackBarSchemeColor", std::nullopt) \
    X(OptRole, popupMenuSchemeColor, PopupMenuSchemeColor, "popupMenuSchemeColor", std::nullopt) \
    X(double, popupMenuOpacity, PopupMenuOpacity, "popupMenuOpacity", 1.0) \
    X(OptReal, popupMenuElevation, PopupMenuElevation, "popupMenuElevation", std::nullopt) \
    X(OptReal, popupMenuBorderRadius, PopupMenuBorderRadius, "popupMenuBorderRadius", std::nullopt) \
    X(OptReal, cardBorderRadius, CardBorderRadius, "cardBorderRadius", std::nullopt) \
    X(OptRole, dialogBackgroundSchemeColor, DialogBackgroundSchemeColor, "dialogBackgroundSchemeColor", std::nullopt) \
    X(OptReal, dialogBorderRadius, DialogBorderRadius, "dialogBorderRadius", std::nullopt) \
    X(OptReal, dialogElevation, DialogElevation, "dialogElevation", std::nullopt) \
    X(OptReal, tooltipRadius, TooltipRadius, "tooltipRadius", std::nullopt) \
    X(OptInt, tooltipWaitDuration, TooltipWaitDuration, "tooltipWaitDuration", std::nullopt) \
    X(OptInt, tooltipShowDuration, TooltipShowDuration, "tooltipShowDuration", std::nullopt) \
    X(OptRole, tooltipSchemeColor, TooltipSchemeColor, "tooltipSchemeColor", std::nullopt) \
    X(double, tooltipOpacity, TooltipOpacity, "tooltipOpacity", 1.0) \
    X(OptColor, surfaceTintLight, SurfaceTintLight, "surfaceTintLight", std::nullopt) \
    X(OptColor, surfaceTintDark, SurfaceTintDark, "surfaceTintDark", std::nullopt)

// A row such as primaryLight becomes the field m_primaryLight, the getter primaryLight() and the
// setter setPrimaryLight(). Its default serves three times: as the field's first value, as the
// fallback handed to the store on loading, and as the value the reset puts back. The key string is
// what the store reads and writes, so changing it cuts the setting off from values saved under the
// old one, while the field can be renamed freely. A new row is loaded and reset by itself, but
// reaches the scheme only once customScheme uses it. Every row but the last needs its trailing
// backslash.
#define QV_THEME_CUSTOM_COLORS(X) \
    X(Color, primaryLight, PrimaryLight, "primaryLight", Color(0xFF144EB3)) \
    X(Color, primaryContainerLight, PrimaryContainerLight, "primaryContainerLight", Color(0xFFD0E4FF)) \
    X(Color, secondaryLight, SecondaryLight, "secondaryLight", Color(0xFFAC3306)) \
    X(Color, secondaryContainerLight, SecondaryContainerLight, "secondaryContainerLight", Color(0xFFFFDBCF)) \
    X(Color, tertiaryLight, TertiaryLight, "tertiaryLight", Color(0xFF006875)) \
    X(Color, tertiaryContainerLight, TertiaryContainerLight, "tertiaryContainerLight", Color(0xFF95F0FF)) \
    X(Color, primaryDark, PrimaryDark, "primaryDark", Color(0xFF9FC9FF)) \
    X(Color, primaryContainerDark, PrimaryContainerDark, "primaryContainerDark", Color(0xFF00325B)) \
    X(Color, secondaryDark, SecondaryDark, "secondaryDark", Color(0xFFFFB59D)) \
    X(Color, secondaryContainerDark, SecondaryContainerDark, "secondaryContainerDark", Color(0xFF872100)) \
    X(Color, tertiaryDark, TertiaryDark, "tertiaryDark", Color(0xFF86D2E1)) \
    X(Color, tertiaryContainerDark, TertiaryContainerDark, "tertiaryContainerDark", Color(0xFF004E59))
// clang-format on
