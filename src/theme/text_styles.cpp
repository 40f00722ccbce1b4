/*
 * Supplies the text geometry and the plain text colours that a typography is made of. The two
 * tables give size, weight and spacing but no colour, the coloured sets give only a colour, and
 * withColorsOf joins the two role by role. The tables are function-local statics, built on first
 * use and then shared by reference.
 */
#include "theme/theme_data.h"

namespace qv {

namespace {

// Fills the set by position, so the list has to follow the role order and must not be longer than
// the set. A shorter list leaves the remaining styles at their defaults.
TextStyleSet makeSet(std::initializer_list<TextStyle> styles)
{
    TextStyleSet set;
    std::size_t i = 0;
    for (const TextStyle &s : styles)
        set.styles[i++] = s;
    return set;
}

TextStyleSet coloured(Color c)
{
    TextStyleSet set;
    for (TextStyle &s : set.styles)
        s.color = c;
    return set;
}

} // namespace

// Works on a copy and replaces nothing but the colours; index i means the same role in both sets.
TextStyleSet TextStyleSet::withColorsOf(const TextStyleSet &other) const
{
    TextStyleSet out = *this;
    for (std::size_t i = 0; i < out.styles.size(); ++i)
        out.styles[i].color = other.styles[i].color;
    return out;
}

const TextStyleSet &TextStyleSet::englishLike2018()
{
    // display, headline, title, body and label roles in TextRole order: size, weight, spacing.
    static const TextStyleSet set = makeSet({{96, 300, -1.5},
                                             {60, 300, -0.5},
                                             {48, 400, 0},
                                             {40, 400, 0.25},
                                             {34, 400, 0.25},
                                             {24, 400, 0},
                                             {20, 500, 0.15},
                                             {16, 400, 0.15},
                                             {14, 500, 0.1},
                                             {16, 400, 0.5},
                                             {14, 400, 0.25},
                                             {12, 400, 0.4},
                                             {14, 500, 1.25},
                                             {11, 400, 1.5},
                                             {10, 400, 1.5}});
    return set;
}

const TextStyleSet &TextStyleSet::englishLike2021()
{
    // Same role order as the 2018 table, so the first entry is the largest display size in both:
    // 96 there, 57 here.
    static const TextStyleSet set = makeSet({{57, 400, -0.25},
                                             {45, 400, 0},
                                             {36, 400, 0},
                                             {32, 400, 0},
                                             {28, 400, 0},
                                             {24, 400, 0},
                                             {22, 400, 0},
                                             {16, 500, 0.15},
                                             {14, 500, 0.1},
                                             {16, 400, 0.5},
                                             {14, 400, 0.25},
                                             {12, 400, 0.4},
                                             {14, 500, 0.1},
                                             {12, 500, 0.5},
                                             {11, 500, 0.5}});
    return set;
}

Typography Typography::of2021(TargetPlatform platform)
{
    Typography t;
    t.englishLike = TextStyleSet::englishLike2021();
    // The top byte is alpha: 0xDD is 221 of 255, about 87 % opaque, so dark text lets a little of
    // its ground through.
    t.black = coloured(Color(0xDD000000));
    t.white = coloured(colors::white);
    t.platform = platform;
    return t;
}

} // namespace qv
