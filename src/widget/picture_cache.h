// The row pictures of every painted list, in one cache: the pictures are kept up to a number of
// bytes, the least recently painted going first, and only a few load at once. Asks beyond that
// wait in a short queue, the latest first: the rows painted last are the ones on screen. An ask
// that drops off the queue's old end is asked again when its row is painted again.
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

    // Loads the picture of a link; none when it cannot be had.
    using Loader = std::function<QCoro::Task<std::optional<QImage>>(QString link)>;

    // loader: by default the image loader, the picture cut to its middle square of kSide.
    explicit PictureCache(qint64 maxBytes = kBytes, int maxLoads = kLoads, int maxQueued = kQueued,
                          Loader loader = {}, QObject *parent = nullptr);

    // The one every row painter uses.
    static PictureCache &shared();

    // The picture of link, now the most recently used; null when it is not held. The pointer
    // holds until the next insertion.
    const QPixmap *find(const QString &link);
    bool contains(const QString &link) const { return m_index.contains(link); }
    // Starts (or queues) the load of link unless it is held, loading or failed; view (a list or
    // its viewport) is repainted when it comes.
    void request(const QString &link, QWidget *view);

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

Q_SIGNALS:
    void loaded(const QString &link);

private:
    struct Entry {
        QString link;
        QPixmap picture;
        qint64 bytes;
    };
    void insert(const QString &link, QPixmap picture);
    void startNext();
    GuardedTask<> load(QString link);

    qint64 m_maxBytes;
    int m_maxLoads;
    int m_maxQueued;
    Loader m_loader;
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
