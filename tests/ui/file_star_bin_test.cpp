// The starred list and the recycle bin through the router, offscreen against devservice: paging
// rules as tables, the header's reports, the empty-bin question, an entry's sheet and the key
// order of bodies.
#include "file_pages_fixture.h"

#include "databases/dao/dao_providers.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/loading_overlay_widget.h"
#include "ui/file/dirty_task_page.h"
#include "ui/file/star_page.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/transfer_sheets.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>

using namespace qv;
using namespace qv::test;

namespace {

// These tests act through the router, the pages or the notifiers, then compare up to three views
// of the result: the rows held by the page or notifier, the service's request log and the
// service's own table. Row counts are exact, so each test decides which entries are starred or
// binned before it opens a page.
class StarBinTest : public FilePagesTest
{
protected:
    // The base set-up goes first because the update needs the service and the demo account. An
    // entry left starred or in the bin would shift each exact row count below.
    void SetUp() override
    {
        FilePagesTest::SetUp();
        // The demo account's own entries start neither starred nor in the bin.
        service().withDb([this](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE dev_files SET star = 0, dirty = 0 WHERE owner = ?"));
            q.addBindValue(qlonglong(demoId));
            q.exec();
        });
    }

    // count entries at the top level, starred or in the bin; ids in creation order.
    QList<qint64> makeEntries(int count, bool star, bool dirty, const std::string &prefix = "e")
    {
        // Numbering restarts at 0 on each call, so two batches share the same creation times and,
        // under the same prefix, the same names. Tests that add a later batch tell it apart by
        // prefix. A count of 0 inserts nothing and returns an empty list.
        QList<qint64> ids;
        service().withDb([&](QSqlDatabase &db) {
            // One transaction around the loop commits the whole batch at once instead of once per
            // row.
            db.transaction();
            for (int i = 0; i < count; ++i) {
                // Starting at 1000 keeps the numbers four digits wide, so names sort as text in
                // the same order as the entries were made: e1000.txt, e1001.txt and so on.
                dev::FileRow f = dev::newFile(demoId, dev::FolderRef{0, 0, demoId, ""},
                                              prefix + std::to_string(1000 + i) + ".txt", 100 + i);
                // Entries are one second apart, so no two in a batch tie on time: entry 44 is
                // 44,000 ms later than entry 0.
                f.createTime = 1'600'000'000'000 + qint64(i) * 1000;
                f.star = star ? 1 : 0;
                f.dirty = dirty ? 1 : 0;
                ids.push_back(dev::insertFile(db, f));
            }
            db.commit();
        });
        return ids;
    }

    // Goes to the location and waits until the page is on top and has left state 0. A timeout is
    // only a non-fatal failure here, since a fatal assertion needs a void function, and the result
    // may then be null. Callers therefore assert the pointer before using it.
    template <class Page> Page *open(const char *location)
    {
        router->go(QString::fromLatin1(location));
        Page *page = nullptr;
        EXPECT_TRUE(
            waitFor([&] { return (page = topPage<Page>(window.get())) != nullptr && page->shownState() != 0; }));
        turn();
        return page;
    }

    // Keeps the list order, so comparing two results checks the order of the rows as well as which
    // rows are there.
    static QList<qint64> idsOf(const QList<CloudFileRow> &rows)
    {
        QList<qint64> ids;
        for (const CloudFileRow &r : rows)
            ids.push_back(r->getFileId());
        return ids;
    }

    // Returns the last visible button of that name, or null. The visibility check matters because
    // a closed dialog can stay in the widget tree for a while; null is thus also how a test sees
    // that the dialog has gone.
    QPushButton *dialogButton(const char *name)
    {
        QPushButton *found = nullptr;
        for (QPushButton *b : window->findChildren<QPushButton *>(QString::fromLatin1(name)))
            if (b->isVisible())
                found = b;
        return found;
    }
};

} // namespace

