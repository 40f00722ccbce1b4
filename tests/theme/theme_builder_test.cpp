// The theme builders: which colours a scheme index gives under each switch, the light-to-dark
// derivation worked out by hand, the text-set and component rules, and the badge colours.
#include "theme_fixture.h"

#include "theme/code_theme.h"
#include "theme/const/app_color.h"
#include "theme/const/flex_tone.h"
#include "theme/controllers/theme_controller.h"
#include "theme/flex_theme.h"
#include "theme/theme_builder.h"
#include "theme/hct.h"
#include "theme/theme_util.h"

using namespace qv;
using namespace qv::test;

namespace {

// Each test gets a controller already loaded from the store the base fixture provides, and the
// theme builders read their settings from it. A setting a test does not touch therefore keeps the
// value loading gave it.
class ThemeBuilderTest : public ThemeStoreTest
{
protected:
    void SetUp() override
    {
        // The base part runs first, because the controller below is built on its store.
        ThemeStoreTest::SetUp();
        c = std::make_unique<ThemeController>(store);
        // Loading is a task, so it is awaited here; a test must not change settings while they are
        // still being read.
        awaitTask(c->loadAll());
    }
    std::unique_ptr<ThemeController> c;
};

} // namespace

TEST_F(ThemeBuilderTest, TheCatalogueHasThreeOwnSchemesTheBuiltInOnesAndTheCustomSlot)
{
    EXPECT_EQ(EnumTraits<SchemeId>::count, 53u);
    // The enumerators are checked by position as well as by count, since a scheme is found by its
    // number.
    EXPECT_EQ(EnumTraits<SchemeId>::names[4], std::string_view("hippieBlue"));
    EXPECT_EQ(ThemeBuilder::builtInSchemes().size(), 52u);
    // The list is laid out as 3 own schemes, then 52 built-in ones, then the custom slot: 3 + 52 +
    // 1 = 56, with the slot last at 55.
    ASSERT_EQ(AppColor::schemes().size(), 56u);
    EXPECT_EQ(AppColor::customSlot(), 55);
    EXPECT_EQ(AppColor::customSchemes().size(), 55u);
    EXPECT_EQ(AppColor::schemes()[55].name, QStringLiteral("Customizable"));
    EXPECT_EQ(AppColor::schemes()[2].name, QStringLiteral("Custom Red & Blue"));
    // A built-in scheme sits three places further on in the full list than in its own: entry 10 is
    // built-in 7.
    EXPECT_EQ(AppColor::schemes()[3 + 7], ThemeBuilder::builtInSchemes()[7]);
    EXPECT_EQ(AppColor::schemes()[0].light.primary, Color(0xFF00296B));
    EXPECT_EQ(AppColor::schemes()[0].dark.appBarColor, Color(0xFF00102B));
    EXPECT_EQ(AppColor::schemes()[1].light.primary, Color(0xFF065808));
    EXPECT_EQ(AppColor::schemes()[1].dark.primary, Color(0xFF629F80));
}

