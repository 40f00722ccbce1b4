/*
 * Lets the user publish one file as an album, lists the user's own albums and deletes one from a
 * bottom sheet. The form checks its texts, sends them through AlbumViewModel and pops true, which
 * showCreateAlbumPage turns into a toast and its own result. A tap on a list row, except on its
 * likes, opens the sheet; the sheet pops true once the deletion was answered, and the page then
 * reloads. The row delegate measures, paints and hit-tests from the same layoutOf, so a change to
 * the row's geometry belongs there.
 */
#include "ui/album/my_albums.h"

#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/pull_to_refresh.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "router/navigator.h"
#include "ui/album/album_child_widget.h"
#include "ui/album/album_images.h"
#include "ui/album/album_pages.h"
#include "ui/album/album_providers.h"
#include "ui/album/album_view_model.h"
#include "ui/header/default_appbar.h"
#include "widget/common_widgets.h"
#include "widget/picture_cache.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qv {

// ---- creation -------------------------------------------------------------------------------

CreateAlbumPage::CreateAlbumPage(qint64 fileId, QString fileTitle, QWidget *parent, ProviderContainer *container)
    : BaseStateWidget(parent, container), m_fileId(fileId), m_fileTitle(std::move(fileTitle))
{
    setAccessibleName(Localization::i18n(QStringLiteral("分享文件到广场")));
}

// Static and free of widgets, so the rule can be checked without a page. Emptiness is tested
// first, so an empty description gets the first text and not the one about its length; the title
// has no least length beyond one unit.
std::optional<QString> CreateAlbumPage::refusal(const QString &title, const QString &description)
{
    // Seven units are refused and eight pass. A character outside the basic plane takes two units,
    // so four emoji are enough.
    if (title.isEmpty() || description.isEmpty())
        return QStringLiteral("参数不能是空的");
    // QString::size counts UTF-16 code units, as the rule does.
    if (description.size() < 8)
        return QStringLiteral("描述很重要、请尽可能长一些。");
    return std::nullopt;
}

void CreateAlbumPage::buildWidget(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    // Made before the app bar and without a layout, because the bar takes it as one of its
    // actions.
    auto *share = context.child<QPushButton>(QStringLiteral("shareButton"), nullptr, [&](QPushButton *b) {
        connect(b, &QPushButton::clicked, this, [this] { spawn(submit()); });
    });
    share->setText(Localization::i18n(QStringLiteral("分享")));
    share->setAccessibleName(share->text());
    // Memoised because inserting again would put a second bar into the column. Index 0 keeps the
    // bar on top of the fields.
    context.useMemo<bool>([&] {
        column->insertWidget(
            0, defaultAppbar(this, QStringLiteral("分享文件到广场"), {.actions = {share}, .isNeedBack = true}));
        return true;
    });
    // The file's title is only a starting value. It is set in the setup callback, since setting it
    // in the build body would overwrite the user's typing on a rebuild.
    m_title = context.child<QLineEdit>(QStringLiteral("title"), column, [&](QLineEdit *f) {
        f->setFrame(false);
        f->setText(m_fileTitle);
        f->setMinimumHeight(44);
    });
    m_title->setPlaceholderText(QStringLiteral("标题"));
    m_title->setAccessibleName(m_title->placeholderText());
    m_description = context.child<QPlainTextEdit>(QStringLiteral("description"), column, [&](QPlainTextEdit *f) {
        f->setFrameShape(QFrame::NoFrame);
        // Room for ten lines plus 12 pixels: a line spacing of 18 gives at most 192.
        f->setMaximumHeight(f->fontMetrics().lineSpacing() * 10 + 12);
    });
    m_description->setPlaceholderText(QStringLiteral("描述(这很重要)"));
    m_description->setAccessibleName(m_description->placeholderText());
    column->addStretch(1);
}

GuardedTask<> CreateAlbumPage::submit()
{
    KeyBoardUtils::hideKeyBoard();
    const QString title = m_title->text();
    const QString description = m_description->toPlainText();
    // Both texts were copied out of the fields above, so what is checked here is exactly what is
    // sent, even if the user types on during the call.
    if (const auto refused = refusal(title, description)) {
        AppUtils::toast(this, *refused);
        co_return;
    }
    // The shared pointer in the coroutine frame keeps the view model alive until the call is over.
    auto vm = container().read(albumViewModelProvider);
    QList<qint64> fileIds;
    fileIds.push_back(m_fileId);
    QCoro::Task<bool> creating = vm->create(description, fileIds, title);
    const bool created = co_await std::move(creating);
    // On a refusal or a call without a reply the page stays open with its texts, so the user can
    // try again.
    if (!created)
        co_return;
    // The any has to hold a plain bool, because pushCreate casts the page's result to exactly that
    // type.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(std::any(true));
}

