/*
 * Builds the bottom sheets for transfer rows, recycle-bin entries and adding tasks, plus the
 * questions they share about deleting, mobile data and the main folder. A show function creates a
 * sheet and hands it to showBaseBottomDialog; buildChild lays out a head and keyed entries,
 * guarded so that a second build adds no duplicates. A tapped entry acts through a view model from
 * the container, often in a coroutine, and then closes the sheet, in some cases with an answer for
 * the opener. The sheet can close while a coroutine waits, so what must outlast it is copied into
 * locals and the sheet is watched through a QPointer.
 */
#include "ui/transfer/transfer_sheets.h"

#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "download/download_hand_off.h"
#include "framework/ui/container_of.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "i18n/localization.h"
#include "platform/connectivity.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "router/mobile_router.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/cloud_file_head_info.h"
#include "ui/file/dirty_task_page.h"
#include "ui/file/disk_dialogs.h"
#include "ui/home/home_rail_seams.h"
#include "ui/home/main_home_view_model.h"
#include "ui/screen_utils.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/transfer_rows.h"
#include "ui/transfer/transfer_view_model.h"
#include "ui/user/user_center_holders.h"
#include "upload/upload_manager.h"
#include "utils/cloud_file_utils.h"
#include "utils/data_config.h"
#include "utils/x_file_picker_util.h"
#include "widget/common_widgets.h"
#include "widget/svg_widget.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace qv {

namespace {

// Keys can be Chinese text as well as identifiers, so the bytes are read as UTF-8.
QString i18n(const char *key)
{
    return Localization::i18n(QString::fromUtf8(key));
}

// One entry of a sheet: a flat button with a drawn icon and its label, both in the text colour
// of the theme in force, or in its error colour for a delete.
QPushButton *entry(BuildContext &context, QVBoxLayout *column, const QString &key, const QString &iconAsset,
                   const QString &label, bool red, QObject *receiver, std::function<void()> action)
{
    auto *b = context.child<QPushButton>(key, column, [receiver, action, red](QPushButton *button) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(40);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 16px; }"));
        if (red)
            setForegroundFrom(button, QPalette::BrightText);
        // The receiver is the connection's context object: once it is destroyed the action no
        // longer runs, so an action may capture the sheet it is given as receiver.
        QObject::connect(button, &QPushButton::clicked, receiver, action);
    });
    // Icon, label and accessible name are set on each call, outside the setup callback, so an
    // entry whose meaning changes, such as the favourite one, follows the row's current state.
    setThemedIcon(b, iconAsset, QSize(24, 24));
    b->setText(QStringLiteral("  ") + label);
    b->setAccessibleName(label);
    return b;
}

// Adds a rule once per key: it is looked up by object name under the whole screen, so a key must
// be unique within a sheet or the second rule is left out.
void divider(BuildContext &context, QVBoxLayout *column, const QString &key)
{
    if (context.screen()->findChild<CustomDivider *>(key))
        return;
    auto *rule = new CustomDivider(0.2, context.body());
    rule->setObjectName(key);
    column->addWidget(rule);
}

// Puts the row's picture and title block at the top with a rule below it. The row is captured by
// value, so the callback holds its own reference to the record.
void head(BuildContext &context, QVBoxLayout *column, const CloudFileRow &row)
{
    context.child<QWidget>(QStringLiteral("head"), column, [row](QWidget *w) {
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new CloudFileHeadInfo(row, w));
    });
    divider(context, column, QStringLiteral("headDivider"));
}

// Not waited for: the tab shows the new state whenever the reply comes; a failure keeps its rows.
QCoro::Task<> refreshTaskList(std::shared_ptr<AllTaskStateNotifierProvider> tasks)
{
    // The provider is a by-value shared pointer, so the coroutine keeps it alive for the whole
    // reload. Exceptions end here because the caller spawns this task and doesn't wait for its
    // result.
    try {
        co_await tasks->refresh();
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("all task refresh -> ") + QString::fromUtf8(e.what()));
    }
}

// True as soon as mobile is among the reported connections, even next to another one: a result of
// wifi and mobile together counts as mobile.
bool isMobile()
{
    return Platform<Connectivity>::get().checkConnectivity().contains(ConnectivityResult::mobile);
}

} // namespace

// Has three outcomes: no value when the user did not confirm, otherwise true or false for the
// switch. Callers must test for a value first, since a confirmed false is still a yes to the
// question.
QCoro::Task<std::optional<bool>> askDelete(QWidget *context, QString switchLabel, QString title, bool defaultOn)
{
    auto answer = std::make_shared<std::optional<bool>>();
    // With a switch label, a confirmation with on == 1 gives true and with on == 0 gives false.
    // Without a label there is no switch to read, so a confirmation gives defaultOn. The answer is
    // shared with the callback, which therefore never writes to a dead local.
    std::function<void(bool, int)> onAnswer = [answer, defaultOn, hasSwitch = !switchLabel.isEmpty()](bool ok, int on) {
        if (ok)
            *answer = hasSwitch ? on == 1 : defaultOn;
    };
    QCoro::Task<> dialog = showCenterDoubleCustomeleteDialog(context, onAnswer, switchLabel, title, defaultOn);
    co_await std::move(dialog);
    co_return *answer;
}

