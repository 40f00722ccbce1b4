// The application's vector assets drawn to pixmaps, optionally in one colour: what painted rows
// and the widgets above them draw icons with.
//
//   painter->drawPixmap(at, assetPicture(u"assets/svg/more.svg"_s, at.size(), palette.color(QPalette::Text), dpr));
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

namespace qv {

// The resource of an asset path ("assets/svg/a.svg" -> ":/assets/svg/a.svg").
QString assetResource(const QString &assetPath);

// The asset drawn at size (logical pixels, at pixel ratio dpr), in color when one is given (the
// shape and its alpha kept). Drawn once per size, colour and ratio, then taken from the cache.
QPixmap assetPicture(const QString &assetPath, QSize size, std::optional<QColor> color, qreal dpr = 1.0);

} // namespace qv
