// The colour-scheme menu of the theme settings page: a row naming the scheme in use, whose press
// lists every scheme the user may pick, each with a circle in its primary colour.
//
//   auto *menu = new ThemePopupMenu(controller->schemeIndex(), [c](int i) { c->setSchemeIndex(i); });
#pragma once

#include "theme/scheme_data.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>

#include <functional>

class QLabel;

namespace qv {

class ThemeController;

class ThemePopupMenu : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kCircle = 40; // the row's circle in the theme's primary colour
    static constexpr int kItemCircle = 35; // each menu item's circle
    static constexpr int kItemHeight = 48;

    ThemePopupMenu(qint64 schemeIndex, std::function<void(int)> onChanged, QWidget *parent = nullptr);

    // Shows another index; a controller is needed only for the custom slot's colours.
    void update(qint64 schemeIndex, std::function<void(int)> onChanged, const ThemeController *controller = nullptr);

    qint64 schemeIndex() const { return m_index; }
    QString title() const;
    QString subtitle() const;
    // The menu while it is open (tests choose from it).
    QMenu *openMenu() const { return m_menu.data(); }

    // The scheme shown for a stored index: its record when the menu offers it, the custom record
    // for the custom slot, else the default record the theme falls back to.
    static SchemeData shownScheme(qint64 schemeIndex, const ThemeController *controller);
    // The colour of a menu item: the record's primary in the brightness of the theme in use.
    static QColor itemColor(const SchemeData &scheme, bool dark);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void elideSubtitle();
    void open();

    qint64 m_index;
    std::function<void(int)> m_onChanged;
    SchemeData m_shown;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_circle;
    QPointer<QMenu> m_menu;
};

} // namespace qv
