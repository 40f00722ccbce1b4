// Cloud download tasks in the whole program, driven by clicks: the transfer tab's "+" leads to the
// link page, a pasted magnet link lists its files in the pick sheet, the picked files become a
// folder task that finishes on the rail's clock, and its folder page hands a child to the real
// engine. A link copied to the X clipboard is offered when the window comes back to the front; a
// torrent picked on the link page or dropped on the transfer tab fills the link page.
#include "window_run.h"
#include "settle.h"

#include "dev_tasks.h"

#include "data/cloud_file_wrappers.h"
#include "framework/app_lifecycle.h"
#include "framework/clock.h"
#include "framework/ui/modal_route.h"
#include "http/app_http.h"
#include "http/http_client_provider.h"
#include "platform/desktop_services.h"
#include "router/go_router.h"
#include "ui/dialogs/select_cloud_download_list_dialog.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/transfer/add_cloud_download_page.h"
#include "ui/transfer/stream_cloud_file_child_page.h"
#include "ui/transfer/transfer_page.h"
#include "theme/theme_controller.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kMagnet = QStringLiteral("magnet:?xt=urn:btih:00112233445566778899aabbccddeeff00112233&dn=Two");

// A v1 torrent of one small file, and the magnet link of its info hash.
const QByteArray kInfo = QByteArrayLiteral("d6:lengthi1e4:name5:a.txt12:piece lengthi16384e6:pieces20:")
    + QByteArray(20, 'x') + QByteArrayLiteral("e");
QString torrentMagnet()
{
    return QStringLiteral("magnet:?xt=urn:btih:")
        + QString::fromLatin1(QCryptographicHash::hash(kInfo, QCryptographicHash::Sha1).toHex());
}

// The program's clock, set before the program starts and restored after it is gone: a base listed
// before SignedInWindow is made before its run and outlives it.
struct FakeClockBase {
    FakeClock clock;
    ClockOverride useClock{clock};
};

class CloudTaskWindow : protected FakeClockBase, public SignedInWindow
{
protected:
    void TearDown() override { Platform<FilePicker>::set(nullptr); }

    // Moves the program's clock half a second at a time (the rail's tick, the download hand-off and
    // the engine's progress reports run on it) until done holds. Each step waits until the client
    // is at rest, so a busy machine only makes the steps slower. clockSeconds bounds the program's
    // time where the test asks what happens within it; the real-time limit only ends a hung run.
    bool tickUntil(const std::function<bool()> &done, std::optional<int> clockSeconds = std::nullopt)
    {
        const QDeadlineTimer deadline(180000);
        AppHttp &http = *run.container().read(httpClientProvider);
        for (int step = 0; !done(); ++step) {
            if (deadline.hasExpired() || (clockSeconds && step >= *clockSeconds * 2))
                return false;
            clock.advance(std::chrono::milliseconds(500));
            if (!settle(http, nullptr, int(deadline.remainingTime())))
                return done();
            QTest::qWait(20);
        }
        return true;
    }
    template <class W> W *top() { return run.shown<W>(); }
    QPlainTextEdit *field() { return run.shown<QPlainTextEdit>(QStringLiteral("linkField")); }
    bool onLinkPage() { return run.router().location().startsWith(QStringLiteral("/addCloudDownload")); }
    void openTransferTab()
    {
        run.click(run.shown<QToolButton>(QStringLiteral("tab_transfer")));
        ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/myTransfer"); }));
        ASSERT_TRUE(WindowRun::waitFor([&] { return top<TransferPage>() != nullptr; }));
    }
    // A row's centre in a list view, scrolled to first.
    static QPoint rowCentre(QListView *view, int row)
    {
        const QModelIndex i = view->model()->index(row, 0);
        view->scrollTo(i);
        return view->visualRect(i).center();
    }
};

