// The family folder and task pages: what each role sees and may do, by folder kind; paging of a
// sub-folder; downloads with their parent; the task pages' "更多", deletion body and tile; the
// tile at the head of the transfer tab.
#include "family_fixture.h"

#include "dev_tasks.h"

#include "databases/settings.h"
#include "download/download_hand_off.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/pop_menu.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/providers/cloud_download_file_provider.h"
#include "ui/search/folder_search_page.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/transfer_page.h"
#include "ui/transfer/transfer_rows.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/user/family_disk/family_disk_task_state.h"
#include "ui/user/family_disk/family_disk_task_pages.h"
#include "ui/user/family_disk/family_folder_pages.h"

#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <tuple>

using namespace qv;
using namespace qv::test;

namespace {

// Builds the folder handle a page opens from a record made in memory, so the id need not exist on
// the service. Role and status are the parts the tests vary; the other fields are the same for
// every folder.
FolderHandle folderOf(qint64 id, int role, FileStatus status)
{
    CloudFileData d;
    d.fileId = id;
    d.title = QStringLiteral("家");
    d.type = 8;
    d.role = role;
    d.status = int(status);
    d.level = 5;
    return makeFolderHandle(d);
}

// A task record made in memory, not seeded on the service. The fid follows from the upload id (5
// gives "fid5"), so rows with different ids differ in both. The title is read as UTF-8, which lets
// a plain literal hold any text.
CloudDownloadFile taskRow(qint64 uploadId, int finished, const char *title = "a.txt")
{
    CloudFileData d;
    d.uploadId = uploadId;
    d.isFinish = finished;
    d.fid = QStringLiteral("fid") + QString::number(uploadId);
    d.title = QString::fromUtf8(title);
    return CloudDownloadFile(d);
}

} // namespace

// Puts fake task sheets behind the pages, so a test decides what a sheet answers without driving
// its widgets. A test assigns the members below in its body and empties them again at its end.
class FamilyFolderPagesTest : public FamilyTest
{
protected:
    std::vector<Override> moreOverrides() override
    {
        std::vector<Override> o;
        // SetUp calls this before the test body runs, so both members are still empty here and get
        // their functions only later.
        o.push_back(swappable(familyTaskEntitySheetSeam, taskEntitySheet));
        o.push_back(swappable(familyCloudDownloadSheetSeam, cloudDownloadSheet));
        return o;
    }
    // The folder of the family's cloud-download tasks on the service.
    std::int64_t taskFolderOf(qint64 family)
    {
        // Stays 0 when the family has no row; callers assert that it is not 0 before they seed
        // tasks under it.
        std::int64_t folder = 0;
        service().withDb([&](QSqlDatabase &db) {
            dev::Sql q(db, "SELECT task_folder_id FROM dev_families WHERE id = ?");
            q.bind(std::int64_t(family)).exec();
            if (q.next())
                folder = q.i(0);
        });
        return folder;
    }
    // The task sheets the pages open.
    std::function<QCoro::Task<std::optional<bool>>(QWidget *, CloudDownloadFile, QList<UploadTaskOperation>,
                                                   CloudFileRow, bool)>
        taskEntitySheet;
    // Answering true is the choice to delete: tapRow on an unfinished task then goes on to send
    // the delete.
    std::function<QCoro::Task<bool>(QWidget *, CloudDownloadFile)> cloudDownloadSheet;
};

