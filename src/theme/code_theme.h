// Eight code colours a theme carries as an extension; harmonised toward the theme's source
// colour so they sit with the scheme. No screen reads them yet.
#pragma once

#include "theme/theme_data.h"

namespace qv {

class CodeTheme : public ThemeExtension
{
public:
    std::array<Color, 8> colors{};

    Color codeColor(int n) const { return colors[std::size_t(n - 1)]; } // 1 to 8
    Color codeColor1() const { return colors[0]; }
    Color codeColor2() const { return colors[1]; }
    Color codeColor3() const { return colors[2]; }
    Color codeColor4() const { return colors[3]; }
    Color codeColor5() const { return colors[4]; }
    Color codeColor6() const { return colors[5]; }
    Color codeColor7() const { return colors[6]; }
    Color codeColor8() const { return colors[7]; }

    static const std::array<Color, 8> &baseColors(Brightness brightness);
    static CodeTheme harmonized(Color sourceColor, Brightness brightness);

    // Another kind of extension gives this one back unchanged.
    std::shared_ptr<const ThemeExtension> lerp(const std::shared_ptr<const ThemeExtension> &other,
                                               double t) const override;

    bool operator==(const CodeTheme &o) const { return colors == o.colors; }
};

// c's hue turned toward source's by half their difference, at most 15 degrees, the shorter way
// round; c keeps its chroma and tone.
Color harmonize(Color c, Color source);

} // namespace qv
