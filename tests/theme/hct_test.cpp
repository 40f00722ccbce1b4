// The HCT colour module against values computed apart from it (cam16_reference.py), and the
// way back from hue, chroma and tone to a colour.
#include "theme/code_theme.h"
#include "theme/hct.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(HctTest, ForwardMatchesTheIndependentReference)
{
    struct Case {
        quint32 argb;
        double hue, chroma, tone;
    };
    const Case cases[] = {
        {0xFFFF0000, 27.4079, 113.3915, 53.2329}, {0xFF00FF00, 142.1433, 108.4129, 87.7370},
        {0xFF0000FF, 282.7703, 87.2288, 32.3026}, {0xFF144EB3, 269.8329, 57.8239, 35.6981},
        {0xFF9C27B0, 327.6921, 74.5225, 40.6601}, {0xFF808080, 209.5503, 1.8963, 53.5850},
        {0xFFEEEED6, 117.4601, 10.8561, 93.5292},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::number(c.argb, 16).toStdString());
        const hct::Hct h = hct::fromArgb(c.argb);
        EXPECT_NEAR(h.hue, c.hue, 0.01);
        EXPECT_NEAR(h.chroma, c.chroma, 0.01);
        EXPECT_NEAR(h.tone, c.tone, 0.001);
    }
    const hct::Hct black = hct::fromArgb(0xFF000000);
    EXPECT_NEAR(black.chroma, 0.0, 1e-9);
    EXPECT_NEAR(black.tone, 0.0, 1e-9);
    EXPECT_NEAR(hct::fromArgb(0xFFFFFFFF).tone, 100.0, 1e-6);
}

TEST(HctTest, BackwardFindsTheColourAgainAndKeepsToneWhenChromaIsOutOfReach)
{
    for (quint32 argb : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF144EB3u, 0xFF9C27B0u, 0xFF808080u, 0xFFEEEED6u,
                         0xFF065808u, 0xFF010203u}) {
        const hct::Hct h = hct::fromArgb(argb);
        EXPECT_EQ(hct::toArgb(h), argb) << std::hex << argb;
    }
    // Blue at tone 90 cannot have chroma 100: the chroma drops, hue and tone stay.
    const hct::Hct pale = hct::fromArgb(hct::toArgb(282.77, 100.0, 90.0));
    EXPECT_NEAR(pale.tone, 90.0, 0.5);
    EXPECT_NEAR(pale.hue, 282.77, 2.0);
    EXPECT_LT(pale.chroma, 40.0);
    EXPECT_EQ(hct::toArgb(120, 50, 0), 0xFF000000u);
    EXPECT_EQ(hct::toArgb(120, 50, 100), 0xFFFFFFFFu);
    // L* 50 is Y 18.42 (by hand: ((50 + 16) / 116)^3 x 100).
    EXPECT_NEAR(hct::yFromLstar(50), 18.4187, 1e-4);
    EXPECT_NEAR(hct::lstarFromY(18.4187), 50.0, 1e-4);
}

TEST(HctTest, HarmonisingTurnsTheHueAtMostFifteenDegreesTheShorterWay)
{
    struct Case {
        double hue, source, expected;
    };
    const Case cases[] = {
        {100, 110, 105}, // half of 10
        {100, 200, 115}, // capped at 15
        {350, 20, 5}, // across 0, the shorter way
        {20, 350, 5}, // and back
        {100, 100, 100}, // nothing to turn
    };
    for (const Case &c : cases) {
        const Color base(hct::toArgb(c.hue, 30, 50));
        const Color source(hct::toArgb(c.source, 30, 50));
        const double from = hct::fromArgb(base.value).hue;
        const double to = hct::fromArgb(source.value).hue;
        const hct::Hct out = hct::fromArgb(harmonize(base, source).value);
        // The 8-bit colours sit a little off the asked hues: the rule holds on what they are.
        double expected = from
            + std::min(15.0, (180.0 - std::abs(std::abs(from - to) - 180.0)) / 2)
                * (hct::sanitizeDegrees(to - from) <= 180 ? 1 : -1);
        expected = hct::sanitizeDegrees(expected);
        EXPECT_NEAR(hct::sanitizeDegrees(out.hue - expected + 180) - 180, 0.0, 0.6) << c.hue << "->" << c.source;
        EXPECT_NEAR(hct::sanitizeDegrees(out.hue - c.expected + 180) - 180, 0.0, 1.5) << c.hue << "->" << c.source;
        EXPECT_NEAR(out.tone, 50, 0.5);
    }
}
