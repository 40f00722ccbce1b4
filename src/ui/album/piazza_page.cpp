/*
 * Paints, measures and hit-tests the album tiles of a scrolling plaza and runs the page around
 * them. Drawing, row heights, the tip and clicks take their geometry from layoutOf(), so they
 * agree as long as each gets the same width, font and cover size. A cover's size is learned once:
 * coverOf() notes the albums waiting for it, the picture cache's signal hands it to coverCame(),
 * and the page then has those rows measured again. Rows come from albumItemProviders through
 * buildWidget(), which puts the disclaimer in front. Likes and saves are coroutines that may
 * finish after the page has closed.
 */
#include "ui/album/piazza_page.h"

#include "databases/settings.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/pull_to_refresh.h"
#include "framework/ui/row_text.h"
#include "framework/ui/painted_tip.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "ui/album/album_child_widget.h"
#include "ui/album/album_images.h"
#include "ui/album/album_pages.h"
#include "ui/album/album_providers.h"
#include "ui/file/disk_dialogs.h"
#include "ui/file/paged_list_state.h"
#include "ui/header/default_appbar.h"
#include "utils/time_utils.h"
#include "widget/common_widgets.h"
#include "widget/picture_cache.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qv {

// ---- tile -----------------------------------------------------------------------------------

struct AlbumItemWidget::Layout {
    // In the coordinates of the tile given to layoutOf(). cover stays a null rectangle for an
    // album without one, which paint() tests with isEmpty().
    QRect avatar, title, description, cover, date, counts, like, save;
    // Counted from the tile's top with the lower padding included, so it does not depend on where
    // the tile stands.
    int height = 0;
};

namespace {

constexpr int kPad = 12;
constexpr int kAvatar = 35;

QFont smallFont(const QFont &base)
{
    return scaledFont(base, 0.85);
}

// What of a text of the service a box of width and maxHeight can show.
QString shownIn(const QString &text, const QFont &font, int width, int maxHeight)
{
    // Cuts the text before it is laid out, so a huge one costs no more than what fits. The added
    // line covers a partly visible last one: 300 px at 20 px a line gives 300 / 20 + 1 = 16 lines.
    // The max() keeps a font without line spacing from dividing by zero.
    return boundedText(text, shownLength(width, maxHeight / std::max(1, QFontMetrics(font).lineSpacing()) + 1));
}

QRect textRect(const QString &text, const QFont &font, int left, int top, int width, int maxHeight)
{
    const QRect need = QFontMetrics(font).boundingRect(QRect(0, 0, width, maxHeight), Qt::TextWordWrap,
                                                       shownIn(text, font, width, maxHeight));
    // At least one line of the font, even for an empty text, and at most maxHeight: three lines of
    // 20 px give 60, while a need of 400 under a limit of 300 gives 300.
    return {left, top, width, std::min(maxHeight, std::max(need.height(), QFontMetrics(font).height()))};
}

const AlbumData &albumAt(const QModelIndex &index)
{
    // The cast is unchecked: index must be valid and belong directly to a PlazaListModel, not to a
    // proxy over one.
    return static_cast<const PlazaListModel *>(index.model())->at(index.row());
}

// The title: the medium title style, bold.
QFont titleFont(const QFont &base)
{
    QFont f = base;
    const QFont medium = Styles::mediumTitleStyle(nullptr);
    // Just the pixel size is taken from the style; the family and the rest stay those of the
    // view's font.
    f.setPixelSize(medium.pixelSize());
    f.setWeight(QFont::Bold);
    return f;
}

QCoro::Task<> markLiked(qint64 albumId)
{
    // Takes nothing but the id, by value, so the spawned write needs neither the page nor the
    // album to live on.
    co_await Settings::setAblumRecommend(albumId);
}

} // namespace

QString AlbumItemWidget::disclaimer()
{
    // The one source for sizeHint(), paint() and the row's text in makeList(): the height measured
    // is that of the text drawn.
    return Localization::i18n(QStringLiteral("声明:"
                                             "以下所有内容均为用户主动分享，Quorvaneapp不对该内容负责，如您发现内容不适"
                                             "或侵犯您的权益，可举报内容或直接联系我们，我们将积极处理"));
}

