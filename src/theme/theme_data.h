// The theme as values: a colour scheme of 30 roles, text styles, the font, the component options
// and the extensions a theme carries (one CodeTheme). The builder (theme_builder.h) makes them
// from a scheme description; the application applies what this program draws with
// (theme_apply.h); options of components the program lacks stay in the value.
#pragma once

#include "theme/color.h"
#include "theme/scheme_data.h"
#include "theme/theme_enums.h"

#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

enum class Brightness { light, dark };
enum class VisualDensity { standard, comfortable, compact };

struct ColorScheme {
    Brightness brightness = Brightness::light;
    std::array<Color, kSchemeColorCount> colors{};

    Color get(SchemeColor role) const { return colors[std::size_t(role)]; }
    void set(SchemeColor role, Color c) { colors[std::size_t(role)] = c; }
    Color primary() const { return get(SchemeColor::primary); }
    Color onPrimary() const { return get(SchemeColor::onPrimary); }
    Color primaryContainer() const { return get(SchemeColor::primaryContainer); }
    Color secondary() const { return get(SchemeColor::secondary); }
    Color tertiary() const { return get(SchemeColor::tertiary); }
    Color error() const { return get(SchemeColor::error); }
    Color background() const { return get(SchemeColor::background); }
    Color onBackground() const { return get(SchemeColor::onBackground); }
    Color surface() const { return get(SchemeColor::surface); }
    Color onSurface() const { return get(SchemeColor::onSurface); }
    Color surfaceVariant() const { return get(SchemeColor::surfaceVariant); }
    Color onSurfaceVariant() const { return get(SchemeColor::onSurfaceVariant); }
    Color outline() const { return get(SchemeColor::outline); }
    Color outlineVariant() const { return get(SchemeColor::outlineVariant); }
    Color inverseSurface() const { return get(SchemeColor::inverseSurface); }
    Color onInverseSurface() const { return get(SchemeColor::onInverseSurface); }
    Color surfaceTint() const { return get(SchemeColor::surfaceTint); }

    bool operator==(const ColorScheme &) const = default;
};

// Size, weight and letter spacing of a text style, and its colour when the set has colours.
struct TextStyle {
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    std::optional<Color> color;

    bool operator==(const TextStyle &) const = default;
};

enum class TextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall
};
inline constexpr int kTextRoleCount = 15;

struct TextStyleSet {
    std::array<TextStyle, kTextRoleCount> styles{};

    const TextStyle &get(TextRole r) const { return styles[std::size_t(r)]; }
    // Geometry from this set, colours from other.
    TextStyleSet withColorsOf(const TextStyleSet &other) const;

    // The 2018 sizes, weights and letter spacing, without colours or fonts.
    static const TextStyleSet &englishLike2018();
    // The 2021 ones.
    static const TextStyleSet &englishLike2021();

    bool operator==(const TextStyleSet &) const = default;
};

// The 2021 typography: its geometry and its black and white coloured sets.
struct Typography {
    TextStyleSet englishLike;
    TextStyleSet black;
    TextStyleSet white;
    TargetPlatform platform = TargetPlatform::linuxDesktop;

    static Typography of2021(TargetPlatform platform);
    bool operator==(const Typography &) const = default;
};

// The component options of the scheme-based builder. Empty options take the builder's defaults.
struct SubThemesData {
    bool interactionEffects = true;
    int blendOnLevel = 0;
    bool blendOnColors = true;
    bool blendTextTheme = true;
    bool useTextTheme = true;
    bool useToolkitDefaults = false;
    std::optional<double> thinBorderWidth;
    std::optional<double> thickBorderWidth;
    std::optional<double> defaultRadius;

    std::optional<double> textButtonRadius;
    std::optional<SchemeColor> textButtonSchemeColor;
    std::optional<double> elevatedButtonRadius;
    std::optional<SchemeColor> elevatedButtonSchemeColor;
    std::optional<SchemeColor> elevatedButtonSecondarySchemeColor;
    std::optional<double> outlinedButtonRadius;
    std::optional<SchemeColor> outlinedButtonSchemeColor;
    std::optional<SchemeColor> outlinedButtonOutlineSchemeColor;
    std::optional<double> outlinedButtonBorderWidth;
    std::optional<double> outlinedButtonPressedBorderWidth;
    std::optional<double> toggleButtonsRadius;
    std::optional<SchemeColor> toggleButtonsSchemeColor;
    std::optional<double> toggleButtonsBorderWidth;

