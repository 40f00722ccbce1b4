/*
 * Turns a stored setup index into a FlexTone, and a FlexTone and brightness into the tones and
 * chroma limits of a seeded scheme. tones starts from the standard preset for the brightness and
 * lets each setup change a few fields: soft and oneHue alter chroma values, while the setups that
 * go through with alter six tones. The enum's order, kCount and the names in text have to agree,
 * because the index is cast straight to the enum and the enum value picks the name.
 */
#include "theme/const/flex_tone.h"

#include <array>

namespace qv::FlexToneUtil {

namespace {

// Light and dark presets. Primary, on-primary, container, on-container, background and surface
// follow the published table; the rest are ours.
constexpr TonePreset kStandardLight{40, 100, 90, 10, 40, 100, 90, 10, 40, 100, 90, 10, 40, 100, 90, 10,
                                    99, 10,  99, 10, 90, 30,  50, 80, 20, 95,  80, 48, 16, 24,  4,  8};
// Filled by position, 27 tones and then five chroma values, so a field added to or moved in
// TonePreset shifts the numbers here and in the light preset. The chroma values are the same in
// both.
constexpr TonePreset kStandardDark{80, 20, 30, 90, 80, 20, 30, 90, 80, 20, 30, 90, 80, 20, 30, 90,
                                   10, 90, 10, 90, 30, 80, 60, 30, 90, 20, 40, 48, 16, 24, 4,  8};

// Takes the preset by value, so the base is not altered. Secondary, tertiary and error tones and
// all chroma values stay standard: vivid in light mode has primary tone 30 but secondary tone 40.
TonePreset with(TonePreset p, int primary, int onPrimary, int container, int onContainer, int background, int surface)
{
    p.primary = primary;
    p.onPrimary = onPrimary;
    p.primaryContainer = container;
    p.onPrimaryContainer = onContainer;
    p.background = background;
    p.surface = surface;
    return p;
}

} // namespace

FlexTone fromIndex(qint64 index)
{
    // The check comes before the cast because text uses the enum value as an array index without a
    // check of its own.
    if (index < 0 || index >= kCount)
        return FlexTone::standard;
    return FlexTone(index);
}

TonePreset tones(FlexTone tone, Brightness brightness)
{
    const bool light = brightness == Brightness::light;
    const TonePreset base = light ? kStandardLight : kStandardDark;
    switch (tone) {
    // disabled gets the same numbers as standard; nothing here tells the two apart.
    case FlexTone::disabled:
    case FlexTone::standard:
    case FlexTone::oneHue:
        if (tone == FlexTone::oneHue) {
            TonePreset p = base;
            p.secondaryChroma = 0; // secondary and tertiary take the primary's hue and chroma
            p.tertiaryChroma = 0;
            return p;
        }
        return base;
    // Lowers the chroma values and leaves the tones alone: the primary's floor drops from 48 to
    // 30, the secondary from 16 to 14, the tertiary from 24 to 20, in both brightnesses.
    case FlexTone::soft: {
        TonePreset p = base;
        p.primaryMinChroma = 30;
        p.secondaryChroma = 14;
        p.tertiaryChroma = 20;
        return p;
    }
    case FlexTone::vivid:
        // The last two numbers are background, then surface: in dark mode the background gets tone
        // 5 and the surface 10.
        return light ? with(base, 30, 100, 90, 10, 99, 98) : with(base, 80, 10, 20, 90, 5, 10);
    case FlexTone::vividSurfaces:
        return light ? with(base, 30, 98, 90, 10, 98, 95) : with(base, 80, 10, 20, 90, 10, 20);
    case FlexTone::highContrast:
        return light ? with(base, 30, 100, 90, 10, 99, 99) : with(base, 80, 10, 20, 90, 10, 10);
    case FlexTone::ultraContrast:
        return light ? with(base, 20, 100, 90, 5, 99, 99) : with(base, 90, 5, 30, 98, 5, 5);
    case FlexTone::jolly:
        return light ? with(base, 30, 99, 90, 10, 99, 99) : with(base, 80, 10, 30, 90, 10, 10);
    case FlexTone::vividBackground:
        // The background and surface tones of vividSurfaces exchanged: 95 and 98 in light mode
        // instead of 98 and 95, 20 and 10 in dark mode instead of 10 and 20.
        return light ? with(base, 30, 98, 90, 10, 95, 98) : with(base, 80, 10, 20, 90, 20, 10);
    }
    // Reached only by a value that matches no case; it gets the standard preset.
    return base;
}

QString text(FlexTone tone)
{
    // In enum order, one name for each of the kCount setups.
    static constexpr std::array<const char *, kCount> names{"disabled",        "standard",     "soft",          "vivid",
                                                            "vividSurfaces",   "highContrast", "ultraContrast", "jolly",
                                                            "vividBackground", "oneHue"};
    return QStringLiteral("FlexTone.") + QLatin1String(names[std::size_t(tone)]);
}

} // namespace qv::FlexToneUtil