TEST_F(ThemeBuilderTest, LightToDarkDerivationWorkedOutByHand)
{
    // Level 30: white at alpha floor(30 x 255 / 100) = 76 over the colour, each channel
    // (76 x 255 + c x 179) / 255 cut to a whole number.
    // 0xFF144EB3: 20 -> 90.04 -> 0x5A; 78 -> 130.75 -> 0x82; 179 -> 201.65 -> 0xC9.
    EXPECT_EQ(ThemeBuilder::mixTowardWhite(Color(0xFF144EB3), 30), Color(0xFF5A82C9));
    // On black only the white part counts, so each channel becomes the alpha itself, 25 or 0x19.
    EXPECT_EQ(ThemeBuilder::mixTowardWhite(Color(0xFF000000), 10), Color(0xFF191919)); // alpha 25
    EXPECT_EQ(ThemeBuilder::mixTowardWhite(Color(0xFF123456), 0), Color(0xFF123456));
    // Level 100 gives alpha 255, which leaves nothing of the colour; level 0 above leaves it
    // untouched.
    EXPECT_EQ(ThemeBuilder::mixTowardWhite(Color(0xFF123456), 100), Color(0xFFFFFFFF));

    // The dark set of this scheme is derived from its light one at level 30, so it can be checked
    // against the same mixing.
    const SchemeData &redBlue = AppColor::schemes()[2];
    EXPECT_EQ(redBlue.light.primary, Color(0xFF144EB3));
    EXPECT_EQ(redBlue.light.secondary, Color(0xFFB61D1D));
    EXPECT_TRUE(redBlue.light.swapOnNewDesign);
    // Primary and container change places: the dark container is the mixed light primary, 20, 78,
    // 179 to 0x5A, 0x82, 0xC9, and further down the dark primary comes from the light container.
    EXPECT_EQ(redBlue.dark.primaryContainer, Color(0xFF5A82C9));
    // The light secondary 0xFFB61D1D mixed: 182 -> 203.76, 29 -> 96.36 (twice).
    EXPECT_EQ(redBlue.dark.secondaryContainer, Color(0xFFCB6060));
    EXPECT_EQ(redBlue.dark.primary, ThemeBuilder::mixTowardWhite(*redBlue.light.primaryContainer, 30));
    // The default error colour 0xFFB00020 filled in, then mixed: 176 -> 199.55 -> 0xC7,
    // 0 -> 76 -> 0x4C, 32 -> 98.46 -> 0x62.
    EXPECT_EQ(redBlue.dark.error, Color(0xFFC74C62));

    // Level 10 (alpha 25) of the hand-made midnight scheme, primary and container swapped:
    // 0xFFA0C2ED -> 169.3, 199.98, 238.76; 0xFF00296B -> 25, 61.98, 121.5; 0xFFD26900 -> 214.4, 119.7, 25.
    const SchemeData &midnight = AppColor::schemes()[0];
    // The arguments are the light set, the level and whether each main colour swaps with its
    // container.
    const SchemeColorSet midnightDark = ThemeBuilder::toDark(midnight.light, 10, true);
    EXPECT_EQ(midnightDark.primary, Color(0xFFA9C7EE));
    EXPECT_EQ(midnightDark.primaryContainer, Color(0xFF193D79));
    EXPECT_EQ(midnightDark.secondaryContainer, Color(0xFFD67719));

    // Missing tertiary from the secondary, the container from it; app-bar colour stays missing.
    SchemeColorSet light;
    // Plain black, white, blue and green make it visible which light colour each dark one came
    // from. Tertiary, error and app-bar colours are left out on purpose.
    light.primary = Color(0xFF000000);
    light.primaryContainer = Color(0xFFFFFFFF);
    light.secondary = Color(0xFF0000FF);
    light.secondaryContainer = Color(0xFF00FF00);
    const SchemeColorSet dark = ThemeBuilder::toDark(light, 10, false);
    // Blue at alpha 25: the two zero channels rise to 25 (0x19) and the full one stays 255, giving
    // 0xFF1919FF.
    EXPECT_EQ(dark.tertiary, Color(0xFF1919FF));
    EXPECT_EQ(dark.tertiaryContainer, Color(0xFF1919FF));
    EXPECT_FALSE(dark.appBarColor);
    // The derivation does not fill in a missing error colour. A caller that wants one has to apply
    // withDefaultError to the light set first, as the derived case of the next test does.
    EXPECT_FALSE(dark.error);
    const SchemeColorSet swapped = ThemeBuilder::toDark(light, 10, true);
    EXPECT_EQ(swapped.primary, Color(0xFFFFFFFF));
    EXPECT_EQ(swapped.primaryContainer, Color(0xFF191919));
    // With the swap the dark secondary comes from the green container: 0x00FF00 mixes to 0x19FF19.
    EXPECT_EQ(swapped.secondary, Color(0xFF19FF19));
}