// Returns true at once off mobile data or when consent is already stored. Otherwise it asks, and
// only an OK is stored, so a refusal is asked again next time while a consent is not.
QCoro::Task<bool> askMobileNetwork(QWidget *context)
{
    if (!isMobile() || Settings::allowMobileNetwork())
        co_return true;
    DialogOptions options;
    options.message = i18n("是否允许使用移动网络下载和上传、流量消耗巨大");
    const OkCancelResult answer = co_await showOkCancelAlertDialog(context, options);
    if (answer != OkCancelResult::ok)
        co_return false;
    co_await Settings::allowMobileNetwork(true);
    co_return true;
}

// Returns the main upload folder or the main cloud-download folder, loading the root folders first
// if they are absent. A null result has already been reported by a toast if the context still
// lives, so callers just stop.
QCoro::Task<FolderHandle> requireMainFolder(QWidget *context, bool upload)
{
    // Checked by hand: every caller gets the folder, whether or not the context still lives.
    QPointer<QWidget> self(context);
    // Read before the wait, because the container is reached through the context, which may be
    // gone afterwards.
    const auto load = containerOf(context).read(railLoadUserRootFolderSeam);
    auto current = [upload] {
        return upload ? DataConfig::instance().mainUploadFolder : DataConfig::instance().mainCloudDownloadFolder;
    };
    if (!current()) {
        // Filled when the root folders load after sign-in; they may not have yet.
        if (load) {
            // A failed load is only logged: what counts is whether the folder is there afterwards,
            // which the second read decides.
            try {
                QCoro::Task<void> task = load();
                co_await std::move(task);
            } catch (const std::exception &e) {
                LoadingHelper::print(QStringLiteral("loadUserRootFolder -> ") + QString::fromUtf8(e.what()));
            }
        }
    }
    // Read again rather than reused, since the load delivers its result through DataConfig and not
    // as a return value.
    FolderHandle folder = current();
    if (!folder && self)
        AppUtils::toast(self, QStringLiteral("云盘目录还未加载,请稍后再试"));
    co_return folder;
}

// ---- add-task sheet ----

_BottomAddTaskDialog::_BottomAddTaskDialog(CloudFileRow folder, bool isShowCreateFolder)
    : m_folder(std::move(folder)), m_isShowCreateFolder(isShowCreateFolder)
{
    setObjectName(QStringLiteral("addTaskSheet"));
}

// The panel in buildChild takes 320 of these 350, and the stretch below it takes the remaining 30.
// Change the two numbers together.
double _BottomAddTaskDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 350;
}

void _BottomAddTaskDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    // The title row and, spread evenly below it, the entries and their dividers, in a panel of
    // 320 at the top of the sheet.
    auto *panel = context.child<QWidget>(QStringLiteral("panel"), column, [](QWidget *w) {
        w->setFixedHeight(320);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    });
    auto *spread = static_cast<QVBoxLayout *>(panel->layout());
    // Stretches have no name to find them by, so an empty layout is the mark of the first build.
    // This must be read before the first child is added, or no gap would be inserted.
    const bool first = spread->count() == 0;
    auto gap = [&] {
        if (first)
            spread->addStretch(1);
    };
    context.child<QWidget>(QStringLiteral("top"), spread, [this](QWidget *w) {
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(16, 0, 8, 0);
        auto *title = new QLabel(i18n("addToCloudDisk"), w);
        title->setObjectName(QStringLiteral("title"));
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        row->addWidget(title, 1);
        auto *close = new QToolButton(w);
        close->setObjectName(QStringLiteral("close"));
        setThemedIcon(close, QStringLiteral("assets/svg/close.svg"), QSize(24, 24));
        close->setAutoRaise(true);
        close->setAccessibleName(i18n("关闭"));
        connect(close, &QToolButton::clicked, this, [this] { pop(this); });
        row->addWidget(close);
    });
    // Equal stretches share out the free height: four of them without the new-folder entry, six
    // with it.
    gap();
    entry(context, spread, QStringLiteral("localUpload"), QStringLiteral("assets/svg/upload.svg"), i18n("localUpload"),
          false, this, [this] { spawn(localUpload()); });
    gap();
    divider(context, spread, QStringLiteral("divider1"));
    gap();
    entry(context, spread, QStringLiteral("cloudDownload"), QStringLiteral("assets/svg/cloud_download.svg"),
          i18n("cloudDownload"), false, this, [this] { spawn(cloudDownload()); });
    gap();
    // The flag is fixed at construction, so the number of gaps made in the first build stays right
    // for later ones.
    if (m_isShowCreateFolder) {
        divider(context, spread, QStringLiteral("divider2"));
        gap();
        // Only reports the choice: the sheet closes with newFolder and creating the folder is left
        // to whoever opened it.
        entry(context, spread, QStringLiteral("newCreateFolder"), QStringLiteral("assets/svg/create_folder.svg"),
              i18n("newCreateFolder"), false, this, [this] { popWith(AddTaskDialogAction::newFolder); });
        gap();
    }
    if (first)
        column->addStretch(1);
}