// Role × folder kind → menu, "+", selection operations, sheet operations, on both pages.
TEST_F(FamilyFolderPagesTest, RoleAndFolderKindDecideTheControls)
{
    // QList equality also compares order, so these lists fix the order of the operations as well
    // as their presence.
    const QList<SelectionOperation> adminOps{SelectionOperation::delete_, SelectionOperation::move,
                                             SelectionOperation::download};
    const QList<SelectionOperation> downloadOnly{SelectionOperation::download};
    // One row per role and folder kind, with the expected controls. Role 0 in a normal folder, for
    // instance, has a menu on the top page but none on a sub-folder page, and "+" on neither; in
    // the task folder even role 2 has neither menu nor "+".
    struct Case {
        int role;
        FileStatus status;
        bool topMenu, topAdd, subMenu, subAdd;
        QList<SelectionOperation> ops;
    } const cases[] = {
        {0, FileStatus::normal, true, false, false, false, downloadOnly},
        {1, FileStatus::normal, true, true, true, true, downloadOnly},
        {2, FileStatus::normal, true, true, true, true, adminOps},
        {2, FileStatus::cloudDownload, false, false, false, false, adminOps},
        {0, FileStatus::cloudDownload, false, false, false, false, downloadOnly},
    };
    for (const auto &c : cases) {
        const std::string what =
            "role " + std::to_string(c.role) + (c.status == FileStatus::cloudDownload ? " task folder" : "");
        // The pages are built but never shown, and live on the stack for one case only. The ids
        // 999 and 998 need no folder on the service, because only the controls are looked at.
        FamilyCloudFileChildPage top(folderOf(999, c.role, c.status));
        FamilyCloudFileChildsPage sub(folderOf(998, c.role, c.status));
        top.ensureBuilt();
        sub.ensureBuilt();
        EXPECT_EQ(top.menuButton() != nullptr, c.topMenu) << what;
        EXPECT_EQ(top.addButton() != nullptr, c.topAdd) << what;
        EXPECT_EQ(sub.menuButton() != nullptr, c.subMenu) << what;
        EXPECT_EQ(sub.addButton() != nullptr, c.subAdd) << what;
        EXPECT_EQ(top.operations(), c.ops) << what;
        EXPECT_EQ(sub.operations(), c.ops) << what;
        // In the header, delete follows the role alone: role 2 keeps it in the task folder too,
        // where the menu and "+" are gone.
        EXPECT_EQ(top.selectionHeader()->shownOperations().contains(SelectionOperation::delete_), c.role == 2) << what;
    }
    // The sheet's operations depend on the role and take no folder kind. A writer may add files,
    // yet gets the same single download operation as a reader.
    EXPECT_EQ(FamilyRoleRules::sheetOperations(FamilyDiskRole::admin),
              (QList<CloudFileOperationAction>{CloudFileOperationAction::copy, CloudFileOperationAction::delete_,
                                               CloudFileOperationAction::rename, CloudFileOperationAction::move,
                                               CloudFileOperationAction::download}));
    for (const FamilyDiskRole r : {FamilyDiskRole::read, FamilyDiskRole::write})
        EXPECT_EQ(FamilyRoleRules::sheetOperations(r),
                  QList<CloudFileOperationAction>{CloudFileOperationAction::download});
}

// Loads a folder one file larger than a page and follows the row count and noMore through each
// load, then checks that an empty folder refuses selection.
TEST_F(FamilyFolderPagesTest, SubFolderPagesSendConditionZeroAndAppendPages)
{
    awaitTask(Settings::fileSort(1)); // by name: the stored order must not reach a sub-folder's request
    // 31 files are a full page of 30 and one more, so the first load cannot tell that the end is
    // near and the second brings a single row.
    const qint64 folder = makeFolder("大", 31);
    service().clearLog();
    auto *page = new FamilyCloudFileChildsPage(folderOf(folder, 2, FileStatus::normal), window.get());
    page->resize(400, 600);
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 30; }));
    EXPECT_FALSE(page->noMore) << "exactly 30 keeps load-more";
    // The log was cleared before the page was made, so the one request found here is the page's
    // own first load.
    auto bodies = bodiesTo("/cloudFile/cloudFileFolder/getFolderCloudFileChild");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["condition"], 0);
    // The second page brings 1 row, 30 + 1 = 31, and being short it sets noMore. The next call
    // then reports noMore and must leave the 31 rows as they are, with none appended twice.
    EXPECT_EQ(awaitTask(page->loadMore()), RefreshResult::success);
    EXPECT_EQ(page->model()->rowCount(), 31);
    EXPECT_TRUE(page->noMore);
    EXPECT_EQ(awaitTask(page->loadMore()), RefreshResult::noMore);
    EXPECT_EQ(page->model()->rowCount(), 31);
    // "多选" on an empty page says so and leaves selection off.
    const qint64 empty = makeFolder("空", 0);
    auto *none = new FamilyCloudFileChildsPage(folderOf(empty, 2, FileStatus::normal), window.get());
    none->show();
    // State 1 is the empty list. Waiting for it makes sure the menu is used after the folder's
    // answer has arrived, not while the page is still loading.
    ASSERT_TRUE(waitFor([&] { return none->shownState() == 1; }));
    awaitTask(none->menuChosen(0));
    EXPECT_FALSE(none->selection()->mode());
    EXPECT_EQ(toast(), QStringLiteral("没有找到可操作文件"));
    delete page;
    delete none;
}

