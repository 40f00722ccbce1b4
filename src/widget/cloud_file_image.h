// The picture of a file in painted rows (the list delegates of files, transfers, downloads, the
// player's play list, the photo and video views, the play history, albums and received shares),
// as the widget of CloudFileImage::getImage shows it: a video's thumbnail, or a family-disk
// folder's image, through the image loader once it has come; the kind's picture until then, when
// there is none and when it cannot be had. Thumbnails are asked for only when a row is painted,
// and the view is repainted when one comes; every row painter keeps them in the one shared
// PictureCache.
//
//   m_images->paint(painter, QRect(x, y, 50, 50), file, option.widget);
#pragma once

#include "enmus/enums.h"

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;
class QRect;
class QWidget;

namespace qv {

class CloudFile;

class CloudFileImage : public QObject
{
    Q_OBJECT
public:
    explicit CloudFileImage(QObject *parent = nullptr);

    // The 50 x 50 list icon of a row, and the icon of a kind at a size.
    static QWidget *getImage(const CloudFile &file, QWidget *parent = nullptr);
    static QWidget *getDefaultImage(FileType type, QSize size, QWidget *parent = nullptr);
    // The 50 x 50 picture at link (radius 5) over the placeholder of kind; the kind's icon when
    // link is not worth loading.
    static QWidget *getImage(const QString &link, FileType kind, QWidget *parent = nullptr);

    // The thumbnail address of a row worth loading: a video's picture or a family-disk folder's
    // image, and with photos a photo's own picture; "" for any other row.
    static QString thumbnailOf(const CloudFile &file, bool photos = false);
    // link, unless it is empty or the service's picture of nothing.
    static QString usableLink(const QString &link);
    // The picture of an asset, drawn once (kept for the process: a handful of kinds).
    static const QPixmap &listPicture(const QString &asset);

    // The thumbnail of link once loaded, or null. An ask while it is not held starts (or queues)
    // the load; view (a list or its viewport) is repainted when it comes.
    const QPixmap *thumbnail(const QString &link, QWidget *view);
    // Paints the file's picture into rect with corners of 5: its thumbnail once loaded, else the
    // picture of fallbackAsset (by default the kind's list picture).
    void paint(QPainter *painter, const QRect &rect, const CloudFile &file, QWidget *view,
               const QString &fallbackAsset = {});
    // The same for a picture that is not a file's (a play-history record's): link once loaded,
    // else fallbackAsset.
    void paintPicture(QPainter *painter, const QRect &rect, const QString &link, const QString &fallbackAsset,
                      QWidget *view);

    // Photos paint their own picture rather than their kind's (the photo and video views).
    void setPhotoPictures(bool on) { m_photos = on; }

    bool isLoaded(const QString &link) const;

Q_SIGNALS:
    void loaded(const QString &link);

private:
    bool m_photos = false;
};

} // namespace qv