namespace {

// Waits for the form to close and reports its outcome. The context is a QPointer because the
// calling widget may be destroyed while the form is open.
QCoro::Task<bool> pushCreate(QPointer<QWidget> context, qint64 fileId, QString title)
{
    if (!context)
        co_return false;
    const std::any result = co_await NavigationExt::to(context, new CreateAlbumPage(fileId, std::move(title)));
    // The pointer form of any_cast gives null for an empty result or another type instead of
    // throwing, so a page left without publishing counts as false.
    const bool *created = std::any_cast<bool>(&result);
    if (!created || !*created)
        co_return false;
    // Without the calling widget the toast is dropped, but the album was submitted and the result
    // stays true.
    if (context)
        AppUtils::toast(context, QStringLiteral("分享已提交,管理员审核后才会显示在分享广场"));
    co_return true;
}

} // namespace

// Wraps the raw pointer in a QPointer before the coroutine starts, so no raw pointer is held
// across its co_await.
QCoro::Task<bool> showCreateAlbumPage(QWidget *context, qint64 fileId, QString fileTitle)
{
    return pushCreate(QPointer<QWidget>(context), fileId, std::move(fileTitle));
}

// ---- own album row --------------------------------------------------------------------------

namespace {

// The cast is unchecked: the index must come straight from a MyAlbumListModel, and a proxy model
// between view and list would break it.
const AlbumData &albumAt(const QModelIndex &index)
{
    return static_cast<const MyAlbumListModel *>(index.model())->at(index.row());
}

constexpr int kPad = 12;
constexpr int kPicture = 50;
constexpr int kTextBox = 300; // the description's most width and height

} // namespace

// The places of one row's parts, in the coordinates of the row rectangle given to layoutOf.
struct MyAlbumItemWidget::Layout {
    QRect picture; // empty without a cover
    QRect title, description, likes;
    QString shownDescription;
    int height = 0;
};

// Works out the whole row from its left, right and top; the rectangle's height is not read, so
// sizeHint can pass 0. For a row from 0, 360 wide, with a cover: the picture spans 12 to 61, the
// text starts at 73 and is 359 - 12 - 73 = 274 wide. Without a cover the text starts at 12, the
// title gets 335 and the description 300.
MyAlbumItemWidget::Layout MyAlbumItemWidget::layoutOf(const QRect &row, const AlbumData &album, const QFont &font) const
{
    Layout l;
    int left = row.left() + kPad;
    if (album.cover()) {
        // The top is provisional; the picture is centred at the end, once the row's height is
        // known.
        l.picture = QRect(left, 0, kPicture, kPicture);
        left = l.picture.right() + kPad;
    }
    // The floor of 20 keeps the text width positive when the row is very narrow.
    const int width = std::max(20, row.right() - kPad - left);
    const QFontMetrics titleMetrics(font);
    l.title = QRect(left, row.top() + 8, width, titleMetrics.height());
    // The description wraps within 300 by 300: as many lines as that height holds.
    const QFont small = smallerFont(font);
    const QFontMetrics smallMetrics(small);
    const int textWidth = std::min(width, kTextBox);
    // A line spacing of 16 gives 300 / 16 = 18 lines. The inner max prevents a division by zero,
    // the outer one leaves at least one line.
    const int maxLines = std::max(1, kTextBox / std::max(1, smallMetrics.lineSpacing()));
    const QStringList lines = album.description.isEmpty()
        ? QStringList()
        : m_texts.lines(album.description, textWidth, small, maxLines, QTextOption::WrapAtWordBoundaryOrAnywhere).lines;
    // The breaks are stored as newlines so that paint draws the very lines measured here and does
    // not wrap again.
    for (const QString &line : lines)
        l.shownDescription += (l.shownDescription.isEmpty() ? QString() : QStringLiteral("\n")) + line.trimmed();
    l.description = QRect(left, l.title.bottom() + 3, textWidth, int(lines.size()) * smallMetrics.lineSpacing());
    // 3 below the description the heart (13) and count, then 10.
    const int likesWidth = 13 + 5 + smallMetrics.horizontalAdvance(QString::number(album.recommendNum)) + 10;
    l.likes = QRect(left, l.description.bottom() + 3, likesWidth, std::max(16, smallMetrics.height()));
    // The + 1 is there because QRect::bottom is the last pixel inside. With a title 17 high and
    // two description lines of 16, the likes end at 76 and the row is 76 + 1 + 10 = 87 high.
    // Without a description they end at 44, which gives 55, and the 66 of the picture with its
    // margins wins.
    l.height = std::max(l.likes.bottom() + 1 + 10 - row.top(), kPicture + 2 * 8);
    if (!l.picture.isEmpty())
        l.picture.moveTop(row.top() + (l.height - kPicture) / 2);
    return l;
}