// "搜索" on either family page opens the in-folder search with none of the page's rows.
TEST_F(FamilyFolderPagesTest, SearchOpensWithoutThePagesRows)
{
    // Both rounds open the same folder of two files; role 2 is set on the record because the pages
    // take the role from what they are handed.
    CloudFileData record = folderRecord(makeFolder("家", 2), QStringLiteral("家"));
    record.role = 2;
    for (const bool top : {true, false}) {
        SCOPED_TRACE(top ? "top page" : "sub-folder page");
        // The two routes take different arguments: the top page a folder handle, the sub-folder
        // page the bare record.
        if (top)
            spawn(router->push(QStringLiteral("/myFamilyDiskChild"), makeFolderHandle(record)));
        else
            spawn(router->push(QStringLiteral("/myFamilyDiskChild/myFamilyDiskChilds"), record));
        // Held by the common base class so that one set of checks serves both pages; the cast
        // below gives the two arms of the conditional one type.
        CloudFolderPage *page = nullptr;
        // The page must have its 2 rows before the search opens, otherwise an empty search page
        // would prove nothing about rows being passed along.
        ASSERT_TRUE(waitFor([&] {
            page = top ? static_cast<CloudFolderPage *>(topPage<FamilyCloudFileChildPage>(window.get()))
                       : topPage<FamilyCloudFileChildsPage>(window.get());
            return page && page->model()->rowCount() == 2;
        }));
        service().clearLog();
        awaitTask(page->menuChosen(int(CloudFileMenuAction::search)));
        CloudFileFolderSearchChildPage *search = nullptr;
        ASSERT_TRUE(waitFor([&] { return (search = topPage<CloudFileFolderSearchChildPage>(window.get())); }));
        // Lets work that is already pending run first, so that rows or a request arriving just
        // after the page opens would still be noticed below.
        turn();
        EXPECT_EQ(search->model()->rowCount(), 0);
        EXPECT_FALSE(search->showsResults());
        EXPECT_TRUE(service().requestsTo("/cloudFile/searchCloudFile").empty());
        // Leaving the search page and waiting until it is gone keeps the next round from finding
        // this round's page as the topmost one.
        router->go(QStringLiteral("/file"));
        ASSERT_TRUE(waitFor([&] { return topPage<CloudFileFolderSearchChildPage>(window.get()) == nullptr; }));
    }
}

// Works on a folder opened with role 0, the reader, for whom download is still allowed. The rename
// part hands the page a sheet result directly, so no sheet has to be opened.
TEST_F(FamilyFolderPagesTest, DownloadsCarryTheSubFolderAsParentAndRenameShowsAtOnce)
{
    // The hand-off needs a download folder.
    awaitTask(Settings::defaultFileSavePath(dbDir.path()));
    const qint64 folder = makeFolder("下", 2);
    auto *page = new FamilyCloudFileChildsPage(folderOf(folder, 0, FileStatus::normal), window.get());
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 2; }));
    // Passes every row as the selection; two files must give two entries in the hand-off's queue.
    awaitTask(page->onSelection(page->model()->rows(), SelectionOperation::download));
    const auto queued = c().notifier(awaitCreateDownloadTaskProvider).state();
    EXPECT_EQ(queued.size(), 2);
    // Rename from the sheet: the new title shows without a reload.
    service().clearLog();
    // The row is kept from before the rename, and its file id is the key by which it is found
    // afterwards. Looking it up by key rather than at index 0 holds even if the new title moves
    // the row.
    const CloudFileRow row = page->model()->rowAt(0);
    page->onSheetResult(row, CloudFileOperationAction::rename, QStringLiteral("新.txt"));
    EXPECT_EQ(page->model()->rowAt(page->model()->rowOfKey(row->getFileId()))->getFileTitle(),
              QStringLiteral("新.txt"));
    // The log was cleared just before the rename, so an empty result means the title came from the
    // model being changed in place and not from a second load.
    EXPECT_TRUE(service().requestsTo("/cloudFile/cloudFileFolder/getFolderCloudFileChild").empty());
    delete page;
}

// Checks two static functions without building a page or a tile: the rule for "更多" and the tile's
// line of text.
TEST_F(FamilyFolderPagesTest, TaskRowsMoreIsEnabledByStateAndRoleAndTheTileSaysSo)
{
    // All four combinations of the two inputs. "更多" is enabled when the task is finished or the
    // user is the administrator, so only a member's unfinished task (0, false) is greyed.
    struct Case {
        int finished;
        bool admin, enabled;
    } const cases[] = {{1, false, true}, {0, false, false}, {0, true, true}, {1, true, true}};
    for (const auto &c : cases)
        EXPECT_EQ(FamilyDiskCloudDownloadTaskPageBase::moreEnabled(taskRow(1, c.finished), c.admin), c.enabled)
            << c.finished << " " << c.admin;
    // Zero tasks have a sentence of their own; any other count shown here, such as 3, goes between
    // the brackets.
    EXPECT_EQ(FamilyDiskCloudDownloadFolderItem::subtitle(0), QStringLiteral("当前没有云下载任务"));
    EXPECT_EQ(FamilyDiskCloudDownloadFolderItem::subtitle(3), QStringLiteral("执行【3】个云下载任务中"));
}

