#include "ui/category/cloud_category_pages.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/guarded_task.h"
#include "framework/refresh_controller.h"
#include "framework/ui/pull_to_refresh.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "ui/category/cloud_category_notifier.h"
#include "ui/header/default_appbar.h"
#include "file_helper/file_utils.h"
#include "widget/placeholder_widgets.h"
#include "widget/common_widgets.h"

#include <QDebug>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QEvent>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

using Slim = SlimCloudFileEntity;
using ImageModel = KeyedListModel<ImageEntity, qint64>;
using VideoModel = KeyedListModel<VideoEntity, qint64>;

// The shown entry at index, whichever model holds it.
const Slim &entryAt(const QModelIndex &index)
{
    if (auto *images = dynamic_cast<const ImageModel *>(index.model()))
        return images->at(index.row());
    return static_cast<const VideoModel *>(index.model())->at(index.row());
}

// The lines text takes in width with font, at most maxLines (the last one elided).
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines, bool *fits)
{
    // Long names without spaces wrap too.
    ElidedLines shown = elideLines(text, font, width, maxLines, QTextOption::WrapAtWordBoundaryOrAnywhere);
    *fits = shown.fits;
    return std::move(shown.lines);
}

} // namespace

// ---- delegates ------------------------------------------------------------------------------

namespace {

// The views are for looking at pictures: a photo shows its own, not its kind's.
CloudFileImage *photoPictures(QObject *parent)
{
    auto *images = new CloudFileImage(parent);
    images->setPhotoPictures(true);
    return images;
}

} // namespace

CategoryTileDelegate::CategoryTileDelegate(bool video, QObject *parent)
    : QStyledItemDelegate(parent), m_video(video), m_images(photoPictures(this))
{
}

QSize CategoryTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width() > 0 ? option.rect.width() : 120, kTileHeight};
}

void CategoryTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Slim &e = entryAt(index);
    const QRect tile = option.rect.adjusted(0, 0, -kSpacing, -kSpacing);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect thumb(tile.center().x() - 25, tile.top() + 6, 50, 50);
    m_images->paint(p, thumb, e, const_cast<QWidget *>(option.widget));
    p->setPen(option.palette.color(QPalette::Text));
    const QRect text(tile.left() + 4, thumb.bottom() + 4, tile.width() - 8, tile.bottom() - thumb.bottom() - 4);
    if (!m_video) {
        p->setFont(option.font);
        p->drawText(text, Qt::AlignHCenter | Qt::AlignTop, elideText(e.title, QFontMetrics(option.font), text.width()));
    } else {
        // Shrinks the text down to 12 to fit three lines.
        QFont f = option.font;
        bool fits = false;
        QStringList lines;
        // The application font is set in pixels; a point font (tests) shrinks in points.
        const bool pixels = f.pixelSize() > 0;
        for (qreal size = std::max<qreal>(pixels ? f.pixelSize() : f.pointSizeF(), 12); size >= 12; size -= 1) {
            if (pixels)
                f.setPixelSize(int(size));
            else
                f.setPointSizeF(size);
            lines = wrapLines(e.title, f, text.width(), 3, &fits);
            if (fits && lines.size() * QFontMetrics(f).lineSpacing() <= text.height())
                break;
        }
        p->setFont(f);
        p->drawText(text, Qt::AlignHCenter | Qt::AlignTop, lines.join(QLatin1Char('\n')));
    }
    p->restore();
}

MyFileCloudWidget::MyFileCloudWidget(QObject *parent) : FixedRowDelegate(parent), m_images(photoPictures(this)) { }

QString MyFileCloudWidget::subtitle(const CloudFile &file)
{
    return file.getParentPath() + QLatin1Char(' ') + FileUtils::filesize(file.getFileLength());
}

