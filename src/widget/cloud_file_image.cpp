// The list icons of file rows (declared with the other file-row utilities), and the pictures of
// painted rows.
#include "widget/cloud_file_image.h"

#include "build_config.h"
#include "utils/cloud_file_utils.h"
#include "widget/picture_cache.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace qv {

namespace {

// The service answers an empty identifier with this address: a picture of nothing.
QString noThumbnail()
{
    // The empty segment between the two slashes is where an identifier would stand. usableLink
    // compares whole strings, so this must match the service's address character for character.
    return QString::fromUtf8(build::kApiBaseUrl) + QStringLiteral("v0/screenshot-thumbnails//720/2048");
}

} // namespace

CloudFileImage::CloudFileImage(QObject *parent) : QObject(parent)
{
    // The cache is shared and reports pictures of every shape, so other shapes are filtered out
    // here. With this as the context object the connection ends when the CloudFileImage is
    // destroyed.
    connect(&PictureCache::shared(), &PictureCache::loaded, this, [this](const QString &link, PictureCache::Shape shape) {
        if (shape == PictureCache::Shape::square)
            Q_EMIT loaded(link);
    });
}

bool CloudFileImage::isLoaded(const QString &link) const
{
    return PictureCache::shared().contains(link);
}

QString CloudFileImage::usableLink(const QString &link)
{
    // Both useless cases become an empty string, so callers need to test only isEmpty().
    return link.isEmpty() || link == noThumbnail() ? QString() : link;
}

QString CloudFileImage::thumbnailOf(const CloudFile &file, bool photos)
{
    // With photos left false, an image row answers an empty string and so shows its kind's
    // picture, even though the file has one of its own.
    switch (file.fileType()) {
    case FileType::video:
        return usableLink(file.getImg());
    case FileType::image:
        return photos ? usableLink(file.getImg()) : QString();
    case FileType::folder:
        // A family disk's folder carries the disk's picture.
        return file.getFileLevel() == qint64(FileLevel::familyDisk) ? usableLink(file.getImg()) : QString();
    default:
        return {};
    }
}

const QPixmap &CloudFileImage::listPicture(const QString &asset)
{
    // One cache for all instances, without a lock, and it holds pixmaps, so call this from the GUI
    // thread only. A picture that fails to load is stored as a null pixmap and is not tried again;
    // paintPicture tests for that.
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(asset);
    if (it != cache.end())
        return *it;
    const QString path = QStringLiteral(":/") + asset;
    QPixmap pm;
    if (asset.endsWith(QStringLiteral(".svg"))) {
        QSvgRenderer svg(path);
        // A new pixmap has undefined content, hence the transparent fill before drawing. render()
        // without bounds fills the whole 100 x 100 area.
        pm = QPixmap(100, 100);
        pm.fill(Qt::transparent);
        // This painter ends with the block, before pm is replaced by its scaled copy; a pixmap
        // must not be reassigned while a painter is active on it.
        QPainter p(&pm);
        svg.render(&p);
    } else {
        pm.load(path);
    }
    // The longer side becomes 100: a 200 x 100 picture is kept as 100 x 50.
    if (!pm.isNull())
        pm = pm.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The reference points into the hash. A later call with a new asset may move the entries, so
    // use it before asking for another picture.
    return *cache.insert(asset, pm);
}

const QPixmap *CloudFileImage::thumbnail(const QString &link, QWidget *view)
{
    PictureCache &cache = PictureCache::shared();
    // A miss does not wait: the load is requested and null returned, the caller paints its
    // fallback, and the repaint of view finds the picture here.
    if (const QPixmap *held = cache.find(link))
        return held;
    cache.request(link, view);
    return nullptr;
}

