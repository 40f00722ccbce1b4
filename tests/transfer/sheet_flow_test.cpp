// From a file row to bytes on disk, on widgets: the row's operation sheet (or a folder page's
// selection header) hands files off, the hand-off makes their records one a fake second, the
// pump starts them on the engine, the poll sees them finish with the service's SHA-1; a tap on
// a finished row then gives its path to the desktop's opener (a fake that launches nothing).
#include "transfer_fixture.h"

#include "download/download_hand_off.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/overlay_layer.h"
#include "platform/desktop_services.h"
#include "platform/local_file_opener.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/file/folder_pages.h"
#include "ui/open_file/open_cloud_file_executor.h"

#include <QAbstractButton>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

using namespace qv;
using namespace qv::test;

namespace {

// Widgets, the fake opener and the engine meet here. A test clicks real buttons and then drives
// the fake clock itself through finish, so nothing is transferred behind its back between two
// steps.
class SheetFlowTest : public TransferTest
{
protected:
    // The base fixture comes first because the scope needs its container, and the window is made
    // the root before the loading overlay is installed.
    void SetUp() override
    {
        TransferTest::SetUp();
        scope = std::make_unique<ProviderScope>(*container);
        opener = std::make_shared<FakeLocalFileOpener>();
        Platform<LocalFileOpener>::set(opener);
        window = std::make_unique<QWidget>();
        window->resize(420, 760);
        window->show();
        setRootWindow(window.get());
        installLoadingOverlay();
        components(); // the pump, as the rail starts it
    }
    // The window and the pages in it go first, while the scope and the container they read from
    // still exist. Events already posted are delivered before the fake opener and the scope are
    // taken away.
    void TearDown() override
    {
        window.reset();
        setRootWindow(nullptr);
        QCoreApplication::processEvents();
        Platform<LocalFileOpener>::set(nullptr);
        scope.reset();
        TransferTest::TearDown();
    }

    static CloudFileRef rowOf(const DownloadMustParameter &grant)
    {
        // The row is a const copy of the record in the grant, so the widgets share ownership of it
        // and don't depend on the grant's lifetime.
        return std::make_shared<const CloudFileData>(*grant.data);
    }
    // Fake seconds until every file has its finished record, the poll running as the rail's does.
    bool finish(const QList<qint64> &ids, int limitMs = 60000)
    {
        return waitFor(
            [&] {
                // The clock moves and the refresh runs on each pass of the wait; the limit is in
                // the wait's own milliseconds, not in fake seconds.
                tick();
                refresh();
                for (const qint64 id : ids) {
                    const auto r = dao()->findByCloudFileId(id);
                    // A record that doesn't exist yet counts as unfinished, so finish can be
                    // called before the hand-off has written anything.
                    if (!r || FileOperation(r->operation) != FileOperation::normal)
                        return false;
                }
                return true;
            },
            limitMs);
    }

    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<FakeLocalFileOpener> opener;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(SheetFlowTest, DownloadFromTheRowSheetThenOpenIt)
{
    const auto grant = makeCloudFile("季度报告.pdf", 700 * 1024 + 11);
    const CloudFileRef file = rowOf(grant);
    // The dialog's task is spawned, not awaited: the test has to go on and click inside the sheet
    // while that task is still pending.
    spawn(showBottomTaskEntityOperationDialog(window.get(), file, {}));
    _ShowBottomTaskEntityOperationDialog *sheet = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (sheet = window->findChild<_ShowBottomTaskEntityOperationDialog *>()) != nullptr; }));
    auto *download = sheet->findChild<QAbstractButton *>(QStringLiteral("downloadRow"));
    ASSERT_TRUE(download && download->isVisibleTo(sheet));
    // The sheet may be hidden or deleted when it closes. The guarded pointer turns null on
    // deletion, so the wait below accepts both and doesn't touch a dead widget.
    QPointer<QWidget> shown(sheet);
    download->click();
    ASSERT_TRUE(waitFor([&] { return !shown || !shown->isVisible(); }, 15000)) << "the sheet closes";
    // No fake second has passed since the click, so the file is still waiting to be made into a
    // record.
    EXPECT_EQ(container->read(awaitCreateDownloadTaskProvider).size(), 1);

    ASSERT_TRUE(finish({file->getFileId()})) << toasts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(toasts.contains(QStringLiteral("云文件【季度报告.pdf】添加成功")));
    const CloudFileData done = row(file->getFileId());
    EXPECT_EQ(done.url, downloads + QStringLiteral("/季度报告.pdf"));
    EXPECT_EQ(sha1Of(readAll(done.url)), grant.data->sha1);

    // Its row tapped again: the finished copy goes to the desktop.
    auto openFile = container->read(openCloudFileExecutorProvider);
    awaitTask(openFile->openFile(window.get(), file));
    EXPECT_EQ(opener->opened, QStringList{done.url});
}

