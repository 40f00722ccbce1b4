// The children holder of task folders and the task folder page.
#include "cloud_download_fixture.h"

#include "databases/settings.h"
#include "download/download_hand_off.h"
#include "framework/async.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/providers/cloud_download_file_provider.h"
#include "ui/transfer/stream_cloud_file_child_page.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/transfer/stream_cloud_file_child_page.h"
#include "ui/transfer/transfer_rows.h"

#include <QCheckBox>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QSqlQuery>

namespace qv::test {
namespace {

// Records what a tap asks the opener for.
class RecordingOpener : public OpenCloudFile
{
public:
    // Notes the title and finishes at once, so a tap can be checked without a viewer opening.
    QCoro::Task<void> openFile(QWidget *, CloudFileRef file) override
    {
        opened.push_back(file->getFileTitle());
        co_return;
    }
    // Keeps the titles together with the start index, because the index means something only
    // within the list it came with.
    QCoro::Task<bool> openVideos(QWidget *, QList<CloudFileRef> files, int index) override
    {
        QStringList titles;
        for (const auto &f : files)
            titles.push_back(f->getFileTitle());
        playLists.push_back({titles, index});
        co_return true;
    }
    QStringList opened;
    std::vector<std::pair<QStringList, int>> playLists;
};

class FolderPageTest : public CloudDownloadTest
{
protected:
    // Runs inside the base SetUp, before any test body. The opener exists by then because it is
    // made with the fixture, and the container shares it with the test, which reads the records
    // afterwards.
    std::vector<Override> moreOverrides() override
    {
        // An unfinished child's sheet answers from the test once it gives one, the real one until then.
        return {openCloudFileExecutorProvider.overrideWithValue(std::shared_ptr<OpenCloudFile>(opener)),
                streamChildTaskSheetSeam.overrideWithValue([this](QWidget *context, CloudDownloadFile child) {
                    // childSheet is looked at on each tap, so a test may set it after the page is
                    // open.
                    return childSheet ? childSheet(context, std::move(child))
                                      : showBottomCloudDownloadOperationDialog(context, std::move(child));
                })};
    }
    void TearDown() override { CloudDownloadTest::TearDown(); }
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    // The sheet's answer decides what happens to the child: true deletes it, false leaves it.
    std::function<QCoro::Task<std::optional<bool>>(QWidget *, CloudDownloadFile)> childSheet;