    std::optional<SchemeColor> switchSchemeColor;
    std::optional<SchemeColor> switchThumbSchemeColor;
    std::optional<SchemeColor> checkboxSchemeColor;
    std::optional<SchemeColor> radioSchemeColor;
    bool unselectedToggleIsColored = false;
    std::optional<SchemeColor> sliderBaseSchemeColor;
    bool sliderValueTinted = false;
    std::optional<double> sliderTrackHeight;

    std::optional<SchemeColor> inputDecoratorSchemeColor;
    bool inputDecoratorIsFilled = true;
    std::optional<double> inputDecoratorRadius;
    bool inputDecoratorUnfocusedBorderIsColored = true;
    InputBorderType inputDecoratorBorderType = InputBorderType::outline;
    bool inputDecoratorUnfocusedHasBorder = true;
    std::optional<double> inputDecoratorBorderWidth;
    std::optional<double> inputDecoratorFocusedBorderWidth;

    std::optional<double> fabRadius;
    bool fabUseShape = false;
    bool fabAlwaysCircular = false;
    std::optional<SchemeColor> fabSchemeColor;

    std::optional<double> chipRadius;
    std::optional<SchemeColor> chipSchemeColor;
    std::optional<SchemeColor> chipSelectedSchemeColor;
    std::optional<SchemeColor> chipDeleteIconSchemeColor;

    std::optional<double> cardRadius;

    std::optional<double> popupMenuRadius;
    std::optional<double> popupMenuElevation;
    std::optional<SchemeColor> popupMenuSchemeColor;
    double popupMenuOpacity = 1.0;

    std::optional<double> tooltipRadius;
    std::optional<std::chrono::milliseconds> tooltipWaitDuration;
    std::optional<std::chrono::milliseconds> tooltipShowDuration;
    std::optional<SchemeColor> tooltipSchemeColor;
    double tooltipOpacity = 1.0;

    std::optional<double> dialogRadius;
    std::optional<double> timePickerDialogRadius;
    std::optional<double> dialogElevation;
    std::optional<SchemeColor> dialogBackgroundSchemeColor;

    std::optional<SchemeColor> snackBarBackgroundSchemeColor;
    std::optional<SchemeColor> appBarBackgroundSchemeColor;
    std::optional<SchemeColor> tabBarItemSchemeColor;
    std::optional<SchemeColor> tabBarIndicatorSchemeColor;

    std::optional<SchemeColor> bottomSheetBackgroundColor;
    std::optional<SchemeColor> bottomSheetModalBackgroundColor;
    std::optional<double> bottomSheetElevation;
    std::optional<double> bottomSheetModalElevation;
    std::optional<double> bottomSheetRadius;

    // Bottom navigation bar, navigation bar and navigation rail alike.
    struct Navigation {
        std::optional<SchemeColor> selectedLabelSchemeColor;
        std::optional<SchemeColor> unselectedLabelSchemeColor;
        bool mutedUnselectedLabel = true;
        std::optional<SchemeColor> selectedIconSchemeColor;
        std::optional<SchemeColor> unselectedIconSchemeColor;
        bool mutedUnselectedIcon = true;
        std::optional<SchemeColor> backgroundSchemeColor;
        std::optional<double> opacity;
        std::optional<double> elevation;
        std::optional<SchemeColor> indicatorSchemeColor;
        std::optional<double> indicatorOpacity;
        bool operator==(const Navigation &) const = default;
    };
    Navigation bottomNavigationBar;
    bool bottomNavigationBarShowSelectedLabels = true;
    bool bottomNavigationBarShowUnselectedLabels = true;
    Navigation navigationBar;
    std::optional<double> navigationBarHeight;
    NavBarLabelBehavior navigationBarLabelBehavior = NavBarLabelBehavior::alwaysShow;
    Navigation navigationRail;
    bool navigationRailUseIndicator = true;
    NavRailLabelType navigationRailLabelType = NavRailLabelType::all;

    bool operator==(const SubThemesData &) const = default;
};

// An addition a theme carries, looked up by type and interpolated with the theme.
class ThemeExtension
{
public:
    virtual ~ThemeExtension() = default;
    virtual std::shared_ptr<const ThemeExtension> lerp(const std::shared_ptr<const ThemeExtension> &other,
                                                       double t) const = 0;
};

