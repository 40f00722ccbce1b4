/*
 * Turns a theme value into application-wide Qt state: the palette, the font, the style and the
 * look values that controls read. Its own state sits in function-local statics behind small
 * accessors and needs the QApplication to exist. apply saves the desktop's palette before setting
 * its own, because isDark falls back on the desktop's one. The text scale is read during apply, so
 * a new scale shows in the font only after the next apply.
 */
#include "theme/theme_apply.h"

#include <algorithm>

#include "platform/desktop_appearance.h"
#include "theme/theme_enums.h"
#include "theme/theme_style.h"
#include "framework/ui/theme_look.h"

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace qv::ThemeApply {

namespace {

std::optional<QPalette> &desktopPalette()
{
    static std::optional<QPalette> palette;
    return palette;
}

ThemeData &currentTheme()
{
    static ThemeData theme;
    return theme;
}

// The QPointer turns null when the application deletes the style, so apply then makes a new one
// instead of following a dangling pointer.
QPointer<ThemeStyle> &style()
{
    static QPointer<ThemeStyle> s;
    return s;
}

QColor q(Color c)
{
    return c.toQColor();
}

} // namespace

QPalette paletteOf(const ThemeData &theme)
{
    const ColorScheme &s = theme.colorScheme;
    QPalette p;
    p.setColor(QPalette::Window, q(s.background()));
    p.setColor(QPalette::WindowText, q(s.onBackground()));
    p.setColor(QPalette::Base, q(s.surface()));
    p.setColor(QPalette::AlternateBase, q(s.surfaceVariant()));
    p.setColor(QPalette::Text, q(s.onSurface()));
    p.setColor(QPalette::Button, q(s.surface()));
    p.setColor(QPalette::ButtonText, q(s.onSurface()));
    p.setColor(QPalette::BrightText, q(s.error()));
    p.setColor(QPalette::Highlight, q(s.primary()));
    p.setColor(QPalette::HighlightedText, q(s.onPrimary()));
    p.setColor(QPalette::Link, q(s.primary()));
    p.setColor(QPalette::LinkVisited, q(s.tertiary()));
    p.setColor(QPalette::ToolTipBase, q(theme.tooltipBackground));
    p.setColor(QPalette::ToolTipText, q(theme.tooltipText));
    p.setColor(QPalette::PlaceholderText, q(s.onSurfaceVariant()));
    p.setColor(QPalette::Light, q(lerpColor(s.surface(), colors::white, 0.5)));
    p.setColor(QPalette::Midlight, q(lerpColor(s.surface(), s.outlineVariant(), 0.5)));
    p.setColor(QPalette::Mid, q(s.outlineVariant()));
    p.setColor(QPalette::Dark, q(s.outline()));
    p.setColor(QPalette::Shadow, q(s.get(SchemeColor::shadow)));
    // Disabled texts: the on-surface colour at 38 %.
    const QColor disabled = q(s.onSurface().withAlpha(97));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabled);
    // Alpha 31 of 255 is about 12 %.
    p.setColor(QPalette::Disabled, QPalette::Highlight, q(s.onSurface().withAlpha(31)));
    return p;
}

void captureDesktopPalette()
{
    // Only the first call stores a palette; a later one would pick up the palette this program has
    // set.
    if (!desktopPalette())
        desktopPalette() = QApplication::palette();
}

bool isDark(ThemeMode mode)
{
    if (mode == ThemeMode::dark)
        return true;
    if (mode == ThemeMode::light)
        return false;
    const auto scheme = Platform<DesktopAppearance>::get().colorScheme();
    // An answer of no preference counts as no answer and goes on to the palette test.
    if (scheme && *scheme != DesktopAppearance::ColorScheme::noPreference)
        return *scheme == DesktopAppearance::ColorScheme::dark;
    // Without a portal answer: the desktop's own palette, never the one this program set.
    captureDesktopPalette();
    // QColor lightness runs from 0 to 255, so 128 is the middle: a window colour of #303030 has 48
    // and counts as dark, #F0F0F0 has 240 and counts as light.
    return desktopPalette()->color(QPalette::Window).lightness() < 128;
}

const ThemeData &current()
{
    return currentTheme();
}

// Kept with the look the rows read, so their named sizes follow the same scale.
void setTextScale(double scale)
{
    ThemeLook::setTextScale(scale);
}

double textScale()
{
    return ThemeLook::textScale();
}

static std::optional<QFont> &appliedFontValue()
{
    static std::optional<QFont> font;
    return font;
}

std::optional<QFont> appliedFont()
{
    return appliedFontValue();
}

void apply(const ThemeData &theme)
{
    captureDesktopPalette();
    if (!style()) {
        style() = new ThemeStyle;
        QApplication::setStyle(style()); // the application owns it from here
    }
    const ThemeStyle::Look look = ThemeStyle::lookOf(theme);
    // Compared before setLook replaces the old look; afterwards both would be equal and the
    // repaint below would not run.
    const bool lookChanged = !(style()->look() == look);
    style()->setLook(look);

    // Before the font: widgets told of the new font read the title style too.
    const TextStyle &title = theme.textTheme.get(TextRole::titleMedium);
    ThemeLook::setMediumTitle(title.size * textScale(), title.weight);
    ThemeLook::setCheckFill(theme.checkboxFill ? std::optional<QColor>(q(*theme.checkboxFill)) : std::nullopt);
    QFont font = QApplication::font();
    if (theme.fontFamily)
        font.setFamilies({*theme.fontFamily});
    // QFont wants a pixel size above zero, hence the floor of 1. A body size of 14 at scale 1.25
    // gives 17.5 and is rounded to 18.
    font.setPixelSize(std::max(1, qRound(theme.textTheme.get(TextRole::bodyMedium).size * textScale())));
    // Skipped when nothing changed, since a new application font makes Qt notify the widgets and
    // lay them out again.
    if (font != QApplication::font())
        QApplication::setFont(font);
    appliedFontValue() = QApplication::font();

    QApplication::setPalette(paletteOf(theme));
    // A new radius or border width alone changes neither font nor palette, so the widgets have to
    // be asked to redraw.
    if (lookChanged) {
        for (QWidget *w : QApplication::allWidgets())
            w->update();
    }
    // Stored last: code that runs during the font and palette changes still gets the previous
    // theme from current().
    currentTheme() = theme;
}

} // namespace qv::ThemeApply