TEST_F(CloudTaskWindow, MagnetLinkToPickedFolderTaskAndAChildDownloaded)
{
    openTransferTab();
    QToolButton *plus = nullptr;
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return (plus = run.shown<QToolButton>(QStringLiteral("addTask"))) != nullptr; }));
    run.click(plus);
    QPushButton *entry = nullptr;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return (entry = run.shown<QPushButton>(QStringLiteral("cloudDownload"))) != nullptr; }));
    run.click(entry);
    ASSERT_TRUE(WindowRun::waitFor([&] { return onLinkPage() && field() != nullptr; }));
    EXPECT_TRUE(field()->toPlainText().isEmpty());
    run.screenshot(QStringLiteral("cloud_link_page_empty"));

    // Pasted from the clipboard, as a user does.
    QGuiApplication::clipboard()->setText(kMagnet);
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(field()->toPlainText(), kMagnet);
    run.screenshot(QStringLiteral("cloud_link_page_filled"));

    run.click(run.shown<QPushButton>(QStringLiteral("createButton")));
    _ShowBottomSelectCloudDownloadListDIalog *sheet = nullptr;
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return (sheet = top<_ShowBottomSelectCloudDownloadListDIalog>()) != nullptr; }));
    CloudDownloadPickModel *pick = sheet->model();
    ASSERT_EQ(pick->rowCount(), 3);
    EXPECT_EQ(pick->items().at(0).fname, QStringLiteral("Two.mkv"));
    EXPECT_EQ(pick->selectedIndexes(), QList<qint64>{0}) << "the video is preselected";
    WindowRun::waitFor([&] { return sheet->list()->isVisible() && sheet->list()->height() > 100; }, 2000);
    run.screenshot(QStringLiteral("cloud_pick_sheet"));

    QPushButton *all = sheet->findChild<QPushButton *>(QStringLiteral("allButton"));
    run.click(all);
    EXPECT_EQ(pick->selectedIndexes(), (QList<qint64>{0, 1, 2}));
    run.screenshot(QStringLiteral("cloud_pick_sheet_all"));
    run.click(all);
    EXPECT_TRUE(pick->selectedIndexes().isEmpty()) << "全选 again empties the selection";
    // The two small files, the readme first: the order picked is the order sent.
    QListView *list = sheet->list();
    run.click(list->viewport(), rowCentre(list, 2));
    run.click(list->viewport(), rowCentre(list, 1));
    EXPECT_EQ(pick->selectedIndexes(), (QList<qint64>{2, 1}));
    QPointer<QWidget> sheetGone(sheet);
    run.click(sheet->findChild<QPushButton *>(QStringLiteral("downloadButton")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return !run.service().requestsTo("/cloudFile/cloudDownload").empty(); }));
    EXPECT_EQ(run.service().requestsTo("/cloudFile/cloudDownload").back().json()["indexs"], dev::Json({2, 1}));
    // The sheet closes once the service has made the folder task of the two picked files.
    ASSERT_TRUE(WindowRun::waitFor([&] { return sheetGone.isNull() || !sheetGone->isVisible(); }));
    int picked = 0;
    run.service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT child_length FROM dev_tasks WHERE title = 'Two' AND is_folder = 1"));
        if (q.next())
            picked = q.value(0).toInt();
    });
    EXPECT_EQ(picked, 2);
    // Back on the transfer tab: the page closes itself on the clock, or the rail's tab leads there
    // (the page's closing, field and clipboard are checked offscreen).
    if (!tickUntil([&] { return run.router().location() == QStringLiteral("/myTransfer"); }, 10))
        openTransferTab();
    ASSERT_EQ(run.router().location(), QStringLiteral("/myTransfer"));

    // The task is listed and finishes as the rail's tick refreshes it.
    TransferPage *transfers = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (transfers = top<TransferPage>()) != nullptr; }));
    const auto taskRow = [&]() -> int {
        for (int i = 0; i < transfers->model()->rowCount(); ++i)
            if (transfers->model()->rowAt(i)->getFileTitle() == QStringLiteral("Two"))
                return i;
        return -1;
    };
    ASSERT_TRUE(WindowRun::waitFor([&] { return taskRow() >= 0; }));
    // While the tab is shown the rail's tick has the service move the task on; once the service
    // has finished it, a pull of the list shows it finished.
    const auto finishedOnService = [&] {
        bool done = false;
        run.service().withDb([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT is_finish FROM dev_tasks WHERE title = 'Two' AND is_folder = 1"));
            done = q.next() && q.value(0).toInt() == 1;
        });
        return done;
    };
    ASSERT_TRUE(tickUntil(finishedOnService)) << "the task did not finish on the rail's clock";
    transfers->list()->pull()->startRefresh();
    ASSERT_TRUE(tickUntil([&] {
        const int r = taskRow();
        return r >= 0 && static_cast<const CloudDownloadFile &>(*transfers->model()->rowAt(r)).isFinish();
    }));

    QListView *tasks = transfers->list()->view();
    run.click(tasks->viewport(), rowCentre(tasks, taskRow()));
    StreamCloudFileChildPage *folder = nullptr;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return (folder = top<StreamCloudFileChildPage>()) != nullptr && folder->model()->rowCount() == 2; }));
    QStringList titles;
    for (const auto &r : folder->model()->rows()) {
        titles << r->getFileTitle();
        EXPECT_TRUE(cloudDownloadOf(r).isFinish());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Two.srt"), QStringLiteral("readme.txt")}));
    run.screenshot(QStringLiteral("cloud_task_folder"));

    // A long press (Ctrl+click) selects the subtitle; the bar's download hands it to the engine.
    QListView *children = folder->view();
    QTest::mouseClick(children->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(children, 0));
    ASSERT_TRUE(WindowRun::waitFor([&] { return folder->selection()->mode(); }));
    run.screenshots(QStringLiteral("cloud_task_folder_selection"));
    QToolButton *download = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        return (download = folder->selectionHeader()->button(SelectionOperation::download)) != nullptr
            && download->isVisible();
    }));
    run.click(download);

    qint64 length = 0;
    QString sha1;
    run.service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT length FROM dev_files WHERE title = 'Two.srt' AND is_folder = 0"));
        if (q.next())
            length = q.value(0).toLongLong();
    });
    ASSERT_GT(length, 0);
    // The folder task's name is the child's folder under the download folder.
    const QString path = run.downloads() + QStringLiteral("/Two/Two.srt");
    ASSERT_TRUE(tickUntil([&] { return QFileInfo(path).size() == length; })) << path.toStdString();
    run.service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT sha1 FROM dev_files WHERE title = 'Two.srt' AND is_folder = 0"));
        if (q.next())
            sha1 = q.value(0).toString();
    });
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()), sha1);
    EXPECT_FALSE(QFileInfo::exists(run.downloads() + QStringLiteral("/Two/readme.txt"))) << "only the picked child";
}