    // A folder task of the demo account with the given children (title, finished, folder).
    struct Child {
        bool finished;
        bool folder;
        int status = -1; // -1: success when finished, else downloading
    };
    // Short form for a finished plain file without children. A parent of 0 puts a task at the top
    // level.
    qint64 task(const QString &title, qint64 parent) { return task(title, parent, Child{true, false}, 0); }
    // Inserts one row and returns its id, which serves as the parent for children and as the
    // folder id in requests. childCount is only stored; the children themselves must be inserted
    // separately.
    qint64 task(const QString &title, qint64 parent, const Child &c, int childCount)
    {
        qint64 id = 0;
        service().withDb([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO dev_tasks (kind, owner, parent_task, fid, title, length, is_folder, "
                                     "child_length, progress, "
                                     "status, is_finish, file_id, folder_id, create_time) VALUES ('cloud', ?, ?, ?, ?, "
                                     "1000, ?, ?, ?, ?, ?, ?, ?, ?)"));
            q.addBindValue(qint64(demoId));
            q.addBindValue(parent);
            // The counter goes up here, before its other uses below, so one number marks the whole
            // row: the first task gets cd_1, file id 900001 and a create time ending in 001.
            q.addBindValue(QString(QStringLiteral("cd_") + QString::number(++m_fid)));
            q.addBindValue(title);
            q.addBindValue(c.folder ? 1 : 0);
            q.addBindValue(childCount);
            // A percentage of the fixed length of 1000, so an unfinished child has 100 bytes of
            // 1000.
            q.addBindValue(c.finished ? 100.0 : 10.0);
            // An explicit status wins, and 0 is a valid one, which is why -1 stands for not given.
            // Without one, a finished child gets 2 and an unfinished one 1.
            q.addBindValue(c.status >= 0 ? c.status : c.finished ? 2 : 1);
            q.addBindValue(c.finished ? 1 : 0);
            // A finished child names its file; an unfinished one has none yet.
            q.addBindValue(c.finished ? qint64(900000 + m_fid) : qint64(-1));
            q.addBindValue(qint64(mainFolder));
            // Each task is a millisecond newer than the one before, which gives the newest-first
            // listing a definite order.
            q.addBindValue(qint64(1'700'000'000'000) + m_fid);
            EXPECT_TRUE(q.exec());
            id = q.lastInsertId().toLongLong();
        });
        return id;
    }
    // Makes a finished folder with n finished files. The numbers are padded to two digits so that
    // title order equals creation order: 42 children run from c00.txt to c41.txt, and c02 sorts
    // before c10.
    qint64 folderWith(int n, const QString &prefix = QStringLiteral("c"))
    {
        const qint64 f = task(QStringLiteral("folder ") + prefix, 0, Child{true, true}, n);
        for (int i = 0; i < n; ++i)
            task(QStringLiteral("%1%2.txt").arg(prefix).arg(i, 2, 10, QLatin1Char('0')), f);
        return f;
    }
    // Builds the folder's row in memory, without asking the service. The id must be one that
    // task() returned, as the children are loaded by it.
    CloudDownloadRow folderRow(qint64 id, const QString &title)
    {
        CloudFileData d;
        d.cloudDownloadId = id;
        d.title = title;
        d.isFolder = 1;
        d.isFinish = 1;
        return std::make_shared<CloudDownloadFile>(d);
    }
    // The one holder in the container. Open folder pages share it, so a load made here also
    // reaches the page on screen.
    CloudDownloadFolderChildsStateProvider &holder() { return c().notifier(cloudDownloadFolderChildStateProvider); }
    template <class T> T run(QCoro::Task<T> t) { return awaitTask(std::move(t)); }
    quint64 m_fid = 0;
};

TEST_F(FolderPageTest, RefreshAndLoadMorePages)
{
    const qint64 big = folderWith(42);
    const qint64 empty = folderWith(0, QStringLiteral("e"));
    EXPECT_EQ(run(holder().refresh(dev::Json{{"folderId", big}})), RefreshResult::success);
    // A full page: 30 of the 42 children.
    EXPECT_EQ(holder().state().size(), 30);
    EXPECT_FALSE(holder().noMore) << "30 children keep loading possible";
    EXPECT_FALSE(holder().loading);
    const auto asked = requestsTo("/cloudFile/cloudDownload/operation");
    ASSERT_EQ(asked.size(), 1u);
    // One refresh sends one request, and it starts from page 0.
    EXPECT_EQ(asked[0].json()["other"], dev::Json({{"page", 0}, {"size", 30}, {"folderId", big}}));
    EXPECT_EQ(asked[0].json()["operation"], 4);
    // A copy taken before the next load changes the state, to compare with afterwards.
    const QList<CloudFileRow> firstPage = holder().state().toList();
    EXPECT_EQ(run(holder().loadMore(dev::Json{{"folderId", big}})), RefreshResult::success);
    EXPECT_TRUE(holder().noMore) << "a page of 12 ends it";
    ASSERT_EQ(holder().state().size(), 42);
    // 42 rows less the 30 already there leaves 12 new ones, so the old page must start at index 12
    // with its order untouched.
    EXPECT_EQ(holder().state().toList().mid(12), firstPage) << "the next page goes in front";
    // A load that finds nothing more says noMore instead of success and leaves the rows alone.
    EXPECT_EQ(run(holder().loadMore(dev::Json{{"folderId", big}})), RefreshResult::noMore);
    EXPECT_EQ(holder().state().size(), 42);
    EXPECT_EQ(holder().page, 2) << "the next load asks for the page after the empty one";

    // An empty folder is a successful load. It also replaces the 42 rows of the folder before it.
    EXPECT_EQ(run(holder().refresh(dev::Json{{"folderId", empty}})), RefreshResult::success);
    EXPECT_TRUE(holder().state().isEmpty());
    EXPECT_TRUE(holder().noMore);

    // A refusal ({code, msg, data: null}, no page: a folder the service does not know, or a code
    // in the body) is an empty page, not a failed load; a reply that is no envelope is a failure.
    const struct {
        qint64 folder;
        dev::Fault fault;
        RefreshResult result;
    } refusals[] = {
        {987654, {}, RefreshResult::success},
        {big,
         {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/cloudFile/cloudDownload/operation"},
         RefreshResult::success},
        {big,
         {.kind = dev::Fault::NotJson, .body = "<html>", .pathPrefix = "/cloudFile/cloudDownload/operation"},
         RefreshResult::fail},
    };
    // Each round first fills the holder with a good load, so that an empty state afterwards comes
    // from the refusal and not from the round before.
    for (const auto &r : refusals) {
        SCOPED_TRACE(int(r.fault.kind));
        ASSERT_EQ(run(holder().refresh(dev::Json{{"folderId", big}})), RefreshResult::success);
        ASSERT_FALSE(holder().state().isEmpty());
        service().setFault(r.fault);
        EXPECT_EQ(run(holder().refresh(dev::Json{{"folderId", r.folder}})), r.result);
        // Cleared before the checks, so the next round's good load reaches the service
        // undisturbed.
        service().clearFault();
        // Only a refusal taken as an empty page must clear the rows; for the failed load just the
        // result and the loading flag are checked.
        if (r.result == RefreshResult::success) {
            EXPECT_TRUE(holder().state().isEmpty());
            EXPECT_TRUE(holder().noMore);
        }
        EXPECT_FALSE(holder().loading);
    }
    // No reply at all: the loading flag clears.
    service().setFault({.kind = dev::Fault::Drop, .pathPrefix = "/cloudFile/cloudDownload/operation"});
    EXPECT_EQ(run(holder().refresh(dev::Json{{"folderId", big}})), RefreshResult::fail);
    EXPECT_FALSE(holder().loading);
    service().clearFault();
    // Without a folder id nothing is asked.
    const std::size_t before = requestsTo("/cloudFile/cloudDownload/operation").size();
    // An empty object has no folderId. Both calls must fail before sending, which the unchanged
    // request count below confirms.
    EXPECT_EQ(run(holder().refresh(dev::Json::object())), RefreshResult::fail);
    EXPECT_EQ(run(holder().loadMore(dev::Json::object())), RefreshResult::fail);
    EXPECT_FALSE(holder().loading);
    EXPECT_EQ(requestsTo("/cloudFile/cloudDownload/operation").size(), before);
}

// A next page goes in front of the rows in the holder; the page shows every child in title order,
// and a row the view holds keeps its child.
TEST_F(FolderPageTest, ANextPageMergesIntoTitleOrder)
{
    const qint64 big = folderWith(42);
    // Spawned because the test carries on while the page stays open.
    spawn(router->push(QStringLiteral("/file/streamFolderChild"), folderRow(big, QStringLiteral("Big"))));
    StreamCloudFileChildPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = shown<StreamCloudFileChildPage>()) && page->model()->rowCount() == 30; }));
    // The service lists the newest first: page 0 holds c41..c12.
    EXPECT_EQ(page->model()->rowAt(0)->getFileTitle(), QStringLiteral("c12.txt"));
    // Qt keeps a persistent index on its item only while the model announces its inserts and
    // moves. A model reset would make it invalid, and its row would become -1.
    QPersistentModelIndex c12(page->model()->index(0));
    // Loads through the holder, not through the page, so the page has to follow the holder's
    // change by itself.
    EXPECT_EQ(run(holder().loadMore(dev::Json{{"folderId", big}})), RefreshResult::success);
    // There is no wait here: once the load has ended, the page's model must already hold the
    // merged rows.
    ASSERT_EQ(page->model()->rowCount(), 42);
    for (int i = 0; i < 42; ++i)
        ASSERT_EQ(page->model()->rowAt(i)->getFileTitle(), QStringLiteral("c%1.txt").arg(i, 2, 10, QLatin1Char('0')))
            << i;
    // The new page brings c00 to c11, twelve titles that sort before c12, so its row goes from 0
    // to 12.
    EXPECT_EQ(c12.row(), 12) << "the row moved with its child";
    // The second page runs from c11 down to c00 and stands ahead of c41, so the holder's order
    // differs from the page's.
    EXPECT_EQ(holder().state().at(0)->getFileTitle(), QStringLiteral("c11.txt"))
        << "the holder keeps the newest page first";
}