// Asks in the order folder, files, mobile data, so the network question comes only once there is
// something to upload. Ending any of these steps early leaves the sheet open for another try.
QCoro::Task<> _BottomAddTaskDialog::localUpload()
{
    // Checked by hand: once begun, the uploads of the picked files go on after the sheet closes.
    QPointer<_BottomAddTaskDialog> self(this);
    // The main folder has to be loaded even when the sheet was opened for a particular folder;
    // without it nothing is uploaded.
    const FolderHandle main = co_await requireMainFolder(this, true);
    if (!self || !main)
        co_return;
    const QList<PickedFile> files = co_await XFilePickerUtil::seleteAllFile();
    if (files.isEmpty() || !self)
        co_return;
    // The wait stands before the test of self on purpose: the sheet can close while the question
    // is open, so testing first would prove nothing.
    if (!(co_await askMobileNetwork(this)) || !self)
        co_return;
    // The target is worked out while the sheet is known to live, as m_folder can't be read once it
    // is gone. The sheet's own folder wins over the main one.
    const qint64 folderId = m_folder ? m_folder->getFileId() : main->getFileId();
    auto uploads = container().read(fileUploadManagerProvider);
    // Tasks are created one after another, in the order picked. The loop uses only locals, and
    // self.data() turns null if the sheet closes midway.
    for (const PickedFile &f : files)
        co_await uploads->createUploadTask(self.data(), f.path, f.name, f.size, folderId);
    if (self)
        pop(self);
}

// Opens the add-download page for the sheet's folder, or for the main cloud-download folder when
// there is none. Only the second case may have to wait for a load.
GuardedTask<> _BottomAddTaskDialog::cloudDownload()
{
    qint64 folderId = 0;
    QString parentPath;
    if (m_folder) {
        folderId = m_folder->getFileId();
        parentPath = m_folder->getFileTitle();
    } else {
        const FolderHandle main = co_await requireMainFolder(this, false);
        if (!main)
            co_return;
        folderId = main->getFileId();
        // The main folder is shown by its translated name, whereas a folder of the user's keeps
        // its own title.
        parentPath = CloudFileUtils::mainFolderI18n(*main);
    }
    // The router is taken before the pop, since the container is reached through the sheet. The
    // page is pushed only after the sheet has been told to close.
    auto router = container().read(rootRouter);
    pop(this);
    spawn(router->push(MobileRouter::addCloudDownload(folderId, parentPath, QString())));
}

// The answer is newFolder when that entry was tapped; the upload and cloud-download entries close
// the sheet without naming an action.
QCoro::Task<std::optional<AddTaskDialogAction>> showBottomAddTaskDialog(QWidget *context, CloudFileRow folder,
                                                                        bool isShowCreateFolder)
{
    // The panel is the sheet's own surface: over a transparent sheet the list behind shows through.
    return showBaseBottomDialog<AddTaskDialogAction>(
        context, new _BottomAddTaskDialog(std::move(folder), isShowCreateFolder), std::nullopt, 0.0);
}

// For callers that neither wait nor need the answer. The null folder makes the sheet fall back to
// the main folders.
void openBottomAddTaskDialog(QWidget *context)
{
    // The context is passed as a parameter and not captured: a coroutine copies its parameters
    // into its frame, but captures live in the lambda object, which is gone at the end of this
    // statement.
    spawn([](QPointer<QWidget> c) -> QCoro::Task<> {
        if (c)
            co_await showBottomAddTaskDialog(c, nullptr);
    }(context));
}

// ---- upload-task sheet ----

_ShowBottomUploadTaskEntityOperationDialog::_ShowBottomUploadTaskEntityOperationDialog(
    CloudFileRow row, QList<UploadTaskOperation> operations, CloudFileRow parent, bool isNeedShare)
    : m_row(std::move(row)), m_operations(std::move(operations)), m_parent(std::move(parent)),
      m_isNeedShare(isNeedShare)
{
    setObjectName(QStringLiteral("uploadTaskSheet"));
}

// Decides which identity and route the actions use: a cloud task goes to the service by its fid,
// while an upload goes by its upload id or its local record.
bool _ShowBottomUploadTaskEntityOperationDialog::isCloudTask() const
{
    return m_row->getFileStatus() == FileStatus::cloudDownload;
}

// Sharing needs all of these: a share sheet to open, a loaded user config that permits it, a row
// that can be downloaded and an opener that asked for it.
bool _ShowBottomUploadTaskEntityOperationDialog::showsShare() const
{
    const auto config = container().read(appUserConfigProvider);
    return container().read(uploadTaskShareSheetSeam) && config && config->openUserShare
        && CloudFileUtils::isCanDownloadCloudFile(*m_row) && m_isNeedShare;
}

