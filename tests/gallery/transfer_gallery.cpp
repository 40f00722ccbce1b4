// A look at the transfer screens with made-up rows: the transfer and download tabs empty, busy
// and in selection, light and dark, their sheets and a downloaded folder's page, the delete
// question with its switch, the link page, and file and system rows, saved as pictures.
//   xvfb-run -a -s '-screen 0 1280x800x24' build/ci/bin/qv_transfer_gallery /tmp/transfer-gallery
#include "await_task.h"

#include "framework/async.h"

#include "components/cloud_file_provider.h"
#include "databases/app_database.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/overlay_layer.h"
#include "i18n/my_i18n.h"
#include "platform/desktop_appearance.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/user_provider.h"
#include "theme/flex_theme.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "theme/theme_settings.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "i18n/localization.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/disk_dialogs.h"
#include "ui/file/main_file_page.h"
#include "ui/transfer/add_cloud_download_page.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/my_download_page.h"
#include "ui/transfer/transfer_page.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/user/user_center_holders.h"
#include "zo_database/database_manager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

using namespace qv;

namespace {

// Runs several rounds because handling one event often posts the next: a state change leads to a
// layout, and that to a paint. It doesn't wait for time to pass, so animations are still under way
// afterwards; settle() is there for those.
void turn()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Lets the headers' 300 ms and the rows' 666 ms cross-fades end before a picture.
void settle()
{
    // Loops on elapsed time because processEvents returns as soon as the queue is empty; the 20 ms
    // only caps a single call.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 800)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Under X11 the picture is read from the screen, so the window must be shown and already painted;
// on other platforms the widget renders itself. Callers run turn() or settle() first, since
// nothing here waits.
void save(QWidget *w, const QString &file)
{
    QScreen *screen = w->screen();
    const QPixmap shot =
        screen && QGuiApplication::platformName() == QLatin1String("xcb") ? screen->grabWindow(w->winId()) : w->grab();
    shot.save(file);
    std::printf("%s\n", qPrintable(file));
}

// Sets the fields the rows share and leaves the others at their defaults. The last value has no
// single unit: the upload rows below pass a figure out of 100, such as 62, while cloud tasks and
// downloads pass bytes, such as 800'000'000 of 2'000'000'000.
CloudFileData makeRecord(qint64 fileId, const char *title, qint64 createTime, qint64 length, qint64 has)
{
    CloudFileData d;
    d.fileId = fileId;
    d.title = QString::fromUtf8(title);
    d.createTime = createTime;
    d.length = length;
    d.has = has;
    return d;
}

// Awaits a task and throws its result away, so that a dialog that returns an answer can be handed
// to spawn. The task is taken by value and so lives in this coroutine's frame until it is done.
template <class T> QCoro::Task<> drop(QCoro::Task<T> task)
{
    co_await std::move(task);
}

} // namespace

// Takes the screens one after another in a single window: each page is added to the layout,
// pictured and deleted before the next comes. The order carries state along, as the download tab's
// folder record and the user id are used again by the folder page and by the deletion at the end.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("transfer-gallery");
    QDir().mkpath(out);
    Platform<DesktopAppearance>::set(std::make_shared<FakeDesktopAppearance>());
    QTemporaryDir dir;
    // Comes before the theme store and the database, as the store reads Settings::preferences()
    // each time it is asked.
    test::awaitTask(
        Settings::initAppData(dir.filePath(QStringLiteral("p.json")), std::make_shared<MemorySecureStore>()));
    test::awaitTask(MyI18n::loadTranslations());
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    DatabaseManager::instance().setFolder(dir.path());
    AppDatabase::initSqlDatabase();
    auto store = std::make_shared<ThemeServicePrefs>([] { return &Settings::preferences(); });
    test::awaitTask(store->init());
    auto controller = std::make_shared<ThemeController>(store);
    test::awaitTask(controller->loadAll());
    // The provider hands out the same controller that main holds, so a mode set here reaches
    // whatever watches the provider.
    ProviderContainer container({themeControllerProvider.overrideWith([controller](Ref &) { return controller; })});
    ProviderScope scope(container);
    // Works out the mode anew on each call, so it can serve the listener below and the first theme
    // alike.
    auto apply = [&] {
        const bool dark = ThemeApply::isDark(controller->themeMode());
        ThemeApply::apply(dark ? flexThemeDark(*controller) : flexThemeLight(*controller));
    };
    // Re-applies the theme when the controller reports a change, which is why the helpers below
    // just set the mode and run turn().
    auto sub = container.listen(themeControllerProvider, [&](const auto *, const auto &) { apply(); });
    controller->setThemeMode(ThemeMode::light);
    // Called by hand as well, so a theme is in place even if setting light changed nothing and the
    // listener stayed quiet.
    apply();

    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(560, 720);
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    setRootWindow(&window);
    installLoadingOverlay();
    User user;
    // The same id goes on the folder and child records stored later, so that they belong to the
    // current user.
    user.uid = QStringLiteral("10086421");
    container.notifier(userProvider).setState(user);
    window.show();

