/*
 * Builds the theme settings page and keeps it in step with the theme controller. The constructor
 * creates the rows once, without texts, and wires user actions to the controller; buildWidget()
 * later finds the same widgets by object name or type and fills in texts, ticks and enabled
 * states. State flows from the controller to the widgets there, and user actions flow back through
 * signals that programmatic changes do not set off, or through a guard flag. The language row runs
 * as a coroutine that may outlive the page.
 */
#include "theme/theme_settings.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/pop_menu.h"
#include "i18n/localization.h"
#include "i18n/my_i18n.h"
#include "i18n/string_map.h"
#include "router/navigation_ext.h"
#include "theme/const/app_color.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "theme/theme_popup_menu.h"
#include "ui/header/default_appbar.h"
#include "widget/common_widgets.h"
#include "widget/form_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr int kSwatch = 46;

// The result serves both as part of an object name and as a translation key, so these words must
// not be translated here. The value system leaves the switch and shares the final return with any
// value outside the enumeration.
QString modeText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

// Tries the wanted colour, then the set's own primary, then the fallback's primary, then gray. A
// dark set with a primary but no tertiary thus paints its tertiary quarter in the dark primary,
// not in a light colour.
QColor colourOf(const SchemeColorSet &set, const std::optional<Color> &c, const SchemeColorSet &fallback)
{
    if (c)
        return c->toQColor();
    if (set.primary)
        return set.primary->toQColor();
    return fallback.primary ? fallback.primary->toQColor() : QColor(Qt::gray);
}

// Four quarters of a colour set: primary, its container, secondary, tertiary.
void paintQuarters(QPainter &p, const QRectF &r, const SchemeColorSet &set, const SchemeColorSet &fallback)
{
    const QColor c[4] = {colourOf(set, set.primary, fallback), colourOf(set, set.primaryContainer, fallback),
                         colourOf(set, set.secondary, fallback), colourOf(set, set.tertiary, fallback)};
    // For the swatch of 46 each quarter is 23 by 23: primary and its container on top, secondary
    // and tertiary below.
    const double w = r.width() / 2, h = r.height() / 2;
    p.fillRect(QRectF(r.left(), r.top(), w, h), c[0]);
    p.fillRect(QRectF(r.left() + w, r.top(), w, h), c[1]);
    p.fillRect(QRectF(r.left(), r.top() + h, w, h), c[2]);
    p.fillRect(QRectF(r.left() + w, r.top() + h, w, h), c[3]);
}

// The layout is installed on the row, so adding the two widgets makes them children of the row,
// whatever parent they were created with. The left one takes the spare width and the right one
// keeps its own.
QWidget *rowOf(QWidget *parent, const QString &name, QWidget *left, QWidget *right, int leftMargin = 15)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(leftMargin, 6, 15, 6);
    h->addWidget(left, 1);
    h->addWidget(right, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The object name follows the mode, for example "themeMode_light".
ThemeModeOption::ThemeModeOption(ThemeMode mode, QWidget *parent) : QAbstractButton(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("themeMode_") + modeText(mode));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Keeps its own copy of the scheme for later paints and looks the label up again on each call, so
// a change of language arrives by the same way as a change of colours.
void ThemeModeOption::setLook(const SchemeData &scheme, double radius)
{
    m_scheme = scheme;
    m_radius = radius;
    const QString label = Localization::i18n(modeText(m_mode));
    setText(label);
    setAccessibleName(label);
    update();
}

QSize ThemeModeOption::sizeHint() const
{
    const QFontMetrics fm(font());
    // The swatch plus 8 sets the least width, 54. A label 60 wide asks for 68, and with a font 16
    // high the height is 46 + 8 + 16 + 4 = 74.
    return {std::max(kSwatch + 8, fm.horizontalAdvance(text()) + 8), kSwatch + 8 + fm.height() + 4};
}

void ThemeModeOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred across the widget and 4 down from its top: at a width of 68 the box spans 11 to 57
    // across and 4 to 50 down. The gap leaves room for the outline drawn outside it.
    const QRectF box((width() - kSwatch) / 2.0, 4, kSwatch, kSwatch);
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    // The saved state lets restore() drop the rounded clip, which would otherwise cut off the
    // outline and the label.
    p.save();
    p.setClipPath(clip);
    if (m_mode == ThemeMode::system) {
        // The desktop decides: the light colours on the left half, the dark ones on the right.
        QRectF left = box, right = box;
        left.setWidth(box.width() / 2);
        // Moves the left edge alone, so the rectangle shrinks to the right half of the box.
        right.setLeft(box.center().x());
        paintQuarters(p, box, m_scheme.light, m_scheme.light);
        // Intersecting keeps the rounded corners; replacing the clip would square them. Both sets
        // are laid over the whole box, so what remains visible is the light primary and secondary
        // on the left and the dark primary container and tertiary on the right.
        p.setClipRect(right, Qt::IntersectClip);
        paintQuarters(p, box, m_scheme.dark, m_scheme.light);
    } else {
        paintQuarters(p, box, m_mode == ThemeMode::dark ? m_scheme.dark : m_scheme.light, m_scheme.light);
    }
    p.restore();
    const QColor outline =
        isChecked() ? ThemeApply::current().colorScheme.primary().toQColor() : palette().color(QPalette::Mid);
    p.setPen(QPen(outline, isChecked() ? 3 : 1));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so with the path 1.5 outside the box the checked outline, 3
    // wide, covers 0 to 3 outside and leaves the colours uncovered. The thin one covers 1 to 2,
    // with a narrow gap. The radius grows by the same 1.5 to keep the curves parallel.
    p.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), m_radius + 1.5, m_radius + 1.5);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    p.setPen(palette().color(QPalette::WindowText));
    QFont f = font();
    f.setBold(isChecked());
    p.setFont(f);
    p.drawText(QRectF(0, box.bottom() + 4, width(), height() - box.bottom() - 4), Qt::AlignHCenter | Qt::AlignTop,
               text());
}

