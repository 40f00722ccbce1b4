/*
 * Shows a row per operation on one cloud file and runs the chosen one as a coroutine. buildChild
 * creates the tiles once, then refreshes their text, height and visibility on every pass from the
 * file, the operation list and the user config. Most rows send a request through a view model and
 * report the outcome through the callback or a toast. The sheet may be gone after a co_await, so
 * rows copy what they need into locals first and test a QPointer before touching the sheet again.
 * Rename and delete close the sheet before opening their own dialog.
 */
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"

#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "download/download_hand_off.h"
#include "framework/async.h"
#include "framework/request_handle.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/modal_route.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/cloud_file_head_info.h"
#include "ui/file/disk_dialogs.h"
#include "ui/file/file_view_model.h"
#include "ui/permission_utils.h"
#include "ui/screen_utils.h"
#include "ui/user/user_center_holders.h"
#include "utils/cloud_file_utils.h"
#include "widget/common_widgets.h"
#include "widget/svg_widget.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {

namespace {

using A = CloudFileOperationAction;

// The rows below the share row, in the order they are shown.
constexpr A kRowOrder[] = {A::star, A::download, A::rename, A::copy, A::move, A::shareSquare, A::delete_};

// Some keys are Chinese literals, so the bytes have to be read as UTF-8.
QString i18n(const char *key)
{
    return Localization::i18n(QString::fromUtf8(key));
}

// Rows go on after the sheet has closed, so what they read after a wait comes from this container
// and not from the widget's own. It is dereferenced unchecked and must exist before a row runs.
ProviderContainer &global()
{
    return *ProviderContainer::global();
}

// One row: a leading drawn icon and a text, painted in the text colour (the error colour for a
// delete) of the palette in force, so a theme switch repaints it; the whole row is the button.
class SheetTile : public QAbstractButton
{
public:
    static constexpr int kIcon = 24;