// Laying out text is the costly part, so heights are kept by album id. They hold for one width and
// font only, and a change of either empties the cache before it is read.
QSize MyAlbumItemWidget::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The viewport's width is the one the rows really get. Without a view the option's own width
    // serves, but at least 360.
    const int width = view ? view->viewport()->width() : std::max(option.rect.width(), 360);
    const QString fontKey = option.font.key();
    if (width != m_heightsWidth || fontKey != m_heightsFont) {
        m_heights.clear();
        m_heightsWidth = width;
        m_heightsFont = fontKey;
    }
    const AlbumData &album = albumAt(index);
    auto it = m_heights.constFind(album.id);
    // A row at the origin is enough, as the height does not depend on where the row stands.
    if (it == m_heights.constEnd())
        it = m_heights.insert(album.id, layoutOf(QRect(0, 0, width, 0), album, option.font).height);
    return {width, *it};
}

// Lays the row out again, so row and pos must share one coordinate system and the font must be the
// one the row is painted with; otherwise the tested area drifts away from the drawn heart.
bool MyAlbumItemWidget::isLikes(const QRect &row, const AlbumData &album, const QFont &font, const QPoint &pos) const
{
    return layoutOf(row, album, font).likes.contains(pos);
}

void MyAlbumItemWidget::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AlbumData &album = albumAt(index);
    const QRect row = option.rect;
    const QPalette &pal = option.palette;
    const Layout l = layoutOf(row, album, option.font);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(row, ThemeLook::focusRowFill(pal));
    // The same test as in layoutOf, so l.picture is a real rectangle whenever this branch runs.
    if (const auto link = album.cover()) {
        // The cover, or the placeholder of an unknown kind while it loads or when it fails.
        QPainterPath rounded;
        rounded.addRoundedRect(l.picture, 5, 5);
        PictureCache &cache = PictureCache::shared();
        const std::optional<QString> address = albumImageAddress(*link);
        // A cover without a usable address is never requested and keeps the placeholder.
        const QPixmap *picture = address ? cache.find(*address) : nullptr;
        if (address && !picture)
            cache.request(*address, const_cast<QWidget *>(option.widget)); // the view repaints when it comes
        // A save of its own, so that the rounded clip ends with the picture and does not cut off
        // the texts drawn after it.
        p->save();
        p->setClipPath(rounded);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        if (picture)
            p->drawPixmap(l.picture, *picture); // its middle square, filling the place
        else
            paintAsset(p, l.picture, Ximage::placeholder(FileType::other));
        p->restore();
    }
    p->setFont(option.font);
    p->setPen(pal.color(QPalette::Text));
    // The title is cut to one line here; the description needs no cut because layoutOf has already
    // limited its lines.
    p->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter, elideText(album.title, QFontMetrics(option.font), l.title.width()));
    const QFont small = smallerFont(option.font);
    p->setFont(small);
    p->setPen(pal.color(QPalette::PlaceholderText));
    p->drawText(l.description, Qt::AlignLeft | Qt::AlignTop, l.shownDescription);
    // Centred on the count: likes from 61 to 76 have their centre at 68, so the heart starts at 68
    // - 6 = 62.
    const QRect heart(l.likes.left(), l.likes.center().y() - 13 / 2, 13, 13);
    // Rendered for the device's pixel ratio, so that the heart stays sharp on scaled screens.
    p->drawPixmap(heart, SvgWidget::render(QStringLiteral("assets/svg/heart.svg"), heart.size(),
                                           pal.color(QPalette::PlaceholderText),
                                           p->device() ? p->device()->devicePixelRatioF() : 1.0));
    // 18 is the heart's 13 and the gap of 5, the same numbers layoutOf puts into the width of the
    // likes.
    p->drawText(l.likes.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(album.recommendNum));
    p->setPen(pal.color(QPalette::Midlight));
    // The separator starts under the title, not under the cover, and uses the row's last pixel
    // line.
    p->drawLine(l.title.left(), row.bottom(), row.right(), row.bottom());
    p->restore();
}

// ---- own albums page ------------------------------------------------------------------------

MyShareAlubmPage::MyShareAlubmPage(QWidget *parent, ProviderContainer *container)
    : HolderListPage(shareAlbumCloudFileStateProvider, QStringLiteral("我的分享"), parent, container)
{
    setAccessibleName(Localization::i18n(QStringLiteral("我的分享")));
}