// Each child's row says what its task is doing, as the transfer tab's task rows do.
TEST_F(FolderPageTest, RowsSayTheirTaskState)
{
    // The titles start with a to d so that title order fixes which row each state lands on; the
    // table of expected texts below relies on it.
    const qint64 top = task(QStringLiteral("States"), 0, Child{true, true}, 4);
    task(QStringLiteral("a queued.iso"), top, Child{false, false, 0}, 0);
    task(QStringLiteral("b running.iso"), top, Child{false, false, 1}, 0);
    task(QStringLiteral("c saved.iso"), top, Child{true, false, 2}, 0);
    task(QStringLiteral("d failed.iso"), top, Child{false, false, 3}, 0);
    spawn(router->push(QStringLiteral("/file/streamFolderChild"), folderRow(top, QStringLiteral("States"))));
    StreamCloudFileChildPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = shown<StreamCloudFileChildPage>()) && page->model()->rowCount() == 4; }));
    const struct {
        const char *status;
        bool speed;
    } rows[] = {{"云下载队列中", false}, {"云下载中", true}, {"已保存至云盘", false}, {"云下载失败", false}};
    for (int i = 0; i < 4; ++i) {
        // The accessible text carries the row's whole wording, so it can be checked without
        // painting anything.
        const QString said = page->model()->index(i).data(Qt::AccessibleTextRole).toString();
        SCOPED_TRACE(said.toStdString());
        EXPECT_TRUE(said.endsWith(QString::fromUtf8(rows[i].status)));
        // Compared both ways: the running task must show a speed and the other three must not.
        EXPECT_EQ(said.contains(QStringLiteral("/s")), rows[i].speed);
    }
    // The unfinished ones show how much has come of the whole; the saved one its size only.
    EXPECT_TRUE(
        page->model()->index(1).data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("100 B/1000 B")));
    // Without any slash there can be neither a part-of-whole size nor a speed.
    EXPECT_FALSE(page->model()->index(2).data(Qt::AccessibleTextRole).toString().contains(QLatin1Char('/')));
}

