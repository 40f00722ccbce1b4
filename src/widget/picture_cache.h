// The row pictures of every painted list, in one cache: the pictures are kept up to a number of
// bytes, the least recently painted going first, and only a few load at once. Asks beyond that
// wait in a short queue, the latest first: the rows painted last are the ones on screen. An ask
// that drops off the queue's old end is asked again when its row is painted again.
// A link is held in one of two shapes, each kept apart: a row's square, or a cover (the whole
// picture at a tile's width, a long one cut to its top).
//
//   if (const QPixmap *pm = PictureCache::shared().find(link)) draw(*pm);
//   else PictureCache::shared().request(link, view);   // view repainted when it comes
#pragma once

#include "framework/guarded_task.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <list>
#include <utility>
#include <optional>

class QWidget;

namespace qv {

class PictureCache : public QObject
{
    Q_OBJECT
public:
    // A row's picture is 100 x 100 (about 40 KB): the budget holds several screens of them.
    static constexpr qint64 kBytes = 32LL * 1024 * 1024;
    static constexpr int kLoads = 6;
    static constexpr int kQueued = 96;
    static constexpr int kSide = 100;
    // A cover is kept at most this wide, and at most kCoverAspect times as high as it is wide.
    static constexpr int kCoverWidth = 288;
    static constexpr int kCoverAspect = 2;

    enum class Shape {
        square, // the middle square at kSide (rows)
        cover, // the whole picture at most kCoverWidth wide, a long one cut to its top (plaza tiles)
    };

    // Loads the picture of a link in a shape; none when it cannot be had.
    using Loader = std::function<QCoro::Task<std::optional<QImage>>(QString link, Shape shape)>;
    // A loader that gives every shape the same picture.
    using LinkLoader = std::function<QCoro::Task<std::optional<QImage>>(QString link)>;

    // loader: by default the image loader, the picture made into its shape (rowPicture, coverPicture).
    explicit PictureCache(qint64 maxBytes = kBytes, int maxLoads = kLoads, int maxQueued = kQueued,
                          Loader loader = {}, QObject *parent = nullptr);
    PictureCache(qint64 maxBytes, int maxLoads, int maxQueued, LinkLoader loader, QObject *parent = nullptr);

    // The one every row painter uses.
    static PictureCache &shared();

    // The picture of link, now the most recently used; null when it is not held. The pointer
    // holds until the next insertion.
    const QPixmap *find(const QString &link, Shape shape = Shape::square);
    bool contains(const QString &link, Shape shape = Shape::square) const { return m_index.contains(keyOf(link, shape)); }
    // Whether loading link in shape failed (it is not asked again in this process).
    bool failed(const QString &link, Shape shape = Shape::square) const { return m_failed.contains(keyOf(link, shape)); }
    // Starts (or queues) the load of link unless it is held, loading or failed; view (a list or
    // its viewport) is repainted when it comes.
    void request(const QString &link, QWidget *view, Shape shape = Shape::square);

    qint64 bytes() const { return m_bytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    int count() const { return int(m_index.size()); }
    int loading() const { return int(m_running.size()); }
    int queued() const { return int(m_queue.size()); }
    // The most loads that ran at once since this cache was made.
    int mostLoading() const { return m_mostLoading; }
    // Forgets every picture and failure (the loads running still land).
    void clear();

    // The picture of a decoded image as rows show it: its middle square at kSide.
    static QImage rowPicture(const QImage &image);
    // The picture of a decoded image as a plaza tile shows it: at most kCoverWidth wide (a narrower
    // one as it is) and kCoverAspect times its width high, a longer one cut to its top; at least a
    // pixel high.
    static QImage coverPicture(const QImage &image);

Q_SIGNALS:
    void loaded(const QString &link, qv::PictureCache::Shape shape);

private:
    struct Entry {
        QString key;
        QPixmap picture;
        qint64 bytes;
    };
    // The cache's own key of a link in a shape; a cover's key cannot be a link.
    static QString keyOf(const QString &link, Shape shape);
    static std::pair<QString, Shape> linkOf(const QString &key);
    void insert(const QString &key, QPixmap picture);
    void startNext();
    GuardedTask<> load(QString key);

    qint64 m_maxBytes;
    int m_maxLoads;
    int m_maxQueued;
    Loader m_loader;
    // Every hash and the queue below are keyed by keyOf.
    std::list<Entry> m_lru; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_bytes = 0;
    QHash<QString, QList<QPointer<QWidget>>> m_running; // loading now, with the views to repaint
    std::deque<QString> m_queue; // waiting, latest ask at the back
    QHash<QString, QList<QPointer<QWidget>>> m_waiting;
    QSet<QString> m_failed; // never asked again in this process
    int m_mostLoading = 0;
};

} // namespace qv
