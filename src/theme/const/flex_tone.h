// The tone setups of seeded colour schemes, kept by index in the setting usedFlexToneSetup.
#pragma once

#include "theme/theme_data.h"

#include <QString>

namespace qv {

// For each colour of a seeded scheme, the tone (0 black to 100 white) taken from its key
// colour's palette, and the chroma limits of the palettes.
struct TonePreset {
    int primary, onPrimary, primaryContainer, onPrimaryContainer;
    int secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    int tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    int error, onError, errorContainer, onErrorContainer;
    int background, onBackground, surface, onSurface, surfaceVariant, onSurfaceVariant;
    int outline, outlineVariant, inverseSurface, onInverseSurface, inversePrimary;
    double primaryMinChroma; // the key colour's chroma, but at least this
    double secondaryChroma; // when the secondary is not a key colour
    double tertiaryChroma; // likewise
    double neutralChroma;
    double neutralVariantChroma;

    bool operator==(const TonePreset &) const = default;
};

namespace FlexToneUtil {
inline constexpr int kCount = 10;
FlexTone fromIndex(qint64 index); // outside 0 to 9: standard
TonePreset tones(FlexTone tone, Brightness brightness);
QString text(FlexTone tone); // "FlexTone.vivid"
} // namespace FlexToneUtil

} // namespace qv