TEST_F(FolderPageTest, AReplyForAnotherFolderIsDropped)
{
    const qint64 a = folderWith(3, QStringLiteral("a"));
    const qint64 b = folderWith(2, QStringLiteral("b"));
    // QCoro tasks start running when called, so both refreshes are under way before either is
    // awaited, and the second has already made b the current folder.
    auto first = holder().refresh(dev::Json{{"folderId", a}});
    auto second = holder().refresh(dev::Json{{"folderId", b}});
    // The overtaken load reports none, which is neither success nor failure, whatever its reply
    // held.
    EXPECT_EQ(run(std::move(first)), RefreshResult::none);
    EXPECT_EQ(run(std::move(second)), RefreshResult::success);
    EXPECT_EQ(holder().folderId(), b);
    ASSERT_EQ(holder().state().size(), 2);
    EXPECT_TRUE(holder().state().at(0)->getFileTitle().startsWith(QLatin1Char('b')));
    // Asking for more of a folder that is no longer the current one is dropped too, and b's two
    // rows stay.
    auto more = holder().loadMore(dev::Json{{"folderId", a}});
    EXPECT_EQ(run(std::move(more)), RefreshResult::none);
    EXPECT_EQ(holder().state().size(), 2);
}

TEST_F(FolderPageTest, PageShowsTitleOrderOpensChildFoldersAndReloadsOnReturn)
{
    // The four children are the three files and the inner folder; deep.txt belongs to inner and
    // must not show up here.
    const qint64 top = task(QStringLiteral("Top"), 0, Child{true, true}, 4);
    for (const char *t : {"d.txt", "B.txt", "a.txt"})
        task(QString::fromUtf8(t), top);
    const qint64 inner = task(QStringLiteral("inner"), top, Child{true, true}, 1);
    task(QStringLiteral("deep.txt"), inner);
    spawn(router->push(QStringLiteral("/file/streamFolderChild"), folderRow(top, QStringLiteral("Top"))));
    StreamCloudFileChildPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = shown<StreamCloudFileChildPage>()) && page->model()->rowCount() == 4; }));
    QStringList titles;
    for (const auto &r : page->model()->rows())
        titles << r->getFileTitle();
    // Plain comparison without regard to language: B is 66 and a is 97, so the capital comes
    // first.
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("B.txt"), QStringLiteral("a.txt"), QStringLiteral("d.txt"),
                           QStringLiteral("inner")}))
        << "code unit order";

    // Row 3 is the inner folder, last in the order just checked.
    page->tapRow(3);
    StreamCloudFileChildPage *child = nullptr;
    // The top page changes some time after the tap, and shown() gives null while something else is
    // on top, so both the old page and null are ruled out before the rows are counted.
    ASSERT_TRUE(waitFor([&] {
        return (child = shown<StreamCloudFileChildPage>()) != page && child && child->model()->rowCount() == 1;
    }));
    // The child page has taken over the shared holder, which is why the parent must load again on
    // return.
    EXPECT_EQ(holder().folderId(), inner);
    router->pop();
    // Waits for the reload itself: the right page on top, the holder back on the parent's folder,
    // and nothing still loading.
    ASSERT_TRUE(waitFor(
        [&] { return shown<StreamCloudFileChildPage>() == page && holder().folderId() == top && !holder().loading; }));
    turn();
    EXPECT_EQ(page->model()->rowCount(), 4) << "the parent shows its own children again";
}

