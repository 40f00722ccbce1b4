/*
 * Builds the list of overrides that joins the seams used by pages, sheets and the home rail to the
 * functions, dialogs and view models that do the work. appWiring() passes one vector through the
 * wire functions, and each appends its own group. Nothing is read from a container at that point:
 * the lambdas look up their providers when a seam is used. wireApplication() is separate from that
 * list and sets the process-wide exit and forced logout handlers.
 */
#include "app_wiring.h"

#include "components/transfer_hooks.h"
#include "databases/settings.h"
#include "framework/app_exit.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "startup.h"
#include "theme/theme_settings.h"
#include "components/cloud_file_provider.h"
#include "framework/loading_helper.h"
#include "services/user_provider.h"
#include "theme/theme_controller.h"
#include "ui/album/album_pages.h"
#include "ui/album/my_albums.h"
#include "ui/album/piazza_page.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/cloud/render/audio/main_audio_player_page.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/file/dirty_task_page.h"
#include "ui/file/file_operation_sheet.h"
#include "ui/file/file_view_model.h"
#include "ui/file/main_file_page.h"
#include "ui/home/home_rail_seams.h"
#include "ui/home/main_home_view_model.h"
#include "ui/home/share_clipboard.h"
#include "ui/home/update_version_dialog.h"
#include "ui/notice/activity_dialogs.h"
#include "ui/notice/center_activity_dialog.h"
#include "ui/notice/md_page.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/share/share_dialogs.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/stream_cloud_file_child_page.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/transfer/transfer_view_model.h"
#include "ui/user/user_center_holders.h"
#include "ui/user/family_disk/family_disk_task_pages.h"
#include "ui/user/family_disk/family_folder_pages.h"
#include "ui/user/user_view_model.h"

#include <cstdlib>