TEST_F(ThemeBuilderTest, SchemeAtIndexChoosesTheDarkSetByTheSwitches)
{
    // Where the dark set comes from: the scheme's own dark colours, its light colours taken over
    // as they are, or the light ones mixed toward white.
    enum class Dark { own, light, derived };
    struct Case {
        bool keyColors, darkForSeed, toDark;
        qint64 index;
        Dark expected;
    };
    // With key colours on, the own dark set is used only if darkForSeed is on and the index is an
    // own scheme or the custom slot (0, 2, 55); built-in 3 and 30 get the light set, and toDark
    // does not change that at index 1. With key colours off, toDark alone decides between derived
    // and own, whatever darkForSeed says.
    const Case cases[] = {
        {true, true, false, 0, Dark::own},      {true, true, false, 2, Dark::own},
        {true, true, false, 55, Dark::own},     {true, true, false, 3, Dark::light},
        {true, true, false, 30, Dark::light},   {true, false, false, 0, Dark::light},
        {true, false, true, 1, Dark::light},    {false, false, true, 0, Dark::derived},
        {false, true, true, 40, Dark::derived}, {false, false, false, 1, Dark::own},
        {false, true, false, 40, Dark::own},
    };
    // Set before the loop, so the custom slot's dark set carries a colour of the controller's.
    c->setPrimaryDark(Color(0xFF334455));
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.keyColors << k.darkForSeed << k.toDark << " " << k.index);
        c->setUseKeyColors(k.keyColors);
        c->setUseDarkColorsForSeed(k.darkForSeed);
        c->setUseToDarkMethod(k.toDark);
        c->setDarkMethodLevel(25);
        // Slot 55 has to be compared with the controller's custom scheme, because its colours are
        // settings and not fixed entries of the list.
        const SchemeData base = k.index == 55 ? c->customScheme() : AppColor::schemes()[std::size_t(k.index)];
        const SchemeData s = AppColor::schemeAtIndex(k.index, *c);
        EXPECT_EQ(s.light, base.light);
        EXPECT_EQ(s.name, base.name);
        switch (k.expected) {
        case Dark::own:
            EXPECT_EQ(s.dark, base.dark);
            break;
        case Dark::light:
            EXPECT_EQ(s.dark, base.light);
            break;
        case Dark::derived:
            // The error colour is filled in before the mixing, so that it is lightened along with
            // the others. The level is the 25 set above, and the colours swap with their
            // containers.
            EXPECT_EQ(s.dark,
                      ThemeBuilder::toDark(ThemeBuilder::withDefaultError(base.light, Brightness::light), 25, true));
            break;
        }
    }
    c->setUseKeyColors(false);
    c->setUseToDarkMethod(false);
    c->setSchemeIndex(55);
    // The index-free call reads the scheme index from the controller, here 55, and so finds the
    // primary set before the loop.
    EXPECT_EQ(AppColor::scheme(*c).dark.primary, Color(0xFF334455)) << "the custom slot is the controller's colours";
}

TEST_F(ThemeBuilderTest, DescriptionsUseTheBuiltInIdentifierOrTheSchemeColours)
{
    struct Case {
        qint64 index;
        bool toDark;
        std::optional<int> lightId, darkId;
    };
    // The identifier is the index less three: 3 gives 0, 10 gives 7 and 54 gives 51. Own schemes
    // and the custom slot have none. Deriving the dark set takes the identifier from the dark
    // description only, as its colours are then no longer the built-in ones.
    const Case cases[] = {
        {0, false, std::nullopt, std::nullopt},
        {2, false, std::nullopt, std::nullopt},
        {3, false, 0, 0},
        {4, false, 1, 1},
        {54, false, 51, 51},
        {55, false, std::nullopt, std::nullopt},
        {10, true, 7, std::nullopt},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.index);
        c->setSchemeIndex(k.index);
        c->setUseToDarkMethod(k.toDark);
        const SchemeDescription light = colorSchemeLight(*c, colors::black);
        const SchemeDescription dark = colorSchemeDark(*c, colors::black);
        EXPECT_EQ(light.builtInId, k.lightId);
        EXPECT_EQ(dark.builtInId, k.darkId);
        // The light description carries either an identifier or explicit colours, never both and
        // never neither.
        EXPECT_EQ(light.colors.has_value(), !k.lightId);
        if (!k.darkId) {
            EXPECT_EQ(dark.colors, AppColor::scheme(*c).dark);
        }
    }
    // A built-in scheme derived to dark: the dark theme's primary is the mixed light container.
    c->setSchemeIndex(10);
    c->setUseToDarkMethod(true);
    const SchemeData &builtIn = ThemeBuilder::builtInSchemes()[7];
    // This test never sets the level, so the 10 is the one the controller holds after loading.
    EXPECT_EQ(flexThemeDark(*c).colorScheme.primary(),
              ThemeBuilder::mixTowardWhite(*builtIn.light.primaryContainer, 10));
    EXPECT_EQ(flexThemeLight(*c).colorScheme.primary(), *builtIn.light.primary);
}