TEST_F(StarBinTest, StarredListIsAskedOnceAndPullsSendNothing)
{
    // A page holds 30 rows. With 45 starred the list shows 30 and the other 15 must stay unlisted
    // even after a load pull; 29 falls just short of a page, and 0 gives the empty state.
    struct Case {
        int starred;
        int shown;
        bool loadOffered;
    } cases[] = {{45, 30, true}, {29, 29, false}, {0, 0, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.starred);
        // Stars from the case before are cleared, or the second case would find 45 + 29 = 74
        // starred entries and the last one would not be empty.
        service().withDb([this](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE dev_files SET star = 0 WHERE owner = ?"));
            q.addBindValue(qlonglong(demoId));
            q.exec();
        });
        makeEntries(k.starred, true, false);
        // Clearing the log just before opening makes the count below cover this visit alone.
        service().clearLog();
        auto *page = open<StarPage>("/myStar");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->model()->rowCount(), k.shown);
        EXPECT_EQ(page->shownState(), k.shown ? 2 : 1);
        EXPECT_EQ(page->selectButton()->isVisible(), k.shown > 0);
        // (The files tab's root list asks the same address with its own search type.)
        auto starredAsks = [&] {
            // The log is read afresh on each call, so the same helper gives the count before the
            // pulls and after them.
            std::vector<dev::LoggedRequest> asks;
            for (auto &r : service().requestsTo("/cloudFile/searchCloudFile"))
                if (r.json()["searchType"] == 3)
                    asks.push_back(r);
            return asks;
        };
        const auto asked = starredAsks();
        // Fatal, because the next line indexes the first request.
        ASSERT_EQ(asked.size(), 1u);
        // The comparison is on text, so key order counts: searchType comes first here, while the
        // bin's request puts it fourth.
        EXPECT_EQ(leadingKeys(asked[0].json(), 4), R"({"searchType":3,"page":0,"size":30,"condition":0})");
        page->list()->pull()->startRefresh();
        turn();
        if (k.loadOffered)
            page->list()->pull()->startLoad();
        turn();
        EXPECT_EQ(starredAsks().size(), 1u) << "pulls only close their indicators";
        EXPECT_EQ(page->model()->rowCount(), k.shown);
        // Leaving takes this page off the top, so the next case's open() cannot pick up the old
        // page and its rows.
        router->go(QStringLiteral("/file"));
        turn();
    }
}

TEST_F(StarBinTest, UnstarFromTheHeaderDropsTheRowsAndFlipsTheRootAndTaskListStars)
{
    // One change must reach four places: the service's row, the page's list, the root list and the
    // task list. The test fills all of them first, unstars three of four files, and then checks
    // each place.
    const QList<qint64> starred = makeEntries(4, true, false);
    auto &root = c().notifier(mianFolderCloudFileProvider);
    // The refresh has to follow makeEntries: the root check further down looks only at ids the
    // root list holds, so a list loaded earlier would give it nothing to compare.
    awaitTask(root.refresh());
    // Each starred file is also a finished upload of the server task list.
    service().withDb([&](QSqlDatabase &db) {
        for (const qint64 id : starred) {
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("INSERT INTO dev_tasks (kind, owner, fid, title, length, is_finish, file_id, status, "
                               "progress, create_time) VALUES ('upload', ?, ?, 't', 100, 1, ?, 0, 100.0, ?)"));
            q.addBindValue(qlonglong(demoId));
            // The fid is built from the file id, so the four task rows stay distinct.
            q.addBindValue(QStringLiteral("fid-%1").arg(id));
            q.addBindValue(id);
            q.addBindValue(1000 + id);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    });
    auto &tasks = c().notifier(allTaskStateNotifierProvider);
    awaitTask(tasks.refresh());
    // An empty result means the file is not in the task list, which keeps a missing row apart from
    // one that is merely not starred.
    auto taskStar = [&](qint64 id) {
        for (const CloudFileRow &row : tasks.state())
            if (row->getFileId() == id)
                return std::optional<bool>(row->getStar());
        return std::optional<bool>();
    };
    // The star each task row shows beforehand is recorded because the expectation is a flip from
    // that value, not a fixed end value.
    QHash<qint64, bool> taskStarBefore;
    for (const qint64 id : starred) {
        ASSERT_TRUE(taskStar(id).has_value()) << id;
        taskStarBefore[id] = *taskStar(id);
    }
    auto *page = open<StarPage>("/myStar");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->model()->rowCount(), 4);
    EXPECT_EQ(page->selectionHeader()->shownOperations(), (QList<SelectionOperation>{SelectionOperation::star}));
    QTest::mouseClick(page->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(page->selection()->mode());
    // Row 1 is left out on purpose: a handler that took a range or simply the first three rows
    // would fail here.
    page->selection()->setSelectedIndexes({0, 2, 3});
    // The ids are read before the click, because the operation ends the selection and takes the
    // rows away.
    const QList<qint64> chosen = page->selection()->selectedIds();
    QTest::mouseClick(page->selectionHeader()->button(SelectionOperation::star), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 1; }));
    EXPECT_FALSE(page->selection()->mode());
    // The inequality works as an exclusive or. For a chosen id the expected star is the opposite
    // of the old one; for the row left out it is the old one unchanged.
    for (const qint64 id : starred)
        EXPECT_EQ(*taskStar(id), chosen.contains(id) != taskStarBefore[id])
            << "only the chosen rows flip in the task list " << id;
    for (const qint64 id : chosen) {
        EXPECT_EQ(fileRow(id)->star, 0) << id;
        EXPECT_EQ(page->model()->rowOfKey(id), -1);
        for (const FolderHandle &h : root.state()) {
            if (h->getFileId() == id) {
                EXPECT_FALSE(h->getStar()) << "the root list flipped its star";
            }
        }
    }
    // The sheet's star on a starred file takes it away; other reports change nothing.
    const CloudFileRow last = page->model()->rowAt(0);
    page->onSheetResult(last, CloudFileOperationAction::download, {});
    page->onSheetResult(last, CloudFileOperationAction::error, QStringLiteral("x"));
    EXPECT_EQ(page->model()->rowCount(), 1);
    page->onSheetResult(last, CloudFileOperationAction::star, {});
    EXPECT_EQ(page->model()->rowCount(), 0);
    EXPECT_EQ(page->shownState(), 1);
}

