/*
 * Turns the text of an image address into a source, and a source into a decoded picture. Asset and
 * file sources go straight to the work pool and skip both caches; network and cacheOnly sources
 * try the memory cache, then the disk cache, and then, for network alone, a curl transfer whose
 * body is saved if it decodes. Work on the pool gets copies of what it needs, so the loader's
 * members are not touched from the pool's threads.
 */
#include "widget/image_loader.h"

#include "base/work_pool.h"
#include "framework/clock.h"
#include "framework/request_handle.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

QSet<QString> invalidUrl;

namespace {

// A file that could not be read and bytes that do not decode both come out as a null image, so
// load and loadNetwork test one thing.
QImage decodeRead(const std::optional<QByteArray> &bytes)
{
    return bytes ? ImageLoader::decode(*bytes) : QImage();
}

// Keeps a body up to its cap; the write that would pass it fails, and curl ends the transfer.
class CappedBody : public QIODevice
{
public:
    explicit CappedBody(qint64 cap) : m_cap(cap) { open(QIODevice::WriteOnly); }
    QByteArray bytes;
    bool overflowed = false;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 n) override
    {
        // Checked before appending, so the cap is never passed: with a cap of 100 and 90 bytes
        // held, 10 more fit, while 20 more are refused whole and the 90 stay.
        if (bytes.size() + n > m_cap) {
            overflowed = true;
            return -1;
        }
        bytes.append(data, qsizetype(n));
        return n;
    }

private:
    qint64 m_cap;
};

} // namespace

ImageLoader &ImageLoader::instance()
{
    static ImageLoader *loader = new ImageLoader; // lives as long as the process, like its caches
    return *loader;
}

// The limit is 65536 cost units, which makes 64 MiB only because remember counts its costs in
// kilobytes too.
ImageLoader::ImageLoader() : m_memory(64 * 1024) // kilobytes of decoded pictures
{
    m_folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

void ImageLoader::setCacheFolder(const QString &folder)
{
    m_folder = folder;
}

// Both values are read when a transfer starts, so a change affects later requests only. Bodies
// above kMaxLocalBytes would be saved but not read back, as the disk cache is read with that cap.
void ImageLoader::setNetworkLimits(qint64 maxBytes, std::chrono::milliseconds maxTime)
{
    m_maxNetworkBytes = maxBytes;
    m_networkTimeLimit = maxTime;
}

QImage ImageLoader::decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header says how large the picture is; nothing is allocated for one past the cap.
    // A format that does not say is held by the reader's allocation limit.
    const QSize size = reader.size();
    // The width is widened first, so the product is 64-bit: a claimed 65536 x 65536 would overflow
    // an int.
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxDecodedPixels)
        return QImage();
    // The limit is in megabytes: 4096 * 4096 pixels at 4 bytes each, shifted by 20, gives 64.
    reader.setAllocationLimit(int((kMaxDecodedPixels * 4) >> 20));
    return reader.read();
}

// The hash gives a name of 40 hex digits, whatever the length of the key and whatever slashes it
// holds.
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
    struct stat st {
    };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= cap) {
        QByteArray bytes;
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        // One read may return less than was asked, so each goes on from got; a file that grew
        // after fstat is still cut at the size seen there.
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
    // The cache owns the new QImage and deletes it on eviction. A 200 x 200 picture at 4 bytes a
    // pixel costs 156; one under a kilobyte costs 1, since at 0 it would not count towards the
    // limit.
    m_memory.insert(key, new QImage(image), int(qMax<qsizetype>(1, image.sizeInBytes() / 1024)));
}

QCoro::Task<std::optional<QImage>> ImageLoader::load(ImageSource source)
{
    switch (source.kind) {
    case ImageSource::Kind::asset: {
        const QString resource = QStringLiteral(":/") + source.location;
        auto work = onWorkPool([resource] { return QImage(resource); });
        QImage image = co_await work;
        co_return image.isNull() ? std::nullopt : std::optional<QImage>(image);
    }
    case ImageSource::Kind::file: {
        const QString path = source.location;
        auto work = onWorkPool([path] { return decodeRead(readRegularFile(path, kMaxLocalBytes)); });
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
    // The pointer belongs to the cache and a later insert may delete it, so the image is copied
    // out before the coroutine can suspend.
    if (const QImage *hit = m_memory.object(key))
        co_return *hit;
    const QString file = diskPath(key);
    auto read = onWorkPool([file] { return decodeRead(readRegularFile(file, kMaxLocalBytes)); });
    QImage cached = co_await read;
    if (!cached.isNull()) {
        remember(key, cached);
        co_return cached;
    }
    // A cacheOnly source ends here: both caches have missed and it has no address to fetch.
    if (source.kind != ImageSource::Kind::network || source.location.isEmpty())
        co_return std::nullopt;

    ++m_requests;
    // The sink is handed over as a bare pointer, so this coroutine has to hold the body until the
    // transfer is over. The deadline is shared with the timer's callback, which keeps it alive for
    // as long as the callback exists.
    auto received = std::make_shared<CappedBody>(m_maxNetworkBytes);
    auto deadline = std::make_shared<RequestHandle>();
    std::shared_ptr<TimerHandle> timer =
        Platform<Clock>::get().singleShot(m_networkTimeLimit, [deadline] { deadline->cancel(); });
    TransferSpec spec;
    spec.method = "GET";
    spec.url = source.location.toUtf8();
    spec.sink = received.get();
    auto transfer = m_curl.perform(std::move(spec), deadline->token());
    const TransferResult reply = co_await std::move(transfer);
    timer->cancel();
    if (reply.outcome != TransferResult::Done || reply.status != 200 || received->bytes.isEmpty()) {
        // The overflow is tested first because the refused write is what ended that transfer. The
        // deadline's token is the only one passed, so a cancelled outcome means the time limit.
        const char *why = received->overflowed                 ? "larger than the cap"
            : reply.outcome == TransferResult::CallerCancelled ? "past the time limit"
                                                               : "";
        qDebug().noquote() << "image load failed ->" << reply.status << reply.error << why;
        co_return std::nullopt;
    }
    const QByteArray body = std::move(received->bytes);
    const QString folder = m_folder;
    auto work = onWorkPool([body, folder, file] {
        QImage decoded = ImageLoader::decode(body);
        // Only a body that decodes is stored, so an error page sent with status 200 does not enter
        // the cache. A failed save is ignored and the picture is still returned.
        if (!decoded.isNull() && QDir().mkpath(folder)) {
            // QSaveFile writes to a temporary file and renames it on commit, so a reader finds the
            // whole body or no new file; without commit the data is discarded.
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

// The prefixes are tested before the text is parsed as a URL. A web address serves unchanged as
// location and key, so two spellings of one address are two cache entries.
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
    // Copied before the first suspension: the code after co_await uses this copy and not the
    // provider, which may be gone by then.
    const ImageSource inner = m_inner;
    auto task = ImageLoader::instance().load(inner);
    auto image = co_await std::move(task);
    if (!image && inner.kind == ImageSource::Kind::network)
        invalidUrl.insert(inner.location);
    co_return image;
}

} // namespace qv