int AlbumItemWidget::coverHeight(std::optional<QSize> cover, int width)
{
    // A size with a zero side counts as unknown, which also keeps the division below from dividing
    // by zero.
    if (!cover || cover->width() <= 0 || cover->height() <= 0)
        return kCoverHeight;
    // In 64 bits: a picture's side can be millions of pixels.
    const qint64 height = qint64(cover->height()) * width / cover->width();
    // A cover of 1000 by 500 at width 288 gives 500 * 288 / 1000 = 144. One of 5000 by 10 comes
    // out as 0 and is raised to 1, so the cover rectangle never becomes empty.
    return int(std::clamp<qint64>(height, 1, qint64(width) * PictureCache::kCoverAspect));
}

int AlbumItemWidget::tileHeight(int width, const AlbumData &album, const QFont &font, std::optional<QSize> cover)
{
    // Measured at the origin with height 0, as layoutOf() reads no more than the left, top and
    // right edges of the tile. This path does not touch the delegate's stored heights.
    return layoutOf(QRect(0, 0, width, 0), album, font, album.cover().has_value(), cover).height;
}

AlbumItemWidget::Layout AlbumItemWidget::layoutOf(const QRect &tile, const AlbumData &album, const QFont &font,
                                                  bool hasCover, std::optional<QSize> cover)
{
    Layout l;
    l.avatar = QRect(tile.left() + kPad, tile.top() + kPad, kAvatar, kAvatar);
    // QRect::right() is the last pixel inside, so for a tile at 0 this is 12 + 35 - 1 + 12 = 58.
    const int left = l.avatar.right() + kPad;
    // A tile 360 wide leaves 359 - 12 - 58 = 289 for the texts. Wider lists stop at 300, and very
    // narrow ones keep 40 so that the width never turns zero or negative.
    const int width = std::min(300, std::max(40, tile.right() - kPad - left));
    int y = tile.top() + kPad;
    l.title = textRect(album.title, titleFont(font), left, y, width, 300);
    y = l.title.bottom() + 4;
    const QFont small = smallFont(font);
    // textRect() would keep a whole line for an empty text. A rectangle of height 0 has its bottom
    // at y - 1, so what follows moves up to close the gap.
    l.description = album.description.isEmpty() ? QRect(left, y, width, 0)
                                                : textRect(album.description, small, left, y, width, 300);
    y = l.description.bottom() + 6;
    if (hasCover) {
        // Scaled to the cover's width: as high as the picture then is, within bounds.
        const int coverWidth = std::min(kCoverWidth, width);
        l.cover = QRect(left, y, coverWidth, coverHeight(cover, coverWidth));
        y = l.cover.bottom() + 6;
    }
    const int line = QFontMetrics(small).height();
    l.date = QRect(left, y, width, line);
    l.counts = QRect(left, l.date.bottom() + 4, width, line);
    y = l.counts.bottom() + 6;
    l.like = QRect(left, y, 70, 24);
    // With left at 58 the like area spans 58 to 127 and this one starts at 143. A click in the 15
    // px between them hits neither and opens the album.
    l.save = QRect(l.like.right() + 16, y, 70, 24);
    l.height = l.like.bottom() + kPad - tile.top();
    return l;
}

AlbumItemWidget::Area AlbumItemWidget::areaAt(const QRect &tile, const AlbumData &album, const QFont &font,
                                              const QPoint &pos, std::optional<QSize> cover)
{
    // The font and cover size must be those the tile was painted with. A different cover height
    // would shift both controls away from where the user sees them.
    const Layout l = layoutOf(tile, album, font, album.cover().has_value(), cover);
    if (l.like.contains(pos))
        return Area::like;
    if (l.save.contains(pos))
        return Area::save;
    return Area::tile;
}