// The task page's rows are the transfer tab's task rows, in the holder's order; a greyed "更多"
// (an unfinished task, not the administrator's) opens nothing; "全选" picks every task.
TEST_F(FamilyFolderPagesTest, TaskPageRowsAreTheTransferTabsTaskRows)
{
    CloudFileData folder;
    folder.title = QStringLiteral("家的云下载");
    folder.level = 5;
    CloudFileRow folderRow = std::make_shared<const CloudFileData>(folder);
    // Ids 4, 9, 2, statuses 3, 0, 2 and titles b, a, c are each out of order, so a page that
    // sorted by one of them would fail the checks on row order.
    QList<CloudDownloadFile> tasks;
    for (const auto &[id, status, finished, title] :
         {std::tuple{4, 3, 0, "b failed.iso"}, std::tuple{9, 0, 0, "a queued.iso"},
          std::tuple{2, 2, 1, "c saved.mp4"}}) {
        CloudFileData d = taskRow(id, finished, title).record();
        d.status = status;
        // 2048 bytes appear as 2KB in the accessible texts below. An unfinished row puts the 0 B
        // received so far in front of it, while the saved row shows the size alone.
        d.length = 2048;
        d.star = id == 2 ? 1 : 0;
        tasks.push_back(CloudDownloadFile(d));
    }
    std::vector<QString> sheets;
    // Records which task's sheet was asked for and answers with no choice, so the page has nothing
    // to carry out afterwards.
    taskEntitySheet = [&](QWidget *, CloudDownloadFile t, QList<UploadTaskOperation>, CloudFileRow,
                          bool) -> QCoro::Task<std::optional<bool>> {
        sheets.push_back(t.getFileTitle());
        co_return std::nullopt;
    };
    // The page is told whether the user administers the disk by its constructor argument, so both
    // rounds run with the same signed-in account.
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        sheets.clear();
        auto *page = new FamilyDiskCloudDownloadTaskPage(folderRow, admin, window.get());
        page->resize(400, 600);
        page->show();
        ASSERT_TRUE(waitFor([&] { return page->view() != nullptr; }));
        // The page's own refresh is dropped once a later one is answered.
        awaitTask(c().notifierPtr(_familyDiskCloudDownloadTaskProvider)->refresh());
        // Replaces whatever the service answered with the three made tasks. The model follows the
        // holder at once, which is why the row count is checked without waiting.
        c().notifier(_familyDiskCloudDownloadTaskProvider).setState(tasks);
        ASSERT_EQ(page->model()->rowCount(), 3);
        // The rows are drawn by the transfer tab's own delegate class, so a change made there
        // shows on this page too.
        EXPECT_TRUE(qobject_cast<CloudDownloadCloudFileWidget *>(page->view()->itemDelegate()));
        const QStringList said{page->model()->index(0).data(Qt::AccessibleTextRole).toString(),
                               page->model()->index(1).data(Qt::AccessibleTextRole).toString(),
                               page->model()->index(2).data(Qt::AccessibleTextRole).toString()};
        EXPECT_EQ(said[0], QStringLiteral("b failed.iso, 0 B/2KB, 云下载失败")) << "in the holder's order";
        EXPECT_EQ(said[1], QStringLiteral("a queued.iso, 0 B/2KB, 云下载队列中"));
        EXPECT_EQ(said[2], QStringLiteral("c saved.mp4, 2KB, 已保存至云盘"));
        // Asks for the sheet on every row, greyed ones included. The recorded titles then show
        // both which sheets opened and in what order: one for a member, three for the
        // administrator.
        for (int row = 0; row < 3; ++row)
            page->list()->moreRow(row, {});
        turn();
        EXPECT_EQ(sheets,
                  admin ? (std::vector<QString>{QStringLiteral("b failed.iso"), QStringLiteral("a queued.iso"),
                                                QStringLiteral("c saved.mp4")})
                        : std::vector<QString>{QStringLiteral("c saved.mp4")});
        // A long press is what turns selection mode on here. "全选" must afterwards count each task
        // once, so the total is 3 whichever row was pressed.
        page->longPressRow(1);
        ASSERT_TRUE(page->selection()->mode());
        EXPECT_EQ(page->selectionHeader()->shownOperations().contains(SelectionOperation::delete_), admin);
        auto *all = page->selectionHeader()->findChild<QPushButton *>(QStringLiteral("selectAll"));
        ASSERT_TRUE(all);
        all->click();
        EXPECT_EQ(page->selection()->count(), 3);
        delete page;
    }
    // The function refers to the local vector of titles, which ends with this test body while the
    // fixture lives on, so it is dropped here.
    taskEntitySheet = {};
}

