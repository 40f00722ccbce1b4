// A colour as its 32-bit ARGB value, alpha in the top byte; what the theme settings store and
// the theme builders pass around.
#pragma once

#include <QColor>
#include <QString>

#include <algorithm>
#include <cmath>

namespace qv {

struct Color {
    quint32 value = 0xFF000000u;

    constexpr Color() = default;
    constexpr explicit Color(quint32 argb) : value(argb) { }

    constexpr int alpha() const { return int(value >> 24 & 0xFF); }
    constexpr int red() const { return int(value >> 16 & 0xFF); }
    constexpr int green() const { return int(value >> 8 & 0xFF); }
    constexpr int blue() const { return int(value & 0xFF); }

    constexpr Color withAlpha(int a) const { return Color((value & 0x00FFFFFFu) | quint32(a & 0xFF) << 24); }
    constexpr Color withRed(int r) const { return Color((value & 0xFF00FFFFu) | quint32(r & 0xFF) << 16); }
    QColor toQColor() const { return QColor::fromRgba(value); }
    QString toString() const { return QStringLiteral("Color(0x%1)").arg(value, 8, 16, QLatin1Char('0')); }

    constexpr bool operator==(const Color &) const = default;
};

namespace colors {
inline constexpr Color black{0xFF000000u};
inline constexpr Color white{0xFFFFFFFFu};
inline constexpr Color transparent{0x00000000u};
} // namespace colors

// over drawn on top of under ("source over"): the result is opaque when under is. Channels are
// worked out in whole numbers and cut, not rounded: over an opaque colour a channel is
// (o·a + u·(255 − a)) / 255, as the derived schemes were made.
inline Color alphaBlend(Color over, Color under)
{
    const int a = over.alpha();
    if (a <= 0)
        return under;
    if (a >= 255)
        return over;
    const int ua = under.alpha();
    // Both weights scaled by 255: over a·255, under ua·(255 − a).
    const int wo = a * 255;
    const int wu = ua * (255 - a);
    const int total = wo + wu;
    auto channel = [&](int o, int u) { return std::min(255, (o * wo + u * wu) / total); };
    return Color(quint32(total / 255) << 24 | quint32(channel(over.red(), under.red())) << 16
                 | quint32(channel(over.green(), under.green())) << 8 | quint32(channel(over.blue(), under.blue())));
}

// Linear mix from a (t = 0) to b (t = 1), channel by channel, alpha included.
inline Color lerpColor(Color a, Color b, double t)
{
    auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    return Color(quint32(mix(a.alpha(), b.alpha())) << 24 | quint32(mix(a.red(), b.red())) << 16
                 | quint32(mix(a.green(), b.green())) << 8 | quint32(mix(a.blue(), b.blue())));
}

// Brightness as the toolkit estimates it, to pick black or white text on a colour.
inline bool estimateIsDark(Color c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
    return (luminance + 0.05) * (luminance + 0.05) <= 0.15;
}

} // namespace qv