TEST_F(ThemeBuilderTest, TextSetsFollowSubThemesTextThemeAndTheNewerDesign)
{
    struct Case {
        bool subThemes, textTheme, newDesign;
        bool englishLike2018;
    };
    // With sub-themes on, the 2018 text set is given when the text theme is off, whatever the
    // design: true, false, true still has it. With sub-themes off, it goes by the design instead:
    // false, true, false has it and false, true, true does not.
    const Case cases[] = {
        {false, true, false, true}, {false, false, false, true}, {false, true, true, false}, {true, false, false, true},
        {true, false, true, true},  {true, true, false, false},  {true, true, true, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.subThemes << k.textTheme << k.newDesign);
        c->setUseSubThemes(k.subThemes);
        c->setUseTextTheme(k.textTheme);
        c->setUseNewDesignSystem(k.newDesign);
        for (const SchemeDescription &d : {colorSchemeLight(*c, colors::black), colorSchemeDark(*c, colors::black)}) {
            EXPECT_EQ(d.textTheme.has_value(), k.englishLike2018);
            EXPECT_EQ(d.primaryTextTheme.has_value(), k.englishLike2018);
            if (d.textTheme) {
                // The large display size of 96 tells the 2018 set from another one that merely
                // happens to be present.
                EXPECT_EQ(d.textTheme->get(TextRole::displayLarge).size, 96);
            }
            EXPECT_EQ(d.subThemes.has_value(), k.subThemes);
        }
        // Plain themes: the 2018 set exactly when the newer design is off.
        EXPECT_EQ(themeDataLight(*c).requestedTextTheme.has_value(), !k.newDesign);
    }
}

TEST_F(ThemeBuilderTest, SubThemeRulesForInputsRadiusAndTooltips)
{
    c->setUseSubThemes(true);
    c->setInputDecoratorBorderType(InputBorderType::outline);
    c->setInputDecoratorUnfocusedHasBorder(false);
    c->setInputDecoratorBorderWidth(3.0);
    c->setInputDecoratorFocusedBorderWidth(4.0);
    const ThemeData light = flexThemeLight(*c);
    const ThemeData dark = flexThemeDark(*c);
    ASSERT_TRUE(light.subThemes && dark.subThemes);
    // The light theme does not take the input settings made above: it keeps an underline and its
    // own widths of 0.1 and 0.5, while the dark theme follows all four. Changing one builder must
    // not carry over to the other.
    EXPECT_EQ(light.input.borderType, InputBorderType::underline);
    EXPECT_TRUE(light.input.unfocusedHasBorder);
    EXPECT_EQ(light.input.unfocusedWidth, 0.1);
    EXPECT_EQ(light.input.focusedWidth, 0.5);
    EXPECT_EQ(dark.input.borderType, InputBorderType::outline);
    EXPECT_FALSE(dark.input.unfocusedHasBorder);
    EXPECT_EQ(dark.input.unfocusedWidth, 3.0);
    EXPECT_EQ(dark.input.focusedWidth, 4.0);

    // The light theme brings its own radius of 5. The dark one passes on the controller's, which
    // is unset here, so its sub-themes hold none and the theme falls back to 8.
    EXPECT_EQ(light.subThemes->defaultRadius, 5.0);
    EXPECT_EQ(light.defaultRadius, 5.0);
    EXPECT_FALSE(dark.subThemes->defaultRadius);
    EXPECT_EQ(dark.defaultRadius, 8.0) << "the builder's own";
    c->setDefaultRadius(10.0);
    EXPECT_EQ(flexThemeDark(*c).defaultRadius, 10.0);

    EXPECT_FALSE(light.tooltipWait);
    // Zero is a real waiting time and must arrive as 0 ms; only an unset duration leaves the theme
    // without one.
    c->setTooltipWaitDuration(0);
    c->setTooltipShowDuration(1500);
    const ThemeData withTooltips = flexThemeDark(*c);
    EXPECT_EQ(withTooltips.tooltipWait, std::chrono::milliseconds(0));
    EXPECT_EQ(withTooltips.tooltipShow, std::chrono::milliseconds(1500));

    c->setUseSubThemes(false);
    EXPECT_FALSE(flexThemeLight(*c).subThemes);
    EXPECT_FALSE(flexThemeLight(*c).tooltipWait) << "without sub-themes the tooltip settings do nothing";
}