ThemeModeSwitch::ThemeModeSwitch(std::function<void(ThemeMode)> onChanged, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("themeModeSwitch"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The display order, with system in the middle, differs from the stored order of ThemeMode;
    // the mode is captured by value, so position does not matter to the callback.
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::system, ThemeMode::dark}) {
        auto *option = new ThemeModeOption(mode, this);
        // One of the three is on; turning one on, by a click or by a screen reader's "Toggle",
        // is the choice (a toggle that only ticked the box would show two modes chosen).
        option->setAutoExclusive(true);
        // One choice toggles two options, the old one off and the new one on; testing for on
        // reports it once. The flag keeps changes made by update() from being reported as the
        // user's.
        connect(option, &QAbstractButton::toggled, this, [this, onChanged, mode](bool on) {
            if (on && !m_updating && onChanged)
                onChanged(mode);
        });
        row->addWidget(option);
        m_options.append(option);
    }
}

// Hides QWidget::update(). The radius tells the user whether sub-themes are on, and the swatches
// take their colours from the given scheme.
void ThemeModeSwitch::update(ThemeMode selected, const SchemeData &scheme, bool useSubThemes)
{
    // The former value is put back at the end instead of plain false, so a nested call does not
    // lift the guard of the outer one.
    const bool wasUpdating = std::exchange(m_updating, true);
    for (ThemeModeOption *option : m_options) {
        // An auto-exclusive button that is checked refuses to be unchecked directly. Going from
        // light to dark, the call on light has no effect, and checking dark then releases light,
        // so the loop ends with the right one on in either order.
        option->setChecked(option->mode() == selected);
        option->setLook(scheme, useSubThemes ? kSubThemeRadius : kPlainRadius);
    }
    m_updating = wasUpdating;
}

