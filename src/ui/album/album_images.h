// Pictures of other users on the album screens (covers and avatars): only web addresses
// (http, https) are loaded, never a local file, an asset or another scheme. Rows ask for their
// picture while they are painted, so only shown rows load; a loaded picture repaints the view.
//
//   if (auto image = AlbumImages::of(view)->image(albumImageAddress(link), QSize(288, 0))) ...
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class QAbstractItemView;

namespace qv {

// The address to load for a picture link: none unless it is an http or https address; a link
// holding the image-site marker goes through the image proxy ("<proxy>?url=<link>", unencoded).
std::optional<QString> albumImageAddress(const QString &link, const QString &marker, const QString &proxy);
// The same with the build's marker and proxy.
std::optional<QString> albumImageAddress(const QString &link);

class AlbumImages : public QObject
{
    Q_OBJECT
public:
    // The loader of a view, made on first use and owned by it.
    static AlbumImages *of(QAbstractItemView *view);

    // The picture when loaded; otherwise starts loading it (once) and answers none.
    std::optional<QImage> image(const std::optional<QString> &address);
    // The picture when loaded, without starting to load it (for measuring rows not shown).
    std::optional<QImage> loadedImage(const std::optional<QString> &address) const;
    // Whether loading the address failed.
    bool failed(const QString &address) const { return m_failed.contains(address); }
    int started() const { return m_started; }

Q_SIGNALS:
    // A picture came (rows whose size follows it measure again).
    void imageLoaded(const QString &address);

private:
    explicit AlbumImages(QAbstractItemView *view);
    void loaded(QString address, std::optional<QImage> image);

    QPointer<QAbstractItemView> m_view;
    QHash<QString, QImage> m_images;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    int m_started = 0;
};

} // namespace qv
