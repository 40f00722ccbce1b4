/*
 * Shows the files of a received share with tick marks and saves the ticked ones to the user's own
 * folder. The first build starts load(), which fills m_rows and asks for another build; until then
 * the page shows its loading state. Ticks live in m_selection as row numbers, not in the view or
 * model: the delegate reads them while painting, sizeText() sums them and save() turns them into
 * file ids. A change of m_selection therefore needs both a rebuild, for the size text, and a
 * repaint of the list, which toggle() asks for together.
 */
#include "ui/share/share_info_page.h"

#include "framework/ui/theme_look.h"
#include "ui/share/share_dialogs.h"

#include "databases/settings.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/row_trailing.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "ui/header/default_appbar.h"
#include "ui/share/my_share_page.h"
#include "ui/transfer/transfer_view_model.h"
#include "utils/cloud_file_utils.h"
#include "utils/time_utils.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

// ---- row ------------------------------------------------------------------------------------

ShareChildCheckRow::ShareChildCheckRow(std::function<bool(int)> checked, QObject *parent)
    : QStyledItemDelegate(parent), m_checked(std::move(checked)), m_images(new CloudFileImage(this))
{
}

QSize ShareChildCheckRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is the same for every index, which setUniformItemSizes(true) on the page's list
    // relies on: the view may measure one row and use the result for the rest.
    return {option.rect.width(), kRowHeight};
}

// For a row 400 wide starting at x 0, right() is 399: the thumbnail covers 12 to 61, the title
// runs from 73 up to 351, and the check column starts at 351. isCheckBox() uses the same 351 as
// its limit, so a change of the column here must be made there too.
void ShareChildCheckRow::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked, so this delegate may be set only on a view whose model is an
    // AlbumChildListModel, with no proxy model in between.
    const CloudFileData &f = static_cast<const AlbumChildListModel *>(index.model())->at(index.row());
    const QRect row = option.rect;
    // The view paints its rows with one painter, so the font, pen and render hint changed below
    // must be undone by the restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(row, ThemeLook::focusRowFill(option.palette));
    const QRect thumb(row.left() + 12, row.top() + (row.height() - 50) / 2, 50, 50);
    m_images->paint(p, thumb, f, const_cast<QWidget *>(option.widget));
    const int left = thumb.right() + 12;
    const int right = row.right() - kCheckWidth;
    QFont bold = option.font;
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(option.palette.color(QPalette::Text));
    // The title is cut with the metrics of the bold font it is drawn in; the metrics of
    // option.font could let it run into the check column.
    p->drawText(QRect(left, row.top(), right - left, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                elideText(f.getFileTitle(), QFontMetrics(bold), right - left));
    // Round check box.
    const bool on = m_checked && m_checked(index.row());
    paintRowTrailing(p, QRect(row.right() - kCheckWidth, row.top(), kCheckWidth, row.height()), RowTrailing::check,
                     option.palette, on);
    p->setPen(option.palette.color(QPalette::Midlight));
    p->drawLine(left, row.bottom(), row.right(), row.bottom());
    p->restore();
}

// ---- page -----------------------------------------------------------------------------------

ShareInfoDetailsPage::ShareInfoDetailsPage(ShareCloudFile share, QWidget *parent, ProviderContainer *container)
    : BaseStateWidget(parent, container), m_share(std::move(share))
{
    setAccessibleName(Localization::fill(QStringLiteral("%s分享的文件"), {m_share.nickname}));
}

QList<int> ShareInfoDetailsPage::toggled(QList<int> selection, int row)
{
    // From [0, 1, 2], toggling row 1 gives [0, 2]; toggling it again gives [1, 0, 2]. save() sends
    // the ids in this order.
    if (selection.contains(row))
        selection.removeAll(row);
    else
        selection.prepend(row);
    return selection;
}

QString ShareInfoDetailsPage::sizeText(const QList<CloudFileData> &rows, const QList<int> &selection)
{
    // The sum is 64 bits wide because the total of several large files can pass the range of int.
    // Row numbers outside the list are skipped, so a selection may be asked for before any rows
    // exist. Ticked entries whose lengths add up to 0 read like an empty selection here, while
    // save() looks at m_selection itself and still sends them.
    qint64 sum = 0;
    for (int i : selection)
        if (i >= 0 && i < rows.size())
            sum += rows.at(i).getFileLength();
    // Shown as written, like the page title.
    return sum == 0 ? QStringLiteral("没有选择内容") : FileUtils::filesize(sum);
}