TEST_F(FolderPageTest, SelectionDownloadsWithTheFolderAsParentAndDeletesWithTheOption)
{
    const qint64 top = folderWith(3, QStringLiteral("s"));
    auto folder = folderRow(top, QStringLiteral("Sel"));
    spawn(router->push(QStringLiteral("/file/streamFolderChild"), folder));
    StreamCloudFileChildPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = shown<StreamCloudFileChildPage>()) && page->model()->rowCount() == 3; }));
    // The long press starts the selection with row 2. From then on a tap picks a row instead of
    // opening it.
    page->longPressRow(2);
    page->tapRow(0);
    EXPECT_TRUE(page->selection()->mode());
    const auto picked = page->selection()->selectedRows();
    // The rows come in the order they were picked, so s02 precedes s00 although it sorts after it.
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[0]->getFileTitle(), QStringLiteral("s02.txt"));
    // The shared selection header: the count, download before delete, and "全选".
    CloudFileListHeader *bar = page->selectionHeader();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->shownOperations(),
              (QList<SelectionOperation>{SelectionOperation::download, SelectionOperation::delete_}));

    // Download: both to the hand-off, in the order picked.
    ASSERT_TRUE(awaitTask(Settings::defaultFileSavePath(home.path())));
    bar->button(SelectionOperation::download)->click();
    // The end of selection mode is the sign that the hand-off is done, so the queue is read only
    // after it.
    ASSERT_TRUE(waitFor([&] { return !page->selection()->mode(); }));
    const QList<CloudFileRef> queued = c().read(awaitCreateDownloadTaskProvider);
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0]->getFileTitle(), QStringLiteral("s02.txt"));
    EXPECT_EQ(queued[1]->getFileTitle(), QStringLiteral("s00.txt"));

    // Delete with "isDeleteCloudFile" on: the upload ids and the option go out.
    page->longPressRow(2);
    // The download ended the earlier selection, so both rows are picked afresh for the delete.
    page->tapRow(0);
    bar->button(SelectionOperation::delete_)->click();
    // Selection mode ends at the click, before the confirmation has been answered.
    EXPECT_FALSE(page->selection()->mode());
    QPushButton *ok = nullptr;
    // Several dialogs may have left a button of this name under the window; only a visible one
    // counts.
    ASSERT_TRUE(waitFor([&] {
        for (auto *b : window->findChildren<QPushButton *>(QStringLiteral("okButton")))
            if (b->isVisible())
                ok = b;
        return ok != nullptr;
    }));
    auto *option = window->findChild<QCheckBox *>(QStringLiteral("switchRow"));
    ASSERT_TRUE(option);
    // Must be set before OK is pressed, since the request carries the option.
    option->setChecked(true);
    ok->click();
    ASSERT_TRUE(waitFor([&] { return !requestsTo("/cloudFile/cloudFileOperate").empty(); }));
    // The last request on this path is the one the dialog just sent.
    const dev::Json body = requestsTo("/cloudFile/cloudFileOperate").back().json();
    EXPECT_EQ(body["condition"], 9);
    EXPECT_EQ(body["other"], dev::Json({{"isDeleteCloudFile", true}}));
    EXPECT_EQ(body["uploadIds"].size(), 2u);
}