QSize AlbumItemWidget::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AlbumData &album = albumAt(index);
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // Rows fill the viewport, so its width counts and not that of option.rect. Without a view the
    // width is at least 360.
    const int width = view ? view->viewport()->width() : std::max(option.rect.width(), 360);
    if (album.id == kDisclaimerId) {
        // Measured at the same inner width that paint() draws into. The note has no layout of its
        // own and its height is not stored.
        const QRect r = QFontMetrics(smallFont(option.font))
                            .boundingRect(QRect(0, 0, width - 2 * kPad, 1000), Qt::TextWordWrap, disclaimer());
        return {width, r.height() + 2 * kPad};
    }
    const QString fontKey = option.font.key();
    // One resize or font change makes the stored heights wrong together, so they are dropped
    // together and measured again as the view asks for them.
    if (width != m_heightsWidth || fontKey != m_heightsFont) {
        m_heights.clear();
        m_heightsWidth = width;
        m_heightsFont = fontKey;
    }
    auto it = m_heights.constFind(album.id);
    if (it == m_heights.constEnd()) {
        // Measured without loading: a cover not loaded yet keeps its place until it comes.
        const Pictures &pictures = coverOf(album);
        it = m_heights.insert(
            album.id, layoutOf(QRect(0, 0, width, 0), album, option.font, pictures.hasCover, pictures.size).height);
    }
    return {width, *it};
}

const AlbumItemWidget::Pictures &AlbumItemWidget::coverOf(const AlbumData &album) const
{
    // The reference returned points into m_pictures. Do not keep it across a call that may add
    // another album, since an insertion can move the entries.
    if (const auto it = m_pictures.constFind(album.id); it != m_pictures.constEnd())
        return *it;
    Pictures p;
    const std::optional<QString> link = album.cover();
    // Follows the link and not the address made from it: when albumImageAddress() gives none, the
    // cover still keeps its place and paint() writes the failure text there.
    p.hasCover = link.has_value();
    p.cover = link ? albumImageAddress(*link) : std::nullopt;
    p.avatar = albumImageAddress(album.avatar);
    // Runs once per album id, on the first look, so an id is listed at most once under an address.
    // Albums sharing a cover wait under the same address and are served together.
    if (p.cover) {
        // A cover seen before (the plaza opened again) is measured at once; any other waits.
        if (const QPixmap *held = PictureCache::shared().find(*p.cover, PictureCache::Shape::cover))
            p.size = held->size();
        else
            m_awaited[*p.cover].push_back(album.id);
    }
    return *m_pictures.insert(album.id, p);
}

QList<qint64> AlbumItemWidget::coverCame(const QString &address)
{
    const auto waiting = m_awaited.find(address);
    // The cache is shared, so covers that no album here waits for arrive too; they change nothing.
    if (waiting == m_awaited.end())
        return {};
    const QPixmap *held = PictureCache::shared().find(address, PictureCache::Shape::cover);
    // The wait stays registered when the picture cannot be found, so a later load of the same
    // address can still serve it.
    if (!held)
        return {};
    // Copied first, because erase() destroys the list that the iterator points to.
    const QList<qint64> ids = *waiting;
    m_awaited.erase(waiting);
    for (const qint64 id : ids) {
        // The entry exists already: coverOf() stores it in the same call that registers the wait.
        m_pictures[id].size = held->size();
        // Without this sizeHint() would go on answering with the height measured for the
        // placeholder.
        m_heights.remove(id);
    }
    return ids;
}

bool AlbumItemWidget::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    // An empty list of tip areas: the disclaimer and the space below the rows have no control to
    // explain.
    if (!index.isValid() || albumAt(index).id == kDisclaimerId)
        return showPaintedTip(event, view, {});
    const AlbumData &album = albumAt(index);
    const Pictures &pictures = coverOf(album);
    // option.rect is in view coordinates, so l.save can be handed on as it is.
    const Layout l = layoutOf(option.rect, album, option.font, pictures.hasCover, pictures.size);
    return showPaintedTip(event, view, {l.save, QStringLiteral("保存分享")});
}