// The selection header offers delete to the administrator only; the administrator's deletion sends
// the upload ids in selection order with the switch's position.
TEST_F(FamilyFolderPagesTest, HeaderDeletionIsTheAdministratorsAndCarriesTheSwitch)
{
    // Gives the demo account a disk on the service before the task page loads; the id itself is
    // not needed.
    const qint64 family = createFamily();
    (void)family;
    CloudFileData folder;
    folder.title = QStringLiteral("家的云下载");
    folder.level = 5;
    CloudFileRow folderRow = std::make_shared<const CloudFileData>(folder);
    for (const bool admin : {false, true}) {
        auto *page = new FamilyDiskCloudDownloadTaskPage(folderRow, admin, window.get());
        page->show();
        // State 0 lasts until the first load has been answered; the header is looked at only after
        // that.
        ASSERT_TRUE(waitFor([&] { return page->shownState() != 0; }));
        // For a member the delete button does not exist at all, which is stricter than being
        // hidden or disabled.
        EXPECT_EQ(page->selectionHeader()->button(SelectionOperation::delete_) != nullptr, admin);
        delete page;
    }

    auto *page = new FamilyDiskCloudDownloadTaskPage(folderRow, true, window.get());
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->shownState() != 0; }));
    service().clearLog();
    // The deletion waits for its dialog, so it is spawned: awaiting it here would block before the
    // clicks below could answer. Ids 5 and 3 are in descending order, so a body that sorted them
    // would be told apart from one that keeps the selection's order. Neither is seeded, as only
    // the request is checked.
    spawn(page->onDelete({taskRow(5, 1), taskRow(3, 0)}));
    QWidget *toggle = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (toggle = visibleNamed<QWidget>(window.get(), QStringLiteral("switchRow"))) != nullptr; }));
    // The named widget may be the button itself or a row that contains one; both are clicked in
    // the same way.
    if (auto *b = qobject_cast<QAbstractButton *>(toggle))
        b->click();
    else if (auto *inner = toggle->findChild<QAbstractButton *>())
        inner->click();
    waitButton(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(waitFor([&] { return !service().requestsTo("/cloudFile/cloudFileOperate").empty(); }));
    // The ids travel as strings, not numbers. One click on the switch gives true, which also shows
    // that it starts switched off.
    const Json body = service().requestsTo("/cloudFile/cloudFileOperate")[0].json();
    EXPECT_EQ(body["uploadIds"], Json({"5", "3"}));
    EXPECT_EQ(body["other"]["isDeleteCloudFile"], true);
    delete page;
}