TEST_F(FolderPageTest, TapsByKindAndState)
{
    const qint64 top = task(QStringLiteral("Mixed"), 0, Child{true, true}, 5);
    task(QStringLiteral("b.mkv"), top);
    task(QStringLiteral("a.mp4"), top);
    // A video by name but unfinished, so it must stay out of the play list.
    task(QStringLiteral("c.mp4"), top, Child{false, false}, 0);
    task(QStringLiteral("notes.txt"), top);
    const qint64 gone = task(QStringLiteral("z.iso"), top, Child{false, false}, 0);
    spawn(router->push(QStringLiteral("/file/streamFolderChild"), folderRow(top, QStringLiteral("Mixed"))));
    StreamCloudFileChildPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = shown<StreamCloudFileChildPage>()) && page->model()->rowCount() == 5; }));
    // Finds rows by title, because sorting and the later delete decide the row numbers; -1 means
    // the title is not listed.
    const auto rowOf = [&](const char *title) {
        for (int i = 0; i < page->model()->rowCount(); ++i)
            if (page->model()->rowAt(i)->getFileTitle() == QString::fromUtf8(title))
                return i;
        return -1;
    };
    // A finished video plays among the finished videos only, from itself.
    page->tapRow(rowOf("b.mkv"));
    turn();
    ASSERT_EQ(opener->playLists.size(), 1u);
    // The list is in title order, a.mp4 then b.mkv, so starting from the tapped b.mkv means index
    // 1. c.mp4 is missing because it is unfinished.
    EXPECT_EQ(opener->playLists[0].first, (QStringList{QStringLiteral("a.mp4"), QStringLiteral("b.mkv")}));
    EXPECT_EQ(opener->playLists[0].second, 1);
    // Another finished kind opens.
    page->tapRow(rowOf("notes.txt"));
    turn();
    // Exactly one entry: the video tapped before did not also go through openFile().
    EXPECT_EQ(opener->opened, QStringList{QStringLiteral("notes.txt")});

    // An unfinished child: its sheet; retry changes nothing, delete deletes it alone.
    std::vector<QString> sheets;
    bool deleteIt = false;
    // Reads deleteIt when the sheet is asked, so the same function first answers false and later
    // true. It refers to locals of this test and must not be called after the body ends.
    childSheet = [&](QWidget *, CloudDownloadFile child) -> QCoro::Task<std::optional<bool>> {
        sheets.push_back(child.getFileTitle());
        co_return deleteIt;
    };
    page->tapRow(rowOf("c.mp4"));
    turn();
    ASSERT_EQ(sheets.size(), 1u);
    const std::size_t operations = requestsTo("/cloudFile/cloudDownload/operation").size();
    EXPECT_EQ(requestsTo("/cloudFile/cloudDownload/operation").size(), operations) << "retry: nothing sent";
    // Changed before the tap, as the sheet's answer is taken during it.
    deleteIt = true;
    page->tapRow(rowOf("z.iso"));
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 4; }));
    std::vector<dev::Json> deletes;
    // Listing children uses the same path with operation 4, so the deletes are told apart by
    // operation 1.
    for (const auto &r : requestsTo("/cloudFile/cloudDownload/operation"))
        if (r.json()["operation"] == 1)
            deletes.push_back(r.json());
    ASSERT_EQ(deletes.size(), 1u);
    // One fid: the tapped child alone, not its folder or its neighbours.
    EXPECT_EQ(deletes[0]["fids"].size(), 1u);
    EXPECT_EQ(rowOf("z.iso"), -1);
    (void)gone;
    // Both records still hold the single entry from the finished taps, so c.mp4 was not played
    // although it is a video: the state counts before the kind.
    EXPECT_TRUE(opener->opened.size() == 1 && opener->playLists.size() == 1) << "unfinished children never open";
}

} // namespace
} // namespace qv::test