    // Takes the modals off from the top down; the loop ends because each dismiss() removes the
    // route that top() returned.
    auto closeModals = [&] {
        while (ModalRoute *r = ModalRoute::top(&window))
            r->dismiss();
        turn();
    };
    // Pictures the same widgets in both themes, so what is open has to repaint itself on the
    // change. It ends in light, the state the other steps start from. The name transfer-empty
    // gives transfer-empty-light.png and transfer-empty-dark.png.
    auto both = [&](const QString &name) {
        controller->setThemeMode(ThemeMode::light);
        turn();
        save(&window, out + QStringLiteral("/") + name + QStringLiteral("-light.png"));
        controller->setThemeMode(ThemeMode::dark);
        turn();
        save(&window, out + QStringLiteral("/") + name + QStringLiteral("-dark.png"));
        controller->setThemeMode(ThemeMode::light);
        turn();
    };

    // A sheet opened in each theme in turn (a sheet takes its surface from the theme it opens in).
    auto sheet = [&](const QString &name, const std::function<void()> &open) {
        for (const bool dark : {false, true}) {
            controller->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            turn();
            // The turn before this lets the new theme take hold, and the one after lets the sheet
            // appear. The callback runs once per theme, so it must be able to open its sheet
            // twice.
            open();
            turn();
            save(&window,
                 out + QStringLiteral("/") + name
                     + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
            // Closes the sheet before the next round; otherwise the dark one would open on top of
            // the light one.
            closeModals();
        }
        controller->setThemeMode(ThemeMode::light);
        turn();
    };

    // ---- the transfer tab ----
    auto *transfer = new TransferPage(&window);
    window.layout()->addWidget(transfer);
    turn();
    both(QStringLiteral("transfer-empty"));

    // A fixed time instead of the clock keeps the rows' dates the same from run to run. The
    // records subtract from it so that each row of a list gets its own time.
    const qint64 now = 1'700'000'000'000;
    // The three uploads share the file id -1 and are told apart by their local paths. 734'003'200
    // bytes are exactly 700 MiB.
    CloudFileData pre = makeRecord(-1, "家庭旅行 2023 夏天.mp4", now, 734'003'200, 40);
    pre.url = QStringLiteral("/home/u/家庭旅行.mp4");
    pre.status = int(FileStatus::upload);
    pre.operation = int(FileOperation::upload);
    pre.statusString = QStringLiteral("预处理中");
    CloudFileData running = makeRecord(-1, "报告-终稿.pdf", now - 1000, 5'242'880, 62);
    running.url = QStringLiteral("/home/u/report.pdf");
    running.status = int(FileStatus::upload);
    running.operation = int(FileOperation::upload);
    running.speed = 1'048'576;
    // The status stays at upload; the operation alone marks this row as failed.
    CloudFileData failed = makeRecord(-1, "photos.zip", now - 2000, 90'000'000, 12);
    failed.url = QStringLiteral("/home/u/photos.zip");
    failed.status = int(FileStatus::upload);
    failed.operation = int(FileOperation::fail);
    container.notifier(runingUploadTaskListStateNotifierProvider).setState({pre, running, failed});
    // An upload id with -1 as cloud download id makes this a finished upload; the three records
    // after it have a positive cloud download id.
    CloudFileData done = makeRecord(31, "合同扫描件.png", now - 5000, 2'400'000, 100);
    done.uploadId = 8;
    done.cloudDownloadId = -1;
    done.status = int(FileStatus::normal);
    done.star = 1;
    // 800'000'000 of 2'000'000'000 bytes is 40 percent, and 3'145'728 is 3 MiB.
    CloudFileData task = makeRecord(41, "Big.Buck.Bunny.1080p.mkv", now - 3000, 2'000'000'000, 800'000'000);
    task.cloudDownloadId = 5;
    task.status = 1;
    task.speed = 3'145'728;
    task.fid = QStringLiteral("fid-5");
    CloudFileData failedTask = makeRecord(42, "ubuntu-22.04.iso", now - 4000, 3'600'000'000, 0);
    failedTask.cloudDownloadId = 6;
    failedTask.status = 3;
    failedTask.fid = QStringLiteral("fid-6");
    // The finished case: its byte counts are equal, and the finish flag and the progress of 100
    // agree with them.
    CloudFileData folderTask = makeRecord(43, "Talk", now - 6000, 900'000, 900'000);
    folderTask.cloudDownloadId = 7;
    folderTask.status = 2;
    folderTask.isFinish = 1;
    folderTask.progress = 100;
    folderTask.isFolder = 1;
    folderTask.childLength = 12;
    folderTask.type = int(FileType::folder);
    folderTask.fid = QStringLiteral("fid-7");
    container.notifier(allTaskStateNotifierProvider)
        .setState({wrapTaskRecord(done), wrapTaskRecord(task), wrapTaskRecord(failedTask), wrapTaskRecord(folderTask)});
    turn();
    both(QStringLiteral("transfer-busy"));
    // The mode is switched on before rows are picked. Rows count from zero, so 1 and 3 are the
    // second and the fourth.
    transfer->selection()->setMode(true);
    transfer->selection()->toggle(1);
    transfer->selection()->toggle(3);
    // Needed because both() only runs turn(), which would catch the rows halfway through their
    // fade.
    settle();
    both(QStringLiteral("transfer-selection"));
    transfer->selection()->setMode(false);
    // Lets the fade back to plain rows end, as the page stays visible behind the sheets that
    // follow.
    settle();

    // Its sheets, and the file operation and recycle-bin sheets of the same rows.
    sheet(QStringLiteral("sheet-add-task"), [&] { spawn(drop(showBottomAddTaskDialog(transfer, nullptr))); });
    sheet(QStringLiteral("sheet-add-task-folder"),
          [&] { spawn(drop(showBottomAddTaskDialog(transfer, nullptr, true))); });
    sheet(QStringLiteral("sheet-upload-task"), [&] {
        // The dialog's task ends when the sheet closes, so it is spawned; waiting for it here
        // would never reach the picture.
        spawn(drop(showBottomUploadTaskEntityOperationDialog(transfer, wrapTaskRecord(done),
                                                             {UploadTaskOperation::download, UploadTaskOperation::star,
                                                              UploadTaskOperation::share, UploadTaskOperation::delete_},
                                                             nullptr)));
    });
    sheet(QStringLiteral("sheet-cloud-task-failed"),
          [&] { spawn(drop(showBottomCloudDownloadOperationDialog(transfer, CloudDownloadFile(failedTask)))); });
    AppUserConfig sharing;
    // Set before the file operation sheet opens, so that the sheet is built with sharing switched
    // on.
    sharing.openUserShare = true;
    container.notifier(appUserConfigProvider).setState(sharing);
    sheet(QStringLiteral("sheet-file-operation"), [&] {
        spawn(showBottomTaskEntityOperationDialog(transfer, wrapTaskRecord(done),
                                                  [](CloudFileOperationAction, std::any) {}));
    });
    sheet(QStringLiteral("sheet-recycle-bin"),
          [&] { spawn(drop(showBottomDirtyTaskEntityOperationDialog(transfer, wrapTaskRecord(done)))); });
    // Deleting the page also takes it out of the layout, which leaves the whole window to the next
    // one. Its sheets are closed by then, so none is left with a dead parent.
    delete transfer;

    // ---- the download tab ----
    auto *downloads = new MyDownloadPage(&window);
    window.layout()->addWidget(downloads);
    turn();
    both(QStringLiteral("download-empty"));
    // A quarter done: 300'000'000 of 1'200'000'000 bytes. The paused row below stands at three
    // quarters.
    CloudFileData film = makeRecord(51, "Sintel.2010.mkv", now, 1'200'000'000, 300'000'000);
    film.operation = int(FileOperation::download);
    film.speed = 2'500'000;
    film.type = int(FileType::video);
    film.status = int(FileStatus::download);
    CloudFileData paused = makeRecord(52, "算法导论.pdf", now - 1000, 40'000'000, 30'000'000);
    paused.operation = int(FileOperation::pause);
    paused.type = int(FileType::pdf);
    CloudFileData finished = makeRecord(53, "notes.txt", now - 2000, 4096, 4096);
    finished.operation = int(FileOperation::normal);
    finished.status = int(FileStatus::download);
    finished.star = 1; // a finished download shows no heart all the same
    // The folder's own length and byte count stay at 0; its figures come from the totals below,
    // matched by the id 54.
    CloudFileData folder = makeRecord(54, "Talk", now - 3000, 0, 0);
    folder.operation = int(FileOperation::download);
    folder.type = int(FileType::folder);
    folder.url = dir.filePath(QStringLiteral("Talk"));
    container.notifier(downloadCloudFileListStateNotifierProvider)
        .setState({DownloadCloudFile(film), DownloadCloudFile(paused), DownloadCloudFile(finished),
                   DownloadCloudFile(folder)});
    // The counts add up: one finished, one downloading and one queued make the three children.
    // 350'000 of 900'000 bytes is about 39 percent.
    CloudFileFolderStatusParameter totals;
    totals.folderId = 54;
    totals.childCount = 3;
    totals.finishedCount = 1;
    totals.downloadingCount = 1;
    totals.queueCount = 1;
    totals.totalLength = 900'000;
    totals.totalHas = 350'000;
    totals.totalSpeed = 120'000;
    container.notifier(cloudFileFolderStateParameter).setState({totals});
    container.notifier(downloadingNumberStateProvider).setState(1);
    turn();
    both(QStringLiteral("download-busy"));
    // The folder's four counters in red, as the preference asks.
    test::awaitTask(Settings::preferences().setBool(QStringLiteral("isShowCloudDownloadFolderDetailsIconKey"), true));
    // Writing the preference changes no row, so the views are told to repaint by hand.
    for (QAbstractItemView *view : downloads->findChildren<QAbstractItemView *>())
        view->viewport()->update();
    turn();
    both(QStringLiteral("download-folder-details"));
    // Put back so that the later pictures show the folder in its usual form.
    test::awaitTask(Settings::preferences().setBool(QStringLiteral("isShowCloudDownloadFolderDetailsIconKey"), false));
    // The delete question with its switch row.
    spawn(showCenterDoubleCustomeleteDialog(downloads, {}, Localization::i18n(QStringLiteral("isDeleteLocalFile")),
                                            Localization::plural(QStringLiteral("确定删除%d条下载任务吗?"), 2), true));
    turn();
    both(QStringLiteral("confirm-switch"));
    // This question was opened without sheet(), so it has to be closed here before the selection
    // is pictured.
    closeModals();
    downloads->selection()->setMode(true);
    downloads->selection()->toggle(0);
    settle();
    both(QStringLiteral("download-selection"));
    downloads->selection()->setMode(false);
    settle();
    sheet(QStringLiteral("sheet-download-paused"),
          [&] { spawn(showBottomDownloadOperationDialog(downloads, DownloadCloudFile(paused))); });
    sheet(QStringLiteral("sheet-download-running"),
          [&] { spawn(showBottomDownloadOperationDialog(downloads, DownloadCloudFile(film))); });
    delete downloads;

    // ---- a downloaded folder ----
    auto dao = container.read(cloudFileDaoProvider);
    folder.uid = user.uid;
    dao->insertUrl(folder);
    // Neither sorted nor in one case, so the order in the picture shows how the page sorts. The
    // last section uses the same titles again.
    const char *const titles[] = {"b.mp4", "B.txt", "a.mkv"};
    for (int i = 0; i < 3; ++i) {
        // One child per state: b.mp4 is queued with 0 bytes, B.txt is complete with 300'000, and
        // a.mkv is downloading with 200'000.
        CloudFileData c = makeRecord(60 + i, titles[i], now, 300'000, i == 1 ? 300'000 : 100'000 * i);
        // Must equal the folder's file id, 54, for the child to belong to it.
        c.folderId = 54;
        c.uid = user.uid;
        c.status = int(FileStatus::download);
        c.operation = int(i == 1 ? FileOperation::normal : i == 0 ? FileOperation::queue : FileOperation::download);
        c.url = folder.url + QStringLiteral("/") + QString::fromUtf8(titles[i]);
        dao->insertUrl(c);
    }
    // Built after the inserts, so the children are there when the page first loads.
    auto *page = new MyDownloadChildFolder(DownloadCloudFile(folder), &window);
    window.layout()->addWidget(page);
    turn();
    both(QStringLiteral("download-folder"));
    delete page;

    // ---- the link page ----
    auto *link = new AddCloudDownloadPage(7, QStringLiteral("云下载"), QString(), &window);
    window.layout()->addWidget(link);
    turn();
    both(QStringLiteral("add-cloud-download"));
    delete link;

    // ---- file rows: a system entry over the shared list, one row selected, one focused ----
    auto *files = new QWidget(&window);
    auto *column = new QVBoxLayout(files);
    column->setContentsMargins(0, 0, 0, 0);
    CloudFileData system = makeRecord(70, "系统更新说明.txt", now, 12'000, 0);
    system.type = int(FileType::txt);
    system.level = int(FileLevel::system);
    column->addWidget(new SystemFileWidget(makeFolderHandle(system), files));
    // The model and the selection are locals that the list uses by pointer. The list is deleted
    // with files further down, before either goes out of scope.
    CloudFileListModel model;
    QList<CloudFileRow> rows;
    const char *const names[] = {"我的文档", "海边日落 2024 夏天 长曝光合集.mp4", "合同.pdf", "notes.txt"};
    // Pairs with names by index; keep both arrays the same length and in the same order.
    const FileType types[] = {FileType::folder, FileType::video, FileType::pdf, FileType::txt};
    for (int i = 0; i < 4; ++i) {
        // The size grows with the index, so the folder at 0 gets no length and the last file gets
        // 7'200'000 bytes.
        CloudFileData f = makeRecord(80 + i, names[i], now - i * 1000, 2'400'000 * i, 0);
        f.type = int(types[i]);
        f.level = int(FileLevel::user);
        f.star = i == 2;
        rows << std::make_shared<const CloudFileData>(f);
    }
    // The rows have to be in the model before one can be made current or toggled.
    model.setRows(rows);
    CloudFileSelection selection(&model);
    auto *list = new CloudFileList(&model, &selection, files);
    list->setOnMore([](CloudFileRow, QPoint) { });
    column->addWidget(list, 1);
    window.layout()->addWidget(files);
    turn();
    list->view()->setFocus();
    list->view()->setCurrentIndex(model.index(1));
    turn();
    both(QStringLiteral("file-rows"));
    selection.setMode(true);
    // Row 2 is selected while row 1 stays current, so the picture has both marks on different
    // rows.
    selection.toggle(2);
    settle();
    both(QStringLiteral("file-rows-selection"));
    delete files;
    // Deleting several of its rows, in each theme: all selected, the question, the one overlay
    // while they go, and the page afterwards.
    LoadingOverlayWidget &overlay = installLoadingOverlay();
    // Each theme gets its own rows and its own page, because the deletion uses them up.
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QString suffix = mode == ThemeMode::light ? QStringLiteral("-light.png") : QStringLiteral("-dark.png");
        controller->setThemeMode(mode);
        for (int i = 0; i < 3; ++i) {
            // The ids 70 to 72 keep clear of 60 to 62, stored earlier under the same folder.
            CloudFileData c = makeRecord(70 + i, titles[i], now, 300'000, 300'000);
            c.folderId = 54;
            c.uid = user.uid;
            c.status = int(FileStatus::download);
            c.operation = int(FileOperation::normal);
            // The index at the end keeps each path apart from the ones stored before: the first
            // child ends in b.mp40 where the earlier one ended in b.mp4.
            c.url = folder.url + QStringLiteral("/") + QString::fromUtf8(titles[i]) + QString::number(i);
            dao->insertUrl(c);
        }
        page = new MyDownloadChildFolder(DownloadCloudFile(folder), &window);
        window.layout()->addWidget(page);
        turn();
        // Enters selection through a long press on the first row, and the next line then extends
        // it to all rows.
        page->list()->longPressRow(0);
        page->selection()->setSelectAll(true);
        settle();
        save(&window, out + QStringLiteral("/download-folder-selecting") + suffix);
        // The selected rows are read now, while the handler waits for the answer to its question;
        // hence the spawn.
        spawn(page->onSelection(page->selection()->selectedRows(), SelectionOperation::delete_));
        turn();
        settle();
        save(&window, out + QStringLiteral("/download-folder-delete-question") + suffix);
        QPushButton *ok = nullptr;
        // findChildren also returns hidden buttons, so visibility decides, and the last visible
        // one with that name wins.
        for (auto *b : window.findChildren<QPushButton *>(QStringLiteral("okButton")))
            if (b->isVisible())
                ok = b;
        // With no question on screen the rest can't be pictured, so the run ends with a failing
        // exit code. The page is a child of the window and goes with it.
        if (!ok)
            return 1;
        ok->click();
        // The overlay comes up on the loop's next turn and the rows go on the one after.
        for (int i = 0; i < 50 && !overlay.isShowing(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Taken at once, with no turn() or settle() before it: either would let the deletion run
        // on and the overlay could be gone.
        save(&window, out + QStringLiteral("/download-folder-deleting") + suffix);
        // Gives the deletion and the overlay's closing time to end, so the next picture shows the
        // page as it is left.
        settle();
        save(&window, out + QStringLiteral("/download-folder-deleted") + suffix);
        delete page;
    }
    return 0;
}