// An unfinished task's sheet offers delete to every member; the delete is sent and the service
// decides: the administrator's goes, a member's is refused with the service's message shown as a
// toast, and the task stays on the service and in the list.
TEST_F(FamilyFolderPagesTest, TheTaskSheetsDeleteIsSentAndTheServiceDecides)
{
    const qint64 family = createFamily();
    const qint64 writer = addMember(family, "writer", 1);
    // Tasks seeded below are placed under this folder and carry the family's id, which ties them
    // to the family rather than to the owner's own list.
    const std::int64_t taskFolder = taskFolderOf(family);
    ASSERT_NE(taskFolder, 0);
    CloudFileData folder;
    folder.title = QStringLiteral("家的云下载");
    folder.level = 5;
    CloudFileRow folderRow = std::make_shared<const CloudFileData>(folder);
    // Chooses delete as soon as the sheet would open, so a single tap on a row leads straight to
    // the request.
    cloudDownloadSheet = [](QWidget *, CloudDownloadFile) -> QCoro::Task<bool> { co_return true; };
    // Kept because the writer's round overwrites the session's token and the administrator's
    // round, which comes second, has to get it back.
    const QString demoToken = harness->session.token;

    // The writer goes first and the refused task remains on the service, so during the second
    // round both tasks exist. Their different titles let each round find its own.
    struct Case {
        const char *who;
        bool admin;
        const char *title;
        const char *refusal; // the toast, or nullptr when the task goes
    } const cases[] = {
        {"writer", false, "member's.iso", "没有权限"},
        {"demo", true, "administrator's.iso", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        std::int64_t taskId = 0;
        service().withDb([&](QSqlDatabase &db) {
            // Both tasks belong to the demo account, so the writer tries to delete a task of
            // another member. Progress 25 leaves it unfinished, the kind whose tap opens the sheet
            // with the delete.
            dev::CloudTaskSeed seed;
            seed.owner = demoId;
            seed.familyId = family;
            seed.parentTask = taskFolder;
            seed.title = c.title;
            seed.length = 4096;
            seed.progress = 25;
            seed.status = 1;
            taskId = dev::seedCloudTask(db, seed);
        });
        // The identity lives in two places that must change together: the user provider, which the
        // program reads, and the session's token, by which the service knows the caller.
        if (c.admin) {
            signInAs(demoNickname);
            harness->session.token = demoToken;
        } else {
            signInAs(QStringLiteral("writer"));
            harness->session.token = QString::fromStdString(dev::issueToken(service(), writer));
        }
        auto *page = new FamilyDiskCloudDownloadTaskPage(folderRow, c.admin, window.get());
        page->resize(400, 600);
        page->show();
        // Searches afresh on each call, because a refresh may move or remove the row; -1 means the
        // task is not listed.
        const auto rowOf = [&] {
            for (int i = 0; i < page->model()->rowCount(); ++i)
                if (page->model()->rowAt(i)->getFileTitle() == QString::fromUtf8(c.title))
                    return i;
            return -1;
        };
        ASSERT_TRUE(waitFor([&] { return rowOf() >= 0 && page->shownState() == 2; })) << "the task is listed";
        service().clearLog();
        page->tapRow(rowOf());

        // A request to this path is not yet a delete, so the bodies are searched for operation 1.
        ASSERT_TRUE(waitFor([&] {
            for (const Json &b : bodiesTo("/cloudFile/cloudDownload/operation"))
                if (b["operation"] == 1)
                    return true;
            return false;
        })) << "the delete is sent";
        bool onService = false;
        // Queries the table on each call, so the result is the service's state at that moment and
        // not what the page believes.
        const auto stillOnService = [&] {
            service().withDb([&](QSqlDatabase &db) {
                dev::Sql q(db, "SELECT COUNT(*) FROM dev_tasks WHERE id = ?");
                q.bind(taskId).exec();
                onService = q.next() && q.i(0) == 1;
            });
            return onService;
        };
        // The toast is awaited first because it marks the arrival of the refusal. Checked earlier,
        // the task would still be there simply because nothing had been decided.
        if (c.refusal) {
            ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
            EXPECT_EQ(toast(), QString::fromUtf8(c.refusal));
            EXPECT_TRUE(stillOnService());
            EXPECT_GE(rowOf(), 0) << "the task stays in the list";
        } else {
            // Here the row's disappearance is the signal that the delete was answered and the list
            // loaded again; only then is the table checked.
            ASSERT_TRUE(waitFor([&] { return rowOf() < 0; })) << "the list is refreshed without the task";
            EXPECT_FALSE(stillOnService());
        }
        delete page;
    }
    cloudDownloadSheet = {};
}

// A task delete that does not go is never silent, from the task's sheet, from the header or from
// the row's "更多" sheet: no reply shows the network toast, a refusal without a message the
// generic failure text; the task stays listed.
TEST_F(FamilyFolderPagesTest, AFailedTaskDeleteIsToldWithoutAReplyOrAMessage)
{
    using dev::Fault;
    const qint64 family = createFamily();
    const std::int64_t taskFolder = taskFolderOf(family);
    ASSERT_NE(taskFolder, 0);
    service().withDb([&](QSqlDatabase &db) {
        dev::CloudTaskSeed seed;
        seed.owner = demoId;
        seed.familyId = family;
        seed.parentTask = taskFolder;
        seed.title = "kept.iso";
        seed.length = 4096;
        seed.progress = 25;
        seed.status = 1;
        dev::seedCloudTask(db, seed);
    });
    CloudFileData folder;
    folder.title = QStringLiteral("家的云下载");
    folder.level = 5;
    CloudFileRow folderRow = std::make_shared<const CloudFileData>(folder);
    cloudDownloadSheet = [](QWidget *, CloudDownloadFile) -> QCoro::Task<bool> { co_return true; };
    // The task's sheet and the "更多" sheet delete through the first path, the header through the
    // second. Both the fault and the later check of the log must use the path that fits the route.
    const std::string sheetPath = "/cloudFile/cloudDownload/operation", headerPath = "/cloudFile/cloudFileOperate";
    // A well-formed refusal whose msg is blank, sent as the fault's body. It leaves the program
    // without any text from the service and forces it to use its own.
    const std::string noMessage = R"({"code":500,"msg":"","data":null})";
    // The "更多" sheet is the real one.
    taskEntitySheet = [](QWidget *context, CloudDownloadFile task, QList<UploadTaskOperation> operations,
                         CloudFileRow parent, bool isNeedShare) {
        return showBottomUploadTaskEntityOperationDialog(context, std::make_shared<CloudDownloadFile>(std::move(task)),
                                                         std::move(operations), std::move(parent), isNeedShare);
    };
    // The three ways to a delete, each of which is run once with no reply and once with a refusal
    // that has no message.
    enum class Route { sheet, header, more };
    struct Case {
        const char *name;
        Route route;
        Fault fault;
        const char *toast;
    } const cases[] = {
        {"sheet, no reply", Route::sheet, Fault{.kind = Fault::Drop, .pathPrefix = sheetPath}, "网络异常"},
        {"sheet, no message", Route::sheet, Fault{.kind = Fault::NotJson, .body = noMessage, .pathPrefix = sheetPath},
         "失败"},
        {"header, no reply", Route::header, Fault{.kind = Fault::Drop, .pathPrefix = headerPath}, "网络异常"},
        {"header, no message", Route::header,
         Fault{.kind = Fault::NotJson, .body = noMessage, .pathPrefix = headerPath}, "失败"},
        {"more, no reply", Route::more, Fault{.kind = Fault::Drop, .pathPrefix = sheetPath}, "网络异常"},
        {"more, no message", Route::more, Fault{.kind = Fault::NotJson, .body = noMessage, .pathPrefix = sheetPath},
         "失败"},
    };
    // One seeded task serves all six cases: every delete fails, so it is still there when the next
    // round opens a new page.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto *page = new FamilyDiskCloudDownloadTaskPage(folderRow, true, window.get());
        page->resize(400, 600);
        page->show();
        const auto rowOf = [&] {
            for (int i = 0; i < page->model()->rowCount(); ++i)
                if (page->model()->rowAt(i)->getFileTitle() == QStringLiteral("kept.iso"))
                    return i;
            return -1;
        };
        ASSERT_TRUE(waitFor([&] { return rowOf() >= 0 && page->shownState() == 2; })) << "the task is listed";
        // Empties the host of the shown toast and of those still queued. One left from the round
        // before would satisfy the wait below before this round's delete had failed.
        SnackBarHost *host = SnackBarHost::of(window.get());
        while (host->isShowing() || host->queued() > 0)
            host->hideCurrentSnackBar();
        service().clearLog();
        // Set only after the list has loaded, and limited by its prefix to the path of the delete,
        // so the failure hits that request and not the page's first load.
        service().setFault(k.fault);
        // The steps differ by route: the header asks for confirmation, "更多" first needs delete
        // picked and then the same confirmation, and the tap is answered by the fake sheet with no
        // click at all.
        if (k.route == Route::header) {
            spawn(page->onDelete({cloudDownloadOf(page->model()->rowAt(rowOf()))}));
            waitButton(QStringLiteral("okButton"))->click();
        } else if (k.route == Route::more) {
            page->list()->moreRow(rowOf(), {});
            waitButton(QStringLiteral("delete"))->click();
            waitButton(QStringLiteral("okButton"))->click();
        } else {
            page->tapRow(rowOf());
        }
        ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
        // Lifted as soon as the toast is there, so that the next round's page can load its list
        // again.
        service().clearFault();
        // The case holds the untranslated text, which goes through the same localization as the
        // toast, so the check does not depend on the current language.
        EXPECT_EQ(toast(), Localization::i18n(QString::fromUtf8(k.toast)));
        EXPECT_FALSE(service().requestsTo(k.route == Route::header ? headerPath : sheetPath).empty())
            << "the delete was sent";
        EXPECT_GE(rowOf(), 0) << "the task stays in the list";
        // Without a reply the "更多" sheet stays open.
        if (k.route == Route::more && k.fault.kind == Fault::Drop) {
            // QPointer turns null when the sheet is destroyed. Waiting for that keeps the old
            // sheet and its buttons from being found by name in a later round.
            QPointer<_ShowBottomUploadTaskEntityOperationDialog> sheet =
                window->findChild<_ShowBottomUploadTaskEntityOperationDialog *>();
            ASSERT_TRUE(sheet);
            ModalRoute::of(sheet)->dismiss();
            ASSERT_TRUE(waitFor([&] { return sheet.isNull(); }));
        }
        delete page;
    }
    cloudDownloadSheet = {};
    taskEntitySheet = {};
}

