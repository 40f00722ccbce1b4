/*
 * Draws vector assets, either in a widget of their own or as button icons that follow the theme.
 * The button functions keep their state in two dynamic properties, the asset path and the palette
 * role, which one shared event filter reads back when the palette changes. The foreground colour
 * is settled before the icon is drawn, because the icon takes its tint from ButtonText. SvgWidget
 * holds its own optional colour instead and asks for its picture at every paint.
 */
#include "widget/svg_widget.h"

#include "i18n/localization.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

namespace qv {

namespace {

const char *const kIconAsset = "qvThemedIconAsset";
const char *const kForegroundRole = "qvForegroundRole";

// A button drawn in a colour of its palette takes it again from the palette it inherits.
void followForeground(QAbstractButton *button)
{
    const QVariant source = button->property(kForegroundRole);
    if (!source.isValid())
        return;
    const QColor colour = button->palette().color(QPalette::ColorRole(source.toInt()));
    // This test ends the recursion: setPalette sends another PaletteChange, which leads through
    // the filter back to this function.
    if (button->palette().color(QPalette::ButtonText) == colour)
        return;
    QPalette pal = button->palette();
    // The Disabled group is not written, so it keeps the colours it already has.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::ButtonText, QPalette::WindowText})
            pal.setColor(group, role, colour);
    button->setPalette(pal); // comes back here once more, with nothing left to change
}

void drawThemedIcon(QAbstractButton *button)
{
    const QString asset = button->property(kIconAsset).toString();
    if (asset.isEmpty())
        return;
    const QSize size = button->iconSize();
    if (size.isEmpty())
        return; // shrunk away for now: the picture drawn before stays
    button->setIcon(QIcon(
        SvgWidget::render(asset, size, button->palette().color(QPalette::ButtonText), button->devicePixelRatioF())));
}

// One watcher for all themed icons: a palette change draws the button's icon again.
class ThemedIconWatch : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange)
            if (auto *b = qobject_cast<QAbstractButton *>(watched)) {
                followForeground(b);
                drawThemedIcon(b);
            }
        // False passes the event on, so the button still handles the palette change itself.
        return false;
    }
};

// Watches a button once: called before either of its two properties is first set.
void watchPalette(QAbstractButton *button)
{
    static ThemedIconWatch watch;
    if (button->property(kIconAsset).toString().isEmpty() && !button->property(kForegroundRole).isValid())
        button->installEventFilter(&watch);
}

} // namespace

void setThemedIcon(QAbstractButton *button, const QString &assetPath, QSize size)
{
    // Set first, because drawThemedIcon reads the icon size back from the button.
    button->setIconSize(size);
    // Must come before setProperty: once a property is set, watchPalette takes the button for one
    // already watched and installs nothing.
    watchPalette(button);
    button->setProperty(kIconAsset, assetPath);
    drawThemedIcon(button);
}

void setForegroundFrom(QAbstractButton *button, QPalette::ColorRole role)
{
    watchPalette(button);
    button->setProperty(kForegroundRole, int(role));
    followForeground(button);
    // Returns at once for a button without an asset, so text-only buttons can use this function
    // too.
    drawThemedIcon(button);
}

void setPrimaryForeground(QAbstractButton *button)
{
    setForegroundFrom(button, QPalette::Highlight);
}

bool isDarkPalette(const QWidget *widget)
{
    // Lightness runs from 0 to 255 and the middle counts as light: 127 is dark, 128 is not.
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

SvgWidget::SvgWidget(QString assetPath, std::optional<QSize> size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_path(std::move(assetPath)), m_size(size.value_or(QSize(kDefaultSize, kDefaultSize))),
      m_color(color)
{
    setFixedSize(m_size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SvgWidget::setColor(std::optional<QColor> color)
{
    // No rendered picture is kept in the widget, so a repaint is enough to show the new tint.
    m_color = color;
    update();
}

QPixmap SvgWidget::render(const QString &assetPath, QSize size, std::optional<QColor> color, qreal dpr)
{
    return assetPicture(assetPath, size, color, dpr);
}

QPixmap SvgWidget::picture() const
{
    return render(m_path, size(), m_color, devicePixelRatioF());
}

void SvgWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, picture());
}

AppLogo::AppLogo(QWidget *parent) : QWidget(parent)
{
    setFixedSize(50, 50);
    setAccessibleName(Localization::i18n(QStringLiteral("Quorvane")));
}

void AppLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), QPixmap(assetResource(QStringLiteral("assets/icons/app_icon.png"))));
}

} // namespace qv