void AlbumItemWidget::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AlbumData &album = albumAt(index);
    const QRect tile = option.rect;
    const QPalette &pal = option.palette;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QFont small = smallFont(option.font);
    if (album.id == kDisclaimerId) {
        p->setFont(small);
        p->setPen(pal.color(QPalette::PlaceholderText));
        p->drawText(tile.adjusted(kPad, kPad, -kPad, -kPad), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                    disclaimer());
        p->setPen(pal.color(QPalette::Midlight));
        p->drawLine(tile.left(), tile.bottom(), tile.right(), tile.bottom());
        // The early return needs its own restore() to match the save() above; otherwise the small
        // font and grey pen would leak into the next tile.
        p->restore();
        return;
    }
    auto *view = const_cast<QWidget *>(option.widget);
    PictureCache &cache = PictureCache::shared();
    const Pictures &pictures = coverOf(album);
    // The same inputs as in sizeHint(), so the contents end exactly where the row does.
    const Layout l = layoutOf(tile, album, option.font, pictures.hasCover, pictures.size);
    // The shown tiles' pictures: held, or asked for (the view repaints when they come).
    const auto picture = [&](const std::optional<QString> &address, PictureCache::Shape shape) -> const QPixmap * {
        if (!address)
            return nullptr;
        if (const QPixmap *held = cache.find(*address, shape))
            return held;
        cache.request(*address, view, shape);
        return nullptr;
    };

    // Avatar, a circle filled by the picture (its middle square); the unknown-file picture when
    // there is none.
    QPainterPath circle;
    circle.addEllipse(l.avatar);
    if (const QPixmap *avatar = picture(pictures.avatar, PictureCache::Shape::square)) {
        // An inner save() and restore(), so that the circular clip ends here and does not cut off
        // the texts that follow.
        p->save();
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->setClipPath(circle);
        p->drawPixmap(l.avatar, *avatar);
        p->restore();
    } else {
        // Also stands in while the avatar is loading, since picture() gives null in both cases.
        // Static, so the image is read once for all tiles.
        static const QImage fallback(QStringLiteral(":/assets/imagesa/wenjianleixing-suolvetu-weizhiwenjian.png"));
        p->drawImage(l.avatar, fallback);
    }

    const QFont title = titleFont(option.font);
    p->setFont(title);
    p->setPen(pal.color(QPalette::Text));
    p->drawText(l.title, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                shownIn(album.title, title, l.title.width(), l.title.height()));
    p->setFont(small);
    p->setPen(pal.color(QPalette::PlaceholderText));
    p->drawText(l.description, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                shownIn(album.description, small, l.description.width(), l.description.height()));

    if (!l.cover.isEmpty()) {
        const QPixmap *cover = picture(pictures.cover, PictureCache::Shape::cover);
        // An album with a link but no usable address counts as failed at once, as nothing will
        // ever load for it. The test also guards the dereference after it.
        const bool failed = !pictures.cover || cache.failed(*pictures.cover, PictureCache::Shape::cover);
        QPainterPath rounded;
        rounded.addRoundedRect(l.cover, 2, 2);
        if (cover) {
            p->save();
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->setClipPath(rounded);
            // The picture's top as far as the tile shows it (a long one is cut to its top).
            const qint64 shownHeight = qint64(cover->width()) * l.cover.height() / std::max(1, l.cover.width());
            p->drawPixmap(l.cover, *cover,
                          QRect(0, 0, cover->width(), int(std::clamp<qint64>(shownHeight, 1, cover->height()))));
            p->restore();
        } else if (failed) {
            QFont struck = small;
            struck.setStrikeOut(true);
            p->setFont(struck);
            p->drawText(l.cover, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("图片加载失败"));
            // The date and counts below are drawn with whatever font is set, so the strike-out
            // must be undone here.
            p->setFont(small);
        } else {
            p->fillPath(rounded, pal.color(QPalette::Midlight));
        }
    }

    p->drawText(l.date, Qt::AlignLeft | Qt::AlignVCenter,
                TimeUtils::timeToString(album.createTime) + QStringLiteral(" 由 ")
                    + boundedText(album.nikename, shownLength(l.date.width())) + QStringLiteral(" 发布"));
    p->drawText(l.counts, Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("文件数 ") + QString::number(album.length) + QStringLiteral("    文件大小 ")
                    + FileUtils::filesize(album.fileSize));

    // Like (filled when liked on this device) and save, in the primary colour.
    const QColor primary = pal.color(QPalette::Highlight);
    // Looked up at each paint, with the same setting that makes like() refuse a second like.
    const bool liked = Settings::getAblumRecommend(album.id);
    // Rendering at the device's pixel ratio keeps the icons sharp on dense screens; 1 when the
    // painter has no device.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QRect likeIcon(l.like.left(), l.like.center().y() - 8, 16, 16);
    p->drawPixmap(likeIcon,
                  SvgWidget::render(liked ? QStringLiteral("assets/svg/thumb_up.svg")
                                          : QStringLiteral("assets/svg/thumb_up_outline.svg"),
                                    likeIcon.size(), primary, dpr));
    p->setPen(primary);
    p->setFont(small);
    // The 16 px icon and a gap of 6 make the 22; for save below, 20 and 4 make 24.
    p->drawText(l.like.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(album.recommendNum));
    const QRect saveIcon(l.save.left(), l.save.center().y() - 10, 20, 20);
    p->drawPixmap(saveIcon,
                  SvgWidget::render(QStringLiteral("assets/svg/download.svg"), saveIcon.size(), primary, dpr));
    p->drawText(l.save.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(album.downloadNum));

    p->setPen(pal.color(QPalette::Midlight));
    p->drawLine(tile.left(), tile.bottom(), tile.right(), tile.bottom());
    p->restore();
}