// The object names given here are the keys by which buildWidget() finds the widgets, and it uses
// the results without a null test, so a name must be changed in both places.
ThemeSettings::ThemeSettings(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setObjectName(QStringLiteral("ThemeSettings"));
    QVBoxLayout *list = scrolledColumn(this);
    QWidget *content = list->parentWidget();

    // Reads the provider anew on each action instead of holding on to one controller object.
    auto controller = [this] { return this->container().read(themeControllerProvider); };

    list->addSpacing(10);
    auto *modeTitle = new QLabel(content);
    modeTitle->setObjectName(QStringLiteral("modeTitle"));
    auto *modeSwitch = new ThemeModeSwitch([controller](ThemeMode mode) { controller()->setThemeMode(mode); }, content);
    list->addWidget(rowOf(content, QStringLiteral("modeRow"), modeTitle, modeSwitch));
    list->addSpacing(10);

    // Index and empty callback hold the place until the first buildWidget() supplies the real
    // ones; a choice before that is ignored.
    auto *schemes = new ThemePopupMenu(4, {}, content);
    list->addWidget(schemes);
    list->addWidget(new CustomDivider(0.2, content));

    auto *schemeTheming = new SwitchBox(content);
    schemeTheming->setObjectName(QStringLiteral("useApplicationColor"));
    auto *schemeTitle = new QLabel(content);
    schemeTitle->setObjectName(QStringLiteral("useApplicationColorTitle"));
    schemeTitle->setWordWrap(true);
    schemeTitle->setBuddy(schemeTheming);
    // Uses clicked, not toggled: setChecked() in buildWidget() emits toggled but never clicked, so
    // showing the stored state does not write it back or switch the sub-themes off.
    connect(schemeTheming, &QCheckBox::clicked, this, [controller](bool on) {
        auto c = controller();
        c->setUseSchemeTheming(on);
        // Any change of scheme theming starts the sub-themes afresh, off.
        c->setUseSubThemes(false);
    });
    list->addWidget(rowOf(content, QStringLiteral("useApplicationColorRow"), schemeTitle, schemeTheming));
    list->addWidget(new CustomDivider(0.2, content));

    auto *subThemes = new SwitchBox(content);
    subThemes->setObjectName(QStringLiteral("openFZSettings"));
    auto *subTitle = new QLabel(content);
    subTitle->setObjectName(QStringLiteral("openFZSettingsTitle"));
    subTitle->setWordWrap(true);
    subTitle->setBuddy(subThemes);
    connect(subThemes, &QCheckBox::clicked, this, [controller](bool on) {
        auto c = controller();
        // Sub-themes can be on only together with scheme theming, so the state is checked here as
        // well as by disabling the box.
        c->setUseSubThemes(c->useSchemeTheming() && on);
    });
    list->addWidget(rowOf(content, QStringLiteral("openFZSettingsRow"), subTitle, subThemes));
    list->addSpacing(10);
    list->addWidget(new CustomDivider(0.2, content));

    auto *reset = new QPushButton(content);
    reset->setObjectName(QStringLiteral("resetThemeSettings"));
    reset->setFlat(true);
    reset->setCursor(Qt::PointingHandCursor);
    connect(reset, &QPushButton::clicked, this, [controller] {
        auto c = controller();
        c->resetAllToDefaults();
        c->resetCustomColorsToDefaults();
    });
    auto *resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(0, 4, 12, 4);
    resetRow->addStretch(1);
    resetRow->addWidget(reset);
    list->addLayout(resetRow);
    list->addWidget(new CustomDivider(0.2, content));

    auto *languageTitle = new QLabel(content);
    languageTitle->setObjectName(QStringLiteral("languageTitle"));
    auto *language = new QPushButton(content);
    language->setObjectName(QStringLiteral("language"));
    language->setFlat(true);
    language->setCursor(Qt::PointingHandCursor);
    languageTitle->setBuddy(language);
    // The handler starts the coroutine and does not wait for the user's choice.
    connect(language, &QPushButton::clicked, this, [this, language] { spawn(chooseLanguage(language)); });
    list->addWidget(rowOf(content, QStringLiteral("languageRow"), languageTitle, language));
    list->addStretch(1);
}

QString ThemeSettings::languageName(const std::optional<QString> &code)
{
    // The row names the language the texts are shown in: a regional code reads as its language,
    // and any code without a catalogue falls back, as the lookup does, to Chinese.
    const QString language =
        code ? code->section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower() : QString();
    for (const auto &[known, name] : StringMap::i18nMapVK())
        if (known == language)
            return name;
    // Needs at least one entry in the map, and its first entry must be the fallback language.
    return StringMap::i18nMapVK().front().second;
}