namespace qv {

namespace {

// The transfers' task list, reload and toasts come from the transfer tab and the shell.
void wireTransfers(std::vector<Override> &w)
{
    w.push_back(serverCloudDownloadTasksSeam.overrideWithValue(
        [](ProviderContainer &c) { return c.notifier(allTaskStateNotifierProvider).cloudDownloadTasks(); }));
    // A coroutine lambda without captures, which uses c only before its first suspension. An
    // exception from refresh() reaches whoever awaits the task, unlike in refreshAllTasks, which
    // logs it.
    w.push_back(reloadServerTasksSeam.overrideWithValue([](ProviderContainer &c) -> QCoro::Task<void> {
        auto tasks = c.notifierPtr(allTaskStateNotifierProvider);
        co_await tasks->refresh();
    }));
    // The context may be null or an object that is no widget; the cast then gives null and the
    // text goes out as a global toast. If there is no start-up container either, the text is
    // dropped.
    w.push_back(transferToastSeam.overrideWithValue([](QObject *context, const QString &text) {
        if (auto *widget = qobject_cast<QWidget *>(context))
            AppUtils::toast(widget, text);
        else if (ProviderContainer *c = Startup::container())
            AppUtils::globalToast(*c, text);
    }));
    // A task folder's children take the transfer tab's task sheets.
    w.push_back(streamChildTaskSheetSeam.overrideWithValue([](QWidget *context, CloudDownloadFile child) {
        return showBottomCloudDownloadOperationDialog(context, std::move(child));
    }));
    // The child is the subject of the sheet and the folder goes along as its parent row. The sheet
    // is given just these four operations.
    w.push_back(streamChildFinishedSheetSeam.overrideWithValue(
        [](QWidget *context, CloudDownloadRow child, CloudDownloadRow folder) {
            return showBottomUploadTaskEntityOperationDialog(context, child,
                                                             {UploadTaskOperation::download, UploadTaskOperation::star,
                                                              UploadTaskOperation::share, UploadTaskOperation::delete_},
                                                             folder);
        }));
    // Here the caller supplies the container, so this toast does not depend on
    // Startup::container() as the fallback above does.
    w.push_back(transferGlobalToastSeam.overrideWithValue(
        [](ProviderContainer &c, const QString &text) { AppUtils::globalToast(c, text); }));
}

// The share sheets and the plaza, opened from the file and transfer sheets and the files tab.
void wireShareAndPlaza(std::vector<Override> &w)
{
    w.push_back(shareSuccessDialogSeam.overrideWithValue([](QWidget *context, QList<CloudFileRef> files) {
        // A QList does not convert to one with another element type, so the list is rebuilt row by
        // row. An empty list still opens the dialog, with no rows.
        QList<std::shared_ptr<const CloudFile>> rows;
        for (const CloudFileRef &f : files)
            rows.push_back(f);
        // The seam returns nothing, so the dialog's task is spawned and the caller goes on without
        // waiting for the user.
        spawn(showBottomShareSuccessDialog(context, std::move(rows)));
    }));
    w.push_back(uploadTaskShareSheetSeam.overrideWithValue(
        [](QWidget *context, CloudFileRow row) { spawn(showBottomShareSuccessDialog(context, {std::move(row)})); }));
    w.push_back(createAlbumSeam.overrideWithValue([](QWidget *context, qint64 fileId, QString title) {
        return showCreateAlbumPage(context, fileId, std::move(title));
    }));
    w.push_back(plazaOpenerSeam.overrideWithValue([](QWidget *context) {
        // The page is created only when there is a context to open it from; with a null context
        // nothing is allocated and the call does nothing.
        if (context)
            openAlbumFolder(context, new PiazzaPage);
    }));
}

// Coroutines of the wiring take the container as a parameter: a coroutine lambda with captures
// would read them from a closure that may be gone once the call has returned its task.
QCoro::Task<void> refreshAllTasks(ProviderContainer *c)
{
    auto tasks = c->notifierPtr(allTaskStateNotifierProvider);
    // A failed refresh is logged and the task still ends normally, so a caller that awaits it
    // carries on. Exceptions not derived from std::exception still pass through.
    try {
        co_await tasks->refresh();
    } catch (const std::exception &e) {
        LoadingHelper::print(QStringLiteral("all task refresh -> ") + QString::fromUtf8(e.what()));
    }
}

// The selection header's restore is the bin's.
QCoro::Task<ResponseResult> restoreBinEntries(ProviderContainer &c, QList<qint64> fileIds)
{
    // This is no coroutine: it hands the view model's own task straight back, and the caller
    // awaits that one.
    return c.read(dirtyCloudFileViewModelProvider)->cloudFileOperate(Condition::resume, std::move(fileIds));
}

QCoro::Task<bool> openDirtyEntrySheet(QWidget *context, CloudFileRow entry)
{
    const std::optional<bool> changed = co_await showBottomDirtyTaskEntityOperationDialog(context, std::move(entry));
    // A sheet that closes without an answer counts as "nothing changed".
    co_return changed.value_or(false);
}

QCoro::Task<FamilySheetResult> openFamilyOperationSheet(QWidget *context, CloudFileRow row,
                                                        QList<CloudFileOperationAction> operations, FolderHandle parent)
{
    // The sheet's callback and this coroutine share the result through a shared_ptr, so a report
    // that came after the coroutine had ended would still write to live memory.
    auto result = std::make_shared<FamilySheetResult>();
    TaskEntityOperationOptions options;
    options.isNeedShare = false;
    options.operation = std::move(operations);
    options.parentFolder = parent;
    co_await showBottomTaskEntityOperationDialog(
        context, std::move(row),
        [result](CloudFileOperationAction action, std::any value) {
            // The first report wins. If the sheet reports one action and then another, the second
            // finds a value here and is ignored.
            if (!*result)
                *result = std::make_pair(action, sheetValueText(value));
        },
        std::move(options));
    // Read only after the sheet's task has finished. It is still empty when no action was
    // reported, which tells the caller that the sheet was merely closed.
    co_return *result;
}

QCoro::Task<bool> openFamilyCloudDownloadSheet(QWidget *context, CloudDownloadFile task)
{
    const std::optional<bool> answer = co_await showBottomCloudDownloadOperationDialog(context, std::move(task));
    co_return answer.value_or(false);
}

QCoro::Task<void> tokenLogin(ProviderContainer *c)
{
    // Held in a local so that it stays in the coroutine's frame while the login is suspended. The
    // response is discarded: a caller learns when the login has ended, not how, unless it throws.
    auto vm = c->read(userViewModelProvider);
    QCoro::Task<ResponseResult> login = vm->tokenLogin();
    co_await std::move(login);
}

// The home rail drives the account session, the application, file and transfer view models.
void wireHomeRail(std::vector<Override> &w)
{
    using C = ProviderContainer;
    // Signed in means no more than that userProvider holds a value; neither a token nor the server
    // is asked here.
    w.push_back(railWatchSignedInSeam.overrideWithValue([](Ref &ref) { return ref.watch(userProvider).has_value(); }));
    // The wire() entries have two stages: the outer lambda receives the container and returns the
    // function that the rail calls. That function refers to the container itself, not to a copy,
    // so it must not be called after the container is gone. Providers are looked up on each call.
    w.push_back(
        railSetUserSeam.wire([](C &c) { return [&c](const User &user) { c.notifier(userProvider).setState(user); }; }));
    w.push_back(
        railInitializeSeam.wire([](C &c) { return [&c] { return c.read(mainHomeViewModelProvider)->initialize(); }; }));
    w.push_back(
        railVersionSeam.wire([](C &c) { return [&c] { return c.read(mainHomeViewModelProvider)->version(); }; }));
    // Called with a version that needs no update, this does nothing, so the rail can pass on
    // whatever version it got.
    w.push_back(railUpdateApplicationSeam.overrideWithValue([](QWidget *context, const Version &version) {
        if (version.isNeedUpdate)
            spawn(showCenterUpdateVersionDialog(context, version));
    }));
    w.push_back(railNoticeSeam.overrideWithValue([](QWidget *context) { return NoticeFlow::notice(context); }));
    w.push_back(railListenerClipboardSeam.wire([](C &c) {
        return [&c](QWidget *context) { spawn(c.read(shareClipboardProvider)->listenerClipboard(context)); };
    }));
    // The inner lambda is a plain function that passes the container's address on. Its capture is
    // read during the call only, so the task does not depend on the closure afterwards.
    w.push_back(railTokenLoginSeam.wire([](C &c) { return [&c] { return tokenLogin(&c); }; }));
    w.push_back(railEnterApplicationSeam.wire(
        [](C &c) { return [&c] { return c.read(userViewModelProvider)->enterApplication(); }; }));
    w.push_back(railFetchAppUserConfigInfoSeam.wire(
        [](C &c) { return [&c] { return c.read(userViewModelProvider)->fetchAppUserConfigInfo(); }; }));
    // Spawned, so the rail neither waits for the check nor sees its outcome; the user
    // configuration above is handed back to it instead.
    w.push_back(railCheckVipStatusSeam.wire(
        [](C &c) { return [&c] { spawn(c.read(userViewModelProvider)->checkVipStatus()); }; }));
    w.push_back(railLoadUserRootFolderSeam.wire(
        [](C &c) { return [&c] { return c.read(fileViewModelProvider)->loadUserRootFolder(); }; }));
    w.push_back(
        railInitDownloadSeam.wire([](C &c) { return [&c] { c.read(transferViewModelProvider)->initDownload(); }; }));
    w.push_back(
        railInitUploadSeam.wire([](C &c) { return [&c] { c.read(transferViewModelProvider)->initUpload(); }; }));
    // railTransferTickSeam stays unwired: the rail then runs the transfers' own TransferTick.
    w.push_back(railSetTransferPageShownSeam.wire(
        [](C &c) { return [&c](bool shown) { c.read(transferViewModelProvider)->transferPageVisible = shown; }; }));
    w.push_back(railRefreshAllTasksSeam.wire([](C &c) { return [&c] { return refreshAllTasks(&c); }; }));
    w.push_back(railWatchDownloadCountSeam.overrideWithValue(
        [](Ref &ref) { return ref.watch(downloadingNumberStateProvider); }));
    // The provider holds the list of running uploads and the rail wants a number, so the list is
    // watched and its size returned. The cast fixes the lambda's return type to qint64.
    w.push_back(railWatchUploadCountSeam.overrideWithValue(
        [](Ref &ref) { return qint64(ref.watch(runingUploadTaskListStateNotifierProvider).size()); }));
    // Despite its name this only ever switches the new design off. When it is off already, the
    // setter is not called.
    w.push_back(railSetUseNewDesignSystemSeam.wire([](C &c) {
        return [&c] {
            auto controller = c.read(themeControllerProvider);
            if (controller->useNewDesignSystem())
                controller->setUseNewDesignSystem(false);
        };
    }));
}

// The notice's plain dialog and the activity it joins, from the account session and the
// application view model.
void wireNotices(std::vector<Override> &w)
{
    using C = ProviderContainer;
    w.push_back(noticePlainDialogSeam.overrideWithValue(
        [](QWidget *context, Activity activity) { return showCenterActivityDialog(context, std::move(activity)); }));
    w.push_back(noticeNewActivitySeam.wire([](C &c) { return [&c] { return c.read(newActivityProvider); }; }));
    // Writes the same provider that noticeNewActivitySeam reads, so the next read gives the new
    // activity. Passing nullopt clears it.
    w.push_back(noticeSetNewActivitySeam.wire([](C &c) {
        return [&c](std::optional<Activity> a) { c.notifier(newActivityProvider).setState(std::move(a)); };
    }));
    // Without a user configuration the answer is nullopt. With one, its code is passed on
    // unchecked, so an empty code is not turned into nullopt here.
    w.push_back(noticeActivityCodeSeam.wire([](C &c) {
        return [&c]() -> std::optional<QString> {
            const auto config = c.read(appUserConfigProvider);
            return config ? std::optional<QString>(config->activityCode) : std::nullopt;
        };
    }));
    w.push_back(noticePullNewActivitySeam.wire([](C &c) {
        return [&c](QString code) { return c.read(mainHomeViewModelProvider)->pullNewActivity(std::move(code)); };
    }));
    w.push_back(fetchActivityDataSeam.wire([](C &c) {
        return [&c](QString url) { return c.read(userViewModelProvider)->fetchActivityData(std::move(url)); };
    }));
}

// The file and family pages open the shared sheets: the task sheet (in the family, the role's
// operations and no share), the recycle bin's entry sheet, the add sheet and the transfer tab's
// task sheets.
void wireFileSheets(std::vector<Override> &w)
{
    // Unlike the family sheet, this one leaves isNeedShare at its default and returns nothing to
    // await: the caller hears of actions through its report function.
    w.push_back(fileOperationSheetOpenSeam.overrideWithValue([](QWidget *context, CloudFileRow file,
                                                                QList<CloudFileOperationAction> operations,
                                                                FileOperationSheet::Report report) {
        TaskEntityOperationOptions options;
        options.operation = std::move(operations);
        spawn(showBottomTaskEntityOperationDialog(
            context, std::move(file),
            [report](CloudFileOperationAction action, std::any value) {
                // The report function may be empty, and calling it then would throw. Each action
                // is passed on, not just the first as in openFamilyOperationSheet.
                if (report)
                    report(action, sheetValueText(value));
            },
            std::move(options)));
    }));
    // Named functions serve as well as lambdas here. They have no closure, and the coroutines
    // among them keep their by-value parameters in their own frames.
    w.push_back(dirtyEntrySheetSeam.overrideWithValue(&openDirtyEntrySheet));
    w.push_back(binRestoreSeam.overrideWithValue(&restoreBinEntries));
    w.push_back(familyOperationSheetSeam.overrideWithValue(&openFamilyOperationSheet));
    w.push_back(familyAddSheetSeam.overrideWithValue([](QWidget *context, FolderHandle folder) {
        return showBottomAddTaskDialog(context, std::move(folder), true);
    }));
    w.push_back(familyCloudDownloadSheetSeam.overrideWithValue(&openFamilyCloudDownloadSheet));
    // The sheet takes a shared row but the task arrives by value, so it is moved into a new shared
    // object. What the sheet changes in it does not reach the task the caller holds.
    w.push_back(familyTaskEntitySheetSeam.overrideWithValue([](QWidget *context, CloudDownloadFile task,
                                                               QList<UploadTaskOperation> operations,
                                                               CloudFileRow parent, bool isNeedShare) {
        return showBottomUploadTaskEntityOperationDialog(context, std::make_shared<CloudDownloadFile>(std::move(task)),
                                                         std::move(operations), std::move(parent), isNeedShare);
    }));
}

// The audio page is pushed by the file opener, not by a route.
void wirePlayers(std::vector<Override> &w)
{
    // No parent is passed to the page, so whoever receives the pointer has to place it under a
    // parent or delete it.
    w.push_back(audioPlayerFactorySeam.overrideWithValue([](QList<PlayInfo> infos, int index) -> QWidget * {
        return new MainAudioPlayerPage(std::move(infos), index);
    }));
}

} // namespace

// Collects all the groups into one list. No seam occurs twice in it, so the order of the calls
// decides nothing; a new entry should keep it that way.
std::vector<Override> appWiring()
{
    std::vector<Override> w;
    // The storage quotas of the user page come in the language of the request.
    w.push_back(languageRefreshSeam.overrideWithValue(
        [](ProviderContainer &container) { spawn(container.read(userViewModelProvider)->requestVipConfigData()); }));
    wirePlayers(w);
    wireFileSheets(w);
    wireTransfers(w);
    wireShareAndPlaza(w);
    wireHomeRail(w);
    wireNotices(w);
    return w;
}

// _Exit runs no destructors and no atexit handlers, so whatever must survive has to be written
// before it. The check is needed because an exit can come before the settings are initialised.
void ApplicationExit::exit(int exitCode)
{
    // Ends at once, but not before the preference writes already started reach the disk.
    if (Settings::isInitialized())
        Settings::flush();
    std::_Exit(exitCode);
}

// A handler that is already set stays, so a second call changes nothing, and a caller that wants
// its own handler has to set it first. The two are checked separately: replacing one still gets
// the default for the other.
void wireApplication()
{
    if (!Platform<AppExit>::isSet())
        Platform<AppExit>::set(std::make_shared<ApplicationExit>());
    if (!Platform<ForcedLogout>::isSet())
        Platform<ForcedLogout>::set(std::make_shared<SessionLogout>());
}

} // namespace qv
