/*
 * Draws a clickable row that names a colour scheme and opens a menu of the schemes on offer. The
 * row keeps an index and a copy of the scheme record for it; the constructor and update() both
 * resolve the index through shownScheme() and then call refresh() to bring texts and circle in
 * line. A press builds a fresh menu, and a choice in it goes out through the callback without
 * touching the row, which changes when its owner calls update() with the new index.
 */
#include "theme/theme_popup_menu.h"

#include "i18n/localization.h"
#include "theme/const/app_color.h"
#include "theme/controllers/theme_controller.h"
#include "theme/theme_apply.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QVBoxLayout>

namespace qv {

namespace {

// An index into AppColor::customSchemes(), the same number as SchemeId::hippieBlue. That list must
// hold at least five records, since shownScheme() reads this slot without a check.
constexpr qint64 kDefaultScheme = 4;

// Size is in logical pixels. For size 35 at ratio 2 the pixmap holds 70 by 70 device pixels, and
// with the ratio set on it the painter still draws in units of 0 to 35, so the circle stays sharp
// on a dense screen.
QPixmap circlePixmap(const QColor &color, int size, qreal ratio)
{
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents; without this the corners round the circle could show
    // them.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, size, size));
    return pm;
}

// A filled circle in the primary colour of the theme in use, read at every paint.
class PrimaryCircle : public QWidget
{
public:
    explicit PrimaryCircle(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(ThemePopupMenu::kCircle, ThemePopupMenu::kCircle);
        // Lets a press on the circle reach the button underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeApply::current().colorScheme.primary().toQColor());
        p.drawEllipse(QRectF(rect()));
    }
};

// Menu items 48 high with 35-pixel icons, on whatever style the application uses.
class SchemeMenuStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_SmallIconSize)
            return ThemePopupMenu::kItemCircle;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            // The cast yields null when the option is not a menu item's; the fixed height is
            // applied then too. Separators keep the height of the base style, and the width is
            // left alone so that long names find room.
            const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            if (!item || item->menuItemType != QStyleOptionMenuItem::Separator)
                s.setHeight(ThemePopupMenu::kItemHeight);
        }
        return s;
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // One column that scrolls, however many schemes there are.
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// No controller is at hand here, so the custom slot shows its record from AppColor::schemes()
// until update() passes one.
ThemePopupMenu::ThemePopupMenu(qint64 schemeIndex, std::function<void(int)> onChanged, QWidget *parent)
    : QAbstractButton(parent), m_index(schemeIndex), m_onChanged(std::move(onChanged)), m_title(new QLabel(this)),
      m_subtitle(new QLabel(this)), m_circle(new PrimaryCircle(this))
{
    setObjectName(QStringLiteral("ThemePopupMenu"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Scheme names and descriptions are our own, but never markup.
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the Ignored policy a long description does not widen the row; elideSubtitle() cuts the
    // text to the width the layout grants.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(15, 8, 15, 8);
    row->addLayout(texts, 1);
    row->addWidget(m_circle, 0, Qt::AlignVCenter);
    connect(this, &QAbstractButton::clicked, this, &ThemePopupMenu::open);
    // Must come before refresh(), which takes the title and description from m_shown.
    m_shown = shownScheme(m_index, nullptr);
    refresh();
}

// Hides QWidget::update(), so a plain repaint of this row has to be asked for as
// QWidget::update(). A menu already open keeps the items and tick it was built with, but a choice
// in it calls the new callback.
void ThemePopupMenu::update(qint64 schemeIndex, std::function<void(int)> onChanged, const ThemeController *controller)
{
    m_index = schemeIndex;
    m_onChanged = std::move(onChanged);
    m_shown = shownScheme(m_index, controller);
    refresh();
}

SchemeData ThemePopupMenu::shownScheme(qint64 schemeIndex, const ThemeController *controller)
{
    const auto &offered = AppColor::customSchemes();
    // Compared as 64-bit numbers before the cast, so a negative or huge stored index cannot wrap
    // into the list.
    if (schemeIndex >= 0 && schemeIndex < qint64(offered.size()))
        return offered[std::size_t(schemeIndex)];
    if (schemeIndex == AppColor::customSlot())
        return controller ? controller->customScheme() : AppColor::schemes()[std::size_t(AppColor::customSlot())];
    // The theme builds the default scheme for any other index; the row says so.
    return offered[std::size_t(kDefaultScheme)];
}

QColor ThemePopupMenu::itemColor(const SchemeData &scheme, bool dark)
{
    const auto &set = dark ? scheme.dark : scheme.light;
    // A dark set without a primary borrows the light one, and gray stands in when both are absent.
    const auto primary = set.primary ? set.primary : scheme.light.primary;
    return primary ? primary->toQColor() : QColor(Qt::gray);
}

QString ThemePopupMenu::title() const
{
    return m_shown.name + QLatin1Char(' ') + Localization::i18n(QStringLiteral("colorTheme"));
}

QString ThemePopupMenu::subtitle() const
{
    return m_shown.description;
}

void ThemePopupMenu::refresh()
{
    m_title->setText(title());
    elideSubtitle();
    setToolTip(Localization::i18n(QStringLiteral("colorTheme")));
    setAccessibleName(title());
    setAccessibleDescription(subtitle());
    m_circle->update();
}

void ThemePopupMenu::elideSubtitle()
{
    // One line: the description is cut to the room beside the circle.
    const QFontMetrics fm(m_subtitle->font());
    // Cuts from the full description each time, so a row that grows gets its words back. The floor
    // of 40 keeps a few letters while the label has little or no width.
    m_subtitle->setText(fm.elidedText(subtitle(), Qt::ElideRight, std::max(40, m_subtitle->width())));
}

void ThemePopupMenu::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    elideSubtitle();
}

QSize ThemePopupMenu::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(200, 64);
}