void MyFileCloudWidget::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Slim &e = entryAt(index);
    const QRect row = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect thumb(row.left() + 12, row.top() + (row.height() - 50) / 2, 50, 50);
    m_images->paint(p, thumb, e, const_cast<QWidget *>(option.widget));
    const int left = thumb.right() + 12;
    const int width = row.right() - left - 12;
    bool fits = true;
    p->setPen(option.palette.color(QPalette::Text));
    p->setFont(option.font);
    const QStringList lines = wrapLines(e.title, option.font, width, 2, &fits);
    p->drawText(QRect(left, row.top() + 6, width, row.height() - 30), Qt::AlignLeft | Qt::AlignTop,
                lines.join(QLatin1Char('\n')));
    const QFont small = scaledFont(option.font, 0.85);
    p->setFont(small);
    p->setPen(option.palette.color(QPalette::PlaceholderText));
    p->drawText(QRect(left, row.bottom() - 22, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                elideText(subtitle(e), QFontMetrics(small), width, Qt::ElideMiddle));
    p->setPen(option.palette.color(QPalette::Midlight));
    p->drawLine(left, row.bottom(), row.right(), row.bottom());
    p->restore();
}

// ---- screen ---------------------------------------------------------------------------------

CloudCategoryPage::CloudCategoryPage(bool video, QWidget *parent, ProviderContainer *container)
    : PagedListPage(parent, container), m_video(video)
{
    setAccessibleName(Localization::i18n(video ? QStringLiteral("video") : QStringLiteral("image")));
}

bool CloudCategoryPage::isListLayout() const
{
    return Settings::defaultItemShowType() == 1;
}

QListView *CloudCategoryPage::view() const
{
    return pull() ? pull()->view() : nullptr;
}

void CloudCategoryPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // Watching the holder keeps it alive while the screen is shown; its creation loads page 0.
    const bool loaded = m_video ? ref.watch(videoCloudFileStateNotifierProvider).has_value()
                                : ref.watch(imageCloudFileStateNotifierProvider).has_value();
    // Pulling up is always offered; the holder answers "no more" itself.
    buildPage(context, {.loading = !loaded, .noMore = false, .empty = false});
    const bool list = isListLayout();
    // A grid icon while the list shows; a horizontal rule while the grid shows.
    m_layoutButton->setIcon(style()->standardIcon(
        Settings::defaultItemShowType() != 0 ? QStyle::SP_FileDialogListView : QStyle::SP_FileDialogDetailedView));
    m_layoutButton->setAccessibleName(Localization::i18n(QStringLiteral("切换布局")));
    m_layoutButton->setToolTip(m_layoutButton->accessibleName());
    if (m_video) {
        const auto &rows = ref.read(videoCloudFileStateNotifierProvider);
        static_cast<VideoModel *>(m_model)->setList(rows.value_or(QList<VideoEntity>()), false);
    } else {
        const auto &holder = ref.notifier(imageCloudFileStateNotifierProvider);
        const auto &rows = holder.state();
        auto *images = static_cast<ImageModel *>(m_model);
        const QList<ImageEntity> list = rows.value_or(QList<ImageEntity>());
        // A further page comes in front of the photos shown. When the model shows the holder's
        // state just before that page, only the page goes in; otherwise the rows after the new
        // ones are compared with those shown, and any other list is applied as a whole.
        const int front = holder.rowsPutInFront();
        const int shown = images->rowCount();
        const bool pageOnly = front > 0 && m_shownHolder == &holder && m_shownRevision + 1 == holder.revision()
            && shown + front == list.size()
            && (shown == 0
                || (images->keyAt(0) == list[front].fileId && images->keyAt(shown - 1) == list.constLast().fileId));
        if (!(pageOnly && images->prependRows(list.first(front))) && !images->prependFrom(list))
            images->setList(list, false);
        m_shownHolder = &holder;
        m_shownRevision = holder.revision();
    }
    applyLayout(list);
}

QWidget *CloudCategoryPage::makeHeader()
{
    m_layoutButton = new QToolButton(this);
    m_layoutButton->setObjectName(QStringLiteral("layoutButton"));
    m_layoutButton->setAutoRaise(true);
    connect(m_layoutButton, &QToolButton::clicked, this, [this] {
        auto store = [](CloudCategoryPage *page, qint64 value) -> GuardedTask<> {
            co_await Settings::defaultItemShowType(value);
            page->markNeedsBuild();
        };
        spawn(store(this, Settings::defaultItemShowType() == 0 ? 1 : 0));
    });
    return defaultAppbar(this, m_video ? QStringLiteral("video") : QStringLiteral("image"),
                         {.actions = {m_layoutButton}, .isNeedBack = true});
}