// Finds the tile over the first row of the transfer list, then follows both ways to the task page,
// by a click on the tile and by the row's tap handler, and compares the location each one leads
// to.
TEST_F(FamilyFolderPagesTest, TransferTabHeadsItsListWithTheFamilyTileWhichOpensTheTaskPage)
{
    createFamily();
    auto *page = new TransferPage(window.get());
    page->resize(window->size());
    page->show();
    FamilyDiskCloudDownloadFolderItem *tile = nullptr;
    // The tile appears only once the list with the family's row has arrived, so it is waited for
    // rather than read straight after show().
    ASSERT_TRUE(waitFor([&] { return (tile = page->findChild<FamilyDiskCloudDownloadFolderItem *>()) != nullptr; }));
    ASSERT_GT(page->model()->rowCount(), 0);
    const CloudFileRow family = page->model()->rowAt(0);
    EXPECT_EQ(transferRowKind(*family), TransferRowKind::familyDisk) << "before every other row";
    // The tile is a real widget laid over the row's index, while the model still holds an ordinary
    // row beneath it.
    EXPECT_EQ(page->list()->view()->indexWidget(page->model()->index(0, 0)), tile);
    EXPECT_EQ(page->shownState(), 2);
    // Another refresh keeps one tile.
    awaitTask(c().notifier(allTaskStateNotifierProvider).refresh());
    turn();
    EXPECT_EQ(page->findChildren<FamilyDiskCloudDownloadFolderItem *>().size(), 1);

    // The creator administers the disk; a member's row (role 1) opens the page without it.
    struct Case {
        // The first case takes its role from the record the service sent, not from a constant; the
        // assertion after the table confirms that it is 2 for the creator.
        int role;
        bool byTile;
        const char *location;
    } const cases[] = {{int(transferRecordOf(*family).role), true, "/myFamilyDiskTask?isAdmin=true"},
                       {1, false, "/myFamilyDiskTask?isAdmin=false"}};
    ASSERT_EQ(cases[0].role, 2);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.location);
        // Goes back to a neutral location before each case, so that the location reached in the
        // case before cannot pass for this one.
        router->go(QStringLiteral("/file"));
        turn();
        if (k.byTile) {
            page->findChild<FamilyDiskCloudDownloadFolderItem *>()->click();
        } else {
            // A copy of the family's record with only the role changed. It goes straight to the
            // tap handler, because the tile on the page stands for the creator's own row.
            CloudFileData member = transferRecordOf(*family);
            member.role = k.role;
            spawn(page->onTap(wrapTaskRecord(member)));
        }
        ASSERT_TRUE(waitFor([&] { return router->location() == QString::fromLatin1(k.location); }))
            << router->location().toStdString();
        EXPECT_TRUE(waitFor([&] { return topPage<FamilyDiskCloudDownloadTaskPage>(window.get()) != nullptr; }))
            << "the row is the page's folder";
    }
    delete page;
}

