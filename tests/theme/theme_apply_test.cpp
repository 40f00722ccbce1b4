// Putting a theme on the application, and the "system" mode: the desktop's portal setting, or
// without one the desktop's own palette, never the palette this program set.
#include "platform/desktop_appearance.h"
#include "framework/ui/theme_look.h"
#include "theme/theme_apply.h"
#include "theme/theme_builder.h"
#include "theme/theme_style.h"
#include "theme/theme_util.h"

#include <QApplication>
#include <QPalette>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

using namespace qv;

namespace {

ThemeData themeOf(Brightness brightness, bool subThemes = false)
{
    SchemeDescription d;
    d.brightness = brightness;
    d.builtInId = 5;
    d.blendLevel = brightness == Brightness::dark ? 15 : 4;
    d.fontFamily = QStringLiteral("Noto Sans");
    if (subThemes) {
        d.subThemes = SubThemesData{};
        d.subThemes->defaultRadius = 9.0;
        d.subThemes->tooltipWaitDuration = std::chrono::milliseconds(0);
        d.subThemes->inputDecoratorBorderType = InputBorderType::outline;
    }
    return ThemeBuilder::toTheme(d);
}

class SystemModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ThemeApply::captureDesktopPalette(); // the offscreen desktop: light
        Platform<DesktopAppearance>::set(fake);
    }
    void TearDown() override { Platform<DesktopAppearance>::set(nullptr); }
    std::shared_ptr<FakeDesktopAppearance> fake = std::make_shared<FakeDesktopAppearance>();
};

} // namespace

TEST_F(SystemModeTest, SystemFollowsThePortalElseTheDesktopPaletteNeverOurOwn)
{
    using S = DesktopAppearance::ColorScheme;
    struct Case {
        std::optional<S> portal;
        bool dark;
    };
    const Case cases[] = {{S::dark, true}, {S::light, false}, {S::noPreference, false}, {std::nullopt, false}};
    // Our own dark palette is on the application: "system" must not read it back.
    ThemeApply::apply(themeOf(Brightness::dark));
    ASSERT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    for (const Case &c : cases) {
        fake->set(c.portal);
        EXPECT_EQ(ThemeApply::isDark(ThemeMode::system), c.dark) << int(c.portal.value_or(S(9)));
    }
    fake->set(S::dark);
    EXPECT_FALSE(ThemeApply::isDark(ThemeMode::light));
    fake->set(S::light);
    EXPECT_TRUE(ThemeApply::isDark(ThemeMode::dark));
}

TEST_F(SystemModeTest, ApplyPutsColoursFontAndLookOnTheApplication)
{
    const ThemeData dark = themeOf(Brightness::dark, true);
    ThemeApply::apply(dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark.colorScheme.background().toQColor());
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), dark.colorScheme.primary().toQColor());
    EXPECT_EQ(QApplication::font().families().value(0), QStringLiteral("Noto Sans"));
    EXPECT_EQ(QApplication::font().pixelSize(), 14);
    auto *style = qobject_cast<ThemeStyle *>(QApplication::style());
    ASSERT_TRUE(style);
    EXPECT_EQ(style->look().radius, 9.0);
    EXPECT_EQ(style->look().input.borderType, InputBorderType::outline);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 0);
    EXPECT_TRUE(ThemeDataExt::isDarkTheme(static_cast<const QWidget *>(nullptr)));
    EXPECT_EQ(ThemeUtil::backgroundSelectColors(static_cast<const QWidget *>(nullptr)), Color(0xFFE6FFFF));
}

// The style keeps the standard icons it made; one asked for again after the layout direction
// changed is the one the desktop style draws for that direction, not the one kept from before.
TEST(ThemeStyleIcons, FollowTheLayoutDirection)
{
    ThemeStyle style;
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    auto image = [](const QIcon &icon) { return icon.pixmap(QSize(16, 16)).toImage(); };
    QImage seen[2];
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft, Qt::LeftToRight}) {
        QGuiApplication::setLayoutDirection(direction);
        const QImage back = image(style.standardIcon(QStyle::SP_ArrowBack));
        EXPECT_EQ(back, image(plain->standardIcon(QStyle::SP_ArrowBack))) << int(direction);
        seen[direction == Qt::RightToLeft] = back;
    }
    EXPECT_NE(seen[0], seen[1]) << "the back arrow turns with the direction";
}

// A selected or focused row keeps its title in the theme's text colour: the fills behind them must
// let that text read (contrast of at least 4.5) in every built-in scheme, light and dark.
TEST(RowFills, TheTextReadsOnThemInEveryScheme)
{
    const struct {
        const char *name;
        QColor (*fill)(const QPalette &);
    } fills[] = {{"selected", &ThemeLook::selectedRowFill}, {"focused", &ThemeLook::focusRowFill}};
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    for (const Brightness brightness : {Brightness::light, Brightness::dark})
        for (int id = 0; id < kBuiltInSchemeCount; ++id) {
            SchemeDescription d;
            d.brightness = brightness;
            d.builtInId = id;
            const QPalette palette = ThemeApply::paletteOf(ThemeBuilder::toTheme(d));
            const double a = luminance(palette.color(QPalette::Text));
            for (const auto &f : fills) {
                const double b = luminance(f.fill(palette));
                const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
                EXPECT_GE(contrast, 4.5) << f.name << (brightness == Brightness::dark ? " dark" : " light")
                                         << " scheme " << id;
            }
        }
}