QWidget *CloudCategoryPage::makeList(PullToRefreshList *&pull)
{
    auto *l = pull = new PullToRefreshList;
    l->setObjectName(QStringLiteral("list"));
    if (m_video) {
        auto *model = new VideoModel([](const VideoEntity &e) { return e.fileId; }, l);
        model->setRowText([](const VideoEntity &e) { return e.title; });
        m_model = model;
    } else {
        auto *model = new ImageModel([](const ImageEntity &e) { return e.fileId; }, l);
        model->setRowText([](const ImageEntity &e) { return e.title; });
        m_model = model;
    }
    l->setModel(m_model);
    m_tiles = new CategoryTileDelegate(m_video, l);
    m_rows = new MyFileCloudWidget(l);
    l->view()->setAccessibleName(Localization::i18n(m_video ? QStringLiteral("video") : QStringLiteral("image")));
    l->view()->viewport()->installEventFilter(this);
    l->view()->setSelectionMode(QAbstractItemView::NoSelection);
    return l;
}

void CloudCategoryPage::applyLayout(bool list)
{
    QListView *v = pull()->view();
    // Each mode setter lays every item out again, so they run only when the layout changes; a
    // rebuild for a new page keeps them and checks only the column width.
    if (m_laidOutAsList != list) {
        m_laidOutAsList = list;
        if (list) {
            v->setViewMode(QListView::ListMode);
            v->setFlow(QListView::TopToBottom);
            v->setWrapping(false);
            v->setGridSize(QSize());
            v->setItemDelegate(m_rows);
            v->setSpacing(0);
        } else {
            v->setViewMode(QListView::IconMode);
            // The list's top-to-bottom flow stays set through a mode change: tiles go in rows.
            v->setFlow(QListView::LeftToRight);
            v->setMovement(QListView::Static);
            v->setResizeMode(QListView::Adjust);
            v->setWrapping(true);
            v->setItemDelegate(m_tiles);
            v->setUniformItemSizes(true);
        }
    }
    if (list)
        return;
    // Three columns from the viewport's width; the delegate keeps 5 of spacing both ways.
    // The view keeps room for a scroll bar it may need, so the columns leave it out too.
    int avail = v->viewport()->width();
    if (!v->verticalScrollBar()->isVisible())
        avail -= v->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, v);
    const QSize grid(std::max(90, avail / 3), CategoryTileDelegate::kTileHeight + CategoryTileDelegate::kSpacing);
    if (v->gridSize() != grid)
        v->setGridSize(grid);
}

bool CloudCategoryPage::eventFilter(QObject *watched, QEvent *event)
{
    // The columns follow the viewport's width, which changes with the window and the scroll bar.
    if (pull() && watched == pull()->view()->viewport() && event->type() == QEvent::Resize && !isListLayout())
        applyLayout(false);
    return PagedListPage::eventFilter(watched, event);
}

QCoro::Task<RefreshResult> CloudCategoryPage::fetchFirst()
{
    RefreshResult result = RefreshResult::fail;
    try {
        if (m_video) {
            auto n = container().notifierPtr(videoCloudFileStateNotifierProvider);
            result = co_await n->refresh();
        } else {
            auto n = container().notifierPtr(imageCloudFileStateNotifierProvider);
            result = co_await n->refresh();
        }
    } catch (const std::exception &e) {
        qDebug() << "category refresh" << e.what();
    }
    co_return result;
}

QCoro::Task<RefreshResult> CloudCategoryPage::fetchNext()
{
    RefreshResult result = RefreshResult::fail;
    try {
        if (m_video) {
            auto n = container().notifierPtr(videoCloudFileStateNotifierProvider);
            result = co_await n->loadMore();
        } else {
            auto n = container().notifierPtr(imageCloudFileStateNotifierProvider);
            result = co_await n->loadMore();
        }
    } catch (const std::exception &e) {
        qDebug() << "category load" << e.what();
    }
    co_return result;
}

AreaRoutes categoryRoutes(const RouteKeys &)
{
    AreaRoutes a;
    a.home.push_back(RouteNode::go(QStringLiteral("myPhoto"), [](const RouteState &) { return new CloudPhotoPage; }));
    a.home.push_back(RouteNode::go(QStringLiteral("myVideo"), [](const RouteState &) { return new CloudVideoPage; }));
    return a;
}

} // namespace qv