TEST_F(StarBinTest, BinPagesGoInFrontWithoutRepeatsAndEndByTheExactlyThirtyRule)
{
    // A page shorter than 30 ends the list. With 75 entries the third page brings 15, so noMore is
    // set. With 60 the second page is exactly full, so the end shows only when a third load brings
    // nothing. With 29 the refresh alone settles it.
    struct Case {
        int entries;
        QList<int> shownAfterEachLoad; // after refresh, then each load
        QList<bool> noMore;
    } cases[] = {
        {75, {30, 60, 75}, {false, false, true}},
        {60, {30, 60, 60}, {false, false, true}},
        {29, {29}, {true}},
    };
    auto &bin = c().notifier(dirtyCloudListStateNotifierProvider);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.entries);
        service().withDb([this](QSqlDatabase &db) {
            QSqlQuery q(db);
            // The previous case's bin entries are deleted outright, so each case starts from an
            // empty bin.
            q.prepare(QStringLiteral("DELETE FROM dev_files WHERE owner = ? AND dirty = 1"));
            q.addBindValue(qlonglong(demoId));
            q.exec();
        });
        makeEntries(k.entries, false, true);
        service().clearLog();
        EXPECT_EQ(awaitTask(bin.refresh()), RefreshResult::success);
        // Index 0 checks the refresh made above; each later index first runs one load.
        for (qsizetype i = 0; i < k.shownAfterEachLoad.size(); ++i) {
            if (i > 0) {
                const QList<qint64> before = idsOf(bin.state());
                const RefreshResult r = awaitTask(bin.loadMore());
                // The result tells whether this load added rows, while the noMore flag tells
                // whether another is worth asking. They can differ: the third load for 75 entries
                // returns success and still sets the flag.
                EXPECT_EQ(r, bin.state().size() == before.size() ? RefreshResult::noMore : RefreshResult::success);
                // The rows shown before stay last, in their order.
                EXPECT_EQ(idsOf(bin.state()).mid(bin.state().size() - before.size()), before);
            }
            EXPECT_EQ(bin.state().size(), k.shownAfterEachLoad[i]) << i;
            EXPECT_EQ(bin.noMore, k.noMore[i]) << i;
        }
        // Only bin searches are kept; the first of them is the refresh, which is why page 0 is
        // expected below.
        std::vector<dev::LoggedRequest> asked;
        for (auto &r : service().requestsTo("/cloudFile/searchCloudFile"))
            if (r.json()["searchType"] == 1)
                asked.push_back(r);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(leadingKeys(asked[0].json(), 4), R"({"page":0,"size":30,"condition":0,"searchType":1})");
    }
    // An entry entering the bin between two loads shifts the pages: the repeat is not listed twice.
    makeEntries(31, false, true, "late");
    // The last case's 29 entries are still in the bin, so there are now 60. The refresh fills a
    // page of 30 and leaves the next load something to ask for.
    awaitTask(bin.refresh());
    makeEntries(1, false, true, "newer");
    awaitTask(bin.loadMore());
    const QList<qint64> ids = idsOf(bin.state());
    // A set drops repeats, so the sizes match only if no id is listed twice.
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), ids.size());
    // A load that ends without reply keeps the page.
    const qint64 page = bin.page;
    service().setFault({.kind = dev::Fault::Drop, .pathPrefix = "/cloudFile/searchCloudFile", .times = 1});
    EXPECT_EQ(awaitTask(bin.loadMore()), RefreshResult::fail);
    EXPECT_EQ(bin.page, page);
}