void ShareInfoDetailsPage::toggle(int row)
{
    m_selection = toggled(m_selection, row);
    markNeedsBuild();
    // The model has not changed, so nothing else tells the view to redraw its check boxes. Before
    // the first build there is no view yet.
    if (m_view)
        m_view->viewport()->update();
}

void ShareInfoDetailsPage::rowClicked(int row, int x)
{
    if (!m_rows || row < 0 || row >= m_rows->size())
        return;
    const CloudFileData &f = m_rows->at(row);
    // The rect is in viewport coordinates, and x must be too. Without a view the rect is null and
    // its right() is -1, so every x from -49 up counts as the check box and a folder is toggled
    // instead of opened.
    const QRect rect = m_view ? m_view->visualRect(m_model->index(row)) : QRect();
    if (f.fileType() == FileType::folder && !ShareChildCheckRow::isCheckBox(rect, x)) {
        openAlbumFolder(this,
                        new ShareCloudFileChildPage(makeFolderHandle(ToCloudFileEntity::toFolderEntity(f).record())));
        return;
    }
    toggle(row);
}

GuardedTask<void> ShareInfoDetailsPage::load()
{
    auto vm = container().read(transferViewModelProvider);
    Json other = Json::object();
    // The share's password travels with the request in this extra object, next to the share's url.
    other["password"] = m_share.password.toStdString();
    const QList<CloudFileData> rows = co_await vm->getShareCloudFileChilds(m_share.url, std::move(other));
    // Setting m_rows, even to an empty list, ends the loading state; the build asked for next
    // ticks the rows and picks what to show.
    m_rows = rows;
    markNeedsBuild();
}

void ShareInfoDetailsPage::buildWidget(BuildContext &context, WidgetRef &)
{
    // Effects run inside this page's own build.
    context.useEffect([this] {
        spawn(load());
        return std::function<void()>();
    });
    // Every row is ticked when the first rows arrive; later builds keep the user's choice.
    if (m_rows && !m_rows->isEmpty() && m_selectAll) {
        // The flag drops with the first non-empty list, so a user who unticks everything does not
        // get all rows ticked again by the next build. This block has to run before sizeText()
        // below, which reads the selection it fills.
        m_selectAll = false;
        m_selection.clear();
        for (int i = 0; i < m_rows->size(); ++i)
            m_selection.push_back(i);
    }
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    // The bar is inserted once, at index 0, and kept for later builds; inserting it in each build
    // would stack up bars.
    context.useMemo<bool>([&] {
        column->insertWidget(0,
                             defaultAppbar(this, Localization::fill(QStringLiteral("%s分享的文件"), {m_share.nickname}),
                                           {.isNeedBack = true, .titleAsWritten = true}));
        return true;
    });
    auto *loading = context.child<LoadingWidget>(QStringLiteral("loading"), column);
    auto *empty = context.child<NotShareDataWidget>(QStringLiteral("empty"), column);
    // The callback creates the list and sets m_view and m_model. The code further down uses both
    // without a check, so this call must stay ahead of it.
    auto *body = context.child<QWidget>(QStringLiteral("body"), column, [&](QWidget *w) {
        auto *box = new QVBoxLayout(w);
        box->setContentsMargins(0, 0, 0, 12);
        auto *size = new QPushButton(w);
        size->setObjectName(QStringLiteral("sizeButton"));
        size->setFlat(true);
        box->addWidget(size, 0, Qt::AlignLeft);
        m_view = new QListView(w);
        m_view->setObjectName(QStringLiteral("list"));
        m_model = new AlbumChildListModel([](const CloudFileData &f) { return f.getFileId(); }, m_view);
        m_model->setRowText([](const CloudFileData &f) { return f.getFileTitle(); });
        m_view->setModel(m_model);
        // The delegate asks for the tick at paint time through this callback, so it needs no copy
        // of the selection.
        m_view->setItemDelegate(new ShareChildCheckRow([this](int row) { return m_selection.contains(row); }, m_view));
        m_view->setUniformItemSizes(true);
        // Without tracking, mouse moves reach the view only while a button is held, and the hover
        // fill drawn by the delegate would lag behind.
        m_view->setMouseTracking(true);
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setSelectionMode(QAbstractItemView::NoSelection);
        m_view->setAccessibleName(accessibleName());
        // clicked() carries the index but no position, so x is taken from the cursor and mapped
        // into the viewport, the coordinates rowClicked() expects.
        connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
            if (index.isValid())
                rowClicked(index.row(), m_view->viewport()->mapFromGlobal(QCursor::pos()).x());
        });
        box->addWidget(m_view, 1);
        auto *valid = new QLabel(w);
        valid->setObjectName(QStringLiteral("validity"));
        valid->setTextFormat(Qt::PlainText);
        valid->setAlignment(Qt::AlignCenter);
        valid->setForegroundRole(QPalette::PlaceholderText);
        box->addWidget(valid);
        auto *save = new QPushButton(w);
        save->setObjectName(QStringLiteral("saveButton"));
        save->setFixedHeight(50);
        box->addWidget(save);
        // The local button hides the method of the same name, hence this->save().
        connect(save, &QPushButton::clicked, this, [this] { spawn(this->save()); });
    });
    // While loading this is an empty list, so the texts and the model below can be set without a
    // separate case.
    const QList<CloudFileData> rows = m_rows.value_or(QList<CloudFileData>());
    auto *size = body->findChild<QPushButton *>(QStringLiteral("sizeButton"));
    size->setText(sizeText(rows, m_selection));
    size->setAccessibleName(size->text());
    body->findChild<QLabel *>(QStringLiteral("validity"))
        ->setText(Localization::i18n(QStringLiteral("有效期")) + QLatin1Char(' ')
                  + TimeUtils::timeToString(m_share.shareTime));
    auto *save = body->findChild<QPushButton *>(QStringLiteral("saveButton"));
    save->setText(Localization::i18n(QStringLiteral("保存到我的转存")));
    save->setAccessibleName(save->text());
    m_model->setList(rows, false);
    m_view->viewport()->update();
    // One of three shows: no m_rows means loading, an empty list the empty notice, and a list with
    // rows the body.
    loading->setVisible(!m_rows);
    empty->setVisible(m_rows && rows.isEmpty());
    body->setVisible(!rows.isEmpty());
}