// ---- page -----------------------------------------------------------------------------------

PiazzaPage::PiazzaPage(QWidget *parent, ProviderContainer *container) : KeyedListPage(parent, container)
{
    setAccessibleName(Localization::i18n(QStringLiteral("分享广场")));
}

void PiazzaPage::onScroll(double offset)
{
    const bool wasHidden = m_barHidden;
    // From 0 to 50 nothing changes, 70 hides the bar and 65 shows it again. The test is strict:
    // when the range shrinks to 950, the handler in makeList() lowers m_lastOffset to 950 first,
    // so the offset pulled back to 950 is not taken for a move up.
    if (m_lastOffset > offset)
        m_barHidden = false;
    else if (offset > kHideOffset)
        m_barHidden = true;
    m_lastOffset = offset;
    // Animates on a change and not on every scroll step, which would restart the animation over
    // and over and keep it from finishing.
    if (wasHidden != m_barHidden)
        animateBar();
}

void PiazzaPage::animateBar()
{
    // Both are null until makeHeader() has run.
    if (!m_bar || !m_barAnimation)
        return;
    m_barAnimation->stop();
    // Starts from the present height, so a turn halfway through a hide goes back from there
    // without a jump.
    m_barAnimation->setStartValue(m_bar->maximumHeight());
    m_barAnimation->setEndValue(m_barHidden ? 0 : kBarHeight);
    m_barAnimation->start();
}

void PiazzaPage::toggleSort()
{
    // Must change before reload(), because fetchFirst() reads it to ask for the order.
    m_sort = m_sort == 0 ? 1 : 0;
    // A change of sort reloads the plaza, without the pull control.
    reload();
    markNeedsBuild();
}

void PiazzaPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    QList<AlbumData> rows = ref.watch(albumItemProviders);
    const auto &holder = ref.notifier(albumItemProviders);
    // The disclaimer row is always there: no empty placeholder.
    buildPage(context, {.loading = holder.loading, .noMore = holder.noMore, .empty = false});
    // From here on the header and the list must exist, as the button, the bar and the model are
    // used without a null test.
    m_sortButton->setText(m_sort == 1 ? QStringLiteral("最新分享") : QStringLiteral("最受欢迎"));
    m_sortButton->setAccessibleName(m_sortButton->text());
    // A build may come while the bar is partly or wholly shut, so the icon follows the present
    // height: 10 px of bar gives 15 * 10 / 50 = 3.
    m_sortButton->setIconSize(QSize(15, 15) * (m_bar->maximumHeight()) / kBarHeight);
    AlbumData note;
    note.id = AlbumItemWidget::kDisclaimerId;
    // rows is a local copy, so the note never enters the provider's own list. Its id alone marks
    // it; painting, measuring and clicks all branch on that.
    rows.prepend(note);
    m_model->setList(rows, false);
}