TEST_F(StarBinTest, BinHeaderRestoresAndDeletesTheChosenEntriesOnly)
{
    const QList<qint64> entries = makeEntries(4, false, true);
    auto *page = open<DirtyTaskPage>("/dirty");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->model()->rowCount(), 4);
    EXPECT_TRUE(page->cleanButton()->isVisible());
    EXPECT_EQ(page->selectionHeader()->shownOperations(),
              (QList<SelectionOperation>{SelectionOperation::resume, SelectionOperation::delete_}));
    QTest::mouseClick(page->selectButton(), Qt::LeftButton);
    // Resume with nothing selected: nothing sent, the mode stays.
    service().clearLog();
    QTest::mouseClick(page->selectionHeader()->button(SelectionOperation::resume), Qt::LeftButton);
    turn();
    EXPECT_TRUE(service().requestsTo("/cloudFile/cloudFileOperate").empty());
    EXPECT_TRUE(page->selection()->mode());

    // The steps share the same four entries and run in order: restoring two leaves 2 rows,
    // deleting the next two leaves 0.
    struct Step {
        SelectionOperation op;
        int dirtyAfter; // the entries' dirty flag on the service afterwards (-1: gone)
        const char *toast;
    } steps[] = {{SelectionOperation::resume, 0, "success"}, {SelectionOperation::delete_, -1, "success"}};
    for (const Step &s : steps) {
        // Each operation ends the selection mode, so it is switched on again for every step.
        page->selection()->setMode(true);
        page->selection()->setSelectedIndexes({0, 1});
        // Read before the click, as the selection is gone afterwards.
        const QList<qint64> chosen = page->selection()->selectedIds();
        const int before = page->model()->rowCount();
        service().clearLog();
        QTest::mouseClick(page->selectionHeader()->button(s.op), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == before - 2; }));
        EXPECT_FALSE(page->selection()->mode());
        EXPECT_EQ(SnackBarHost::of(window.get())->currentText(), QString::fromUtf8(s.toast));
        const auto sent = service().requestsTo("/cloudFile/cloudFileOperate");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].json()["condition"], s.op == SelectionOperation::resume ? 6 : 1);
        EXPECT_TRUE(sent[0].json()["other"].is_null()) << "no \"other\" of its own";
        for (const qint64 id : chosen) {
            const auto row = fileRow(id);
            // A deleted entry passes if its row is gone or if it remains with the dirty flag set.
            // Testing for a missing row first keeps the flag from being read through an empty
            // result.
            if (s.dirtyAfter < 0)
                EXPECT_TRUE(!row || row->dirty != 0) << id;
            else
                EXPECT_EQ(row->dirty, s.dirtyAfter) << id;
        }
        // Both steps expect the same text, so a toast left over from the first could satisfy the
        // second.
        SnackBarHost::of(window.get())->hideCurrentSnackBar();
        turn();
    }
    // A refused restore toasts the msg, keeps the entries and ends the selection.
    ASSERT_EQ(page->model()->rowCount(), int(entries.size()) - 4);
    makeEntries(1, false, true, "kept");
    // The page is not reopened: it follows the notifier, so refreshing that is enough to bring the
    // new entry into its list.
    awaitTask(c().notifier(dirtyCloudListStateNotifierProvider).refresh());
    ASSERT_EQ(page->model()->rowCount(), 1);
    page->selection()->setMode(true);
    page->selection()->setSelectedIndexes({0});
    service().setFault(
        {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/cloudFile/cloudFileOperate", .times = 1});
    QTest::mouseClick(page->selectionHeader()->button(SelectionOperation::resume), Qt::LeftButton);
    // A refusal does not change the row count, so the end of the selection mode is the signal to
    // wait for.
    ASSERT_TRUE(waitFor([&] { return !page->selection()->mode(); }));
    EXPECT_EQ(page->model()->rowCount(), 1);
    EXPECT_FALSE(SnackBarHost::of(window.get())->currentText().isEmpty());
}

TEST_F(StarBinTest, EmptyingTheBinAsksFirst)
{
    makeEntries(3, false, true);
    auto *page = open<DirtyTaskPage>("/dirty");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->model()->rowCount(), 3);
    // Cancel has to come first, since it must leave the three rows that OK then removes.
    for (const char *answer : {"cancelButton", "okButton"}) {
        service().clearLog();
        QTest::mouseClick(page->cleanButton(), Qt::LeftButton);
        QPushButton *b = nullptr;
        // The question appears some time after the click, so the button is polled for.
        ASSERT_TRUE(waitFor([&] { return (b = dialogButton(answer)) != nullptr; }));
        QTest::mouseClick(b, Qt::LeftButton);
        if (QByteArray(answer) == "cancelButton") {
            // Waiting for the dialog to go keeps the next pass from meeting it again. The extra
            // turn gives a wrongly sent request the chance to reach the log before the log is
            // checked.
            ASSERT_TRUE(waitFor([&] { return dialogButton("cancelButton") == nullptr; }));
            turn();
            EXPECT_TRUE(service().requestsTo("/cloudFile/cloudFileOperate").empty());
            EXPECT_EQ(page->model()->rowCount(), 3);
        } else {
            ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 0; }));
            const auto sent = service().requestsTo("/cloudFile/cloudFileOperate");
            ASSERT_EQ(sent.size(), 1u);
            // The request names no ids: condition 7 with an empty fileId list stands for the whole
            // bin.
            EXPECT_EQ(leadingKeys(sent[0].json(), 5), R"({"fileId":[],"sha1":"","data":"","condition":7,"other":null})")
                << "no \"other\" of its own (the transport's null)";
            EXPECT_EQ(SnackBarHost::of(window.get())->currentText(), QStringLiteral("success"));
        }
    }
    // With nothing listed the question still comes; OK toasts and sends nothing.
    SnackBarHost::of(window.get())->hideCurrentSnackBar();
    service().clearLog();
    // Spawned rather than awaited, because the task stays pending until the test itself answers
    // the dialog.
    spawn(page->cleanDirty());
    QPushButton *ok = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ok = dialogButton("okButton")) != nullptr; }));
    QTest::mouseClick(ok, Qt::LeftButton);
    // This text differs from the earlier success toast, so that one cannot end the wait.
    ASSERT_TRUE(
        waitFor([&] { return SnackBarHost::of(window.get())->currentText() == QStringLiteral("没有可操作的数据"); }));
    EXPECT_TRUE(service().requestsTo("/cloudFile/cloudFileOperate").empty());
}

