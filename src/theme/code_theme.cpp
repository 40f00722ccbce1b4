/*
 * Produces the eight code colours for a brightness by turning the hues of a fixed palette toward a
 * source colour, and mixes two such sets when one theme fades into another. harmonized first looks
 * in a static map keyed by source colour and brightness; on a miss it runs harmonize over each
 * entry of baseColors and stores the result. That map is shared by every caller and has no lock,
 * so calls have to stay on one thread.
 */
#include "theme/code_theme.h"

#include "theme/hct.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qv {

// Both palettes are function statics, so the returned reference stays valid for the whole run. An
// entry's position is its code colour number less one.
const std::array<Color, 8> &CodeTheme::baseColors(Brightness brightness)
{
    static const std::array<Color, 8> light{Color(0xFF092249), Color(0xFF1565C0), Color(0xFF446736), Color(0xFF9C27B0),
                                            Color(0xFF43A047), Color(0xFF081936), Color(0xFF6607C5), Color(0xFF795548)};
    static const std::array<Color, 8> dark{Color(0xFFEEEED6), Color(0xFFB4CDA8), Color(0xFF90C07A), Color(0xFF5BAAE8),
                                           Color(0xFFD3A384), Color(0xFFEAE9D4), Color(0xFF39C8B0), Color(0xFFB9A1DC)};
    return brightness == Brightness::dark ? dark : light;
}

Color harmonize(Color c, Color source)
{
    const hct::Hct from = hct::fromArgb(c.value);
    const hct::Hct to = hct::fromArgb(source.value);
    // The shorter way round the hue circle, 0 to 180. For hues 350 and 20: |350 - 20| = 330, less
    // 180 is 150, and 180 - 150 = 30.
    const double difference = 180.0 - std::abs(std::abs(from.hue - to.hue) - 180.0);
    const double rotation = std::min(difference * 0.5, 15.0);
    // The sign of the turn: a forward distance of at most 180 degrees means turning up. From 350
    // to 20 the difference -330 wraps to 30, so the turn is +15 and the sum 365 wraps to 5.
    const double direction = hct::sanitizeDegrees(to.hue - from.hue) <= 180.0 ? 1.0 : -1.0;
    const double hue = hct::sanitizeDegrees(from.hue + rotation * direction);
    // Only hue, chroma and tone go into the new colour; the alpha of c is not carried over.
    return Color(hct::toArgb(hue, from.chroma, from.tone));
}

CodeTheme CodeTheme::harmonized(Color sourceColor, Brightness brightness)
{
    // Every theme build asks for this with one of a few source colours: keep the answers, the
    // colour conversions being the dearest part of a build.
    static std::map<std::pair<quint32, int>, std::array<Color, 8>> known;
    const auto key = std::make_pair(sourceColor.value, int(brightness));
    CodeTheme t;
    if (auto it = known.find(key); it != known.end()) {
        t.colors = it->second;
        return t;
    }
    const auto &base = baseColors(brightness);
    for (std::size_t i = 0; i < base.size(); ++i)
        t.colors[i] = harmonize(base[i], sourceColor);
    // Bounds the map at 64 entries by emptying it whole before the next insert. Themes already
    // handed out hold their own copy of the colours, so clearing does not touch them.
    if (known.size() >= 64)
        known.clear();
    known.emplace(key, t.colors);
    return t;
}

std::shared_ptr<const ThemeExtension> CodeTheme::lerp(const std::shared_ptr<const ThemeExtension> &other,
                                                      double t) const
{
    // The cast also yields null when other is empty, so that case returns a copy of this set too.
    const auto *code = dynamic_cast<const CodeTheme *>(other.get());
    if (!code)
        return std::make_shared<CodeTheme>(*this);
    auto out = std::make_shared<CodeTheme>();
    // lerpColor clamps each channel, so a t outside 0 to 1 overshoots the mix but still gives
    // channels within 0 to 255.
    for (std::size_t i = 0; i < colors.size(); ++i)
        out->colors[i] = lerpColor(colors[i], code->colors[i], t);
    return out;
}

} // namespace qv