// Names the entries to show, using the same strings as the buttons' keys. The order on screen is
// set by buildChild, which only asks whether a name is contained.
QStringList _ShowBottomUploadTaskEntityOperationDialog::entries() const
{
    QStringList out;
    const bool canDownload = CloudFileUtils::isCanDownloadCloudFile(*m_row);
    if (showsShare())
        out << QStringLiteral("share");
    if (m_operations.contains(UploadTaskOperation::download))
        out << QStringLiteral("download");
    if (m_operations.contains(UploadTaskOperation::retry))
        out << QStringLiteral("retry");
    // A favourite needs more than the operation: the row must be downloadable too, so the entry
    // can be missing although the opener asked for it.
    if (m_operations.contains(UploadTaskOperation::star) && canDownload)
        out << QStringLiteral("star");
    if (m_operations.contains(UploadTaskOperation::delete_))
        out << QStringLiteral("delete");
    return out;
}

// Estimates the number of entries for the sheet's height from the operations given and the row's
// state, without calling entries(). Three operations on a finished upload in the normal state,
// with no sharing, give 3 - 1 = 2.
int _ShowBottomUploadTaskEntityOperationDialog::estimatedRows() const
{
    const CloudFileData record = transferRecordOf(*m_row);
    LoadingHelper::print(QString::fromStdString(record.toJson().dump()));
    const int given = int(m_operations.size());
    int n = given;
    LoadingHelper::print(QStringLiteral("!completeFile0 ") + QString::number(n));
    if (m_isNeedShare) {
        const auto home = container().read(homeDataProvider);
        if (home && home->config.openShare)
            n += 1;
    }
    const auto op = m_row->getOperation();
    const bool failed = op == FileOperation::fail;
    if (op == FileOperation::normal || record.cloudDownloadId != 0) {
        // One row is taken off when several operations were given and the row has not failed. A
        // single operation is left alone, so the estimate does not drop to 0 here.
        if (!failed && given > 1)
            n -= 1;
        LoadingHelper::print(QStringLiteral("!completeFile -1 ") + QString::number(n));
        const auto *task = dynamic_cast<const CloudDownloadFile *>(m_row.get());
        const auto *upload = dynamic_cast<const UploadCloudFile *>(m_row.get());
        // Four operations on an unfinished, not failed cloud task without sharing give 4 - 1 - 2 =
        // 1. With three or fewer the deduction is skipped, which keeps the count from going below
        // zero.
        if (given > 3 && task && record.isFinish != 1) {
            LoadingHelper::print(QStringLiteral("!completeFile1"));
            n -= 2;
        } else if (given > 3 && upload && !upload->isFinish()) {
            LoadingHelper::print(QStringLiteral("!completeFile2"));
            n -= 2;
        }
        if (m_isNeedShare) {
            // Each kind of row keeps its finished state elsewhere: a cloud task in its record, a
            // service upload in its own method. Any other row counts as finished when its
            // operation is normal.
            const bool finished = task ? record.isFinish == 1
                : upload               ? upload->isFinish()
                                       : op == FileOperation::normal;
            if (finished)
                n += 1;
        }
    } else {
        // An upload that is still under way replaces the count so far, including a row added for
        // sharing: two rows if it failed, otherwise one.
        n = failed ? 2 : 1;
    }
    LoadingHelper::print(QStringLiteral("!completeFile3 ") + QString::number(n));
    return n;
}

// The height follows estimatedRows() while the buttons follow entries(), so a new operation has to
// be thought through in both.
double _ShowBottomUploadTaskEntityOperationDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 80 + estimatedRows() * ScreenUtils::getBottomItemSingleHeight(this);
}

void _ShowBottomUploadTaskEntityOperationDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    head(context, column, m_row);
    const QStringList shown = entries();
    if (shown.contains(QStringLiteral("share")))
        entry(context, column, QStringLiteral("share"), QStringLiteral("assets/svg/share.svg"), i18n("分享"), false,
              this, [this] { share(); });
    if (shown.contains(QStringLiteral("download")))
        entry(context, column, QStringLiteral("download"), QStringLiteral("assets/svg/download.svg"),
              i18n("downloadToLocal"), false, this, [this] { download(); });
    // A cloud task is retried on the service, but a local upload starts again from this device,
    // hence the different labels.
    if (shown.contains(QStringLiteral("retry")))
        entry(context, column, QStringLiteral("retry"), QStringLiteral("assets/svg/retry.svg"),
              i18n(isCloudTask() ? "retry" : "重新上传"), false, this, [this] { spawn(retry()); });
    if (shown.contains(QStringLiteral("star"))) {
        const bool starred = m_row->getStar();
        entry(context, column, QStringLiteral("star"),
              starred ? QStringLiteral("assets/svg/heart.svg") : QStringLiteral("assets/svg/heart_outline.svg"),
              i18n(starred ? "cancelFavorites" : "addFavorites"), false, this, [this] { spawn(star()); });
    }
    if (shown.contains(QStringLiteral("delete"))) {
        divider(context, column, QStringLiteral("deleteDivider"));
        entry(context, column, QStringLiteral("delete"), QStringLiteral("assets/svg/delete.svg"), i18n("delete"), true,
              this, [this] { spawn(deleteRow()); });
    }
    // Takes the height left over, so the entries stay together at the top. It is a named widget
    // because a plain layout stretch could not be found again on a second build.
    if (!findChild<QWidget *>(QStringLiteral("stretch"))) {
        auto *stretch = new QWidget;
        stretch->setObjectName(QStringLiteral("stretch"));
        column->addWidget(stretch, 1);
    }
}

