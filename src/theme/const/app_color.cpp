/*
 * Turns the controller's scheme index into a record of light and dark colours, then replaces the
 * dark set where the settings want it taken or computed from the light one. scheme hands the index
 * to schemeAtIndex, which asks either the controller for its custom record or listedScheme for a
 * single entry. customSchemes and schemes build whole lists instead, each on its first call and
 * kept from then on. Index, list position and customSlot depend on one another, so adding or
 * moving a hand-made scheme shifts the meaning of stored indexes.
 */
#include "theme/const/app_color.h"

#include "theme/controllers/theme_controller.h"
#include "theme/theme_builder.h"

namespace qv::AppColor {

namespace {

// The schemes made by hand, ahead of the built-in ones in the list.
const std::vector<SchemeData> &handMadeSchemes()
{
    // Built once, on first use. The order is part of the contract: schemeAtIndex treats positions
    // 0 to 2 as schemes with a dark set of their own.
    static const std::vector<SchemeData> list = [] {
        std::vector<SchemeData> out;
        SchemeData midnight;
        midnight.name = QStringLiteral("Custom Midnight");
        midnight.description =
            QStringLiteral("Midnight blue theme, created by using custom color values for all colors in the scheme");
        // Values go by position. The first six are primary, secondary and tertiary, each followed
        // by its container, the order the controller's customScheme also uses.
        midnight.light = {Color(0xFF00296B), Color(0xFFA0C2ED), Color(0xFFD26900), Color(0xFFFFD270), Color(0xFF5C5C95),
                          Color(0xFFC8DBF8), Color(0xFFC8DCF8), std::nullopt,      std::nullopt,      true};
        midnight.dark = {Color(0xFFB1CFF5), Color(0xFF3873BA), Color(0xFFFFD270), Color(0xFFD26900), Color(0xFFC9CBFC),
                         Color(0xFF535393), Color(0xFF00102B), std::nullopt,      std::nullopt,      true};
        out.push_back(midnight);

        SchemeData greens;
        greens.name = QStringLiteral("Custom Greens");
        greens.description = QStringLiteral(
            "Vivid green theme, created from one primary color in light mode and another primary for dark mode");
        // Each mode starts from its own primary, with no secondary given, so the dark set does not
        // depend on the light one.
        greens.light = ThemeBuilder::complete(Color(0xFF065808), std::nullopt, Brightness::light);
        greens.dark = ThemeBuilder::complete(Color(0xFF629F80), std::nullopt, Brightness::dark);
        out.push_back(greens);

        SchemeData redBlue;
        redBlue.name = QStringLiteral("Custom Red & Blue");
        redBlue.description =
            QStringLiteral("Classic red and blue, created from only light theme mode primary and secondary colors");
        redBlue.light = ThemeBuilder::complete(Color(0xFF144EB3), Color(0xFFB61D1D), Brightness::light);
        redBlue.light.swapOnNewDesign = true;
        // Computed from the light set, which therefore has to be filled in first. 30 and true
        // stand where schemeAtIndex passes darkMethodLevel and toDarkSwapPrimaryAndContainer; here
        // they are fixed.
        redBlue.dark = ThemeBuilder::toDark(ThemeBuilder::withDefaultError(redBlue.light, Brightness::light), 30, true);
        out.push_back(redBlue);
        return out;
    }();
    return list;
}

// One scheme of the list without making the others: working out every built-in scheme costs
// the start-up more than the rest of the theme.
const SchemeData &listedScheme(std::size_t index)
{
    const std::vector<SchemeData> &handMade = handMadeSchemes();
    // Built-in schemes are numbered from 0 after the hand-made ones: with three of those, index 4
    // is built-in scheme 1. The caller keeps index below customSlot.
    return index < handMade.size() ? handMade[index] : ThemeBuilder::builtInScheme(int(index - handMade.size()));
}

} // namespace

const std::vector<SchemeData> &customSchemes()
{
    static const std::vector<SchemeData> list = [] {
        std::vector<SchemeData> out = handMadeSchemes();
        // Walking the full list works out every built-in scheme, the cost listedScheme avoids.
        for (const SchemeData &s : ThemeBuilder::builtInSchemes())
            out.push_back(s);
        return out;
    }();
    return list;
}

const std::vector<SchemeData> &schemes()
{
    static const std::vector<SchemeData> list = [] {
        std::vector<SchemeData> out = customSchemes();
        // Only a menu record: its colours come from the builder's defaults and do not follow the
        // controller's edits. schemeAtIndex reads the live custom colours instead.
        SchemeData custom = ThemeBuilder::defaultCustomScheme();
        custom.name = QStringLiteral("Customizable");
        custom.description = QStringLiteral("Define a custom color scheme");
        out.push_back(custom);
        return out;
    }();
    return list;
}

int customSlot()
{
    // Worked out from the counts so that asking for the slot does not build the lists. It equals
    // the last position in schemes() as long as kBuiltInSchemeCount matches the number of built-in
    // schemes.
    return int(handMadeSchemes().size()) + kBuiltInSchemeCount;
}

SchemeData schemeAtIndex(qint64 index, const ThemeController &c)
{
    // Indexes the menu never offers fall back to the default scheme.
    if (index < 0 || index > customSlot())
        index = 4;
    // A copy, so changing the dark set below leaves the shared static records as they are.
    SchemeData s = index == customSlot() ? c.customScheme() : listedScheme(std::size_t(index));
    // Key colours take precedence: while they are on, useToDarkMethod has no effect here. With
    // both settings off, the record keeps the dark set it came with.
    if (c.useKeyColors()) {
        // A dark set survives as seed only when useDarkColorsForSeed is on and the scheme is one
        // of the first three or the custom one. Index 4 therefore seeds its dark scheme from its
        // light colours whatever that setting says.
        const bool ownDark = index <= 2 || index == customSlot();
        if (!(c.useDarkColorsForSeed() && ownDark))
            s.dark = s.light; // the light colours seed the dark scheme
    } else if (c.useToDarkMethod()) {
        // Overwrites whatever dark set the record had, including the custom scheme's own dark
        // colours.
        s.dark = ThemeBuilder::toDark(ThemeBuilder::withDefaultError(s.light, Brightness::light),
                                      int(c.darkMethodLevel()), c.toDarkSwapPrimaryAndContainer());
    }
    return s;
}

SchemeData scheme(const ThemeController &c)
{
    return schemeAtIndex(c.schemeIndex(), c);
}

} // namespace qv::AppColor