void CloudFileImage::paint(QPainter *painter, const QRect &rect, const CloudFile &file, QWidget *view,
                           const QString &fallbackAsset)
{
    // An e-book has no picture of its own: its icon keeps the vector's default size, in the middle
    // of the picture's place so the rows' texts stay in line.
    if (fallbackAsset.isEmpty() && file.fileType() == FileType::book) {
        QRect icon(QPoint(), QSize(SvgWidget::kDefaultSize, SvgWidget::kDefaultSize));
        icon.moveCenter(rect.center());
        // The painter is the caller's, so the render hint is undone before returning.
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(icon, listPicture(CloudFileUtils::defaultImageAsset(FileType::book)));
        painter->restore();
        return;
    }
    // An empty address from thumbnailOf sends paintPicture straight to the fallback. A caller's
    // own fallbackAsset also overrides the book branch above.
    paintPicture(painter, rect, thumbnailOf(file, m_photos),
                 fallbackAsset.isEmpty() ? CloudFileUtils::defaultImageAsset(file.fileType(), file.getFileTitle(), true)
                                         : fallbackAsset,
                 view);
}

void CloudFileImage::paintPicture(QPainter *painter, const QRect &rect, const QString &link,
                                  const QString &fallbackAsset, QWidget *view)
{
    // An empty link never reaches the cache, so rows without a picture start no load.
    const QPixmap *thumb = link.isEmpty() ? nullptr : thumbnail(link, view);
    const QPixmap &pm = thumb ? *thumb : listPicture(fallbackAsset);
    // Null when the asset could not be loaded; the place then stays as the caller painted it.
    if (pm.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, 5, 5);
    // Intersecting keeps a clip the view has already set; replacing it would let a partly exposed
    // row draw outside its area.
    painter->setClipPath(clip, Qt::IntersectClip);
    if (thumb) {
        // Scaled to cover: the middle of a picture that is wider or taller than the square.
        const QSize s = pm.size();
        // For a 320 x 180 thumbnail side is 180 and the source square starts at ((320 - 180) / 2,
        // 0) = (70, 0), which cuts 70 pixels from the left and from the right.
        const int side = std::min(s.width(), s.height());
        painter->drawPixmap(rect, pm, QRect((s.width() - side) / 2, (s.height() - side) / 2, side, side));
    } else {
        painter->drawPixmap(rect, pm);
    }
    painter->restore();
}

QWidget *CloudFileImage::getDefaultImage(FileType type, QSize size, QWidget *parent)
{
    // A book ignores size and keeps the vector's default; folders and home disks are vectors drawn
    // at size, and the remaining kinds go through AssetImage.
    const QString asset = CloudFileUtils::defaultImageAsset(type);
    if (type == FileType::book)
        return new SvgWidget(asset, std::nullopt, std::nullopt, parent);
    if (type == FileType::folder || type == FileType::homeDisk)
        return new SvgWidget(asset, size, std::nullopt, parent);
    return new AssetImage(asset, size, parent);
}

QWidget *CloudFileImage::getImage(const CloudFile &file, QWidget *parent)
{
    const QSize size(50, 50);
    const FileType type = file.fileType();
    const QString asset = CloudFileUtils::defaultImageAsset(type, file.getFileTitle(), true);
    // The photos argument is left out, so an image file gets its kind's icon here whatever
    // setPhotoPictures says: that switch belongs to an instance and this method is static.
    const QString img = thumbnailOf(file);
    QWidget *w = nullptr;
    if (!img.isEmpty())
        w = new Ximage(img, 50, 50, BoxFit::cover, 5, type, parent);
    else if (type == FileType::book)
        w = new SvgWidget(asset, std::nullopt, std::nullopt, parent);
    else if (type == FileType::folder || type == FileType::homeDisk)
        w = new SvgWidget(asset, size, std::nullopt, parent);
    else
        w = new Ximage(asset, 50, 50, BoxFit::cover, 5, type, parent);
    // The picture alone tells a screen reader nothing, so the widget is named by the file's title.
    w->setAccessibleName(file.getFileTitle());
    return w;
}

QWidget *CloudFileImage::getImage(const QString &link, FileType kind, QWidget *parent)
{
    const QString img = usableLink(link);
    if (img.isEmpty())
        return getDefaultImage(kind, QSize(50, 50), parent);
    return new Ximage(img, 50, 50, BoxFit::cover, 5, kind, parent);
}

} // namespace qv
