/*
 * Decides whether a picture link may be loaded, and gives back either the link unchanged or the
 * proxy's address with the link added.
 */
#include "ui/album/album_images.h"

#include "build_config.h"

#include <QUrl>

namespace qv {

std::optional<QString> albumImageAddress(const QString &link, const QString &marker, const QString &proxy)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        || url.host().isEmpty())
        return std::nullopt;
    // The marker must be tested for being empty first: contains() is true for an empty string and
    // would send every link through the proxy.
    if (!marker.isEmpty() && !proxy.isEmpty() && link.contains(marker))
        return proxy + QStringLiteral("?url=") + link;
    return link;
}

std::optional<QString> albumImageAddress(const QString &link)
{
    return albumImageAddress(link, QString::fromUtf8(build::kImageSiteMarker),
                             QString::fromUtf8(build::kImageProxyUrl));
}

} // namespace qv
