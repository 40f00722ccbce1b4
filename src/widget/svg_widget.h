// Vector pictures of the application's assets, optionally tinted, and the application logo.
//
//   new SvgWidget(u"assets/svg/File_1.svg"_s, QSize(50, 50), parent);        // as drawn
//   new SvgWidget(u"assets/svg/smile.svg"_s, QSize(50, 50), Qt::lightGray);  // one colour
#pragma once

#include "framework/ui/asset_picture.h"

#include <QColor>
#include <QPixmap>
#include <QPalette>
#include <QWidget>

#include <optional>

class QAbstractButton;

namespace qv {

// The window's palette is a dark one (light text on a dark window).
bool isDarkPalette(const QWidget *widget);

// Gives button the asset's picture as its icon, in the button's text colour, and draws it again
// whenever the palette changes (a theme switch).
void setThemedIcon(QAbstractButton *button, const QString &assetPath, QSize size);
// Draws button's text and themed icon in the theme's primary colour, after a theme switch too (a
// tool button's foreground role does not reach the text its style draws).
void setPrimaryForeground(QAbstractButton *button);
// The same in another colour of the palette (the grey of placeholder text, ...).
void setForegroundFrom(QAbstractButton *button, QPalette::ColorRole role);

class SvgWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultSize = 35;

    SvgWidget(QString assetPath, std::optional<QSize> size = std::nullopt, std::optional<QColor> color = std::nullopt,
              QWidget *parent = nullptr);

    void setColor(std::optional<QColor> color);
    const QString &assetPath() const { return m_path; }
    std::optional<QColor> color() const { return m_color; }
    // The picture as painted now (tint applied), at the widget's size.
    QPixmap picture() const;

    QSize sizeHint() const override { return m_size; }

    // Renders an asset to a pixmap of size, tinted when color is given.
    static QPixmap render(const QString &assetPath, QSize size, std::optional<QColor> color, qreal dpr = 1.0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_path;
    QSize m_size;
    std::optional<QColor> m_color;
};

// The application picture at 50 x 50.
class AppLogo : public QWidget
{
    Q_OBJECT
public:
    explicit AppLogo(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qv