// What a screen reader hears of each row of a list view: the accessible names of its cells.
QStringList rowsSaid(QListView *view)
{
    QStringList said;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    for (int i = 0; list && i < list->childCount(); ++i)
        if (QAccessibleInterface *cell = list->child(i))
            said << cell->text(QAccessible::Name);
    return said;
}

// A folder task whose children stand in different states: its page says each child's state as
// the transfer tab's task rows do, and the shared selection header's "全选" picks every child.
TEST_F(CloudTaskWindow, FolderTaskChildrenSayTheirStateAndSelectAll)
{
    run.service().withDb([&](QSqlDatabase &db) {
        const std::int64_t demo = dev::userByLogin(db, "demo", false)->id;
        // Failed as a whole, so the service's refreshes leave its children as they are.
        const std::int64_t folder = dev::seedCloudTask(db,
                                                       {.owner = demo,
                                                        .title = "Mixed",
                                                        .length = 3000,
                                                        .isFolder = true,
                                                        .childLength = 3,
                                                        .progress = 40,
                                                        .status = 3});
        const dev::CloudTaskSeed children[] = {
            {.title = "a broken.iso", .length = 1000, .progress = 40, .status = 3},
            {.title = "b later.iso", .length = 1000, .progress = 0, .status = 0},
            {.title = "c done.txt", .length = 1000, .progress = 100, .status = 2},
        };
        for (dev::CloudTaskSeed c : children) {
            c.owner = demo;
            c.parentTask = folder;
            dev::seedCloudTask(db, c);
        }
    });
    openTransferTab();
    TransferPage *transfers = top<TransferPage>();
    int row = -1;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        row = -1;
        for (int i = 0; i < transfers->model()->rowCount(); ++i)
            if (transfers->model()->rowAt(i)->getFileTitle() == QStringLiteral("Mixed"))
                row = i;
        return row >= 0;
    }));
    QListView *tasks = transfers->list()->view();
    run.click(tasks->viewport(), rowCentre(tasks, row));
    StreamCloudFileChildPage *folder = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        return (folder = top<StreamCloudFileChildPage>()) != nullptr && folder->model()->rowCount() == 3
            && folder->shownState() == 2;
    }));
    WindowRun::waitFor([&] { return folder->view()->isVisible() && folder->view()->height() > 100; }, 2000);
    EXPECT_EQ(rowsSaid(folder->view()),
              (QStringList{QStringLiteral("a broken.iso, 400 B/1000 B, 云下载失败"),
                           QStringLiteral("b later.iso, 0 B/1000 B, 云下载队列中"),
                           QStringLiteral("c done.txt, 1000 B, 已保存至云盘")}));
    run.screenshot(QStringLiteral("cloud_task_mixed_light"));
    auto theme = run.container().read(themeControllerProvider);
    theme->setThemeMode(ThemeMode::dark);
    run.screenshot(QStringLiteral("cloud_task_mixed_dark"));

    // A long press (Ctrl+click) on one child, then "全选" in the selection header.
    QListView *children = folder->view();
    QTest::mouseClick(children->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(children, 1));
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return folder->selection()->mode() && folder->selectionHeader()->isVisible(); }));
    EXPECT_EQ(folder->selection()->count(), 1);
    QPushButton *all = nullptr;
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return (all = run.shown<QPushButton>(QStringLiteral("selectAll"))) != nullptr; }));
    run.click(all);
    ASSERT_TRUE(WindowRun::waitFor([&] { return folder->selection()->count() == 3; }));
    run.screenshot(QStringLiteral("cloud_task_mixed_all_dark"));
    theme->setThemeMode(ThemeMode::light);
    run.screenshot(QStringLiteral("cloud_task_mixed_all_light"));
    run.click(all);
    EXPECT_TRUE(WindowRun::waitFor([&] { return folder->selection()->count() == 0; })) << "全选 again picks none";
}

