#include "widget/picture_cache.h"

#include "base/work_pool.h"
#include "framework/async.h"
#include "widget/image_loader.h"

#include <QAbstractItemView>
#include <QWidget>

#include <algorithm>

namespace qv {

namespace {

// A cover's key: a space and a word, which no link starts with.
const QString kCoverKey = QStringLiteral(" cover ");

QCoro::Task<std::optional<QImage>> loadPicture(QString link, PictureCache::Shape shape)
{
    const AdaptiveImageProvider provider(AdaptiveImageProvider::_resolve(link));
    QCoro::Task<std::optional<QImage>> loading = provider.load();
    const std::optional<QImage> image = co_await std::move(loading);
    if (!image)
        co_return std::nullopt;
    // Scaled off the UI thread: a large photo takes a while.
    QCoro::Task<QImage> scaling = movedFromWorkPool([image = *image, shape] {
        return shape == PictureCache::Shape::cover ? PictureCache::coverPicture(image)
                                                   : PictureCache::rowPicture(image);
    });
    QImage picture = co_await std::move(scaling);
    if (picture.isNull())
        co_return std::nullopt;
    co_return picture;
}

qint64 bytesOf(const QPixmap &pm)
{
    return qint64(pm.width()) * pm.height() * std::max(1, pm.depth()) / 8;
}

void repaint(const QList<QPointer<QWidget>> &views)
{
    for (const QPointer<QWidget> &view : views) {
        if (auto *list = qobject_cast<QAbstractItemView *>(view.data()))
            list->viewport()->update();
        else if (view)
            view->update();
    }
}

void addView(QList<QPointer<QWidget>> &views, QWidget *view)
{
    if (view && !views.contains(view))
        views.append(view);
}

} // namespace

PictureCache::PictureCache(qint64 maxBytes, int maxLoads, int maxQueued, Loader loader, QObject *parent)
    : QObject(parent), m_maxBytes(maxBytes), m_maxLoads(std::max(1, maxLoads)), m_maxQueued(std::max(0, maxQueued)),
      m_loader(loader ? std::move(loader) : Loader(loadPicture))
{
}

PictureCache::PictureCache(qint64 maxBytes, int maxLoads, int maxQueued, LinkLoader loader, QObject *parent)
    : PictureCache(maxBytes, maxLoads, maxQueued,
                   loader ? Loader([loader](QString link, Shape) { return loader(std::move(link)); }) : Loader(),
                   parent)
{
}

QString PictureCache::keyOf(const QString &link, Shape shape)
{
    return shape == Shape::cover ? kCoverKey + link : link;
}

std::pair<QString, PictureCache::Shape> PictureCache::linkOf(const QString &key)
{
    if (key.startsWith(kCoverKey))
        return {key.mid(kCoverKey.size()), Shape::cover};
    return {key, Shape::square};
}

PictureCache &PictureCache::shared()
{
    static PictureCache *cache = new PictureCache; // lives as long as the process, like the loader's caches
    return *cache;
}

QImage PictureCache::rowPicture(const QImage &image)
{
    if (image.isNull())
        return {};
    // The middle square only: scaling a long strip to cover the square would make a huge picture.
    const int side = std::min(image.width(), image.height());
    const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    return side == kSide ? square : square.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage PictureCache::coverPicture(const QImage &image)
{
    if (image.isNull())
        return {};
    // Cut before scaling: a long strip scaled whole would make a huge picture. In 64 bits, as a
    // picture's sides can be millions of pixels.
    const qint64 highest = qint64(image.width()) * kCoverAspect;
    const QImage kept = image.height() > highest ? image.copy(0, 0, image.width(), int(highest)) : image;
    if (kept.width() <= kCoverWidth)
        return kept;
    const qint64 height = std::max<qint64>(1, qint64(kept.height()) * kCoverWidth / kept.width());
    return kept.scaled(kCoverWidth, int(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

const QPixmap *PictureCache::find(const QString &link, Shape shape)
{
    const auto it = m_index.constFind(keyOf(link, shape));
    if (it == m_index.constEnd())
        return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, *it);
    return &(*it)->picture;
}

void PictureCache::insert(const QString &key, QPixmap picture)
{
    const qint64 size = bytesOf(picture);
    if (const auto it = m_index.constFind(key); it != m_index.constEnd()) {
        m_bytes -= (*it)->bytes;
        m_lru.erase(*it);
        m_index.remove(key);
    }
    while (!m_lru.empty() && m_bytes + size > m_maxBytes) {
        m_bytes -= m_lru.back().bytes;
        m_index.remove(m_lru.back().key);
        m_lru.pop_back();
    }
    m_lru.push_front(Entry{key, std::move(picture), size});
    m_index.insert(key, m_lru.begin());
    m_bytes += size;
}

void PictureCache::request(const QString &link, QWidget *view, Shape shape)
{
    if (link.isEmpty() || invalidUrl.contains(link))
        return;
    const QString key = keyOf(link, shape);
    if (m_index.contains(key) || m_failed.contains(key))
        return;
    if (const auto running = m_running.find(key); running != m_running.end()) {
        addView(*running, view);
        return;
    }
    if (const auto waiting = m_waiting.find(key); waiting != m_waiting.end()) {
        // Painted again: on screen, so it goes next.
        addView(*waiting, view);
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), key));
        m_queue.push_back(key);
        return;
    }
    QList<QPointer<QWidget>> views;
    addView(views, view);
    if (int(m_running.size()) < m_maxLoads) {
        m_running.insert(key, views);
        m_mostLoading = std::max(m_mostLoading, int(m_running.size()));
        spawn(load(key));
        return;
    }
    m_queue.push_back(key);
    m_waiting.insert(key, views);
    // The oldest asks were for rows scrolled past; they are asked again if painted again.
    while (int(m_queue.size()) > m_maxQueued) {
        m_waiting.remove(m_queue.front());
        m_queue.pop_front();
    }
}

void PictureCache::startNext()
{
    while (int(m_running.size()) < m_maxLoads && !m_queue.empty()) {
        const QString key = m_queue.back();
        m_queue.pop_back();
        m_running.insert(key, m_waiting.take(key));
        m_mostLoading = std::max(m_mostLoading, int(m_running.size()));
        spawn(load(key));
    }
}

GuardedTask<> PictureCache::load(QString key)
{
    const auto [link, shape] = linkOf(key);
    std::optional<QImage> image;
    try {
        QCoro::Task<std::optional<QImage>> loading = m_loader(link, shape);
        image = co_await std::move(loading);
    } catch (const std::exception &) {
        image.reset(); // a load that throws is a picture that cannot be had
    }
    const QList<QPointer<QWidget>> views = m_running.take(key);
    QPixmap picture = image ? QPixmap::fromImage(*image) : QPixmap();
    // A picture larger than the whole budget could never stay: asking for it again would load it
    // at every repaint.
    if (picture.isNull() || bytesOf(picture) > m_maxBytes) {
        m_failed.insert(key);
    } else {
        insert(key, std::move(picture));
        repaint(views);
        Q_EMIT loaded(link, shape);
    }
    startNext();
}

void PictureCache::clear()
{
    m_lru.clear();
    m_index.clear();
    m_bytes = 0;
    m_failed.clear();
}

} // namespace qv
