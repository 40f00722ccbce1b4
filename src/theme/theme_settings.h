// The theme settings page: light, dark or the desktop's mode, the colour scheme, scheme-based
// theming and the component sub-themes, a reset of the whole look, and the language. Pushed on
// the navigator as a screen of its own; everything it changes is stored at once.
//
//   co_await NavigationExt::to(this, new ThemeSettings);
#pragma once

#include "framework/seam.h"
#include "framework/ui/base_state_widget.h"
#include "theme/scheme_data.h"
#include "theme/theme_enums.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>

#include <functional>

class QCheckBox;
class QPushButton;

namespace qv {

class ThemeController;

// One button of the mode control: a swatch of the scheme's colours over its label.
class ThemeModeOption : public QAbstractButton
{
    Q_OBJECT
public:
    ThemeModeOption(ThemeMode mode, QWidget *parent = nullptr);
    ThemeMode mode() const { return m_mode; }
    // The scheme record whose colours it shows, and the corner radius of the swatch.
    void setLook(const SchemeData &scheme, double radius);
    double radius() const { return m_radius; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeMode m_mode;
    SchemeData m_scheme;
    double m_radius = 4;
};

// The three mode buttons, in the order light, system, dark.
class ThemeModeSwitch : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kSubThemeRadius = 12;
    static constexpr double kPlainRadius = 4;

    explicit ThemeModeSwitch(std::function<void(ThemeMode)> onChanged, QWidget *parent = nullptr);
    void update(ThemeMode selected, const SchemeData &scheme, bool useSubThemes);
    const QList<ThemeModeOption *> &options() const { return m_options; }

private:
    QList<ThemeModeOption *> m_options;
    bool m_updating = false; // the stored mode shown, not a choice
};

// What a change of language starts after the switch, while the page is still shown: the
// membership configuration asked again in the new language (wired in app_wiring.cpp; tests count
// it instead).
inline const Seam<void(ProviderContainer &)> languageRefreshSeam{QStringLiteral("languageRefreshSeam")};

class ThemeSettings : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit ThemeSettings(QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    // The name the language row shows for a stored code, untranslated.
    static QString languageName(const std::optional<QString> &code);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> chooseLanguage(QPushButton *anchor);

    QString m_headerKey; // the language and brightness the header was made in
};

} // namespace qv