// Sends the ticked files to the chosen folder and closes the page on success. After an empty
// selection, a failed request or a refusal the page stays open with its ticks, so the user can try
// again.
GuardedTask<void> ShareInfoDetailsPage::save()
{
    if (m_selection.isEmpty()) {
        AppUtils::toast(this, QStringLiteral("没有选择内容"));
        co_return;
    }
    const QList<CloudFileData> rows = m_rows.value_or(QList<CloudFileData>());
    QList<qint64> ids;
    // Ticks are row numbers, while the service needs file ids; each is looked up in the same list
    // the rows are shown from.
    for (int i : std::as_const(m_selection))
        if (i >= 0 && i < rows.size())
            ids.push_back(rows.at(i).getFileId());
    auto vm = container().read(transferViewModelProvider);
    ProviderContainer *c = &container();
    ResponseResult result;
    try {
        result = co_await vm->saveShareFileChilds(Settings::selectFolderId(), m_share, ids);
    } catch (const RequestFailed &) {
        co_return; // no reply: the overlay is gone, the page stays
    }
    if (!result.success) {
        AppUtils::toast(this, result.messageText());
        co_return;
    }
    const Ref ref(*c);
    AppUtils::globalToast2(ref, QStringLiteral("文件已保存到我的转存"));
    co_await NavigationExt::cpop(this);
}

QWidget *ShareCloudFileChildPage::folderPage(FolderHandle folder)
{
    // Returning this class again keeps deeper folders on the share's own page type, however far
    // the user goes down.
    return new ShareCloudFileChildPage(std::move(folder));
}

// ---- routes ---------------------------------------------------------------------------------

AreaRoutes shareRoutes(const RouteKeys &)
{
    AreaRoutes a;
    a.home.push_back(RouteNode::go(QStringLiteral("myShare"), [](const RouteState &) { return new MySharePage; }));
    // The page cannot load from the path alone: the ShareCloudFile has to be passed as the route's
    // extra, and withExtra hands it to the builder.
    a.home.push_back(RouteNode::go(QStringLiteral("myShareInfo"),
                                   withExtra<ShareCloudFile>([](const ShareCloudFile &share, const RouteState &) {
                                       return new ShareInfoDetailsPage(share);
                                   })));
    return a;
}

} // namespace qv
