#include "framework/ui/asset_picture.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace qv {

QString assetResource(const QString &assetPath)
{
    return QStringLiteral(":/") + assetPath;
}

QPixmap assetPicture(const QString &assetPath, QSize size, std::optional<QColor> color, qreal dpr)
{
    // The assets are built into the program and never change: a picture drawn once for a size,
    // tint and pixel ratio is the same picture every time, and pages built anew at each showing
    // paint the same few again and again.
    const QString key = QStringLiteral("qv-svg:") + QString::number(size.width()) + u'x'
        + QString::number(size.height()) + u'@' + QString::number(dpr) + u':'
        + (color ? color->name(QColor::HexArgb) : QString()) + u':' + assetPath;
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(assetResource(assetPath));
    if (!renderer.isValid())
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    if (color) {
        // Keep the picture's shape and alpha, take the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRect(QPoint(0, 0), size), *color);
    }
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

} // namespace qv
