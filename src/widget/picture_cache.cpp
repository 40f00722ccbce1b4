#include "widget/picture_cache.h"

#include "base/work_pool.h"
#include "framework/async.h"
#include "widget/image_loader.h"

#include <QAbstractItemView>
#include <QWidget>

#include <algorithm>

namespace qv {

namespace {

QCoro::Task<std::optional<QImage>> loadRowPicture(QString link)
{
    const AdaptiveImageProvider provider(AdaptiveImageProvider::_resolve(link));
    QCoro::Task<std::optional<QImage>> loading = provider.load();
    const std::optional<QImage> image = co_await std::move(loading);
    if (!image)
        co_return std::nullopt;
    // Scaled off the UI thread: a large photo takes a while.
    QCoro::Task<QImage> scaling = movedFromWorkPool([image = *image] { return PictureCache::rowPicture(image); });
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
      m_loader(loader ? std::move(loader) : Loader(loadRowPicture))
{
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

const QPixmap *PictureCache::find(const QString &link)
{
    const auto it = m_index.constFind(link);
    if (it == m_index.constEnd())
        return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, *it);
    return &(*it)->picture;
}

void PictureCache::insert(const QString &link, QPixmap picture)
{
    const qint64 size = bytesOf(picture);
    if (const auto it = m_index.constFind(link); it != m_index.constEnd()) {
        m_bytes -= (*it)->bytes;
        m_lru.erase(*it);
        m_index.remove(link);
    }
    while (!m_lru.empty() && m_bytes + size > m_maxBytes) {
        m_bytes -= m_lru.back().bytes;
        m_index.remove(m_lru.back().link);
        m_lru.pop_back();
    }
    m_lru.push_front(Entry{link, std::move(picture), size});
    m_index.insert(link, m_lru.begin());
    m_bytes += size;
}

void PictureCache::request(const QString &link, QWidget *view)
{
    if (link.isEmpty() || m_index.contains(link) || m_failed.contains(link) || invalidUrl.contains(link))
        return;
    if (const auto running = m_running.find(link); running != m_running.end()) {
        addView(*running, view);
        return;
    }
    if (const auto waiting = m_waiting.find(link); waiting != m_waiting.end()) {
        // Painted again: on screen, so it goes next.
        addView(*waiting, view);
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), link));
        m_queue.push_back(link);
        return;
    }
    QList<QPointer<QWidget>> views;
    addView(views, view);
    if (int(m_running.size()) < m_maxLoads) {
        m_running.insert(link, views);
        m_mostLoading = std::max(m_mostLoading, int(m_running.size()));
        spawn(load(link));
        return;
    }
    m_queue.push_back(link);
    m_waiting.insert(link, views);
    // The oldest asks were for rows scrolled past; they are asked again if painted again.
    while (int(m_queue.size()) > m_maxQueued) {
        m_waiting.remove(m_queue.front());
        m_queue.pop_front();
    }
}

void PictureCache::startNext()
{
    while (int(m_running.size()) < m_maxLoads && !m_queue.empty()) {
        const QString link = m_queue.back();
        m_queue.pop_back();
        m_running.insert(link, m_waiting.take(link));
        m_mostLoading = std::max(m_mostLoading, int(m_running.size()));
        spawn(load(link));
    }
}

GuardedTask<> PictureCache::load(QString link)
{
    std::optional<QImage> image;
    try {
        QCoro::Task<std::optional<QImage>> loading = m_loader(link);
        image = co_await std::move(loading);
    } catch (const std::exception &) {
        image.reset(); // a load that throws is a picture that cannot be had
    }
    const QList<QPointer<QWidget>> views = m_running.take(link);
    QPixmap picture = image ? QPixmap::fromImage(*image) : QPixmap();
    // A picture larger than the whole budget could never stay: asking for it again would load it
    // at every repaint.
    if (picture.isNull() || bytesOf(picture) > m_maxBytes) {
        m_failed.insert(link);
    } else {
        insert(link, std::move(picture));
        repaint(views);
        Q_EMIT loaded(link);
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
