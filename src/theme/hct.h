// Hue, chroma and tone: the hue and chroma of the CAM16 colour appearance model and the tone of
// CIE L*, so that a colour keeps its lightness contrast while its hue or chroma changes. Seeded
// schemes take tones from a key colour's hue and chroma; the code colours turn their hues.
#pragma once

#include <QtGlobal>

namespace qv::hct {

struct Hct {
    double hue = 0; // degrees, 0 to below 360
    double chroma = 0; // CAM16 chroma
    double tone = 0; // L*, 0 black to 100 white
};

// The CAM16 view of an opaque sRGB colour under the standard viewing conditions (D65 white,
// a mid-grey background, average surround).
struct Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0; // lightness
};

Cam16 camFromArgb(quint32 argb);
Hct fromArgb(quint32 argb);

// The sRGB colour nearest to hue and tone with at most the given chroma: the chroma is lowered
// until the colour fits the sRGB gamut, hue and tone stay. Opaque.
quint32 toArgb(double hue, double chroma, double tone);
inline quint32 toArgb(const Hct &c)
{
    return toArgb(c.hue, c.chroma, c.tone);
}

// CIE L* of a relative luminance Y in 0..100, and back.
double lstarFromY(double y);
double yFromLstar(double lstar);

// Keeps degrees within 0 to below 360.
double sanitizeDegrees(double degrees);

} // namespace qv::hct
