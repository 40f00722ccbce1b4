// The application's vector pictures drawn to pixmaps, optionally in one colour: the drawing layer
// under the widgets (list indicators, painted rows) draws its icons with it as the widgets do.
//
//   label->setPixmap(renderTintedSvg(u"assets/svg/check.svg"_s, QSize(18, 18), textColour, dpr));
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

namespace qv {

// The resource of an asset path ("assets/svg/a.svg" -> ":/assets/svg/a.svg").
QString assetResource(const QString &assetPath);

// Renders an asset to a pixmap of size (logical pixels at dpr), tinted when color is given: the
// picture's shape and alpha in that colour.
QPixmap renderTintedSvg(const QString &assetPath, QSize size, std::optional<QColor> color, qreal dpr = 1.0);

} // namespace qv
