/*
 * Turns the settings held by a ThemeController into scheme descriptions and finished themes, for
 * one brightness at a time. The settings flow through describe(), which picks the colours, copies
 * the options and, when component options are on, adds the result of subThemes(). ThemeBuilder
 * then makes a colour scheme or a theme from that description. Scheme-based themes describe the
 * settings twice, because the code colours need a tint that is known only once a scheme exists;
 * plain themes build the scheme once and pass it on with their own text, font and extensions.
 */
#include "theme/flex_theme.h"

#include "theme/code_theme.h"
#include "theme/const/app_color.h"
#include "theme/const/app_data.h"
#include "theme/const/flex_tone.h"
#include "theme/controllers/theme_controller.h"
#include "theme/theme_builder.h"

#include <chrono>

namespace qv {

namespace {

// An unset value stays unset instead of becoming 0 ms, so the receiver can still tell "no setting"
// from "no delay". A stored 1500 becomes 1500 ms.
std::optional<std::chrono::milliseconds> millis(const std::optional<qint64> &v)
{
    if (!v)
        return std::nullopt;
    return std::chrono::milliseconds(*v);
}

// Collects the component options for one brightness. Where the controller holds a light and a dark
// variant, the brightness chooses between them; the remaining settings serve both themes, so
// changing one of those alters both. describe() calls this only while useSubThemes() is on.
SubThemesData subThemes(const ThemeController &c, Brightness brightness)
{
    const bool light = brightness == Brightness::light;
    SubThemesData s;
    s.interactionEffects = c.interactionEffects();
    s.blendOnLevel = int(light ? c.blendOnLevel() : c.blendOnLevelDark());
    s.blendOnColors = light ? c.blendLightOnColors() : c.blendDarkOnColors();
    s.blendTextTheme = light ? c.blendLightTextTheme() : c.blendDarkTextTheme();
    s.useTextTheme = c.useTextTheme();
    s.useToolkitDefaults = c.useToolkitDefaults();
    s.thinBorderWidth = c.thinBorderWidth();
    s.thickBorderWidth = c.thickBorderWidth();
    // The light theme falls back to a radius of 5.0 when none is stored, while the dark theme
    // passes the unset value on. Unset therefore gives 5.0 in light and no value in dark; a stored
    // 12 gives 12 in both. The explicit optional gives both branches of the conditional the same
    // type.
    s.defaultRadius = light ? std::optional<double>(c.defaultRadius().value_or(5.0)) : c.defaultRadius();

    s.textButtonRadius = c.textButtonBorderRadius();
    s.textButtonSchemeColor = c.textButtonSchemeColor();
    s.elevatedButtonRadius = c.elevatedButtonBorderRadius();
    s.elevatedButtonSchemeColor = c.elevatedButtonSchemeColor();
    s.elevatedButtonSecondarySchemeColor = c.elevatedButtonSecondarySchemeColor();
    s.outlinedButtonRadius = c.outlinedButtonBorderRadius();
    s.outlinedButtonSchemeColor = c.outlinedButtonSchemeColor();
    s.outlinedButtonOutlineSchemeColor = c.outlinedButtonOutlineSchemeColor();
    s.outlinedButtonBorderWidth = c.outlinedButtonBorderWidth();
    s.outlinedButtonPressedBorderWidth = c.outlinedButtonPressedBorderWidth();
    s.toggleButtonsRadius = c.toggleButtonsBorderRadius();
    s.toggleButtonsSchemeColor = c.toggleButtonsSchemeColor();
    s.toggleButtonsBorderWidth = c.toggleButtonsBorderWidth();

    s.switchSchemeColor = c.switchSchemeColor();
    s.switchThumbSchemeColor = c.switchThumbSchemeColor();
    s.checkboxSchemeColor = c.checkboxSchemeColor();
    s.radioSchemeColor = c.radioSchemeColor();
    s.unselectedToggleIsColored = c.unselectedToggleIsColored();
    s.sliderBaseSchemeColor = c.sliderBaseSchemeColor();
    s.sliderValueTinted = c.sliderValueTinted();
    s.sliderTrackHeight = c.sliderTrackHeight();

    s.inputDecoratorSchemeColor = light ? c.inputDecoratorSchemeColorLight() : c.inputDecoratorSchemeColorDark();
    s.inputDecoratorIsFilled = c.inputDecoratorIsFilled();
    s.inputDecoratorRadius = c.inputDecoratorBorderRadius();
    s.inputDecoratorUnfocusedBorderIsColored = c.inputDecoratorUnfocusedBorderIsColored();
    if (light) {
        // Light input fields keep a thin underline whatever the stored border settings say.
        s.inputDecoratorBorderType = InputBorderType::underline;
        s.inputDecoratorUnfocusedHasBorder = true;
        s.inputDecoratorBorderWidth = 0.1;
        s.inputDecoratorFocusedBorderWidth = 0.5;
    } else {
        // These four stored border settings are read for the dark theme alone, so changing them
        // leaves light input fields as they are.
        s.inputDecoratorBorderType = c.inputDecoratorBorderType();
        s.inputDecoratorUnfocusedHasBorder = c.inputDecoratorUnfocusedHasBorder();
        s.inputDecoratorBorderWidth = c.inputDecoratorBorderWidth();
        s.inputDecoratorFocusedBorderWidth = c.inputDecoratorFocusedBorderWidth();
    }

    s.fabRadius = c.fabBorderRadius();
    s.fabUseShape = c.fabUseShape();
    s.fabAlwaysCircular = c.fabAlwaysCircular();
    s.fabSchemeColor = c.fabSchemeColor();

    s.chipRadius = c.chipBorderRadius();
    s.chipSchemeColor = c.chipSchemeColor();
    s.chipSelectedSchemeColor = c.chipSelectedSchemeColor();
    s.chipDeleteIconSchemeColor = c.chipDeleteIconSchemeColor();
    s.cardRadius = c.cardBorderRadius();

    s.popupMenuRadius = c.popupMenuBorderRadius();
    s.popupMenuElevation = c.popupMenuElevation();
    s.popupMenuSchemeColor = c.popupMenuSchemeColor();
    s.popupMenuOpacity = c.popupMenuOpacity();

    s.tooltipRadius = c.tooltipRadius();
    s.tooltipWaitDuration = millis(c.tooltipWaitDuration());
    s.tooltipShowDuration = millis(c.tooltipShowDuration());
    s.tooltipSchemeColor = c.tooltipSchemeColor();
    s.tooltipOpacity = c.tooltipOpacity();

    s.dialogRadius = c.dialogBorderRadius();
    // The time picker follows the dialog radius, so the two change together.
    s.timePickerDialogRadius = c.dialogBorderRadius();
    s.dialogElevation = c.dialogElevation();
    s.dialogBackgroundSchemeColor = c.dialogBackgroundSchemeColor();
    s.snackBarBackgroundSchemeColor = c.snackBarSchemeColor();
    s.appBarBackgroundSchemeColor = light ? c.appBarBackgroundSchemeColorLight() : c.appBarBackgroundSchemeColorDark();
    s.tabBarItemSchemeColor = light ? c.tabBarItemSchemeColorLight() : c.tabBarItemSchemeColorDark();
    s.tabBarIndicatorSchemeColor = light ? c.tabBarIndicatorLight() : c.tabBarIndicatorDark();

    // One colour setting and one elevation setting each serve both the ordinary and the modal
    // bottom sheet.
    s.bottomSheetBackgroundColor = c.bottomSheetSchemeColor();
    s.bottomSheetModalBackgroundColor = c.bottomSheetSchemeColor();
    s.bottomSheetElevation = c.bottomSheetElevation();
    s.bottomSheetModalElevation = c.bottomSheetElevation();
    s.bottomSheetRadius = c.bottomSheetBorderRadius();

    // This must be a reference: the assignments below have to land in the s that is returned, and
    // a copy would lose them. The same goes for bar and rail.
    auto &bottom = s.bottomNavigationBar;
    // The chain assigns from right to left: the icon field takes the setting, then the label field
    // takes the icon's value. Labels and icons thus share one setting here, as they do for the
    // unselected and muted pairs and in the other two navigation blocks.
    bottom.selectedLabelSchemeColor = bottom.selectedIconSchemeColor = c.bottomNavBarSelectedSchemeColor();
    bottom.unselectedLabelSchemeColor = bottom.unselectedIconSchemeColor = c.bottomNavBarUnselectedSchemeColor();
    bottom.mutedUnselectedLabel = bottom.mutedUnselectedIcon = c.bottomNavBarMuteUnselected();
    bottom.backgroundSchemeColor = c.bottomNavBarBackgroundSchemeColor();
    bottom.opacity = c.bottomNavigationBarOpacity();
    bottom.elevation = c.bottomNavigationBarElevation();
    s.bottomNavigationBarShowSelectedLabels = c.bottomNavShowSelectedLabels();
    s.bottomNavigationBarShowUnselectedLabels = c.bottomNavShowUnselectedLabels();

    auto &bar = s.navigationBar;
    bar.selectedLabelSchemeColor = bar.selectedIconSchemeColor = c.navBarSelectedSchemeColor();
    bar.unselectedLabelSchemeColor = bar.unselectedIconSchemeColor = c.navBarUnselectedSchemeColor();
    bar.mutedUnselectedLabel = bar.mutedUnselectedIcon = c.navBarMuteUnselected();
    bar.indicatorSchemeColor = c.navBarIndicatorSchemeColor();
    bar.indicatorOpacity = c.navBarIndicatorOpacity();
    bar.backgroundSchemeColor = c.navBarBackgroundSchemeColor();
    bar.opacity = c.navBarOpacity();
    bar.elevation = c.navigationBarElevation();
    s.navigationBarHeight = c.navBarHeight();
    s.navigationBarLabelBehavior = c.navBarLabelBehavior();

    auto &rail = s.navigationRail;
    rail.selectedLabelSchemeColor = rail.selectedIconSchemeColor = c.navRailSelectedSchemeColor();
    rail.unselectedLabelSchemeColor = rail.unselectedIconSchemeColor = c.navRailUnselectedSchemeColor();
    rail.mutedUnselectedLabel = rail.mutedUnselectedIcon = c.navRailMuteUnselected();
    // The indicator switch sits on s itself and not in the nested rail options, like the label
    // type further down.
    s.navigationRailUseIndicator = c.navRailUseIndicator();
    rail.indicatorSchemeColor = c.navRailIndicatorSchemeColor();
    rail.indicatorOpacity = c.navRailIndicatorOpacity();
    rail.backgroundSchemeColor = c.navRailBackgroundSchemeColor();
    rail.opacity = c.navRailOpacity();
    rail.elevation = c.navigationRailElevation();
    s.navigationRailLabelType = c.navRailLabelType();
    return s;
}

// True for indexes from 3 up to, but not including, AppColor::customSlot(). The lower bound also
// protects describe(), which subtracts 3 to get the built-in id and would otherwise end up below
// zero.
bool isBuiltIn(const ThemeController &c)
{
    return c.schemeIndex() > 2 && c.schemeIndex() < qint64(AppColor::customSlot());
}

// Without a source colour the description carries no extension: only its colour scheme is wanted.
SchemeDescription describe(const ThemeController &c, std::optional<Color> sourceColor, Brightness brightness)
{
    const bool light = brightness == Brightness::light;
    SchemeDescription d;
    d.brightness = brightness;
    // A dark description gives up the built-in id when useToDarkMethod() is on and takes its
    // colours from AppColor::scheme() instead. The light description of the same index keeps the
    // id.
    const bool builtIn = isBuiltIn(c) && (light || !c.useToDarkMethod());
    if (builtIn) {
        // Built-in ids start at 0 where the stored indexes start at 3, so index 3 becomes id 0 and
        // index 10 becomes id 7. Only one of builtInId and colors is set here.
        d.builtInId = int(c.schemeIndex() - 3);
    } else {
        const SchemeData s = AppColor::scheme(c);
        d.colors = light ? s.light : s.dark;
    }
    // Which setting decides the 2018 text styles depends on the component options. With them on,
    // only useTextTheme() counts; with them off, only useNewDesignSystem() does. For example,
    // component options on, text theme on and new design off leaves both text themes at their
    // defaults.
    if ((c.useSubThemes() && !c.useTextTheme()) || (!c.useSubThemes() && !c.useNewDesignSystem())) {
        d.textTheme = TextStyleSet::englishLike2018();
        d.primaryTextTheme = TextStyleSet::englishLike2018();
    }
    d.typography = Typography::of2021(c.platform());
    // With component options off, d.subThemes keeps its default and none of the values gathered by
    // subThemes() reach the builder.
    if (c.useSubThemes())
        d.subThemes = subThemes(c, brightness);
    // The three use flags are common to both themes, while each keep flag has its own light and
    // dark setting.
    d.keyColors.useKeyColors = c.useKeyColors();
    d.keyColors.useSecondary = c.useSecondary();
    d.keyColors.useTertiary = c.useTertiary();
    d.keyColors.keepPrimary = light ? c.keepPrimary() : c.keepDarkPrimary();
    d.keyColors.keepSecondary = light ? c.keepSecondary() : c.keepDarkSecondary();
    d.keyColors.keepTertiary = light ? c.keepTertiary() : c.keepDarkTertiary();
    d.keyColors.keepPrimaryContainer = light ? c.keepPrimaryContainer() : c.keepDarkPrimaryContainer();
    d.keyColors.keepSecondaryContainer = light ? c.keepSecondaryContainer() : c.keepDarkSecondaryContainer();
    d.keyColors.keepTertiaryContainer = light ? c.keepTertiaryContainer() : c.keepDarkTertiaryContainer();
    d.tones = FlexToneUtil::fromIndex(c.usedFlexToneSetup());
    d.onMainsUseBW = light ? c.onMainsUseBWLight() : c.onMainsUseBWDark();
    d.onSurfacesUseBW = light ? c.onSurfacesUseBWLight() : c.onSurfacesUseBWDark();
    if (c.useAppFont())
        d.fontFamily = AppData::font();
    if (sourceColor)
        d.extensions = {std::make_shared<CodeTheme>(CodeTheme::harmonized(*sourceColor, brightness))};
    d.usedColors = int(c.usedColors());
    d.surfaceMode = light ? c.surfaceModeLight() : c.surfaceModeDark();
    d.blendLevel = int(light ? c.blendLevel() : c.blendLevelDark());
    d.appBarStyle = light ? c.appBarStyleLight() : c.appBarStyleDark();
    d.appBarOpacity = light ? c.appBarOpacityLight() : c.appBarOpacityDark();
    d.appBarElevation = light ? c.appBarElevationLight() : c.appBarElevationDark();
    d.transparentStatusBar = c.transparentStatusBar();
    d.tabBarStyle = c.tabBarStyle();
    // Each flag is masked by the brightness, so at most one can be true. With both settings on, a
    // light description gets true and false, a dark one false and true.
    d.lightIsWhite = light && c.lightIsWhite();
    d.darkIsTrueBlack = !light && c.darkIsTrueBlack();
    d.swapLegacyColors = c.swapLegacyColors();
    d.swapColors = light ? c.swapLightColors() : c.swapDarkColors();
    d.tooltipsMatchBackground = c.tooltipsMatchBackground();
    d.useNewDesignSystem = c.useNewDesignSystem();
    d.useNewDesignErrorColors = c.useNewDesignErrorColors();
    d.surfaceTint = light ? c.surfaceTintLight() : c.surfaceTintDark();
    // The density is fixed here and does not come from the controller.
    d.visualDensity = VisualDensity::comfortable;
    d.platform = c.platform();
    return d;
}

ThemeData flexTheme(const ThemeController &c, Brightness brightness)
{
    // The first description only finds the colour the code colours turn toward.
    const ColorScheme first = ThemeBuilder::toScheme(describe(c, std::nullopt, brightness));
    // The same controller and brightness go in again, so the tint passed as source colour belongs
    // to the scheme this theme is built on. The second description adds the code colour extension
    // that the first left out.
    return ThemeBuilder::toTheme(describe(c, first.surfaceTint(), brightness));
}

// One description is enough here, because plainTheme() takes the finished scheme and the
// extensions as separate arguments. The tint can be read from the scheme before the extension is
// made.
ThemeData plain(const ThemeController &c, Brightness brightness)
{
    const ColorScheme scheme = ThemeBuilder::toScheme(describe(c, std::nullopt, brightness));
    // Text styles stay unset under the new design system. Unlike in describe(), the component and
    // text theme settings have no say in this choice.
    std::optional<TextStyleSet> text;
    if (!c.useNewDesignSystem())
        text = TextStyleSet::englishLike2018();
    std::optional<QString> font;
    if (c.useAppFont())
        font = AppData::font();
    std::vector<std::shared_ptr<const ThemeExtension>> extensions{
        std::make_shared<CodeTheme>(CodeTheme::harmonized(scheme.surfaceTint(), brightness))};
    // The extension list is moved into the call, so it must not be used after this point.
    return ThemeBuilder::plainTheme(scheme, Typography::of2021(c.platform()), text, font, c.useNewDesignSystem(),
                                    std::move(extensions));
}

} // namespace

// The caller supplies the source colour, so the description always carries the code colour
// extension and no scheme is built first to find a tint.
SchemeDescription colorSchemeLight(const ThemeController &controller, Color sourceColor)
{
    return describe(controller, sourceColor, Brightness::light);
}

SchemeDescription colorSchemeDark(const ThemeController &controller, Color sourceColor)
{
    return describe(controller, sourceColor, Brightness::dark);
}

ThemeData flexThemeLight(const ThemeController &controller)
{
    return flexTheme(controller, Brightness::light);
}

ThemeData flexThemeDark(const ThemeController &controller)
{
    return flexTheme(controller, Brightness::dark);
}

// The check box fill is replaced on the finished theme, so it has to come after plain(), which
// would otherwise supply its own value.
ThemeData themeDataLight(const ThemeController &controller)
{
    ThemeData theme = plain(controller, Brightness::light);
    theme.checkboxFill = colors::black; // the plain light theme fills its check boxes black
    return theme;
}

// Dark keeps the check box fill that plain() delivers; only the light variant overrides it.
ThemeData themeDataDark(const ThemeController &controller)
{
    return plain(controller, Brightness::dark);
}

} // namespace qv