// While the tab selects, the tile is no part of it (it cannot be deleted): a click or Ctrl+click
// on it opens nothing and selects nothing, not even the row under it; after the selection it
// opens the task page again. Its row is as tall as the tile wants.
TEST_F(FamilyFolderPagesTest, FamilyTileTakesNoTapsWhileSelectingAndKeepsItsOwnHeight)
{
    createFamily();
    auto *page = new TransferPage(window.get());
    page->resize(window->size());
    page->show();
    FamilyDiskCloudDownloadFolderItem *tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = page->findChild<FamilyDiskCloudDownloadFolderItem *>()) != nullptr; }));
    turn();
    QListView *view = page->list()->view();
    // The rectangle is in the viewport's coordinates and an index widget is a child of the
    // viewport, so the tile's y can be compared with the row's directly.
    const QRect row = view->visualRect(page->model()->index(0, 0));
    EXPECT_EQ(row.height(), tile->sizeHint().height());
    EXPECT_EQ(tile->height(), tile->sizeHint().height());
    EXPECT_EQ(tile->y(), row.y());

    // Starts from a known location, so any navigation caused by a click shows up as a change from
    // /file.
    router->go(QStringLiteral("/file"));
    turn();
    page->selection()->setMode(true);
    turn();
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        // The click is sent to the tile itself. In Qt a mouse event that a widget ignores passes
        // on to its parent, here the list's viewport, which could then pick the row underneath;
        // the count of 0 rules that out.
        QTest::mouseClick(tile, Qt::LeftButton, modifiers, tile->rect().center());
        turn();
        EXPECT_EQ(router->location(), QStringLiteral("/file")) << int(modifiers);
        EXPECT_EQ(page->selection()->count(), 0) << int(modifiers);
        // A click must not end the selection either; otherwise the second round would run outside
        // selection mode.
        EXPECT_TRUE(page->selection()->mode());
    }
    // The same plain click at the same spot now opens the page, which shows that the earlier ones
    // did reach the tile and were turned down because of the selection.
    page->selection()->setMode(false);
    turn();
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    EXPECT_TRUE(waitFor([&] { return router->location() == QStringLiteral("/myFamilyDiskTask?isAdmin=true"); }))
        << router->location().toStdString();
    delete page;
}