// The opener, the row and the share function are copied before the pop, since none of them may be
// read from a closing sheet. The share sheet opens over the window of this sheet's parent, held
// weakly in case it goes too.
void _ShowBottomUploadTaskEntityOperationDialog::share()
{
    const auto open = container().read(uploadTaskShareSheetSeam);
    QPointer<QWidget> opener(parentWidget() ? parentWidget()->window() : nullptr);
    const CloudFileRow row = m_row;
    pop(this);
    if (open)
        open(opener, row);
}

// Hands the row and its parent folder to the download hand-off and closes without waiting. The
// false tells the opener that the row was not deleted.
void _ShowBottomUploadTaskEntityOperationDialog::download()
{
    container().read(downloadHandOffProvider)->addAwiatDownloadTask(m_row, m_parent);
    popWith(false);
}

QCoro::Task<> _ShowBottomUploadTaskEntityOperationDialog::retry()
{
    // Checked by hand: the list follows the reply even when the sheet closed meanwhile.
    QPointer<_ShowBottomUploadTaskEntityOperationDialog> self(this);
    const CloudFileData record = transferRecordOf(*m_row);
    const auto refresh = container().read(railRefreshAllTasksSeam);
    if (isCloudTask()) {
        // A cloud download task has no local record: it is retried on the service.
        auto vm = container().read(transferViewModelProvider);
        const QStringList fids{record.fid};
        try {
            QCoro::Task<ResponseResult> call = vm->cloudDownloadOperation(fids, 5);
            co_await LoadingHelper::showLoading(std::move(call), i18n("retryTask"));
        } catch (const RequestFailed &) {
            // A failed request leaves the sheet open and the list as it was, so the user can tap
            // again.
            co_return;
        }
        // Stands outside the test of self, because the task has changed on the service whether or
        // not the sheet is still open.
        if (refresh)
            spawn(refresh());
        if (self)
            popWith(false);
        co_return;
    }
    try {
        // The local path has no wait in it: the upload is reset within this call, and the success
        // toast appears only if it did not throw.
        container().read(transferViewModelProvider)->resetUpload(record);
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("resetUpload -> ") + QString::fromUtf8(e.what()));
        co_return; // nothing happened: no "successful"
    }
    if (self) {
        AppUtils::toast(this, i18n("successful"));
        pop(this);
    }
}

QCoro::Task<> _ShowBottomUploadTaskEntityOperationDialog::star()
{
    // Checked by hand: the list follows the reply even when the sheet closed meanwhile.
    QPointer<_ShowBottomUploadTaskEntityOperationDialog> self(this);
    const qint64 id = m_row->getFileId();
    try {
        if (isCloudTask()) {
            auto vm = container().read(transferViewModelProvider);
            // For this operation the task is named by its file id in the ids array, so the list of
            // fids stays empty.
            const QStringList none;
            Json ids = Json::array();
            ids.push_back(id);
            QCoro::Task<ResponseResult> call = vm->cloudDownloadOperation(none, 3, ids);
            co_await LoadingHelper::showLoading(std::move(call), i18n("操作中"));
        } else {
            auto vm = container().read(cloudDiskViewModelProvider);
            const QList<qint64> ids{id};
            // Sends the opposite of the current state: a starred row sends false and an unstarred
            // one true.
            co_await vm->cloudFileOperate(Condition::star, Json(!m_row->getStar()), ids, m_row->getShaHash());
        }
    } catch (const RequestFailed &) {
        // reported where it failed
    }
    container().notifier(allTaskStateNotifierProvider).updatesStar({id});
    if (self)
        popWith(false);
}

