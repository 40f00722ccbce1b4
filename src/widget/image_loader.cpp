#include "widget/image_loader.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

QSet<QString> invalidUrl;

namespace {

// Runs fn on the thread pool; the future completes on whoever awaits it.
template <class F>
auto offLoop(F fn) -> QFuture<decltype(fn())>
{
    using R = decltype(fn());
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, fn = std::move(fn)]() mutable {
        promise->addResult(fn());
        promise->finish();
    });
    return future;
}

QImage decode(const std::optional<QByteArray> &bytes)
{
    return bytes && !bytes->isEmpty() ? QImage::fromData(*bytes) : QImage();
}

} // namespace

ImageLoader &ImageLoader::instance()
{
    static ImageLoader *loader = new ImageLoader; // lives as long as the process, like its caches
    return *loader;
}

ImageLoader::ImageLoader()
    : m_memory(64 * 1024) // kilobytes of decoded pictures
{
    m_folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

void ImageLoader::setCacheFolder(const QString &folder)
{
    m_folder = folder;
}

QString ImageLoader::diskPath(const QString &key) const
{
    return m_folder + u'/'
           + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

std::optional<QByteArray> ImageLoader::readRegularFile(const QString &path, qint64 cap)
{
    // O_NONBLOCK: opening a fifo must not wait for a writer; the descriptor is then judged by
    // what it is, so a name swapped between a check and the open cannot slip a device in.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= cap) {
        QByteArray bytes;
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got); // a file that shrank meanwhile gives what was there
        out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

void ImageLoader::remember(const QString &key, const QImage &image)
{
    m_memory.insert(key, new QImage(image), int(qMax<qsizetype>(1, image.sizeInBytes() / 1024)));
}

QCoro::Task<std::optional<QImage>> ImageLoader::load(ImageSource source)
{
    switch (source.kind) {
    case ImageSource::Kind::asset: {
        const QString resource = QStringLiteral(":/") + source.location;
        auto work = offLoop([resource] { return QImage(resource); });
        QImage image = co_await work;
        co_return image.isNull() ? std::nullopt : std::optional<QImage>(image);
    }
    case ImageSource::Kind::file: {
        const QString path = source.location;
        auto work = offLoop([path] { return decode(readRegularFile(path, kMaxLocalBytes)); });
        QImage image = co_await work;
        co_return image.isNull() ? std::nullopt : std::optional<QImage>(image);
    }
    case ImageSource::Kind::network:
    case ImageSource::Kind::cacheOnly:
        break;
    }
    auto network = loadNetwork(std::move(source));
    auto result = co_await std::move(network);
    co_return result;
}

QCoro::Task<std::optional<QImage>> ImageLoader::loadNetwork(ImageSource source)
{
    const QString key = source.cacheKey;
    if (const QImage *hit = m_memory.object(key))
        co_return *hit;
    const QString file = diskPath(key);
    auto read = offLoop([file] { return decode(readRegularFile(file, kMaxLocalBytes)); });
    QImage cached = co_await read;
    if (!cached.isNull()) {
        remember(key, cached);
        co_return cached;
    }
    if (source.kind != ImageSource::Kind::network || source.location.isEmpty())
        co_return std::nullopt;

    ++m_requests;
    TransferSpec spec;
    spec.method = "GET";
    spec.url = source.location.toUtf8();
    auto transfer = m_curl.perform(std::move(spec));
    const TransferResult reply = co_await std::move(transfer);
    if (reply.outcome != TransferResult::Done || reply.status != 200 || reply.body.isEmpty()) {
        qDebug().noquote() << "image load failed ->" << reply.status << reply.error;
        co_return std::nullopt;
    }
    const QByteArray body = reply.body;
    const QString folder = m_folder;
    auto work = offLoop([body, folder, file] {
        QImage decoded = QImage::fromData(body);
        if (!decoded.isNull() && QDir().mkpath(folder)) {
            QSaveFile out(file);
            if (out.open(QIODevice::WriteOnly) && out.write(body) == body.size())
                out.commit();
        }
        return decoded;
    });
    QImage image = co_await work;
    if (image.isNull())
        co_return std::nullopt;
    remember(key, image);
    co_return image;
}

ImageSource AdaptiveImageProvider::_resolve(const QString &text)
{
    if (text.startsWith(QStringLiteral("assets")))
        return {ImageSource::Kind::asset, text, {}};
    if (text.startsWith(u'/'))
        return {ImageSource::Kind::file, text, {}};
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("file"))
        return {ImageSource::Kind::file, url.toLocalFile(), {}};
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        return {ImageSource::Kind::network, text, text};
    qDebug().noquote() << QStringLiteral("adaptive image provider url -> ") + text;
    return {ImageSource::Kind::cacheOnly, {}, text};
}

QString AdaptiveImageProvider::obtainKey() const
{
    return m_inner.cacheKey.isEmpty() ? m_inner.location : m_inner.cacheKey;
}

QCoro::Task<std::optional<QImage>> AdaptiveImageProvider::load() const
{
    const ImageSource inner = m_inner;
    auto task = ImageLoader::instance().load(inner);
    auto image = co_await std::move(task);
    if (!image && inner.kind == ImageSource::Kind::network)
        invalidUrl.insert(inner.location);
    co_return image;
}

} // namespace qv