TEST_F(CloudTaskWindow, ClipboardLinkTorrentPickAndTorrentDrop)
{
    // A link copied in another program: offered when the window comes back to the front.
    const QString copied = QStringLiteral("magnet:?xt=urn:btih:ffeeddccbbaa99887766554433221100ffeeddcc&dn=Clip");
    QGuiApplication::clipboard()->setText(copied);
    auto &lifecycle = run.container().notifier(appLifecycleStateProvider);
    lifecycle.setState(AppLifecycleState::inactive);
    QTest::qWait(50);
    lifecycle.setState(AppLifecycleState::resumed);
    QPushButton *ok = nullptr;
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return (ok = run.shown<QPushButton>(QStringLiteral("okButton"))) != nullptr; }));
    run.screenshot(QStringLiteral("cloud_clipboard_question"));
    run.click(ok);
    ASSERT_TRUE(WindowRun::waitFor([&] { return onLinkPage() && field() && field()->toPlainText() == copied; }));

    // The torrent button: the desktop's picker gives a torrent file, its magnet link fills the field.
    const QString torrent = run.home() + QStringLiteral("/one.torrent");
    QFile t(torrent);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(QByteArrayLiteral("d4:info") + kInfo + QByteArrayLiteral("e"));
    t.close();
    auto picker = std::make_shared<FakeFilePicker>();
    picker->files = {PickedFile{torrent, QStringLiteral("one.torrent"), QFileInfo(torrent).size()}};
    Platform<FilePicker>::set(picker);
    run.click(run.shown<QPushButton>(QStringLiteral("torrentButton")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return field()->toPlainText() == torrentMagnet(); }))
        << field()->toPlainText().toStdString();
    EXPECT_EQ(picker->filePicks, 1);

    // The same torrent dropped on the transfer tab opens the link page with its link.
    run.router().pop();
    ASSERT_TRUE(WindowRun::waitFor([&] { return !onLinkPage(); }));
    openTransferTab();
    TransferPage *page = top<TransferPage>();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(torrent)});
    const QPoint at = page->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return onLinkPage() && field() && field()->toPlainText() == torrentMagnet(); }));
    EXPECT_TRUE(run.service().requestsTo("/cloudFile/cloudDownload/getFileInfo").empty())
        << "nothing is sent before 立即创建";
}

} // namespace