// Takes one of three routes: a running or queued upload is dropped without a question, a local row
// that offers a retry loses only its local record, and anything else is confirmed and then deleted
// on the service.
QCoro::Task<> _ShowBottomUploadTaskEntityOperationDialog::deleteRow()
{
    // Checked by hand: the list follows the reply even when the sheet closed meanwhile.
    QPointer<_ShowBottomUploadTaskEntityOperationDialog> self(this);
    auto vm = container().read(transferViewModelProvider);
    auto taskList = container().notifierPtr(allTaskStateNotifierProvider);
    const CloudFileRow row = m_row;
    const CloudFileData record = transferRecordOf(*m_row);
    const auto op = m_row->getOperation();
    // The local entity goes first, then the service's upload record, with the flag set to false
    // because no question was asked about the cloud file.
    if (!isCloudTask() && (op == FileOperation::upload || op == FileOperation::queue)) {
        try {
            vm->deleteUploadEntity(*m_row);
        } catch (const TransferError &e) {
            // Only logged: the service record still has to be deleted even if the local one could
            // not be.
            LoadingHelper::print(QString::fromUtf8(e.what()));
        }
        try {
            const QStringList ids{QString::number(record.uploadId)};
            Json keep = Json::object();
            keep["isDeleteCloudFile"] = false;
            co_await vm->deleteUploadTasks(ids, keep);
        } catch (const RequestFailed &) {
            co_return;
        }
        if (self)
            pop(this);
        co_return;
    }
    // There is no service call on this route, so here a failed local deletion ends the action and
    // the sheet stays without a success toast.
    if (!isCloudTask() && m_operations.contains(UploadTaskOperation::retry)) {
        try {
            vm->deleteUploadEntity(*m_row);
        } catch (const TransferError &e) {
            LoadingHelper::print(QString::fromUtf8(e.what()));
            co_return;
        }
        if (self) {
            AppUtils::toast(this, i18n("successful"));
            pop(this);
        }
        co_return;
    }
    // The switch starts off, so the cloud file is kept unless the user asks for its deletion as
    // well.
    const std::optional<bool> answer = co_await askDelete(
        this, i18n("isDeleteCloudFile"), Localization::plural(QStringLiteral("确定删除%d条上传记录吗?"), 1), false);
    if (!answer || !self)
        co_return;
    const bool deleteCloudFile = *answer;
    if (co_await CloudFileUtils::isExistDownloading(container().read(cloudFileDaoProvider), m_row->getFileId())) {
        if (self) {
            // The window is remembered before the pop, because the toast has to appear on
            // something that outlasts the sheet.
            QPointer<QWidget> top(window());
            pop(this);
            if (top)
                AppUtils::toast(top, i18n("文件正在下载、禁止删除"));
        }
        co_return;
    }
    // The switch's answer travels with the request on either route, cloud task or upload record.
    Json other = Json::object();
    other["isDeleteCloudFile"] = deleteCloudFile;
    ResponseResult result;
    try {
        if (isCloudTask()) {
            const QStringList fids{record.fid};
            QCoro::Task<ResponseResult> call = vm->cloudDownloadOperation(fids, 1, Json::array(), other);
            result = co_await LoadingHelper::showLoading(std::move(call), i18n("deleteing"));
        } else {
            const QStringList ids{QString::number(record.uploadId)};
            result = co_await vm->deleteUploadTasks(ids, other);
        }
    } catch (const RequestFailed &) {
        // No reply: the sheet stays.
        if (self)
            toastDeleteFailure(this, std::nullopt);
        co_return;
    }
    if (result.success) {
        // The tab shows the deletion without waiting for its next reload.
        const QList<CloudFileRow> gone{row};
        // Done before the test of self, so the row leaves the list even if the sheet closed while
        // the request ran.
        taskList->removeRows(gone);
    }
    if (!self)
        co_return;
    if (result.success)
        AppUtils::toast(this, result.messageText());
    else
        toastDeleteFailure(this, result);
    // A refusal by the service also closes the sheet, with false, unlike a request that got no
    // reply.
    popWith(result.success);
}

// Answers true only after the service has confirmed a deletion. Other ways of closing give false
// or no such answer, so the opener should act on true alone.
QCoro::Task<std::optional<bool>> showBottomUploadTaskEntityOperationDialog(QWidget *context, CloudFileRow row,
                                                                           QList<UploadTaskOperation> operations,
                                                                           CloudFileRow parent, bool isNeedShare)
{
    return showBaseBottomDialog<bool>(context,
                                      new _ShowBottomUploadTaskEntityOperationDialog(
                                          std::move(row), std::move(operations), std::move(parent), isNeedShare));
}

// ---- local download sheet ----

_ShowBottomDownloadOperationDialog::_ShowBottomDownloadOperationDialog(DownloadCloudFile file) : m_file(std::move(file))
{
    setObjectName(QStringLiteral("downloadSheet"));
}

// Room for three entries in each case. A finished download shows only two, and the stretch in
// buildChild fills the gap.
double _ShowBottomDownloadOperationDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 100 + 3 * ScreenUtils::getBottomItemSingleHeight(this);
}

void _ShowBottomDownloadOperationDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    head(context, column, std::make_shared<const DownloadCloudFile>(m_file));
    // The sheet holds its own copy of the record, so the toggle reflects the state at opening and
    // does not follow the download.
    const auto op = m_file.getOperation();
    // A finished record has nothing to pause or resume. Of the others, paused and failed ones
    // offer a download, and the rest, such as queued ones, a pause.
    if (op != FileOperation::normal) {
        const bool resume = op == FileOperation::pause || op == FileOperation::fail;
        entry(context, column, QStringLiteral("toggle"),
              resume ? QStringLiteral("assets/svg/download.svg") : QStringLiteral("assets/svg/pause.svg"),
              i18n(resume ? "download" : "暂停"), false, this, [this] { spawn(toggle()); });
        divider(context, column, QStringLiteral("toggleDivider"));
    }
    entry(context, column, QStringLiteral("delete"), QStringLiteral("assets/svg/delete.svg"), i18n("delete"), true,
          this, [this] { spawn(deleteRecord()); });
    entry(context, column, QStringLiteral("openFolder"), QStringLiteral("assets/svg/folder_open.svg"),
          i18n("打开文件所在目录"), false, this, [this] { openFolder(); });
    if (!findChild<QWidget *>(QStringLiteral("stretch"))) {
        auto *stretch = new QWidget;
        stretch->setObjectName(QStringLiteral("stretch"));
        column->addWidget(stretch, 1);
    }
}

