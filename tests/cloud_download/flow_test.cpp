// The pieces in a row, in process against devservice: a magnet link copied elsewhere is offered,
// accepted, its two small files picked and created as a folder task, the service finishes it,
// and the task's folder page lists both children finished.
#include "cloud_download_fixture.h"

#include "framework/async.h"
#include "ui/dialogs/select_cloud_download_list_dialog.h"
#include "ui/home/share_clipboard.h"
#include "ui/transfer/add_cloud_download_page.h"
#include "ui/transfer/cloud_download_interceptors.h"
#include "ui/transfer/stream_cloud_file_child_page.h"
#include "ui/transfer/transfer_view_model.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>

namespace qv::test {
namespace {

// Runs the whole path from a copied link to the finished folder page through the real providers,
// pages and service; only the answer to the link question is put in by the test. Each step is
// started and then waited for by what it leaves visible: a page, a sheet, an emptied field. The
// fake clock must be moved by hand for the page to close.
class CloudDownloadFlow : public CloudDownloadTest
{
protected:
    // The link question answers linkAnswer once a test sets it; the alert asks until then.
    std::vector<Override> moreOverrides() override
    {
        // The lambda looks at linkAnswer when the question is asked. The override itself is made
        // in SetUp, before the test body can set an answer.
        return {linkQuestionSeam.overrideWithValue([this](QWidget *context, DialogOptions options) {
            return linkAnswer ? answered(*linkAnswer) : showOkCancelAlertDialog(context, std::move(options));
        })};
    }
    // Takes the answer by value, so the coroutine keeps its own copy.
    static QCoro::Task<OkCancelResult> answered(OkCancelResult answer) { co_return answer; }
    std::optional<OkCancelResult> linkAnswer;
};

TEST_F(CloudDownloadFlow, ClipboardLinkToFinishedFolderTask)
{
    CloudFileData main;
    main.fileId = mainFolder;
    main.level = 3;
    DataConfig::instance().mainCloudDownloadFolder = std::make_shared<FolderCloudFile>(main);
    // Set before the listener starts; otherwise the real alert would open and wait for a click
    // that never comes.
    linkAnswer = OkCancelResult::ok;

    clipboard->value = QStringLiteral("magnet:?xt=urn:btih:89abcdef0123456789abcdef0123456789abcdef&dn=Two");
    // Spawned, not awaited: the test has to press the buttons the flow goes on to show.
    spawn(c().read(shareClipboardProvider)->listenerClipboard(window.get()));
    AddCloudDownloadPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = shown<AddCloudDownloadPage>()) && page->field(); }));
    page->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
    _ShowBottomSelectCloudDownloadListDIalog *sheet = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (sheet = window->findChild<_ShowBottomSelectCloudDownloadListDIalog *>()) != nullptr; }));
    // Two.mkv is preselected; the two small files are wanted instead.
    sheet->model()->toggle(0);
    // Toggling turns row 0 off and rows 1 and 2 on, which leaves Two.srt and readme.txt.
    sheet->model()->toggle(1);
    sheet->model()->toggle(2);
    sheet->findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    ASSERT_TRUE(waitFor([&] { return page->field()->toPlainText().isEmpty(); }));
    // Comes after the field has emptied, the sign that the pick went through.
    clock.advance(AddCloudDownloadPage::kCloseAfterPick);
    flushDeletes();
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    EXPECT_TRUE(clipboard->value.isEmpty());

    qint64 taskId = 0;
    QString fid;
    service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // The title is the link's dn value, and is_folder keeps the children out.
        q.exec(QStringLiteral("SELECT id, fid FROM dev_tasks WHERE is_folder = 1 AND title = 'Two'"));
        if (q.next()) {
            taskId = q.value(0).toLongLong();
            fid = q.value(1).toString();
        }
    });
    // An id still at 0 means the query found no row.
    ASSERT_GT(taskId, 0);
    auto transfers = c().read(transferViewModelProvider);
    for (int i = 0; i < 6; ++i)
        awaitTask(transfers->cloudDownloadOperation({fid}, 0));

    CloudFileData task;
    task.cloudDownloadId = taskId;
    task.title = QStringLiteral("Two");
    task.isFolder = 1;
    spawn(router->push(QStringLiteral("/file/streamFolderChild"), std::make_shared<CloudDownloadFile>(task)));
    StreamCloudFileChildPage *folder = nullptr;
    // Exactly two rows also shows that the file switched off in the sheet got no task.
    ASSERT_TRUE(
        waitFor([&] { return (folder = shown<StreamCloudFileChildPage>()) && folder->model()->rowCount() == 2; }));
    QStringList titles;
    for (const auto &r : folder->model()->rows()) {
        titles << r->getFileTitle();
        EXPECT_TRUE(cloudDownloadOf(r).isFinish()) << r->getFileTitle().toStdString();
    }
    // Capitals sort first: T is 84 and r is 114, so Two.srt precedes readme.txt.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Two.srt"), QStringLiteral("readme.txt")}));
}

} // namespace
} // namespace qv::test
