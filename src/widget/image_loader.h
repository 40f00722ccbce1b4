// The cached image loader behind every thumbnail: asset pictures, local files and web
// addresses. Web images are kept in memory and in the user's cache folder
// (XDG_CACHE_HOME/<app>/images), both keyed by the address text; decoding and file reads run on
// the thread pool, never on the UI loop.
//
//   ImageSource s = AdaptiveImageProvider::_resolve(address);
//   std::optional<QImage> image = co_await AdaptiveImageProvider(s).load();
#pragma once

#include "http/curl_multi.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace qv {

// Texts of images that failed to load; filled for the life of the process, never emptied.
extern QSet<QString> invalidUrl;

struct ImageSource {
    enum class Kind { asset, file, network, cacheOnly };
    Kind kind = Kind::cacheOnly;
    QString location; // asset path, local path, web address; empty for cacheOnly
    QString cacheKey; // network and cacheOnly: the memory and disk cache key
    bool operator==(const ImageSource &) const = default;
};

class ImageLoader : public QObject
{
    Q_OBJECT
public:
    // Local files larger than this are not read (a thumbnail is never this big).
    static constexpr qint64 kMaxLocalBytes = 32 * 1024 * 1024;
    // A web image (avatar, cover, thumbnail) is dropped once its body passes this size or its
    // transfer this time: an address that streams without end holds no more than this.
    static constexpr qint64 kMaxNetworkBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kNetworkTimeLimit{60 * 1000};
    // Pictures of more pixels than this are not decoded: a small file can claim a huge picture.
    static constexpr qint64 kMaxDecodedPixels = 4096 * 4096;

    static ImageLoader &instance();

    // The decoded image, or none when it cannot be had.
    QCoro::Task<std::optional<QImage>> load(ImageSource source);

    // The disk cache folder (the XDG cache folder by default); tests point it elsewhere.
    void setCacheFolder(const QString &folder);
    QString cacheFolder() const { return m_folder; }
    void clearMemoryCache() { m_memory.clear(); }
    int networkRequests() const { return m_requests; }
    // The web image caps; tests make them small.
    void setNetworkLimits(qint64 maxBytes, std::chrono::milliseconds maxTime);

    // The picture in bytes, when it decodes within kMaxDecodedPixels; a null image otherwise.
    static QImage decode(const QByteArray &bytes);

    // The bytes of a regular local file no larger than cap; none for anything else (folders,
    // devices, fifos, sockets, missing or larger files). Never blocks on what it cannot read.
    static std::optional<QByteArray> readRegularFile(const QString &path, qint64 cap);

private:
    ImageLoader();
    QString diskPath(const QString &key) const;
    QCoro::Task<std::optional<QImage>> loadNetwork(ImageSource source);
    void remember(const QString &key, const QImage &image);

    CurlMulti m_curl;
    QCache<QString, QImage> m_memory;
    QString m_folder;
    int m_requests = 0;
    qint64 m_maxNetworkBytes = kMaxNetworkBytes;
    std::chrono::milliseconds m_networkTimeLimit = kNetworkTimeLimit;
};

// An image source that forwards its key and loading to the inner source chosen for a text.
class AdaptiveImageProvider
{
public:
    explicit AdaptiveImageProvider(ImageSource inner) : m_inner(std::move(inner)) { }

    // An asset path when the text begins with "assets" (a web address or local path containing
    // "assets" stays what it is); an absolute local path when it begins with "/"; otherwise a
    // URI: "file" a local file, "http"/"https" a cached web image keyed by the text, any other
    // scheme (none included) an image that can only come from the cache.
    static ImageSource _resolve(const QString &text);

    const ImageSource &inner() const { return m_inner; }
    QString obtainKey() const;
    // A failed web image adds its address to invalidUrl.
    QCoro::Task<std::optional<QImage>> load() const;

private:
    ImageSource m_inner;
};

} // namespace qv