void ThemePopupMenu::paintEvent(QPaintEvent *)
{
    // Labels and circle paint themselves; the row adds just a faint tint, made from the text
    // colour so that it shows on light and dark palettes alike.
    if (!underMouse() && !hasFocus())
        return;
    QPainter p(this);
    QColor hover = palette().color(QPalette::WindowText);
    hover.setAlphaF(0.06);
    p.fillRect(rect(), hover);
}

void ThemePopupMenu::open()
{
    // The pointer clears itself when the menu is destroyed, so a further press does nothing until
    // the old menu is gone.
    if (m_menu)
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("schemeMenu"));
    auto *style = new SchemeMenuStyle;
    // QMenu::setStyle() does not take ownership; the parent makes the style go away with its menu.
    style->setParent(menu);
    menu->setStyle(style);
    const bool dark = ThemeApply::current().brightness == Brightness::dark;
    const qreal ratio = devicePixelRatioF();
    const auto &offered = AppColor::customSchemes();
    // Items are added in index order, which the lookup of the current action below relies on.
    // Ampersands are doubled because a menu reads a single one as a shortcut mark: "A&B" is passed
    // as "A&&B".
    for (int i = 0; i < int(offered.size()); ++i) {
        // Names stay as they are in every language.
        QAction *a = menu->addAction(QIcon(circlePixmap(itemColor(offered[std::size_t(i)], dark), kItemCircle, ratio)),
                                     QString(offered[std::size_t(i)].name).replace(u'&', QStringLiteral("&&")));
        a->setData(i);
        a->setCheckable(true);
        a->setChecked(i == m_index);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction *a) {
        if (m_onChanged)
            m_onChanged(a->data().toInt());
    });
    // Deferred deletion, since the menu may hide before it reports the chosen action; deleting it
    // at once would lose the choice.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    m_menu = menu;
    // An index outside the list, such as the custom slot's may be, has no item; at() must not be
    // called with it.
    if (QAction *current =
            m_index >= 0 && m_index < qint64(offered.size()) ? menu->actions().at(int(m_index)) : nullptr)
        menu->setActiveAction(current);
    menu->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace qv