TEST_F(StarBinTest, EntrySheetRestoresOrDeletesAtOnceAndStaysOpenWhenRefused)
{
    using Sheet = _ShowBottomDirtyTaskEntityOperationDialog;
    auto dao = c().read(cloudFileDaoProvider);
    // Both operations run once with success and once refused, in two ways: a reply carrying an
    // error code and a dropped request. Each case uses its own entry, and the row count on entry
    // goes 4, 3, 2, 2, because refused entries stay.
    struct Case {
        // Also the object name by which the button is found in the sheet.
        const char *row;
        int condition;
        std::optional<dev::Fault::Kind> fault;
        bool done; // the sheet closed and the entry left the bin
        int localOperation; // the transfer table's row afterwards (-1: deleted)
        bool tasksAsked; // the server task list was reloaded
    } cases[] = {
        {"restore", 6, std::nullopt, true, int(FileOperation::normal), true},
        {"delete", 1, std::nullopt, true, -1, false},
        {"restore", 6, dev::Fault::CodeInBody, false, int(FileOperation::drity), false},
        {"delete", 1, dev::Fault::Drop, false, int(FileOperation::drity), false},
    };
    const QList<qint64> entries = makeEntries(int(std::size(cases)), false, true);
    auto *page = open<DirtyTaskPage>("/dirty");
    ASSERT_TRUE(page);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &k = cases[i];
        SCOPED_TRACE(testing::Message() << k.row << (k.fault ? " refused" : ""));
        const qint64 id = entries[qsizetype(i)];
        // A download of the file, marked as in the bin when the file went there.
        CloudFileData local;
        // This local row shows whether the operation reaches the transfer table too: restoring
        // sets it back to normal, deleting removes it, and a refusal leaves its mark as it was.
        local.fileId = id;
        local.url = dbDir.filePath(QStringLiteral("local-%1").arg(id));
        local.uid = QStringLiteral("demo");
        local.title = QStringLiteral("local");
        local.operation = int(FileOperation::drity);
        ASSERT_EQ(dao->insertDownload(DownloadCloudFile(local)), 1);
        const int before = page->model()->rowCount();
        // The row is looked up by id, since the list's order need not be the creation order.
        const int at = page->model()->rowOfKey(id);
        ASSERT_GE(at, 0);
        // Not awaited: the sheet has to stay open while the test works its buttons.
        spawn(page->openEntry(page->model()->rowAt(at)));
        Sheet *sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = shown<Sheet>(window.get())) != nullptr; }));
        auto *restore = sheet->findChild<QPushButton *>(QStringLiteral("restore"));
        auto *remove = sheet->findChild<QPushButton *>(QStringLiteral("delete"));
        ASSERT_TRUE(restore && remove);
        EXPECT_EQ(restore->accessibleName(), QStringLiteral("恢复"));
        EXPECT_EQ(remove->accessibleName(), QStringLiteral("delete"));
        QLayout *column = restore->parentWidget()->layout();
        EXPECT_LT(column->indexOf(restore), column->indexOf(remove)) << "restore above delete";
        EXPECT_EQ(sheet->sheetHeight(), 255);

        // Clearing the log after the sheet has opened leaves only the requests caused by the
        // click.
        service().clearLog();
        if (k.fault)
            service().setFault(
                {.kind = *k.fault, .code = 500, .pathPrefix = "/cloudFile/cloudFileOperate", .times = 1});
        QTest::mouseClick(QByteArray(k.row) == "restore" ? restore : remove, Qt::LeftButton);
        if (k.done) {
            // The sheet closing and the row leaving are waited for together, so their order does
            // not matter.
            ASSERT_TRUE(
                waitFor([&] { return !shown<Sheet>(window.get()) && page->model()->rowCount() == before - 1; }));
        } else {
            // A refusal changes nothing visible, so the wait is for the request to be logged and
            // the loading overlay to be gone.
            ASSERT_TRUE(waitFor([&] {
                return service().requestsTo("/cloudFile/cloudFileOperate").size() == 1u
                    && !installLoadingOverlay().isShowing();
            }));
            turn();
            // Comparing pointers proves that it is the same sheet and not one opened again.
            EXPECT_EQ(shown<Sheet>(window.get()), sheet) << "no question, no message: the sheet stays";
            EXPECT_EQ(page->model()->rowCount(), before);
        }
        const auto sent = service().requestsTo("/cloudFile/cloudFileOperate");
        ASSERT_EQ(sent.size(), 1u) << "no confirmation first";
        // For an entry with id 7 being restored, the expected text is
        // {"fileId":[7],"sha1":"","data":"","condition":6}.
        EXPECT_EQ(leadingKeys(sent[0].json(), 4),
                  R"({"fileId":[)" + std::to_string(id) + R"(],"sha1":"","data":"","condition":)"
                      + std::to_string(k.condition) + "}");
        const auto row = fileRow(id);
        if (!k.done)
            EXPECT_EQ(row->dirty, 1);
        else if (k.condition == 6)
            EXPECT_EQ(row->dirty, 0);
        else
            EXPECT_TRUE(!row || row->dirty != 0);
        const auto kept = dao->findByCloudFileId(id);
        if (k.localOperation < 0)
            EXPECT_FALSE(kept.has_value());
        else
            EXPECT_TRUE(kept && kept->operation == k.localOperation);
        if (k.tasksAsked) {
            // The reload may be sent after the sheet has closed, so it is waited for instead of
            // being checked once.
            EXPECT_TRUE(waitFor([&] {
                for (auto &r : service().requestsTo("/cloudFile/searchCloudFile"))
                    if (r.json()["searchType"] == 8)
                        return true;
                return false;
            }));
        } else {
            // The absence of a request cannot be waited for, so the event loop gets one turn and
            // then no logged search may have type 8.
            turn();
            for (auto &r : service().requestsTo("/cloudFile/searchCloudFile"))
                EXPECT_NE(r.json()["searchType"], 8);
        }
        if (!k.done) {
            // The refused sheet is closed by hand; otherwise the next case would find this one
            // instead of its own.
            sheet->pop();
            ASSERT_TRUE(waitFor([&] { return !shown<Sheet>(window.get()); }));
        }
    }
}