QWidget *MyShareAlubmPage::makeList(PullToRefreshList *&pull)
{
    // Sets the caller's pull as well as the local pointer: the page gets the list through the
    // parameter and the widget through the return value.
    auto *l = pull = makeModelList<MyAlbumItemWidget>([](const AlbumData &a) { return a.id; },
                                                      [](const AlbumData &a) { return a.title; }, accessibleName());
    l->view()->setMouseTracking(true);
    l->view()->setUniformItemSizes(false); // each row as high as its description
    connect(l->view(), &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        QListView *v = list()->view();
        // A copy, because the sheet opened below outlives this handler and the model's rows may be
        // replaced meanwhile.
        const AlbumData album = albumAt(index);
        const auto *rows = static_cast<const MyAlbumItemWidget *>(v->itemDelegate());
        // The clicked signal carries no position, so the cursor's is taken and mapped to the
        // viewport, whose coordinates visualRect uses as well.
        if (rows->isLikes(v->visualRect(index), album, v->font(), v->viewport()->mapFromGlobal(QCursor::pos())))
            return;
        spawn(openRow(album));
    });
    return l;
}

GuardedTask<> MyShareAlubmPage::openRow(AlbumData album)
{
    // A dismissed sheet gives no value, which counts as false and leaves the list as it is.
    const std::optional<bool> deleted = co_await showBottomShareAlbumDialog(this, std::move(album));
    if (deleted.value_or(false))
        reload();
}

// ---- album sheet ----------------------------------------------------------------------------

double _ShowBottomShareAblulDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 140;
}

void _ShowBottomShareAblulDialog::buildChild(BuildContext &context, WidgetRef &ref)
{
    auto *column = context.layout<QVBoxLayout>();
    auto *title = context.child<QPushButton>(QStringLiteral("title"), column, [](QPushButton *b) { b->setFlat(true); });
    title->setText(boundedText(m_record.title));
    title->setAccessibleName(title->text());
    auto vm = ref.read(albumViewModelProvider);
    // The standard icon given here is replaced further down by the outlined one in the error
    // colour.
    QPushButton *del = sheetAction(context, column, QStringLiteral("deleteButton"), QStyle::SP_TrashIcon,
                                   QStringLiteral("delete"), [this, vm] {
                                       // The lambda captures nothing and takes all it needs as
                                       // parameters: those are copied into the coroutine frame,
                                       // while captures would vanish with the closure when the
                                       // click handler returns, in the middle of the call.
                                       auto run = [](_ShowBottomShareAblulDialog *s, std::shared_ptr<AlbumViewModel> vm,
                                                     qint64 id) -> GuardedTask<> {
                                           // Any answer closes the sheet; no answer keeps it open.
                                           const std::optional<QString> answered = co_await vm->delete_(id);
                                           // delete_ also returns the message of a refusal, so
                                           // true means answered, not deleted. The page's reload
                                           // then shows what the service still holds.
                                           if (answered)
                                               s->popWith(true);
                                       };
                                       spawn(run(this, vm, m_record.id));
                                   });
    // Red, from the theme's error colour: the text in the large body style and an outlined bin.
    QPalette red = del->palette();
    const QColor error = red.color(QPalette::BrightText);
    red.setColor(QPalette::ButtonText, error);
    del->setPalette(red);
    QFont large = del->font();
    // QFontInfo gives the pixel size even for a font set in points, where QFont::pixelSize is -1.
    // The factor turns 14 into 16 and 13 into 15; the floor of 1 is there because setPixelSize
    // needs a positive size.
    large.setPixelSize(std::max(1, qRound(QFontInfo(large).pixelSize() * 16.0 / 14.0)));
    del->setFont(large);
    del->setIconSize(QSize(22, 22));
    // The colour is rendered into the pixmap, since an icon made from one does not follow the
    // button's palette.
    del->setIcon(QIcon(SvgWidget::render(QStringLiteral("assets/svg/delete.svg"), del->iconSize(), error,
                                         del->devicePixelRatioF())));
    column->addStretch(1);
}

QCoro::Task<std::optional<bool>> showBottomShareAlbumDialog(QWidget *context, AlbumData album)
{
    // The bool here has to match the type the sheet passes to popWith.
    return showBaseBottomDialog<bool>(context, new _ShowBottomShareAblulDialog(std::move(album)));
}

// ---- routes ---------------------------------------------------------------------------------

AreaRoutes albumRoutes(const RouteKeys &)
{
    AreaRoutes a;
    // The page is created when the route's builder runs, not with the table, and it takes nothing
    // from the route state.
    a.home.push_back(
        RouteNode::go(QStringLiteral("myShareAlbum"), [](const RouteState &) { return new MyShareAlubmPage; }));
    return a;
}

} // namespace qv