// Can run any number of times on the same widgets, since apart from the header it sets properties
// and creates nothing.
void ThemeSettings::buildWidget(BuildContext &context, WidgetRef &ref)
{
    Q_UNUSED(context);
    const auto controller = ref.watch(themeControllerProvider);
    // The shared header takes its title's language and its arrow's colour when made.
    const QString headerKey = appbarLookKey(this);

    // The header is made again only when its key has changed or it is not there, not on each
    // build.
    if (m_headerKey != headerKey || !findChild<QWidget *>(QStringLiteral("themeAppbar"))) {
        AppbarOptions options;
        options.isNeedBack = true;
        options.backCall = [this] { spawn(NavigationExt::cpop(this)); };
        setTopAppbar(this, defaultAppbar(this, QStringLiteral("themeConfiguration"), std::move(options)),
                     QStringLiteral("themeAppbar"));
        m_headerKey = headerKey;
    }

    // Resolved once for the mode swatches, by the same function the menu row uses, so both show
    // the same scheme, including the controller's own record for the custom slot.
    const SchemeData scheme = ThemePopupMenu::shownScheme(controller->schemeIndex(), controller.get());
    findChild<QLabel *>(QStringLiteral("modeTitle"))->setText(Localization::i18n(QStringLiteral("light/dark theme")));
    findChild<ThemeModeSwitch *>()->update(controller->themeMode(), scheme, controller->useSubThemes());

    // The menu row keeps the callback after this build. A weak pointer avoids keeping the
    // controller alive through it, and a choice made after the controller is gone is dropped.
    auto weak = std::weak_ptr<ThemeController>(controller);
    findChild<ThemePopupMenu *>()->update(
        controller->schemeIndex(),
        [weak](int index) {
            if (auto c = weak.lock())
                c->setSchemeIndex(qint64(index));
        },
        controller.get());

    const QString schemeTitle = Localization::i18n(QStringLiteral("useApplicationColor"));
    findChild<QLabel *>(QStringLiteral("useApplicationColorTitle"))->setText(schemeTitle);
    auto *schemeTheming = findChild<QCheckBox *>(QStringLiteral("useApplicationColor"));
    schemeTheming->setChecked(controller->useSchemeTheming());
    schemeTheming->setAccessibleName(schemeTitle);

    const QString subTitleText = Localization::i18n(QStringLiteral("openFZSettings"));
    auto *subTitle = findChild<QLabel *>(QStringLiteral("openFZSettingsTitle"));
    subTitle->setText(subTitleText);
    // The label is greyed together with its box while scheme theming is off.
    subTitle->setEnabled(controller->useSchemeTheming());
    auto *subThemes = findChild<QCheckBox *>(QStringLiteral("openFZSettings"));
    subThemes->setChecked(controller->useSubThemes());
    subThemes->setEnabled(controller->useSchemeTheming());
    subThemes->setAccessibleName(subTitleText);

    auto *reset = findChild<QPushButton *>(QStringLiteral("resetThemeSettings"));
    reset->setText(Localization::i18n(QStringLiteral("resetThemeSettings")));
    reset->setAccessibleName(reset->text());

    const QString languageTitle = Localization::i18n(QStringLiteral("语言"));
    findChild<QLabel *>(QStringLiteral("languageTitle"))->setText(languageTitle);
    auto *language = findChild<QPushButton *>(QStringLiteral("language"));
    // Before the settings are initialized there is no code to read, so the row shows the fallback
    // language. The name found is itself a translation key.
    language->setText(
        Localization::i18n(languageName(Settings::isInitialized() ? Settings::i18nString() : std::nullopt)));
    language->setAccessibleName(languageTitle);
    language->setAccessibleDescription(language->text());
}

// A palette change may alter the arrow colour that the header took when it was made; the rebuild
// compares the key again and replaces the header if needed.
void ThemeSettings::changeEvent(QEvent *event)
{
    BaseStateWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        markNeedsBuild();
}

// The page may be destroyed while the menu is open. After the wait nothing may use this or the
// anchor; the page is reached through the guarded pointer, and only once it has been tested.
QCoro::Task<> ThemeSettings::chooseLanguage(QPushButton *anchor)
{
    // A plain task: the chosen language is stored even when the page closed meanwhile.
    QPointer<ThemeSettings> self(this);
    QStringList names;
    for (const auto &entry : StringMap::i18nMap())
        names.append(entry.first); // the menu translates each
    // The list of names is a local of the coroutine, so it lives on in the coroutine's frame
    // during the wait.
    QCoro::Task<std::optional<int>> asking = showIntPopmenu(anchor, this, names);
    const std::optional<int> chosen = co_await std::move(asking);
    // No index means no choice was made, and the stored language stays as it is.
    if (!chosen)
        co_return;
    // Index 0 stands for Chinese and any other for English, so this line depends on the order of
    // StringMap::i18nMap(); a further language needs a change here too.
    const QString code = *chosen == 0 ? QStringLiteral("zh") : QStringLiteral("en");
    spawn(Settings::i18nString(code));
    // Closed meanwhile: the stored code is what the root reads at the next start.
    if (!self || !self->mounted() || !self->isVisible())
        co_return;
    // The locale has to be switched before the rebuild is requested, so that the texts are looked
    // up in the new language.
    MyI18n::translations().setLocale(code);
    self->markNeedsBuild();
    // The refresh function is optional; when it is empty, this page alone is marked for a rebuild
    // here.
    if (const auto refresh = self->container().read(languageRefreshSeam))
        refresh(self->container());
}

} // namespace qv