// Branches on the same states as the label in buildChild; the two must agree, or the button would
// do the opposite of what it says.
QCoro::Task<> _ShowBottomDownloadOperationDialog::toggle()
{
    // Checked by hand: the consent is kept even when the sheet closed meanwhile.
    QPointer<_ShowBottomDownloadOperationDialog> self(this);
    auto vm = container().read(transferViewModelProvider);
    const auto op = m_file.getOperation();
    if (op == FileOperation::pause || op == FileOperation::fail) {
        if (isMobile() && !Settings::allowMobileNetwork()) {
            // No switch label, so a confirmation arrives as false. Only the absence of a value
            // means no, which is why the value itself is not looked at.
            const std::optional<bool> answer =
                co_await askDelete(this, QString(), i18n("是否允许使用移动网络下载和上传、流量消耗巨大"), false);
            if (!answer)
                co_return;
            co_await Settings::allowMobileNetwork(true);
            // The consent alone: the user taps again to resume.
            if (self)
                pop(this);
            co_return;
        }
        const QList<DownloadCloudFile> records{m_file};
        vm->resumeDownloadEntity(records);
    } else {
        const QList<DownloadCloudFile> records{m_file};
        vm->pauseDownloadEntity(records);
    }
    if (self)
        pop(this);
}

// The value of the answer says whether the local file goes too, its presence whether to delete at
// all. The switch starts on, so a plain confirmation removes both.
QCoro::Task<> _ShowBottomDownloadOperationDialog::deleteRecord()
{
    // Checked by hand: the confirmed deletion runs even when the sheet closed meanwhile, so what
    // it needs is taken before the question.
    QPointer<_ShowBottomDownloadOperationDialog> self(this);
    const DownloadCloudFile file = m_file;
    auto vm = container().read(transferViewModelProvider);
    const std::optional<bool> answer = co_await askDelete(
        this, i18n("isDeleteLocalFile"), Localization::plural(QStringLiteral("确定删除%d条下载任务吗?"), 1), true);
    if (!answer)
        co_return;
    // Started without testing self: a confirmed deletion needs only the locals above. The sheet,
    // if still open, closes once it has finished.
    QCoro::Task<void> deleting = vm->deleteDownloadEntityLoading({file}, *answer);
    co_await std::move(deleting);
    if (self)
        pop(this);
}

void _ShowBottomDownloadOperationDialog::openFolder()
{
    // For /data/films/a.mp4 the folder opened is /data/films. Without a path there is no folder to
    // show, and the tap does nothing.
    const QString path = m_file.getFileUrl();
    if (path.isEmpty())
        return;
    // The parent folder as a local-file URL for the desktop's file manager; nothing is run.
    Platform<UrlOpener>::get().openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// Waits until the sheet closes and drops its answer, since pausing, resuming and deleting are done
// inside the sheet.
QCoro::Task<> showBottomDownloadOperationDialog(QWidget *context, DownloadCloudFile file)
{
    co_await showBaseBottomDialog<bool>(context, new _ShowBottomDownloadOperationDialog(std::move(file)));
}

// ---- cloud-download task sheet ----

_ShowBottomCloudDownloadyOperationDialog::_ShowBottomCloudDownloadyOperationDialog(CloudDownloadFile file)
    : m_file(std::move(file))
{
    setObjectName(QStringLiteral("cloudDownloadSheet"));
}

// The extra 65 makes room for the retry entry, giving 230 for a failed task and 165 otherwise. The
// condition must stay the same as the one in buildChild.
double _ShowBottomCloudDownloadyOperationDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 165 + (m_file.record().status == int(CloudDownloadStatus::fail) ? 65 : 0);
}

void _ShowBottomCloudDownloadyOperationDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    head(context, column, std::make_shared<const CloudDownloadFile>(m_file));
    if (m_file.record().status == int(CloudDownloadStatus::fail))
        entry(context, column, QStringLiteral("retry"), QStringLiteral("assets/svg/retry.svg"), i18n("retry"), false,
              this, [this] { spawn(retry()); });
    divider(context, column, QStringLiteral("deleteDivider"));
    // Unlike in the upload sheet, nothing is deleted here: the true asks the opener to do it.
    entry(context, column, QStringLiteral("delete"), QStringLiteral("assets/svg/delete.svg"), i18n("delete"), true,
          this, [this] { popWith(true); });
    if (!findChild<QWidget *>(QStringLiteral("stretch"))) {
        auto *stretch = new QWidget;
        stretch->setObjectName(QStringLiteral("stretch"));
        column->addWidget(stretch, 1);
    }
}