// The tone preset of a seeded scheme (see const/flex_tone.h).
enum class FlexTone {
    disabled,
    standard,
    soft,
    vivid,
    vividSurfaces,
    highContrast,
    ultraContrast,
    jolly,
    vividBackground,
    oneHue
};

// Which colours a seeded scheme takes from its key colours, and which it keeps as given.
struct KeyColors {
    bool useKeyColors = false;
    bool useSecondary = false;
    bool useTertiary = false;
    bool keepPrimary = false;
    bool keepSecondary = false;
    bool keepTertiary = false;
    bool keepPrimaryContainer = false;
    bool keepSecondaryContainer = false;
    bool keepTertiaryContainer = false;
    bool operator==(const KeyColors &) const = default;
};

// What the builder is asked for: a light or a dark scheme with its options.
struct SchemeDescription {
    Brightness brightness = Brightness::light;
    std::optional<int> builtInId; // the builder's own colours of that scheme
    std::optional<SchemeColorSet> colors; // else these
    std::optional<TextStyleSet> textTheme; // none: the builder's
    std::optional<TextStyleSet> primaryTextTheme;
    Typography typography;
    std::optional<SubThemesData> subThemes; // none: components keep their plain look
    KeyColors keyColors;
    FlexTone tones = FlexTone::standard;
    bool onMainsUseBW = false;
    bool onSurfacesUseBW = false;
    std::optional<QString> fontFamily;
    std::vector<std::shared_ptr<const ThemeExtension>> extensions;
    int usedColors = 6;
    SurfaceMode surfaceMode = SurfaceMode::levelSurfacesLowScaffold;
    int blendLevel = 0;
    std::optional<AppBarStyle> appBarStyle;
    double appBarOpacity = 1.0;
    double appBarElevation = 0.0;
    bool transparentStatusBar = true;
    TabBarStyle tabBarStyle = TabBarStyle::forAppBar;
    bool lightIsWhite = false; // light only
    bool darkIsTrueBlack = false; // dark only
    bool swapLegacyColors = false;
    bool swapColors = false;
    bool tooltipsMatchBackground = false;
    bool useNewDesignSystem = false;
    bool useNewDesignErrorColors = false;
    std::optional<Color> surfaceTint;
    VisualDensity visualDensity = VisualDensity::comfortable;
    TargetPlatform platform = TargetPlatform::linuxDesktop;
};

// How this program draws input fields, from the component options or their defaults.
struct InputLook {
    InputBorderType borderType = InputBorderType::underline;
    bool unfocusedHasBorder = true;
    double unfocusedWidth = 1.0;
    double focusedWidth = 2.0;
    double radius = 4.0;
    bool filled = false;
    bool operator==(const InputLook &) const = default;
};

struct ThemeData {
    Brightness brightness = Brightness::light;
    ColorScheme colorScheme;
    // What the description asked for (none: the builder's own) and what results.
    std::optional<TextStyleSet> requestedTextTheme;
    std::optional<TextStyleSet> requestedPrimaryTextTheme;
    TextStyleSet textTheme;
    TextStyleSet primaryTextTheme;
    Typography typography;
    std::optional<QString> fontFamily;
    VisualDensity visualDensity = VisualDensity::comfortable;
    TargetPlatform platform = TargetPlatform::linuxDesktop;
    bool useNewDesignSystem = false;
    std::optional<SubThemesData> subThemes;
    // The scheme-level options the description carried.
    SchemeDescription description;

    // Resolved for what this program draws.
    double defaultRadius = 4.0;
    double thinBorderWidth = 1.0;
    double thickBorderWidth = 2.0;
    InputLook input;
    std::optional<std::chrono::milliseconds> tooltipWait;
    std::optional<std::chrono::milliseconds> tooltipShow;
    Color tooltipBackground;
    Color tooltipText;

    std::vector<std::shared_ptr<const ThemeExtension>> extensions;

    // The fill of ticked check boxes when the theme has its own; none: the primary colour.
    std::optional<Color> checkboxFill;

    template <class E> const E *extension() const
    {
        for (const auto &e : extensions)
            if (auto *p = dynamic_cast<const E *>(e.get()))
                return p;
        return nullptr;
    }
};

} // namespace qv