    SheetTile(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setRow(const QString &iconAsset, const QString &text, bool error = false)
    {
        // update() is called besides setText because a change of the icon or the error flag alone
        // would not repaint the button.
        m_icon = iconAsset;
        m_error = error;
        setText(text);
        setAccessibleName(text);
        update();
    }
    QSize sizeHint() const override { return {240, 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (underMouse() || hasFocus())
            p.fillRect(rect(), palette().color(QPalette::Midlight));
        const QColor colour = palette().color(m_error ? QPalette::BrightText : QPalette::Text);
        // The icon is centred in a 32 pixel column that starts at 16: it spans x 20 to 44, and in
        // a row 48 high it starts at y 12. Text starts at 64 and stops 16 short of the right edge,
        // so a row 240 wide leaves it 160.
        p.drawPixmap(QPoint(16 + (32 - kIcon) / 2, (height() - kIcon) / 2),
                     SvgWidget::render(m_icon, QSize(kIcon, kIcon), colour, devicePixelRatioF()));
        p.setPen(colour);
        p.drawText(QRect(64, 0, width() - 80, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width() - 80));
    }
    // paintEvent asks underMouse(), so entering and leaving must each request a repaint or the
    // highlight would lag behind the pointer.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString m_icon;
    bool m_error = false;
};

// Such a folder has no download row. Both shownRows and sheetHeightFor ask this, so the rows and
// the height follow the same rule.
bool isFolderWithoutTask(const CloudFile &file)
{
    return file.fileType() == FileType::folder && file.getFileStatus() != FileStatus::cloudDownload;
}

// The service's answer, or a failure without a message when no reply came.
QCoro::Task<ResponseResult> orFailure(QCoro::Task<ResponseResult> call)
{
    try {
        // Only RequestFailed is turned into a result. RequestCancelled passes through and ends the
        // calling row at its co_await, so neither the database update nor the callback after it
        // runs.
        co_return co_await std::move(call);
    } catch (const RequestCancelled &) {
        throw;
    } catch (const RequestFailed &) {
        co_return ResponseResult{};
    }
}

// The view models take a list of ids, as for a multiple selection; the sheet passes a list of one.
QList<qint64> idsOf(const CloudFile &file)
{
    QList<qint64> ids;
    ids.push_back(file.getFileId());
    return ids;
}

} // namespace

QString sheetValueText(const std::any &value)
{
    // The pointer form of any_cast gives null on another type or an empty value instead of
    // throwing. The CloudFileRef of a star report and the bool of a delete report therefore both
    // come out as an empty string.
    if (const auto *text = std::any_cast<QString>(&value))
        return *text;
    return {};
}

_ShowBottomTaskEntityOperationDialog::_ShowBottomTaskEntityOperationDialog(CloudFileRef file,
                                                                           CloudFileOperationCallback callback,
                                                                           CloudFileRef parentFolder,
                                                                           QList<CloudFileOperationAction> operation,
                                                                           bool isNeedShare)
    : m_file(std::move(file)), m_callback(std::move(callback)), m_parentFolder(std::move(parentFolder)),
      m_operation(std::move(operation)), m_isNeedShare(isNeedShare)
{
    setObjectName(QStringLiteral("taskEntityOperationSheet"));
}

void _ShowBottomTaskEntityOperationDialog::call(CloudFileOperationAction action, std::any value) const
{
    // An opener may pass no callback, and calling an empty std::function would throw. The rows
    // make the same test on their own copies.
    if (m_callback)
        m_callback(action, std::move(value));
}

bool _ShowBottomTaskEntityOperationDialog::shareShown() const
{
    // m_openUserShare is set by buildChild, so this answers false until the first build has run
    // with a config that allows sharing.
    return m_openUserShare && m_isNeedShare;
}

QList<CloudFileOperationAction> _ShowBottomTaskEntityOperationDialog::shownRows() const
{
    QList<CloudFileOperationAction> rows;
    // Walking kRowOrder instead of m_operation fixes the order whatever order the opener used, and
    // shows an operation listed twice only once. An A::share in the list has no effect here, since
    // kRowOrder lacks it; shareShown decides that row.
    for (const A a : kRowOrder) {
        if (!m_operation.contains(a))
            continue;
        if (a == A::download && isFolderWithoutTask(*m_file))
            continue;
        rows.push_back(a);
    }
    return rows;
}

double _ShowBottomTaskEntityOperationDialog::sheetHeightFor(const CloudFile &file,
                                                            const QList<CloudFileOperationAction> &operation,
                                                            bool shareShown, double rowHeight)
{
    // Counted by the list as given (entries without a row count too), as the sheet always was.
    qsizetype count = operation.size() + (shareShown ? 1 : 0) - (isFolderWithoutTask(file) ? 1 : 0);
    // With the seven default operations, the share row and a window 800 high, a row is 64 and a
    // plain file gets 80 + 64 * 8 = 592. A folder without a task counts one less and gets 528. An
    // empty list for such a folder without share gives a count of -1, which the lower bound turns
    // into 80.
    return std::max(80.0, 80.0 + rowHeight * double(count));
}

double _ShowBottomTaskEntityOperationDialog::setHeight(BuildContext &context, WidgetRef &ref)
{
    const auto &config = ref.watch(appUserConfigProvider);
    // Worked out from the config and not from m_openUserShare, so the height does not depend on
    // buildChild having run before.
    const bool share = config && config->openUserShare && m_isNeedShare;
    return sheetHeightFor(*m_file, m_operation, share, context.windowSize().height() * 0.08);
}

void _ShowBottomTaskEntityOperationDialog::buildChild(BuildContext &context, WidgetRef &ref)
{
    const auto &config = ref.watch(appUserConfigProvider);
    // Stored for shareShown, which has no ref of its own; it must be set before the visibility
    // pass at the end of this method.
    m_openUserShare = config && config->openUserShare;
    const int rowHeight = int(ScreenUtils::getBottomItemSingleHeight(this));
    auto *column = context.layout<QVBoxLayout>();
    // Widgets are created on the first pass only; a rebuild that added them again would double the
    // rows. What can change between passes is set in the loop further down.
    if (!m_built) {
        m_built = true;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addSpacing(8);
        column->addWidget(new CloudFileHeadInfo(m_file, context.body()));
        column->addSpacing(8);
        column->addWidget(new CustomDivider(0.2, context.body()));
        // Each tile carries its action as a property, which the loop below reads back to choose
        // its text and visibility. The lambda takes locals by reference and is used only inside
        // this block, while the click handler keeps its own copy of slot.
        auto addRow = [&](A action, const QString &name, auto slot) {
            auto *tile = new SheetTile(context.body());
            tile->setObjectName(name);
            tile->setProperty("operation", int(action));
            // The sheet is the connection's context object, so the handler is dropped with it.
            // spawn runs the row's coroutine detached from the click.
            connect(tile, &QAbstractButton::clicked, this, [this, slot] { spawn((this->*slot)()); });
            column->addWidget(tile);
        };
        // The order of these calls is the order on screen. kRowOrder gives the order that
        // shownRows reports, so a new or moved row has to be changed in both places.
        addRow(A::share, QStringLiteral("shareRow"), &_ShowBottomTaskEntityOperationDialog::onShare);
        addRow(A::star, QStringLiteral("starRow"), &_ShowBottomTaskEntityOperationDialog::onStar);
        addRow(A::download, QStringLiteral("downloadRow"), &_ShowBottomTaskEntityOperationDialog::onDownload);
        addRow(A::rename, QStringLiteral("renameRow"), &_ShowBottomTaskEntityOperationDialog::onRename);
        addRow(A::copy, QStringLiteral("copyRow"), &_ShowBottomTaskEntityOperationDialog::onCopy);
        addRow(A::move, QStringLiteral("moveRow"), &_ShowBottomTaskEntityOperationDialog::onMove);
        addRow(A::shareSquare, QStringLiteral("shareSquareRow"), &_ShowBottomTaskEntityOperationDialog::onShareSquare);
        auto *rule = new CustomDivider(0.2, context.body());
        rule->setObjectName(QStringLiteral("deleteDivider"));
        column->addWidget(rule);
        addRow(A::delete_, QStringLiteral("deleteRow"), &_ShowBottomTaskEntityOperationDialog::onDelete);
        // The stretch takes up leftover height, so the rows stay packed at the top when some are
        // hidden.
        column->addStretch(1);
    }
    const QList<A> shown = shownRows();
    for (SheetTile *tile : context.body()->findChildren<SheetTile *>()) {
        const A action = A(tile->property("operation").toInt());
        tile->setFixedHeight(rowHeight);
        switch (action) {
        case A::share:
            tile->setRow(QStringLiteral("assets/svg/share.svg"), i18n("分享"));
            break;
        case A::star:
            // The icon shows the present state while the text names what a press will do: a
            // starred file has the filled heart and "cancelFavorites". onStar flips the same
            // getStar() value.
            tile->setRow(m_file->getStar() ? QStringLiteral("assets/svg/heart.svg")
                                           : QStringLiteral("assets/svg/heart_outline.svg"),
                         i18n(m_file->getStar() ? "cancelFavorites" : "addFavorites"));
            break;
        case A::download:
            tile->setRow(QStringLiteral("assets/svg/download.svg"), i18n("downloadToLocal"));
            break;
        case A::rename:
            tile->setRow(QStringLiteral("assets/svg/rename.svg"), i18n("rename"));
            break;
        case A::copy:
            tile->setRow(QStringLiteral("assets/svg/copy.svg"), i18n("复制"));
            break;
        case A::move:
            tile->setRow(QStringLiteral("assets/svg/move.svg"), i18n("fileMove"));
            break;
        case A::shareSquare:
            tile->setRow(QStringLiteral("assets/svg/plaza.svg"), i18n("分享到广场"));
            break;
        case A::delete_:
            tile->setRow(QStringLiteral("assets/svg/delete.svg"), i18n("delete"), true);
            break;
        default:
            break;
        }
        // Rows are hidden and not removed, and a hidden widget takes no room in the layout, so a
        // later config change can bring the share row back without a rebuild. Share is tested
        // apart because shownRows does not list it.
        tile->setVisible(action == A::share ? shareShown() : shown.contains(action));
    }
}

void _ShowBottomTaskEntityOperationDialog::close()
{
    // An empty std::any means that the sheet returns nothing; outcomes reach the opener through
    // the callback instead.
    popWith(std::any());
}

QWidget *_ShowBottomTaskEntityOperationDialog::anchor() const
{
    // m_opener is a QPointer and turns null when the opener's widget is destroyed, which can
    // happen while a row waits for a reply.
    if (m_opener)
        return m_opener;
    return rootWindow();
}

// ---- rows ----

QCoro::Task<> _ShowBottomTaskEntityOperationDialog::onShare()
{
    // Taken before close(). No co_await lies between here and its use, so a raw pointer will do,
    // where onRename has to hold a QPointer.
    QWidget *context = anchor();
    const CloudFileRef file = m_file;
    // The route goes first, so the share sheet opens over the page, not over this sheet.
    close();
    QList<CloudFileRef> files;
    files.push_back(file);
    if (const auto share = container().read(shareSuccessDialogSeam))
        share(context, files);
    co_return;
}

QCoro::Task<> _ShowBottomTaskEntityOperationDialog::onStar()
{
    // Checked by hand: the stored star follows the reply even when the sheet closed meanwhile.
    QPointer<_ShowBottomTaskEntityOperationDialog> self(this);
    // The file and the callback are copied because the members cannot be read once the sheet is
    // destroyed during the request.
    const CloudFileRef file = m_file;
    const CloudFileOperationCallback callback = m_callback;
    // The wanted state is fixed before the request, so the server and the stored row get the same
    // value even if the file object changes meanwhile.
    const bool star = !file->getStar();
    auto vm = global().read(cloudDiskViewModelProvider);
    QCoro::Task<ResponseResult> call =
        vm->cloudFileOperate(Condition::star, Json(star), idsOf(*file), file->getShaHash());
    const ResponseResult r = co_await orFailure(std::move(call));
    if (!r.success)
        co_return; // the sheet stays open, nothing shown
    // The local row follows only a successful reply and comes before the test of self, so it is
    // written whether or not the sheet is still there. The callback below runs only while the
    // sheet exists.
    global().read(cloudFileDaoProvider)->updateStar(file->getFileId(), star);
    if (!self)
        co_return;
    if (callback)
        callback(A::star, file);
    self->close();
}

QCoro::Task<> _ShowBottomTaskEntityOperationDialog::onDownload()
{
    // Checked by hand: the download is handed off even when the sheet closed meanwhile.
    QPointer<_ShowBottomTaskEntityOperationDialog> self(this);
    const CloudFileRef file = m_file;
    const CloudFileRef parent = m_parentFolder;
    // The permission request can suspend, so self has to be tested again before close().
    const bool stored = co_await PermissionUtils::reqeustStorge(anchor());
    if (!stored)
        co_return; // no download folder: the sheet stays
    // The hand-off is read from the global container because the sheet's own may not be reachable
    // any more; parent goes along as the folder the file was listed in.
    global().read(downloadHandOffProvider)->addAwiatDownloadTask(file, parent);
    if (self)
        self->close();
}

QCoro::Task<> _ShowBottomTaskEntityOperationDialog::onRename()
{
    // The dialog opens over the opener because the sheet closes first. From close() on, this row
    // uses locals and the global container and touches no member.
    QPointer<QWidget> context = anchor();
    const CloudFileRef file = m_file;
    const CloudFileOperationCallback callback = m_callback;
    KeyBoardUtils::hideKeyBoard();
    close();
    const std::optional<QString> name = co_await showBottomRenameCloudFileDialog(context, file);
    // No name means that the dialog was left without an entry: nothing is sent and nothing is
    // reported.
    if (!name)
        co_return;
    auto vm = global().read(cloudDiskViewModelProvider);
    const QString title = *name;
    QCoro::Task<ResponseResult> call =
        vm->cloudFileOperate(Condition::rename, Json(title.toStdString()), idsOf(*file), file->getShaHash());
    const ResponseResult r = co_await orFailure(std::move(call));
    if (r.success) {
        // The stored title changes before the callback runs, so an opener that rereads the
        // database in its callback finds the new name.
        global().read(cloudFileDaoProvider)->updateTitle(file->getFileId(), title);
        if (callback)
            callback(A::rename, title);
    } else if (callback) {
        // No sheet is left to show a toast on, so the failure text goes to the opener as an error
        // report.
        callback(A::error, r.messageText());
    }
}

namespace {

// Pushes the folder picker over the sheet (hidden meanwhile) and answers whether a folder was
// chosen. The sheet shows again when the picker is left without a choice.
QCoro::Task<bool> pickFolder(QPointer<QWidget> sheet, QString location)
{
    // Held by QPointer because the route may be destroyed while the picker is open; it is tested
    // again before show().
    QPointer<ModalRoute> route = sheet ? ModalRoute::of(sheet) : nullptr;
    if (route)
        route->hide();
    auto router = global().read(rootRouter);
    const std::any picked = co_await router->push(location);
    // Runs whichever way the picker ended, so after a choice the sheet is back on screen while
    // onCopy or onMove sends its request.
    if (route)
        route->show();
    // A picker left without a value, or with one of another type, gives null here and counts as no
    // choice.
    const auto *action = std::any_cast<SelectFolderAction>(&picked);
    co_return action &&*action == SelectFolderAction::ok;
}

} // namespace

QCoro::Task<> _ShowBottomTaskEntityOperationDialog::onCopy()
{
    // Checked by hand: the caller hears of the copy even when the sheet closed meanwhile.
    QPointer<_ShowBottomTaskEntityOperationDialog> self(this);
    const CloudFileRef file = m_file;
    const CloudFileOperationCallback callback = m_callback;
    if (!co_await pickFolder(self.data(), QStringLiteral("/selectFileFolder?mode=3")))
        co_return;
    auto vm = global().read(fileViewModelProvider);
    // pickFolder only tells that a folder was chosen; which one is read from Settings, so this
    // line must come after the wait.
    Json other{{"folderId", Settings::selectFolderId()}};
    QCoro::Task<ResponseResult> call = vm->cloudFileOperate(Condition::copy, idsOf(*file), std::move(other));
    const ResponseResult r = co_await orFailure(std::move(call));
    if (!self) {
        if (callback)
            callback(A::error, r.messageText());
        co_return;
    }
    // The reply's text is shown on success and on failure, but only success closes the sheet, so a
    // failed copy can be tried again from the same row.
    AppUtils::toast(self, r.messageText());
    if (r.success)
        self->close();
}

QCoro::Task<> _ShowBottomTaskEntityOperationDialog::onMove()
{
    // Checked by hand: the move goes on once a folder is picked, even when the sheet closed meanwhile.
    QPointer<_ShowBottomTaskEntityOperationDialog> self(this);
    const CloudFileRef file = m_file;
    const CloudFileOperationCallback callback = m_callback;
    if (!co_await pickFolder(self.data(), QStringLiteral("/selectFileFolder")))
        co_return;
    auto vm = global().read(fileViewModelProvider);
    // As in onCopy, the target folder comes from Settings once the picker has returned.
    Json other{{"folderId", Settings::selectFolderId()}};
    QCoro::Task<ResponseResult> call = vm->cloudFileOperate(Condition::move, idsOf(*file), std::move(other));
    const ResponseResult r = co_await orFailure(std::move(call));
    if (!self)
        co_return;
    AppUtils::toast(self, r.messageText());
    if (r.success) {
        // The opener hears of the move before the sheet closes. The value is an empty string,
        // since the action alone carries the news.
        if (callback)
            callback(A::move, QString());
        self->close();
    }
}

QCoro::Task<> _ShowBottomTaskEntityOperationDialog::onShareSquare()
{
    // Checked by hand: the route shows again even when the sheet closed meanwhile.
    QPointer<_ShowBottomTaskEntityOperationDialog> self(this);
    const auto create = container().read(createAlbumSeam);
    // Without a wired seam the row ends before the route is hidden, so the sheet stays as it was.
    if (!create)
        co_return;
    QPointer<ModalRoute> route = ModalRoute::of(this);
    if (route)
        route->hide();
    // The members are read before the first wait, while the sheet surely exists; after it self
    // must be tested first.
    QCoro::Task<bool> album = create(anchor(), m_file->getFileId(), m_file->getFileTitle());
    const bool submitted = co_await std::move(album);
    if (route)
        route->show();
    if (!self || !submitted)
        co_return;
    // The anchor is fetched before close(), and the toast goes on that widget because the sheet is
    // on its way out.
    QWidget *context = self->anchor();
    self->close();
    AppUtils::toast(context, QStringLiteral("分享已提交,管理员审核后才会显示在分享广场"));
}

QCoro::Task<> _ShowBottomTaskEntityOperationDialog::onDelete()
{
    QPointer<QWidget> context = anchor();
    const CloudFileRef file = m_file;
    const CloudFileOperationCallback callback = m_callback;
    close();
    // Starts as false, so a dialog dismissed without an answer deletes nothing. The flag is shared
    // because both the answer function and this coroutine hold it.
    auto confirmed = std::make_shared<bool>(false);
    std::function<void(bool, int)> answer = [confirmed](bool ok, int) { *confirmed = ok; };
    const QString title = Localization::plural(QStringLiteral("确定删除%d条云文件吗?"), 1);
    co_await showCenterDoubleCustomeleteDialog(context, std::move(answer), QString(), title);
    if (!*confirmed)
        co_return;
    const auto dao = global().read(cloudFileDaoProvider);
    // Asked after the confirmation, so it reflects the state at that moment and not when the sheet
    // was opened. A file still downloading is refused with an error report and no request is sent.
    if (co_await CloudFileUtils::isExistDownloading(dao, file->getFileId())) {
        if (callback)
            callback(A::error, Localization::i18n(QStringLiteral("文件正在下载、禁止删除")));
        co_return;
    }
    auto vm = global().read(cloudDiskViewModelProvider);
    QCoro::Task<ResponseResult> call =
        vm->cloudFileOperate(Condition::delete_, Json(""), idsOf(*file), file->getShaHash());
    const ResponseResult r = co_await orFailure(std::move(call));
    if (!r.success) {
        if (callback)
            callback(A::error, r.messageText());
        co_return;
    }
    // The value is a bool, so an opener has to go by the action; sheetValueText gives an empty
    // string for it.
    if (callback)
        callback(A::delete_, true);
    // The local row is marked after the callback and only when the server agreed. In onRename the
    // order is the reverse: the database is written first.
    dao->updateFileIdOperation(file->getFileId(), FileOperation::drity);
}

// ---- entry ----

QCoro::Task<> showBottomTaskEntityOperationDialog(QWidget *context, CloudFileRef file,
                                                  CloudFileOperationCallback callback,
                                                  TaskEntityOperationOptions options)
{
    // No sheet is made for a null file, and the methods above rely on that: they dereference
    // m_file without a test.
    if (!file)
        co_return;
    auto *sheet =
        new _ShowBottomTaskEntityOperationDialog(std::move(file), std::move(callback), std::move(options.parentFolder),
                                                 std::move(options.operation), options.isNeedShare);
    // Set before the sheet is shown, because anchor() falls back to the main window as long as it
    // is null.
    sheet->m_opener = context;
    co_await showBaseBottomDialog<bool>(context, sheet);
}

} // namespace qv