// Closes with false whether or not the request succeeded, so the opener does not take a retry for
// the delete entry's true.
QCoro::Task<> _ShowBottomCloudDownloadyOperationDialog::retry()
{
    // Checked by hand: the list follows the reply even when the sheet closed meanwhile.
    QPointer<_ShowBottomCloudDownloadyOperationDialog> self(this);
    const auto refresh = container().read(railRefreshAllTasksSeam);
    auto vm = container().read(transferViewModelProvider);
    try {
        const QStringList fids{m_file.record().fid};
        QCoro::Task<ResponseResult> call = vm->cloudDownloadOperation(fids, 5);
        co_await LoadingHelper::showLoading(std::move(call), i18n("retryTask"));
    } catch (const RequestFailed &) {
        // not shown; the list is refreshed anyway
    }
    if (refresh)
        spawn(refresh());
    if (self)
        popWith(false);
}

// True means the user chose delete and the task still exists; the caller has to confirm and carry
// out the deletion.
QCoro::Task<std::optional<bool>> showBottomCloudDownloadOperationDialog(QWidget *context, CloudDownloadFile file)
{
    return showBaseBottomDialog<bool>(context, new _ShowBottomCloudDownloadyOperationDialog(std::move(file)));
}

// ---- recycle-bin sheet ----

_ShowBottomDirtyTaskEntityOperationDialog::_ShowBottomDirtyTaskEntityOperationDialog(CloudFileRow file)
    : m_file(std::move(file))
{
    setObjectName(QStringLiteral("dirtySheet"));
}

double _ShowBottomDirtyTaskEntityOperationDialog::setHeight(BuildContext &, WidgetRef &)
{
    return 255;
}

void _ShowBottomDirtyTaskEntityOperationDialog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    head(context, column, m_file);
    entry(context, column, QStringLiteral("restore"), QStringLiteral("assets/svg/restore.svg"), i18n("恢复"), false,
          this, [this] { spawn(restore()); });
    divider(context, column, QStringLiteral("deleteDivider"));
    entry(context, column, QStringLiteral("delete"), QStringLiteral("assets/svg/delete.svg"), i18n("delete"), true,
          this, [this] { spawn(deleteEntry()); });
    if (!findChild<QWidget *>(QStringLiteral("stretch"))) {
        auto *stretch = new QWidget;
        stretch->setObjectName(QStringLiteral("stretch"));
        column->addWidget(stretch, 1);
    }
}

// The service is asked first, and the local records change only once it agrees. A failed or
// refused request leaves both the records and the sheet as they were.
QCoro::Task<> _ShowBottomDirtyTaskEntityOperationDialog::restore()
{
    // Checked by hand: the list follows the reply even when the sheet closed meanwhile.
    QPointer<_ShowBottomDirtyTaskEntityOperationDialog> self(this);
    // The view model, the database access and the task list are taken here because they are needed
    // after the wait, when the sheet and its container may be out of reach.
    auto vm = container().read(dirtyCloudFileViewModelProvider);
    auto dao = container().read(cloudFileDaoProvider);
    auto tasks = container().notifierPtr(allTaskStateNotifierProvider);
    const qint64 fileId = m_file->getFileId();
    const QList<qint64> ids{fileId};
    ResponseResult result;
    try {
        result = co_await vm->cloudFileOperate(Condition::resume, ids);
    } catch (const RequestFailed &) {
        co_return;
    }
    if (!result.success)
        co_return;
    // A download of the file was marked as in the bin; it may go on now.
    dao->updateFileIdOperation(fileId, FileOperation::normal);
    // The reload runs on its own and owns the list pointer moved into it, so the sheet can close
    // without waiting.
    spawn(refreshTaskList(std::move(tasks)));
    if (self)
        popWith(true);
}

// Runs at once on the tap, with no question in between.
QCoro::Task<> _ShowBottomDirtyTaskEntityOperationDialog::deleteEntry()
{
    // Checked by hand: the list follows the reply even when the sheet closed meanwhile.
    QPointer<_ShowBottomDirtyTaskEntityOperationDialog> self(this);
    auto vm = container().read(dirtyCloudFileViewModelProvider);
    auto dao = container().read(cloudFileDaoProvider);
    const qint64 fileId = m_file->getFileId();
    const QList<qint64> ids{fileId};
    ResponseResult result;
    try {
        result = co_await vm->cloudFileOperate(Condition::delete_, ids);
    } catch (const RequestFailed &) {
        co_return;
    }
    if (!result.success)
        co_return;
    // Local records of the file go only after the service has deleted it; dropping them earlier
    // would lose them when the request is refused.
    dao->deleteFileId(fileId);
    if (self)
        popWith(true);
}

// True means that a restore or a deletion succeeded; the answer does not say which, only that the
// entry has left the bin.
QCoro::Task<std::optional<bool>> showBottomDirtyTaskEntityOperationDialog(QWidget *context, CloudFileRow file)
{
    return showBaseBottomDialog<bool>(context, new _ShowBottomDirtyTaskEntityOperationDialog(std::move(file)));
}

// Separates three cases: no reply at all is shown as a network error, a refusal with a message
// shows that message, and a refusal without one gets a general failure text, so the toast is never
// blank.
void toastDeleteFailure(QWidget *context, const std::optional<ResponseResult> &refusal)
{
    if (!refusal)
        AppUtils::toast(context, QStringLiteral("网络异常"));
    else
        AppUtils::toast(context, refusal->messageText().isEmpty() ? QStringLiteral("失败") : refusal->messageText());
}

} // namespace qv