QWidget *PiazzaPage::makeHeader()
{
    auto *top = new QWidget;
    auto *column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(defaultAppbar(this, QStringLiteral("分享广场"), {.isNeedBack = true}));
    m_bar = new QWidget(top);
    m_bar->setObjectName(QStringLiteral("sortBar"));
    m_bar->setMaximumHeight(kBarHeight);
    // Lets the layout take the bar down to nothing instead of stopping at the button's height.
    m_bar->setMinimumHeight(0);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(kPad, 0, kPad, 0);
    m_sortButton = new QToolButton(m_bar);
    m_sortButton->setObjectName(QStringLiteral("sortButton"));
    m_sortButton->setAutoRaise(true);
    m_sortButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Label and icon in the primary colour; the icon drawn at its full size and shrunk with the bar.
    setThemedIcon(m_sortButton, QStringLiteral("assets/svg/sort.svg"), QSize(15, 15));
    setPrimaryForeground(m_sortButton);
    row->addWidget(m_sortButton);
    row->addStretch(1);
    connect(m_sortButton, &QToolButton::clicked, this, [this] { toggleSort(); });
    m_barAnimation = new QVariantAnimation(m_bar);
    m_barAnimation->setDuration(500);
    // The bar is the page's own child: the animation never outlives the page.
    connect(m_barAnimation, &QVariantAnimation::valueChanged, m_bar, [this](const QVariant &v) {
        const int h = v.toInt();
        m_bar->setMaximumHeight(h);
        // Fixing the height at each step makes the column lay itself out again, and the list below
        // takes the room set free.
        m_bar->setFixedHeight(h);
        const int iconSize = h * 15 / kBarHeight;
        m_sortButton->setIconSize(QSize(iconSize, iconSize));
    });
    column->addWidget(m_bar);
    return top;
}

QWidget *PiazzaPage::makeList(PullToRefreshList *&pull)
{
    // The id is the row's key, which rowOfKey() looks up when a cover arrives. The list goes to
    // the caller through pull as well as by the return value.
    auto *l = pull = makeModelList<AlbumItemWidget>([](const AlbumData &a) { return a.id; },
                                                    [](const AlbumData &a) {
                                                        return a.id == AlbumItemWidget::kDisclaimerId
                                                            ? AlbumItemWidget::disclaimer()
                                                            : a.title;
                                                    },
                                                    Localization::i18n(QStringLiteral("分享广场")));
    // Tiles differ in height (a cover or not, long titles) and follow the width.
    l->view()->setUniformItemSizes(false);
    // A resize lays the rows out again, and sizeHint() then sees the new width and drops its
    // stored heights.
    l->view()->setResizeMode(QListView::Adjust);
    l->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(l->view()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { onScroll(value); });
    // The bar hiding makes the list taller and its end offset smaller; the offset pulled
    // back with it is no move of the user's and must not bring the bar back.
    connect(l->view()->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { m_lastOffset = std::min(m_lastOffset, double(max)); });
    connect(l->view(), &QListView::clicked, this, [this](const QModelIndex &index) {
        // The signal carries no position, so the cursor's is mapped into the viewport, whose
        // coordinates visualRect() uses too.
        clicked(index, list()->view()->viewport()->mapFromGlobal(QCursor::pos()));
    });
    // A cover that came makes its tiles as high as it is shown: only those rows are measured again.
    auto *tiles = static_cast<AlbumItemWidget *>(l->view()->itemDelegate());
    connect(&PictureCache::shared(), &PictureCache::loaded, this,
            [this, tiles](const QString &address, PictureCache::Shape shape) {
                // Avatars have a fixed place of 35 by 35, so their arrival changes no height.
                if (shape != PictureCache::Shape::cover)
                    return;
                for (const qint64 id : tiles->coverCame(address)) {
                    // The album may have left the list since, for instance after a reload in the
                    // other order; it then has no row to tell.
                    if (const int row = m_model->rowOfKey(id); row >= 0) {
                        const QModelIndex index = m_model->index(row);
                        // Makes the view ask sizeHint() again for this row, whose stored height
                        // coverCame() has just removed.
                        Q_EMIT m_model->dataChanged(index, index);
                    }
                }
            });
    return l;
}

