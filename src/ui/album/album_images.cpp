#include "ui/album/album_images.h"

#include "build_config.h"
#include "framework/async.h"
#include "framework/guarded_task.h"
#include "widget/image_loader.h"

#include <QAbstractItemView>
#include <QUrl>

namespace qv {

std::optional<QString> albumImageAddress(const QString &link, const QString &marker, const QString &proxy)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        || url.host().isEmpty())
        return std::nullopt;
    if (!marker.isEmpty() && !proxy.isEmpty() && link.contains(marker))
        return proxy + QStringLiteral("?url=") + link;
    return link;
}

std::optional<QString> albumImageAddress(const QString &link)
{
    return albumImageAddress(link, QString::fromUtf8(build::kImageSiteMarker),
                             QString::fromUtf8(build::kImageProxyUrl));
}

AlbumImages::AlbumImages(QAbstractItemView *view) : QObject(view), m_view(view) { }

AlbumImages *AlbumImages::of(QAbstractItemView *view)
{
    if (auto *existing = view->findChild<AlbumImages *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new AlbumImages(view);
}

std::optional<QImage> AlbumImages::image(const std::optional<QString> &address)
{
    if (!address)
        return std::nullopt;
    if (auto it = m_images.constFind(*address); it != m_images.constEnd())
        return *it;
    if (m_loading.contains(*address) || m_failed.contains(*address))
        return std::nullopt;
    m_loading.insert(*address);
    ++m_started;
    // Ends with these images (the coroutine's first argument).
    spawn([](AlbumImages *images, QString a) -> GuardedTask<> {
        ImageSource source = AdaptiveImageProvider::_resolve(a);
        const AdaptiveImageProvider provider(source);
        std::optional<QImage> image = co_await provider.load();
        images->loaded(std::move(a), std::move(image));
    }(this, *address));
    return std::nullopt;
}

std::optional<QImage> AlbumImages::loadedImage(const std::optional<QString> &address) const
{
    if (!address)
        return std::nullopt;
    if (auto it = m_images.constFind(*address); it != m_images.constEnd())
        return *it;
    return std::nullopt;
}

void AlbumImages::loaded(QString address, std::optional<QImage> image)
{
    m_loading.remove(address);
    // Kept no wider than a cover is shown, so a long plaza holds small pictures.
    if (image && !image->isNull())
        m_images.insert(address, image->width() > 288 ? image->scaledToWidth(288, Qt::SmoothTransformation) : *image);
    else
        m_failed.insert(address);
    if (m_view)
        m_view->viewport()->update();
    if (image && !image->isNull())
        Q_EMIT imageLoaded(address);
}

} // namespace qv
