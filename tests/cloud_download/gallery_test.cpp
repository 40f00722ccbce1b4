// Pictures of the cloud download screens for a person to look at: run with QV_SHOTS=<folder>
// under xvfb-run. Without it, nothing runs.
#include "cloud_download_fixture.h"

#include "framework/async.h"
#include "router/mobile_router.h"
#include "ui/dialogs/select_cloud_download_list_dialog.h"
#include "ui/transfer/add_cloud_download_page.h"
#include "ui/transfer/cloud_download_interceptors.h"
#include "ui/transfer/stream_cloud_file_child_page.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace qv::test {
namespace {

// Walks one window through the link page, its pick sheet, the clipboard question and a task's
// folder page, saving a named picture at each stop. Nothing compares the pictures: the assertions
// only make sure a screen is up before it is drawn. All stops share one router, window and
// hand-driven clock, so each of the first stops closes what it opened before the next begins. The
// folder page needs a task with children, so its rows are written straight into the service's
// database.
class CloudDownloadGallery : public CloudDownloadTest
{
};

TEST_F(CloudDownloadGallery, Screens)
{
    // True for an unset variable and for one set to nothing, so both skip the test.
    if (qEnvironmentVariableIsEmpty("QV_SHOTS"))
        GTEST_SKIP() << "QV_SHOTS names the folder for the pictures";
    spawn(router->push(MobileRouter::addCloudDownload(mainFolder, QStringLiteral("我的云下载"), QString())));
    AddCloudDownloadPage *page = nullptr;
    // The push was only spawned, so the page is polled for. The lambda also fills in the page
    // pointer, and it asks for the field because the next steps use it.
    ASSERT_TRUE(waitFor([&] { return (page = shown<AddCloudDownloadPage>()) && page->field(); }));
    clock.advance(std::chrono::seconds(1));
    shot("link-page-empty");
    page->field()->setPlainText(
        QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Holiday.Trip.2026"));
    shot("link-page-filled");
    page->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
    _ShowBottomSelectCloudDownloadListDIalog *sheet = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (sheet = window->findChild<_ShowBottomSelectCloudDownloadListDIalog *>()) != nullptr; }));
    clock.advance(std::chrono::seconds(1));
    shot("pick-sheet-preselected");
    sheet->findChild<QPushButton *>(QStringLiteral("allButton"))->click();
    shot("pick-sheet-all");
    sheet->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    clock.advance(std::chrono::seconds(1));
    // The sheet was cancelled first. The page goes next, and its pending deletion is run so the
    // question is drawn without it.
    router->pop();
    flushDeletes();

    DialogOptions options;
    options.message = Localization::i18n(QStringLiteral("checkCloudDownloadLink"));
    options.okLabel = Localization::i18n(QStringLiteral("GoCloudDownload"));
    options.cancelLabel = Localization::i18n(QStringLiteral("cancel"));
    // Window and options are parameters, not captures: a coroutine copies its parameters into its
    // own frame, while captures would die with the temporary lambda while the dialog is still
    // waiting.
    spawn([](QWidget *w, DialogOptions o) -> QCoro::Task<> { co_await showOkCancelAlertDialog(w, o); }(window.get(),
                                                                                                       options));
    clock.advance(std::chrono::seconds(1));
    shot("clipboard-question");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    clock.advance(std::chrono::seconds(1));
    turn();

    CloudFileData d;
    d.cloudDownloadId = 0;
    d.title = QStringLiteral("Holiday.Trip.2026");
    d.isFolder = 1;
    d.isFinish = 1;
    qint64 folderTask = 0;
    // The folder row goes in first because the children store its new row id as parent_task.
    service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral(
                   "INSERT INTO dev_tasks (kind, owner, fid, title, is_folder, child_length, progress, status, "
                   "is_finish, create_time) VALUES ('cloud', %1, 'cd_top', 'Holiday.Trip.2026', 1, 4, 100, 2, 1, 1)")
                   .arg(demoId));
        folderTask = q.lastInsertId().toLongLong();
        const char *names[] = {"Holiday.Trip.2026.mkv", "Holiday.Trip.2026.srt", "readme.txt", "extras.mp4"};
        // Each shift halves the length: 734003200, 367001600, 183500800, 91750400. Row 3 alone is
        // unfinished, at 42 percent, so the picture shows both states.
        for (int i = 0; i < 4; ++i)
            q.exec(
                QStringLiteral("INSERT INTO dev_tasks (kind, owner, parent_task, fid, title, length, progress, status, "
                               "is_finish, create_time) VALUES ('cloud', %1, %2, 'cd_c%3', '%4', %5, %6, %7, %8, 1)")
                    .arg(demoId)
                    .arg(folderTask)
                    .arg(i)
                    .arg(QString::fromUtf8(names[i]))
                    .arg(qint64(734003200) >> i)
                    .arg(i == 3 ? 42 : 100)
                    .arg(i == 3 ? 1 : 2)
                    .arg(i == 3 ? 0 : 1));
    });
    // Replaces the 0 set above, and must come before the push, which copies d.
    d.cloudDownloadId = folderTask;
    spawn(router->push(QStringLiteral("/file/streamFolderChild"), std::make_shared<CloudDownloadFile>(d)));
    StreamCloudFileChildPage *folder = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (folder = shown<StreamCloudFileChildPage>()) && folder->model()->rowCount() == 4; }));
    clock.advance(std::chrono::seconds(1));
    shot("task-folder");
    folder->longPressRow(0);
    folder->tapRow(2);
    shot("task-folder-selection");
}

} // namespace
} // namespace qv::test