void PiazzaPage::clicked(const QModelIndex &index, const QPoint &pos)
{
    if (!index.isValid())
        return;
    const AlbumData album = albumAt(index);
    if (album.id == AlbumItemWidget::kDisclaimerId)
        return;
    const QRect tile = list()->view()->visualRect(index);
    const auto *tiles = static_cast<const AlbumItemWidget *>(list()->view()->itemDelegate());
    // Passes the cover size the tile has learned, so the areas lie where paint() put them.
    switch (AlbumItemWidget::areaAt(tile, album, list()->view()->font(), pos, tiles->coverSize(album))) {
    case AlbumItemWidget::Area::like:
        // A slot cannot await, so the coroutine is spawned to run on its own. It takes its own
        // copy of the album and does not depend on the row staying.
        spawn(like(album));
        break;
    case AlbumItemWidget::Area::save:
        spawn(save(album));
        break;
    case AlbumItemWidget::Area::tile:
        openAlbum(album);
        break;
    }
}

void PiazzaPage::openAlbum(const AlbumData &album)
{
    openAlbumFolder(this, new AlbumDetailsPage(album));
}

QCoro::Task<void> PiazzaPage::like(AlbumData album)
{
    // The like is counted and remembered even when the plaza closed meanwhile.
    QPointer<PiazzaPage> self(this);
    if (Settings::getAblumRecommend(album.id)) {
        AppUtils::toast(this, QStringLiteral("不能重复点赞"));
        co_return;
    }
    auto vm = container().read(albumViewModelProvider);
    // Taken before the await, since container() is a member of the page and the page may be gone
    // afterwards. The container must outlive the request.
    ProviderContainer *c = &container();
    const bool ok = co_await vm->recommend(album.id);
    if (!ok)
        co_return;
    // Raises the count of the album as it was at the click, say from 12 to 13, without loading the
    // list again.
    c->notifier(albumItemProviders).update(album.copyWith([](AlbumData &a) { ++a.recommendNum; }));
    // Remembered once the service has accepted the like; after a failure nothing is stored and the
    // user can try again.
    spawn(markLiked(album.id));
    if (self)
        AppUtils::toast(self, QStringLiteral("已点赞"));
}

QCoro::Task<void> PiazzaPage::save(AlbumData album)
{
    // Once asked for, the save is listed and told even when the plaza closed meanwhile.
    QPointer<PiazzaPage> self(this);
    // Shared by the coroutine and the dialog's callback, so it lives as long as either needs it.
    // It starts false: a dialog closed without an answer counts as a no.
    auto confirmed = std::make_shared<bool>(false);
    std::function<void(bool, int)> answer = [confirmed](bool ok, int) { *confirmed = ok; };
    co_await showCenterDoubleCustomeleteDialog(this, std::move(answer), QString(),
                                               Localization::i18n(QStringLiteral("是否将该分享文件保存到我的云盘?")));
    // Up to here a closed plaza ends the save. Past this point self is not needed any more, and
    // the work goes on through the container pointer.
    if (!self || !*confirmed)
        co_return;
    auto vm = container().read(albumViewModelProvider);
    ProviderContainer *c = &container();
    // Handed over as a QPointer, which turns null should the page be destroyed during the call.
    const std::optional<QString> saved = co_await vm->save(QPointer<QWidget>(self.data()), album.id);
    if (!saved)
        co_return;
    // The service makes "我的转存" at the first save: list it on the files tab.
    auto &roots = c->notifier(mianFolderCloudFileProvider);
    const bool listed = std::any_of(roots.state().begin(), roots.state().end(), [](const FolderHandle &f) {
        return f && f->getFileTitle() == QStringLiteral("我的转存");
    });
    // Refreshes just when the folder is not listed yet, and waits for it, so the message comes
    // after the folder had its chance to appear.
    if (!listed)
        co_await roots.refresh();
    // Built on the container and not on the page, so the message can be shown after the plaza has
    // closed.
    const Ref ref(*c);
    AppUtils::globalToast2(ref, QStringLiteral("文件已保存到我的转存"));
}

QCoro::Task<RefreshResult> PiazzaPage::fetchFirst()
{
    return container().notifier(albumItemProviders).refresh(Json{{"type", m_sort}});
}

QCoro::Task<RefreshResult> PiazzaPage::fetchNext()
{
    // Sends the same type as fetchFirst(), so the rows added continue the order of those already
    // shown.
    return container().notifier(albumItemProviders).loadMore(Json{{"type", m_sort}});
}

} // namespace qv