TEST_F(SheetFlowTest, TwoFilesFromAFolderPageHeaderDownloadAndOpen)
{
    qint64 folderId = 0;
    // The folder row is written straight into the service's database, because the files made next
    // need its id as their parent.
    service().withDb([&](QSqlDatabase &db) {
        dev::FileRow f = dev::newFile(demoId, dev::FolderRef{0, 0, demoId, std::string()}, "资料", 0);
        f.isFolder = true;
        f.type = 8;
        folderId = dev::insertFile(db, f);
    });
    const auto a = makeCloudFile("a-notes.txt", 180 * 1024 + 3, folderId);
    const auto b = makeCloudFile("b-slides.pdf", 420 * 1024 + 5, folderId);
    CloudFileData folder;
    folder.fileId = folderId;
    folder.title = QStringLiteral("资料");
    folder.type = qint64(FileType::folder);
    folder.status = qint64(FileStatus::normal);
    folder.level = qint64(FileLevel::user);
    auto *page = new CloudFileChildPage(makeFolderHandle(folder), window.get());
    page->resize(window->size());
    page->show();
    // Both files must be listed before select-all, which would otherwise pick fewer than two.
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 2; }));

    page->selection()->setMode(true);
    page->selection()->setSelectAll(true);
    QToolButton *download = page->selectionHeader()->button(SelectionOperation::download);
    ASSERT_TRUE(download);
    toasts.clear();
    download->click();
    // The clock stands still during this wait, so both hand-offs can be seen waiting together
    // before finish lets them become records.
    ASSERT_TRUE(waitFor([&] { return container->read(awaitCreateDownloadTaskProvider).size() == 2; }));

    ASSERT_TRUE(finish({a.data->fileId, b.data->fileId}));
    EXPECT_TRUE(toasts.contains(QStringLiteral("云文件【a-notes.txt】添加成功")));
    EXPECT_TRUE(toasts.contains(QStringLiteral("云文件【b-slides.pdf】添加成功")));
    for (const auto *g : {&a, &b}) {
        const CloudFileData done = row(g->data->fileId);
        EXPECT_EQ(done.url, downloads + QLatin1Char('/') + g->data->title) << "no parent folder from the routed page";
        EXPECT_EQ(sha1Of(readAll(done.url)), g->data->sha1);
    }

    // A tap on a finished row: the opener gets its local path.
    int at = -1;
    // The row is found by its file id, so the test doesn't depend on how the page sorts. If it
    // isn't there, at stays -1 and the assertion stops before the tap.
    for (int i = 0; i < page->model()->rowCount(); ++i)
        if (page->model()->rowAt(i)->getFileId() == b.data->fileId)
            at = i;
    ASSERT_GE(at, 0);
    // Multi-selection ends first, as this tap is meant to open the file.
    page->selection()->setMode(false);
    page->list()->tapRow(at);
    ASSERT_TRUE(waitFor([&] { return !opener->opened.isEmpty(); }));
    EXPECT_EQ(opener->opened, QStringList{row(b.data->fileId).url});
}

// A local file dropped on a folder page is uploaded through the engine, confirmed, and listed
// when the folder is opened again.
TEST_F(SheetFlowTest, AFileDroppedOnAFolderPageIsUploadedAndListed)
{
    qint64 folderId = 0;
    service().withDb([&](QSqlDatabase &db) {
        dev::FileRow f = dev::newFile(demoId, dev::FolderRef{0, 0, demoId, std::string()}, "收件箱", 0);
        f.isFolder = true;
        f.type = 8;
        folderId = dev::insertFile(db, f);
    });
    CloudFileData folder;
    folder.fileId = folderId;
    folder.title = QStringLiteral("收件箱");
    folder.type = qint64(FileType::folder);
    folder.status = qint64(FileStatus::normal);
    folder.level = qint64(FileLevel::user);
    const FolderHandle handle = makeFolderHandle(folder);
    // Each call builds a new page on the same handle, so the second one has to fetch the listing
    // again and can't show rows kept by the first.
    auto open = [&] {
        auto *page = new CloudFileChildsPage(handle, window.get());
        page->resize(window->size());
        page->show();
        return page;
    };
    QByteArray bytes(200 * 1024 + 9, Qt::Uninitialized);
    // The array was created uninitialized, so each byte must be set. The pattern starts 7, 38, 69
    // and is the same on each run.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + 7);
    const QString path = root + QStringLiteral("/拖入的文件.bin");
    {
        // The inner scope closes the file, and with that flushes it, before the page is given its
        // path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    QPointer<CloudFileChildsPage> page = open();
    ASSERT_TRUE(waitFor([&] { return page->shownState() != 0; }));
    awaitTask(page->dropFiles({QUrl::fromLocalFile(path)}));
    ASSERT_TRUE(dao()->findByUrl(path)) << "the drop made an upload record";
    // The upload record is looked up by its local path. It exists right after the drop and its
    // disappearance is the sign of success, so the check for its presence has to come before this
    // wait.
    ASSERT_TRUE(waitFor([&] {
        tick();
        refresh();
        return !dao()->findByUrl(path); // confirmed: the record goes
    }));
    delete page;

    page = open();
    ASSERT_TRUE(waitFor(
        [&] {
            for (int i = 0; i < page->model()->rowCount(); ++i)
                if (page->model()->rowAt(i)->getFileTitle() == QStringLiteral("拖入的文件.bin"))
                    return true;
            return false;
        },
        15000));
    // Zero stands for "not found" and can't equal the expected 200 * 1024 + 9 = 204809 bytes.
    qint64 listed = 0;
    for (int i = 0; i < page->model()->rowCount(); ++i)
        if (page->model()->rowAt(i)->getFileTitle() == QStringLiteral("拖入的文件.bin"))
            listed = page->model()->rowAt(i)->getFileLength();
    EXPECT_EQ(listed, bytes.size());
}
