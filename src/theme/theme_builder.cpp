/*
 * Builds colour schemes and whole theme values from a description, without touching the
 * application. toTheme gets its colours from toScheme, takes plainTheme as a base and lays the
 * description's options over it. toScheme first resolves a colour set from a built-in scheme or
 * custom colours, then either derives tones from key colours or uses the colours directly and
 * blends the surfaces from the primary. Built-in schemes are generated from a table of hues and
 * chromas on first use and kept for the life of the program.
 */
#include "theme/theme_builder.h"

#include "theme/const/flex_tone.h"
#include "theme/hct.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <cmath>

namespace qv::ThemeBuilder {

namespace {

// The chroma is an upper bound, so very light and very dark tones can come out greyer than asked.
Color tone(double hue, double chroma, double t)
{
    return Color(hct::toArgb(hue, chroma, t));
}

// Key hue and chroma of each built-in scheme, in identifier order; the names are SchemeId's.
struct Seed {
    double hue;
    double chroma;
};
// The position is the scheme's number: it selects the name from SchemeId and, through i % 3, the
// legacy swap flag. Inserting or reordering entries therefore changes more than the colours.
constexpr std::array<Seed, kBuiltInSchemeCount> kSeeds{{
    {232, 48}, {245, 30}, {130, 44}, {32, 60},  {222, 40}, {195, 40}, {320, 48}, {75, 52},  {145, 40},
    {10, 56},  {210, 30}, {70, 25},  {330, 44}, {115, 36}, {35, 56},  {275, 52}, {80, 56},  {185, 40},
    {15, 36},  {240, 16}, {105, 40}, {295, 36}, {40, 52},  {245, 48}, {160, 36}, {20, 64},  {230, 36},
    {65, 40},  {300, 52}, {150, 32}, {50, 40},  {265, 44}, {135, 20}, {5, 60},   {260, 56}, {80, 20},
    {340, 56}, {165, 40}, {45, 48},  {250, 32}, {120, 52}, {345, 40}, {200, 44}, {30, 40},  {285, 48},
    {135, 36}, {55, 60},  {270, 30}, {310, 30}, {170, 30}, {45, 30},  {260, 6},
}};

// An empty name has no first character to change, hence the test. Only that character is touched:
// deepBlue would become DeepBlue.
QString titleOf(const char *name)
{
    QString s = QString::fromLatin1(name);
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

Color onColor(Color c)
{
    return estimateIsDark(c) ? colors::white : colors::black;
}

// How strongly background and surface take the primary colour in each surface mode, as a
// multiple of the blend level.
std::pair<double, double> surfaceWeights(SurfaceMode mode)
{
    // The pair is background first, then surface. At blend level 10, raisedSurface gives the
    // background 10 % of the primary and the surface 20 %.
    switch (mode) {
    case SurfaceMode::flat:
        return {0, 0};
    case SurfaceMode::raisedBackground:
    case SurfaceMode::raisedBackgroundLowScaffold:
        return {2, 1};
    case SurfaceMode::raisedSurface:
    case SurfaceMode::raisedSurfaceLowScaffold:
    case SurfaceMode::lowScaffoldRaisedSurfaces:
        return {1, 2};
    case SurfaceMode::raisedScaffold:
    case SurfaceMode::raisedScaffoldLevelSurface:
        return {1.5, 1};
    case SurfaceMode::levelSurfacesLowScaffold:
    case SurfaceMode::custom:
        return {1, 1};
    }
    return {1, 1};
}

Color blendLevel(Color base, Color tint, double percent)
{
    // The percentage becomes an alpha: 10 % is 25.5, rounded to 26 of 255. The clamp matters
    // because weights can push a level past 100: 60 with weight 2 is 120 and ends at full tint.
    const int alpha = std::clamp(int(std::lround(percent * 255.0 / 100.0)), 0, 255);
    return alphaBlend(tint.withAlpha(alpha), base);
}

// Returns a set in which the three main colours, their containers and the error are filled, which
// is what lets toScheme and seed dereference them unchecked. The app bar colour and the error
// container may stay empty.
SchemeColorSet resolvedSet(const SchemeDescription &d)
{
    SchemeColorSet set;
    // A built-in id wins over custom colours, but only within range. An id outside it falls back
    // on the custom colours and, without those, on scheme 0.
    if (d.builtInId && *d.builtInId >= 0 && *d.builtInId < kBuiltInSchemeCount) {
        const SchemeData &s = builtInScheme(*d.builtInId);
        set = d.brightness == Brightness::light ? s.light : s.dark;
    } else if (d.colors) {
        set = *d.colors;
    } else {
        set = d.brightness == Brightness::light ? builtInScheme(0).light : builtInScheme(0).dark;
    }
    // Built-in sets bring a primary, so the constants serve custom sets that leave it out.
    const Color primary =
        set.primary.value_or(d.brightness == Brightness::light ? Color(0xFF1E5AA8) : Color(0xFFA8C8FF));
    // Completed only when needed: the colour conversions are the dearest part of a build.
    std::optional<SchemeColorSet> full;
    // Kept apart from full, which also starts from the set's own secondary: colours dropped by
    // usedColors must follow the primary alone.
    std::optional<SchemeColorSet> fromPrimary;
    // Fewer used colours: the later ones come from the primary instead.
    auto pick = [&](const std::optional<Color> &own, std::optional<Color> SchemeColorSet::*member, int neededColors) {
        // With usedColors at 2 the secondary passes, as 2 is not below 2, while the containers and
        // the tertiary, asking for 3 to 6, are derived. The dereferences hold because complete
        // fills each member that pick is called with.
        if (d.usedColors < neededColors) {
            if (!fromPrimary)
                fromPrimary = complete(primary, std::nullopt, d.brightness);
            return *((*fromPrimary).*member);
        }
        if (own)
            return *own;
        if (!full)
            full = complete(primary, set.secondary, d.brightness);
        return *((*full).*member);
    };
    // Starting from a copy carries the app bar colour, the error container and the swap flag
    // through unchanged.
    SchemeColorSet out = set;
    out.primary = primary;
    out.secondary = pick(set.secondary, &SchemeColorSet::secondary, 2);
    out.primaryContainer = pick(set.primaryContainer, &SchemeColorSet::primaryContainer, 3);
    out.secondaryContainer = pick(set.secondaryContainer, &SchemeColorSet::secondaryContainer, 4);
    out.tertiary = pick(set.tertiary, &SchemeColorSet::tertiary, 5);
    out.tertiaryContainer = pick(set.tertiaryContainer, &SchemeColorSet::tertiaryContainer, 6);
    const Color defaultErr = defaultError(d.brightness, d.useNewDesignErrorColors);
    out.error = d.useNewDesignErrorColors ? defaultErr : set.error.value_or(defaultErr);
    // Both swaps come after completion, so derived colours trade places too, and their order
    // counts. With both on, primary, secondary and tertiary P, S, T become P, T, S and then T, P,
    // S.
    if (d.swapLegacyColors && d.useNewDesignSystem && set.swapOnNewDesign) {
        std::swap(out.secondary, out.tertiary);
        std::swap(out.secondaryContainer, out.tertiaryContainer);
    }
    if (d.swapColors) {
        std::swap(out.primary, out.secondary);
        std::swap(out.primaryContainer, out.secondaryContainer);
    }
    return out;
}

// Fills the main, surface, outline and inverse roles: key colours give hue and chroma, the preset
// gives the tone for each role. Error, shadow, scrim and tint are left to toScheme. The set has to
// come from resolvedSet, since its colours are dereferenced here.
void seed(ColorScheme &s, const SchemeColorSet &set, const SchemeDescription &d)
{
    const TonePreset t = FlexToneUtil::tones(d.tones, d.brightness);
    const hct::Hct p = hct::fromArgb(set.primary->value);
    // The floor keeps a greyish primary from giving a grey scheme: chroma 5 with a minimum of 40
    // counts as 40.
    const double pChroma = std::max(p.chroma, t.primaryMinChroma);
    // A preset chroma of 0 means the primary's is used. The tone of 0 is not read, as put takes
    // its tones from the preset.
    hct::Hct sec{p.hue, t.secondaryChroma > 0 ? t.secondaryChroma : pChroma, 0};
    // A secondary used as key brings its own hue and chroma; neither the preset's chroma nor the
    // primary's floor applies to it.
    if (d.keyColors.useSecondary)
        sec = hct::fromArgb(set.secondary->value);
    // Without a tertiary key the primary's hue is turned by 60 degrees and wrapped: 330 gives 390,
    // which becomes 30.
    hct::Hct ter{hct::sanitizeDegrees(p.hue + 60), t.tertiaryChroma > 0 ? t.tertiaryChroma : pChroma, 0};
    if (d.keyColors.useTertiary)
        ter = hct::fromArgb(set.tertiary->value);
    const KeyColors &k = d.keyColors;
    auto put = [&](SchemeColor role, double hue, double chroma, int tn) { s.set(role, tone(hue, chroma, tn)); };
    put(SchemeColor::primary, p.hue, pChroma, t.primary);
    put(SchemeColor::onPrimary, p.hue, pChroma, t.onPrimary);
    put(SchemeColor::primaryContainer, p.hue, pChroma, t.primaryContainer);
    put(SchemeColor::onPrimaryContainer, p.hue, pChroma, t.onPrimaryContainer);
    put(SchemeColor::secondary, sec.hue, sec.chroma, t.secondary);
    put(SchemeColor::onSecondary, sec.hue, sec.chroma, t.onSecondary);
    put(SchemeColor::secondaryContainer, sec.hue, sec.chroma, t.secondaryContainer);
    put(SchemeColor::onSecondaryContainer, sec.hue, sec.chroma, t.onSecondaryContainer);
    put(SchemeColor::tertiary, ter.hue, ter.chroma, t.tertiary);
    put(SchemeColor::onTertiary, ter.hue, ter.chroma, t.onTertiary);
    put(SchemeColor::tertiaryContainer, ter.hue, ter.chroma, t.tertiaryContainer);
    put(SchemeColor::onTertiaryContainer, ter.hue, ter.chroma, t.onTertiaryContainer);
    // Surfaces and outlines take the primary's hue even when secondary and tertiary have keys of
    // their own; only the chroma is the preset's neutral one.
    put(SchemeColor::background, p.hue, t.neutralChroma, t.background);
    put(SchemeColor::onBackground, p.hue, t.neutralChroma, t.onBackground);
    put(SchemeColor::surface, p.hue, t.neutralChroma, t.surface);
    put(SchemeColor::onSurface, p.hue, t.neutralChroma, t.onSurface);
    put(SchemeColor::surfaceVariant, p.hue, t.neutralVariantChroma, t.surfaceVariant);
    put(SchemeColor::onSurfaceVariant, p.hue, t.neutralVariantChroma, t.onSurfaceVariant);
    put(SchemeColor::outline, p.hue, t.neutralVariantChroma, t.outline);
    put(SchemeColor::outlineVariant, p.hue, t.neutralVariantChroma, t.outlineVariant);
    put(SchemeColor::inverseSurface, p.hue, t.neutralChroma, t.inverseSurface);
    put(SchemeColor::onInverseSurface, p.hue, t.neutralChroma, t.onInverseSurface);
    put(SchemeColor::inversePrimary, p.hue, pChroma, t.inversePrimary);
    // Kept colours stay as given.
    if (k.keepPrimary)
        s.set(SchemeColor::primary, *set.primary);
    if (k.keepSecondary)
        s.set(SchemeColor::secondary, *set.secondary);
    if (k.keepTertiary)
        s.set(SchemeColor::tertiary, *set.tertiary);
    if (k.keepPrimaryContainer)
        s.set(SchemeColor::primaryContainer, *set.primaryContainer);
    if (k.keepSecondaryContainer)
        s.set(SchemeColor::secondaryContainer, *set.secondaryContainer);
    if (k.keepTertiaryContainer)
        s.set(SchemeColor::tertiaryContainer, *set.tertiaryContainer);
    // Runs after the kept colours are in place, so black or white is chosen against the colour
    // that finally stands in each role.
    if (d.onMainsUseBW) {
        // The first entry spells out std::pair so that the element type of the list can be
        // deduced; bare braces alone would not give one.
        for (auto [main, on] : {std::pair{SchemeColor::primary, SchemeColor::onPrimary},
                                {SchemeColor::primaryContainer, SchemeColor::onPrimaryContainer},
                                {SchemeColor::secondary, SchemeColor::onSecondary},
                                {SchemeColor::secondaryContainer, SchemeColor::onSecondaryContainer},
                                {SchemeColor::tertiary, SchemeColor::onTertiary},
                                {SchemeColor::tertiaryContainer, SchemeColor::onTertiaryContainer}})
            s.set(on, onColor(s.get(main)));
    }
    if (d.onSurfacesUseBW) {
        s.set(SchemeColor::onBackground, onColor(s.background()));
        s.set(SchemeColor::onSurface, onColor(s.surface()));
        s.set(SchemeColor::onSurfaceVariant, onColor(s.surfaceVariant()));
        s.set(SchemeColor::onInverseSurface, onColor(s.inverseSurface()));
    }
}

} // namespace

Color defaultError(Brightness brightness, bool newDesign)
{
    if (newDesign)
        return brightness == Brightness::light ? Color(0xFFBA1A1A) : Color(0xFFFFB4AB);
    return brightness == Brightness::light ? Color(0xFFB00020) : Color(0xFFCF6679);
}

// Derives a full set of main colours and containers from one or two given ones. Error, error
// container and app bar colour stay empty for the caller to fill.
SchemeColorSet complete(Color primary, std::optional<Color> secondary, Brightness brightness)
{
    const bool light = brightness == Brightness::light;
    // Containers get a fixed tone, 90 in light and 30 in dark, while derived main colours keep the
    // primary's tone.
    const double containerTone = light ? 90 : 30;
    const hct::Hct p = hct::fromArgb(primary.value);
    SchemeColorSet set;
    set.primary = primary;
    set.primaryContainer = tone(p.hue, p.chroma, containerTone);
    // Without a given secondary the hue goes back 30 degrees and the chroma drops to 65 %: hue 10
    // and chroma 40 give hue 340 and chroma 26.
    hct::Hct s = secondary ? hct::fromArgb(secondary->value)
                           : hct::Hct{hct::sanitizeDegrees(p.hue - 30), p.chroma * 0.65, p.tone};
    // A given secondary is passed on as it is, since a trip through hue, chroma and tone could
    // shift it by rounding.
    set.secondary = secondary ? *secondary : tone(s.hue, s.chroma, s.tone);
    set.secondaryContainer = tone(s.hue, s.chroma, containerTone);
    const double tertiaryHue = hct::sanitizeDegrees(p.hue + 60);
    // The floor of 16 keeps the tertiary coloured beside a dull primary: chroma 40 gives 28, but
    // chroma 10 would give 7 and is raised to 16.
    set.tertiary = tone(tertiaryHue, std::max(p.chroma * 0.7, 16.0), p.tone);
    set.tertiaryContainer = tone(tertiaryHue, std::max(p.chroma * 0.7, 16.0), containerTone);
    return set;
}

SchemeColorSet withDefaultError(SchemeColorSet set, Brightness brightness)
{
    if (!set.error)
        set.error = defaultError(brightness);
    return set;
}

Color mixTowardWhite(Color c, int level)
{
    // Levels below 1 and from 100 up are settled first, so the alpha computed below stays between
    // 2 and 252; level 80 gives 204.
    if (level < 1)
        return c;
    if (level >= 100)
        return colors::white;
    return alphaBlend(colors::white.withAlpha(level * 255 / 100), c);
}

// Makes a dark set by mixing white into each light colour. Missing colours stay empty, except the
// tertiary pair, which has fallbacks.
SchemeColorSet toDark(const SchemeColorSet &light, int level, bool swapPrimaryAndContainer)
{
    auto mix = [level](const std::optional<Color> &c) -> std::optional<Color> {
        if (!c)
            return std::nullopt;
        return mixTowardWhite(*c, level);
    };
    // The container falls back on the tertiary already resolved here, so a set with only a primary
    // and a secondary gets the secondary in both tertiary places.
    const std::optional<Color> tertiary = light.tertiary ? light.tertiary : light.secondary;
    const std::optional<Color> tertiaryContainer = light.tertiaryContainer ? light.tertiaryContainer : tertiary;
    SchemeColorSet dark;
    dark.primary = mix(light.primary);
    dark.primaryContainer = mix(light.primaryContainer);
    dark.secondary = mix(light.secondary);
    dark.secondaryContainer = mix(light.secondaryContainer);
    dark.tertiary = mix(tertiary);
    dark.tertiaryContainer = mix(tertiaryContainer);
    dark.appBarColor = mix(light.appBarColor);
    dark.error = mix(light.error);
    dark.errorContainer = mix(light.errorContainer);
    dark.swapOnNewDesign = light.swapOnNewDesign;
    // The optionals are exchanged whole, so an empty container leaves the main colour empty after
    // the swap.
    if (swapPrimaryAndContainer) {
        std::swap(dark.primary, dark.primaryContainer);
        std::swap(dark.secondary, dark.secondaryContainer);
        std::swap(dark.tertiary, dark.tertiaryContainer);
    }
    return dark;
}

// Builds a scheme the first time it is asked for. i has to be from 0 to kBuiltInSchemeCount - 1;
// testing that is up to the caller, as resolvedSet does for ids from a description.
const SchemeData &builtInScheme(int i)
{
    static std::mutex mutex;
    static std::array<std::optional<SchemeData>, kBuiltInSchemeCount> made;
    // Held over both the test and the filling, so two threads cannot build the same slot. The
    // returned reference stays valid after the unlock, because a filled slot is not changed again
    // and the array does not move.
    const std::lock_guard lock(mutex);
    std::optional<SchemeData> &slot = made[std::size_t(i)];
    if (!slot) {
        const Seed &seed = kSeeds[std::size_t(i)];
        // The secondary lies 35 degrees further on: a seed hue of 340 gives 375, wrapped to 15.
        const double secondaryHue = hct::sanitizeDegrees(seed.hue + 35);
        SchemeData s;
        s.name = titleOf(EnumTraits<SchemeId>::names[std::size_t(i)]);
        s.description = s.name + QStringLiteral(" colour scheme");
        // Light main colours are deep, tones 40 and 45, and dark ones pale, tone 80, with less
        // chroma. A seed chroma of 50 gives 50 and 40 in light, 40 and 30 in dark.
        s.light =
            complete(tone(seed.hue, seed.chroma, 40), tone(secondaryHue, seed.chroma * 0.8, 45), Brightness::light);
        s.dark = complete(tone(seed.hue, seed.chroma * 0.8, 80), tone(secondaryHue, seed.chroma * 0.6, 80),
                          Brightness::dark);
        // Marks schemes 0, 3, 6 and so on, for both brightnesses alike.
        s.light.swapOnNewDesign = s.dark.swapOnNewDesign = i % 3 == 0;
        slot = std::move(s);
    }
    return *slot;
}

const std::vector<SchemeData> &builtInSchemes()
{
    // The first call builds all the schemes and copies them; code that needs a single one gets it
    // cheaper from builtInScheme.
    static const std::vector<SchemeData> schemes = [] {
        std::vector<SchemeData> out;
        out.reserve(kBuiltInSchemeCount);
        for (int i = 0; i < kBuiltInSchemeCount; ++i)
            out.push_back(builtInScheme(i));
        return out;
    }();
    return schemes;
}

const SchemeData &defaultCustomScheme()
{
    // The values are positional and follow the field order of SchemeColorSet: the two nullopts are
    // the app bar colour and the error container, the last value is the swap flag.
    static const SchemeData scheme{
        QStringLiteral("Custom"), QStringLiteral("Define a custom color scheme"),
        SchemeColorSet{Color(0xFF4B6EA8), Color(0xFFD6E3FF), Color(0xFF8C4A60), Color(0xFFFFD9E2), Color(0xFF3C6A3A),
                       Color(0xFFBDF0B4), std::nullopt, Color(0xFFB00020), std::nullopt, false},
        SchemeColorSet{Color(0xFFAAC7FF), Color(0xFF2E4A7A), Color(0xFFFFB1C7), Color(0xFF703349), Color(0xFFA2D399),
                       Color(0xFF245025), std::nullopt, Color(0xFFCF6679), std::nullopt, false}};
    return scheme;
}

ColorScheme toScheme(const SchemeDescription &d)
{
    const bool light = d.brightness == Brightness::light;
    const SchemeColorSet set = resolvedSet(d);
    ColorScheme s;
    s.brightness = d.brightness;
    // Blend level, surface mode and the plain white or true black options are read only in the
    // other branch; seeded surfaces get their look from the tone preset.
    if (d.keyColors.useKeyColors) {
        seed(s, set, d);
    } else {
        auto main = [&](SchemeColor role, SchemeColor on, Color c) {
            s.set(role, c);
            s.set(on, onColor(c));
        };
        main(SchemeColor::primary, SchemeColor::onPrimary, *set.primary);
        main(SchemeColor::primaryContainer, SchemeColor::onPrimaryContainer, *set.primaryContainer);
        main(SchemeColor::secondary, SchemeColor::onSecondary, *set.secondary);
        main(SchemeColor::secondaryContainer, SchemeColor::onSecondaryContainer, *set.secondaryContainer);
        main(SchemeColor::tertiary, SchemeColor::onTertiary, *set.tertiary);
        main(SchemeColor::tertiaryContainer, SchemeColor::onTertiaryContainer, *set.tertiaryContainer);
        const Color base = light ? colors::white : Color(0xFF121212);
        const auto [backgroundWeight, surfaceWeight] = surfaceWeights(d.surfaceMode);
        // Background and surface are each blended from the same base, not one upon the other, so
        // their tints do not add up.
        Color background = blendLevel(base, *set.primary, d.blendLevel * backgroundWeight);
        Color surface = blendLevel(base, *set.primary, d.blendLevel * surfaceWeight);
        // Replaced before anything is derived from them, so the variant and the outlines below
        // follow the final surface.
        if (light && d.lightIsWhite)
            background = surface = colors::white;
        if (!light && d.darkIsTrueBlack)
            background = surface = colors::black;
        main(SchemeColor::background, SchemeColor::onBackground, background);
        main(SchemeColor::surface, SchemeColor::onSurface, surface);
        // Tinted from the finished surface by a fixed share, so the variant takes some primary
        // even at blend level 0 or on plain white.
        const Color variant = blendLevel(surface, *set.primary, light ? 10 : 16);
        main(SchemeColor::surfaceVariant, SchemeColor::onSurfaceVariant, variant);
        // Softens the black or white that main has just set. This and the outlines read onSurface,
        // which therefore has to be set before them.
        s.set(SchemeColor::onSurfaceVariant, lerpColor(variant, s.onSurface(), 0.75));
        s.set(SchemeColor::outline, lerpColor(surface, s.onSurface(), 0.45));
        s.set(SchemeColor::outlineVariant, lerpColor(surface, s.onSurface(), 0.2));
        const Color inverse = blendLevel(light ? Color(0xFF303030) : Color(0xFFE8E8E8), *set.primary, d.blendLevel);
        main(SchemeColor::inverseSurface, SchemeColor::onInverseSurface, inverse);
        const hct::Hct p = hct::fromArgb(set.primary->value);
        // The tone runs against the theme's brightness, pale in light and deep in dark, because
        // the inverse surface it goes with is dark in a light theme and light in a dark one.
        s.set(SchemeColor::inversePrimary, tone(p.hue, p.chroma, light ? 80 : 40));
    }
    const Color error = *set.error;
    s.set(SchemeColor::error, error);
    s.set(SchemeColor::onError, onColor(error));
    // A missing container is made from the error colour: 80 % of the way to white in light, and in
    // dark alpha 90 of 255, about 35 %, over black.
    const Color errorContainer =
        set.errorContainer.value_or(light ? mixTowardWhite(error, 80) : alphaBlend(error.withAlpha(90), colors::black));
    s.set(SchemeColor::errorContainer, errorContainer);
    s.set(SchemeColor::onErrorContainer, onColor(errorContainer));
    s.set(SchemeColor::shadow, colors::black);
    s.set(SchemeColor::scrim, colors::black);
    // Read after both branches, so the default tint is the primary that ended up in the scheme, be
    // it seeded, kept or swapped.
    s.set(SchemeColor::surfaceTint, d.surfaceTint.value_or(s.primary()));
    return s;
}

// Makes a complete theme from a scheme and a typography with fixed defaults for the rest; toTheme
// uses it as a base and overwrites part of it.
ThemeData plainTheme(const ColorScheme &scheme, const Typography &typography,
                     const std::optional<TextStyleSet> &textTheme, const std::optional<QString> &fontFamily,
                     bool useNewDesignSystem, std::vector<std::shared_ptr<const ThemeExtension>> extensions)
{
    ThemeData t;
    t.brightness = scheme.brightness;
    t.colorScheme = scheme;
    t.typography = typography;
    t.requestedTextTheme = textTheme;
    // Only the geometry of a requested text theme is used: withColorsOf replaces its colours
    // below.
    const TextStyleSet &geometry = textTheme ? *textTheme : typography.englishLike;
    const bool dark = scheme.brightness == Brightness::dark;
    t.textTheme = geometry.withColorsOf(dark ? typography.white : typography.black);
    // These styles stand on the primary colour, so the darkness of that colour, not the theme's
    // brightness, chooses white or black.
    t.primaryTextTheme = geometry.withColorsOf(estimateIsDark(scheme.primary()) ? typography.white : typography.black);
    t.requestedPrimaryTextTheme = t.primaryTextTheme;
    t.fontFamily = fontFamily;
    t.useNewDesignSystem = useNewDesignSystem;
    t.platform = typography.platform;
    t.visualDensity = VisualDensity::comfortable;
    t.defaultRadius = 4.0;
    t.input = InputLook{};
    // Tooltips contrast with the theme, light on dark and dark on light. Alpha 0xE6 is 230 of 255,
    // about 90 %.
    t.tooltipBackground = dark ? Color(0xE6FFFFFF) : Color(0xE6616161);
    t.tooltipText = dark ? colors::black : colors::white;
    t.extensions = std::move(extensions);
    return t;
}

ThemeData toTheme(const SchemeDescription &d)
{
    const ColorScheme scheme = toScheme(d);
    ThemeData t = plainTheme(scheme, d.typography, d.textTheme, d.fontFamily, d.useNewDesignSystem, d.extensions);
    t.requestedTextTheme = d.textTheme;
    // plainTheme has noted its own derived styles as the requested ones; this puts back what the
    // description asked for, empty if nothing.
    t.requestedPrimaryTextTheme = d.primaryTextTheme;
    if (d.primaryTextTheme)
        t.primaryTextTheme = d.primaryTextTheme->withColorsOf(estimateIsDark(scheme.primary()) ? d.typography.white
                                                                                               : d.typography.black);
    t.visualDensity = d.visualDensity;
    t.platform = d.platform;
    t.subThemes = d.subThemes;
    t.description = d;
    t.description.extensions.clear(); // they live in t.extensions
    t.tooltipBackground = d.tooltipsMatchBackground ? scheme.surface() : scheme.inverseSurface();
    t.tooltipText = d.tooltipsMatchBackground ? scheme.onSurface() : scheme.onInverseSurface();
    if (const auto &sub = d.subThemes) {
        // The builder's own corner radius when none is asked for.
        t.defaultRadius = sub->defaultRadius.value_or(d.useNewDesignSystem ? 12.0 : 8.0);
        t.thinBorderWidth = sub->thinBorderWidth.value_or(1.0);
        t.thickBorderWidth = sub->thickBorderWidth.value_or(2.0);
        t.input.borderType = sub->inputDecoratorBorderType;
        t.input.unfocusedHasBorder = sub->inputDecoratorUnfocusedHasBorder;
        // The input values fall back on the general ones, which have to be set by now: a thin
        // border of 1.5 with no input width of its own gives 1.5 here too.
        t.input.unfocusedWidth = sub->inputDecoratorBorderWidth.value_or(t.thinBorderWidth);
        t.input.focusedWidth = sub->inputDecoratorFocusedBorderWidth.value_or(t.thickBorderWidth);
        t.input.radius = sub->inputDecoratorRadius.value_or(t.defaultRadius);
        t.input.filled = sub->inputDecoratorIsFilled;
        t.tooltipWait = sub->tooltipWaitDuration;
        t.tooltipShow = sub->tooltipShowDuration;
        if (sub->tooltipSchemeColor)
            t.tooltipBackground = scheme.get(*sub->tooltipSchemeColor);
        // Applied once the colour is settled, so the opacity holds whichever colour was chosen and
        // replaces its alpha: 0.95 gives 242. The clamp keeps odd settings within 0 to 255.
        t.tooltipBackground =
            t.tooltipBackground.withAlpha(int(std::lround(std::clamp(sub->tooltipOpacity, 0.0, 1.0) * 255)));
    }
    return t;
}

} // namespace qv::ThemeBuilder