TEST_F(ThemeBuilderTest, ThemesCarryOneCodeThemeHarmonisedTowardTheSurfaceTint)
{
    c->setSurfaceTintLight(Color(0xFFFF0000));
    // The flex theme and the plain one are built by different functions, so both are checked for
    // the same extension.
    for (const ThemeData &t : {flexThemeLight(*c), themeDataLight(*c)}) {
        ASSERT_EQ(t.extensions.size(), 1u);
        const CodeTheme *code = t.extension<CodeTheme>();
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, CodeTheme::harmonized(Color(0xFFFF0000), Brightness::light));
    }
    const CodeTheme code = CodeTheme::harmonized(Color(0xFF0000FF), Brightness::dark);
    // An extension of a foreign type, with no code colours to blend with. Asked to blend toward
    // it, a code theme gives back its own colours unchanged, even half-way.
    class Other : public ThemeExtension
    {
        std::shared_ptr<const ThemeExtension> lerp(const std::shared_ptr<const ThemeExtension> &, double) const override
        {
            return nullptr;
        }
    };
    auto same = std::dynamic_pointer_cast<const CodeTheme>(code.lerp(std::make_shared<Other>(), 0.5));
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, code);
    CodeTheme black, white;
    black.colors.fill(Color(0xFF000000));
    white.colors.fill(Color(0xFFFFFFFF));
    auto half = std::dynamic_pointer_cast<const CodeTheme>(black.lerp(std::make_shared<CodeTheme>(white), 0.5));
    // Half-way between 0 and 255 is 127.5, which rounds up to 128, or 0x80.
    EXPECT_EQ(half->codeColor(8), Color(0xFF808080));
}

TEST_F(ThemeBuilderTest, DarkThemesAndBadgeColours)
{
    const ThemeData light = flexThemeLight(*c);
    const ThemeData dark = flexThemeDark(*c);
    EXPECT_FALSE(ThemeDataExt::isDarkTheme(light));
    EXPECT_TRUE(ThemeDataExt::isDarkTheme(dark));
    EXPECT_TRUE(ThemeDataExt::isDarkTheme(themeDataDark(*c)));
    // The pair turns round with the brightness: black text on a pale fill in a dark theme, white
    // text on black in a light one.
    EXPECT_EQ(ThemeUtil::backgroundSelectColors(dark), Color(0xFFE6FFFF));
    EXPECT_EQ(ThemeUtil::textSelectColors(dark), Color(0xFF000000));
    EXPECT_EQ(ThemeUtil::backgroundSelectColors(light), Color(0xFF000000));
    EXPECT_EQ(ThemeUtil::textSelectColors(light), Color(0xFFFFFFFF));
    // The dark background is darker than the light one for every scheme of the menu.
    for (qint64 i = 0; i < qint64(AppColor::customSchemes().size()); ++i) {
        // Both themes are built afresh after each change of index, since a finished theme keeps
        // the colours it was built with.
        c->setSchemeIndex(i);
        EXPECT_LT(flexThemeDark(*c).colorScheme.background().toQColor().lightness(),
                  flexThemeLight(*c).colorScheme.background().toQColor().lightness())
            << i;
    }
}

TEST_F(ThemeBuilderTest, SeededSchemesTakeTheirTonesFromThePreset)
{
    c->setUseKeyColors(true);
    c->setSchemeIndex(0);
    c->setUsedFlexToneSetup(3); // vivid: light primary at tone 30
    const ColorScheme light = flexThemeLight(*c).colorScheme;
    // The tone is read back from an 8-bit colour, which cannot hit 30 exactly, hence the margin of
    // 0.6.
    EXPECT_NEAR(hct::fromArgb(light.primary().value).tone, 30, 0.6);
    EXPECT_NEAR(hct::fromArgb(light.primaryContainer().value).tone, 90, 0.6);
    c->setKeepPrimary(true);
    // Keeping the primary puts the scheme's exact colour, 0xFF00296B, in place of the one
    // generated at tone 30.
    EXPECT_EQ(flexThemeLight(*c).colorScheme.primary(), Color(0xFF00296B));
    EXPECT_EQ(FlexToneUtil::text(FlexTone::vivid), QStringLiteral("FlexTone.vivid"));
    // Switching the presets off still needs a set of tones, and it gets the standard one.
    EXPECT_EQ(FlexToneUtil::tones(FlexTone::disabled, Brightness::dark),
              FlexToneUtil::tones(FlexTone::standard, Brightness::dark));
}
