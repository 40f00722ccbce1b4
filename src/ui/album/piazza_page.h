// The share plaza: every published album, most liked or latest first, with a like and a save
// control on each tile and a tap that opens the album. Row 0 is the disclaimer. The sort bar
// hides while the list moves down past 60 px and comes back on any move up.
#pragma once

#include "data/album_data.h"
#include "framework/keyed_list_model.h"
#include "widget/keyed_list_page.h"

#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

class QToolButton;
class QVariantAnimation;

namespace qv {

class PullToRefreshList;

// Row 0 holds the disclaimer as an album of id kDisclaimerId.
using PlazaListModel = KeyedListModel<AlbumData, qint64>;

// The tile of one album; the like and save areas take their own clicks.
class AlbumItemWidget : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr qint64 kDisclaimerId = -1;
    static constexpr int kCoverWidth = 288;
    static constexpr int kCoverHeight = 162;
    enum class Area { tile, like, save };

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The save control's tip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // What a click at pos (view coordinates) inside the tile's rectangle hits; cover is the size
    // of the cover picture once loaded (until then the tile keeps 288 by 162 for it).
    static Area areaAt(const QRect &tile, const AlbumData &album, const QFont &font, const QPoint &pos,
                       std::optional<QSize> cover = std::nullopt);
    static QString disclaimer();
    // How high a cover of that size shows at width: as high as the picture then is, at least a
    // pixel and at most PictureCache::kCoverAspect widths (covers come from other users, and a
    // long screenshot would make a tile thousands of pixels high); kCoverHeight while unknown.
    static int coverHeight(std::optional<QSize> cover, int width);
    // The height of an album's tile in a list of width.
    static int tileHeight(int width, const AlbumData &album, const QFont &font, std::optional<QSize> cover);

    // The size of an album's cover once it came (kept when the picture leaves the cache).
    std::optional<QSize> coverSize(const AlbumData &album) const { return coverOf(album).size; }
    // A cover came into the picture cache: the albums whose tiles now take its size, to be
    // measured again. Each album learns its cover's size once.
    QList<qint64> coverCame(const QString &address);

private:
    struct Layout;
    static Layout layoutOf(const QRect &tile, const AlbumData &album, const QFont &font, bool hasCover,
                           std::optional<QSize> cover);
    // An album's picture addresses, read once from its texts, and its cover's size once known.
    struct Pictures {
        bool hasCover = false;
        std::optional<QString> cover;
        std::optional<QString> avatar;
        std::optional<QSize> size;
    };
    const Pictures &coverOf(const AlbumData &album) const;
    mutable QHash<qint64, Pictures> m_pictures;
    // Albums by the cover address whose size they wait for.
    mutable QHash<QString, QList<qint64>> m_awaited;
    // Tile heights by album id for one width and font: a long plaza asks for every row's size on
    // each layout, and an album's texts never change under its id.
    mutable QHash<qint64, int> m_heights;
    mutable int m_heightsWidth = -1;
    mutable QString m_heightsFont;
};

class PiazzaPage : public KeyedListPage<PlazaListModel>
{
    Q_OBJECT
public:
    static constexpr double kHideOffset = 60;
    static constexpr int kBarHeight = 50;

    explicit PiazzaPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    int sort() const { return m_sort; }
    bool barHidden() const { return m_barHidden; }
    QToolButton *sortButton() const { return m_sortButton; }
    QVariantAnimation *barAnimation() const { return m_barAnimation; }

    // The scroll rule: moving up shows the bar, passing 60 hides it.
    void onScroll(double offset);
    void toggleSort();
    QCoro::Task<void> like(AlbumData album);
    QCoro::Task<void> save(AlbumData album);
    void openAlbum(const AlbumData &album);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    // The header and the sort bar under it.
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;

private:
    void clicked(const QModelIndex &index, const QPoint &pos);
    void animateBar();

    int m_sort = 0;
    double m_lastOffset = 0;
    bool m_barHidden = false;
    QToolButton *m_sortButton = nullptr;
    QWidget *m_bar = nullptr;
    QVariantAnimation *m_barAnimation = nullptr;
};

} // namespace qv
