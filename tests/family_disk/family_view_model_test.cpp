// The family view model against devservice: the bodies it sends (key order, null for what is
// absent), what counts as success, the holder it fills, and the task refresh it asks for.
#include "family_fixture.h"

#include "ui/user/family_disk/family_disk_task_state.h"

using namespace qv;
using namespace qv::test;

namespace {

// The first three keys of a body as sent, with their values.
std::string head(const Json &body)
{
    // Keys are copied in the order they were sent and anything after the third is dropped. The
    // cases can then compare exact text, in which key order, null and the difference between "0"
    // and 0 all count.
    Json out = Json::object();
    int n = 0;
    for (auto it = body.begin(); it != body.end() && n < 3; ++it, ++n)
        out[it.key()] = it.value();
    return out.dump();
}

// uploadId is 1 unless given, so tasks made with just a fid and a finished flag share the same id
// and title and differ only in those two.
CloudDownloadFile task(const char *fid, int finished, qint64 uploadId = 1)
{
    CloudFileData d;
    d.fid = QString::fromLatin1(fid);
    d.isFinish = finished;
    d.uploadId = uploadId;
    d.title = QStringLiteral("t") + QString::number(uploadId);
    return CloudDownloadFile(d);
}

} // namespace

using FamilyViewModelTest = FamilyTest;

TEST_F(FamilyViewModelTest, OperationBodiesGoInKeyOrderWithNullForWhatIsAbsent)
{
    struct Case {
        const char *what;
        int operation;
        // An absent value must be sent as null with its key still there, not left out: rename
        // without "other" ends in "other":null.
        std::optional<Json> data, other;
        const char *sent;
    } const cases[] = {
        {"create", 0, std::nullopt, std::nullopt, R"({"operation":0,"data":null,"other":null})"},
        {"rename", 3, Json("新名字"), std::nullopt, R"({"operation":3,"data":"新名字","other":null})"},
        {"icon", 4, std::nullopt, std::nullopt, R"({"operation":4,"data":null,"other":null})"},
        {"read role", 6, Json("0"), Json{{"memberId", 42}}, R"({"operation":6,"data":"0","other":{"memberId":42}})"},
        {"write role", 6, Json("1"), Json{{"memberId", 42}}, R"({"operation":6,"data":"1","other":{"memberId":42}})"},
        {"remove", 5, Json("42"), std::nullopt, R"({"operation":5,"data":"42","other":null})"},
        {"leave", 8, std::nullopt, std::nullopt, R"({"operation":8,"data":null,"other":null})"},
        {"delete", 1, std::nullopt, std::nullopt, R"({"operation":1,"data":null,"other":null})"},
    };
    for (const auto &c : cases) {
        service().clearLog();
        // Operations run one after another against the same service, and some may be refused. The
        // result does not matter here, only the body that was sent.
        try {
            awaitTask(vm()->familyDiskOperation(c.operation, c.data, c.other));
        } catch (const std::exception &) {
        }
        const auto bodies = bodiesTo("/user/familyDisk/operation");
        // Exactly one request per call, so an operation that sent its body twice would fail here.
        // It also guards the access to the first body.
        ASSERT_EQ(bodies.size(), 1u) << c.what;
        EXPECT_EQ(head(bodies[0]), c.sent) << c.what;
    }
    // The invitation and the task page.
    service().clearLog();
    // The invitation is unlike the operations above: "data" is an empty string instead of null,
    // and the account keeps the spaces around it.
    awaitTask(vm()->familyDiskIntiveOperation(window.get(), QStringLiteral(" someone ")));
    awaitTask(vm()->fetachAllCloudDownloadTask(2));
    const auto bodies = bodiesTo("/user/familyDisk/operation");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(head(bodies[0]), R"({"operation":2,"data":"","other":{"account":" someone "}})") << "sent as typed";
    EXPECT_EQ(bodies[1].begin().key(), "operation");
    EXPECT_EQ(bodies[1]["operation"], 9);
    EXPECT_EQ(bodies[1]["other"].dump(), R"({"page":2,"size":30})");
    EXPECT_FALSE(bodies[1].contains("data")) << "the task page has no data";
}

TEST_F(FamilyViewModelTest, SuccessIsAReplyWithDataAndTheHolderTakesTheDisk)
{
    auto &holder = c().notifier(myFamilyDiskProvider);
    EXPECT_FALSE(awaitTask(vm()->myFamilyDisk())) << "no disk yet";
    EXPECT_FALSE(holder.state());
    // A refused operation (renaming a disk one does not have) carries no data: failure, with msg.
    const ResponseResult refused = awaitTask(vm()->familyDiskOperation(FamilyDiskOperation::title, Json("x")));
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.messageText().isEmpty());
    createFamily();
    // createFamily() puts the disk at the service, and it is this call that brings it into the
    // holder.
    EXPECT_TRUE(awaitTask(vm()->myFamilyDisk()));
    ASSERT_TRUE(holder.state());
    EXPECT_EQ(holder.state()->members.size(), 1);
    EXPECT_EQ(holder.state()->members[0].memberName, demoNickname);
    // A reply with code 200 but no data is no success either; the holder keeps its disk.
    dev::Fault fault;
    fault.kind = dev::Fault::CodeInBody;
    fault.code = 200;
    // The shorter prefix covers both the operation and the loading of the disk, so each of the two
    // calls below gets the reply without data.
    fault.pathPrefix = "/user/familyDisk";
    service().setFault(fault);
    EXPECT_FALSE(awaitTask(vm()->familyDiskOperation(FamilyDiskOperation::title, Json("y"))).success);
    EXPECT_FALSE(awaitTask(vm()->myFamilyDisk()));
    EXPECT_TRUE(holder.state());
    service().clearFault();
}

TEST_F(FamilyViewModelTest, TaskRefreshSendsUnfinishedFidsOnceAndNothingWhenNoneIsLeft)
{
    // Tasks with an empty fid or "-1" are left out like finished ones. For c, b, c the first
    // occurrence decides the place, giving c, b.
    struct Case {
        const char *what;
        QList<CloudDownloadFile> tasks;
        QStringList sent;
    } const cases[] = {
        {"finished left out", {task("a", 1), task("b", 0)}, {QStringLiteral("b")}},
        {"each once, in order", {task("c", 0), task("b", 0), task("c", 0)}, {QStringLiteral("c"), QStringLiteral("b")}},
        {"no task marked", {task("", 0), task("-1", 0)}, {}},
        {"none", {}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FamilyDiskViewModel::unfinishedFids(c.tasks), c.sent) << c.what;
        service().clearLog();
        awaitTask(vm()->updateCloudDownload(c.tasks));
        const auto bodies = bodiesTo("/cloudFile/cloudDownload/operation");
        // An empty selection must send no request at all, not one with an empty list.
        ASSERT_EQ(bodies.size(), c.sent.isEmpty() ? 0u : 1u) << c.what;
        if (!c.sent.isEmpty()) {
            EXPECT_EQ(bodies[0]["operation"], 0);
            EXPECT_EQ(bodies[0]["fids"].size(), std::size_t(c.sent.size())) << c.what;
            // "fileIds" is sent as an empty array, neither null nor left out.
            EXPECT_EQ(bodies[0]["fileIds"], Json::array());
        }
    }
}

// Page 0 replaces, later pages go on top; a refresh asks the service about the unfinished tasks
// shown before it (not those it brings); the list empties at log-out.
TEST_F(FamilyViewModelTest, TaskListPagesPrependAndRefreshAsksAboutThePreviousRows)
{
    const qint64 family = createFamily();
    qint64 taskFolder = 0;
    service().withDb([&](QSqlDatabase &db) {
        dev::Sql q(db, "SELECT task_folder_id FROM dev_families WHERE id = ?");
        q.bind(std::int64_t(family)).exec();
        // The query has to step onto its row before a column can be read.
        q.next();
        taskFolder = q.i(0);
        // 31 tasks are one more than a page of 30, so the first page is full and the second holds
        // a single row. Each has its own fid, so none is dropped as a duplicate from the refresh
        // request, and its own creation time.
        for (int i = 0; i < 31; ++i)
            dev::Sql(db,
                     "INSERT INTO dev_tasks (kind, owner, family_id, parent_task, fid, title, length, is_folder, "
                     "child_length, progress, status, is_finish, file_id, folder_id, parent_path, create_time) "
                     "VALUES ('cloud', ?, ?, ?, ?, ?, 10, 0, 0, 0, 0, 0, -1, 0, '', ?)")
                .bind(std::int64_t(demoId))
                .bind(std::int64_t(family))
                .bind(std::int64_t(taskFolder))
                .bind("fid" + std::to_string(i))
                .bind("task" + std::to_string(i))
                .bind(std::int64_t(1000 + i))
                .exec();
    });
    auto tasks = c().notifierPtr(_familyDiskCloudDownloadTaskProvider);
    service().clearLog();
    EXPECT_EQ(awaitTask(tasks->refresh()), RefreshResult::success);
    EXPECT_EQ(tasks->state().size(), 30);
    // A full page means there may be more, and a shorter one ends the list: 30 rows leave noMore
    // false, the single row of the next page sets it.
    EXPECT_FALSE(tasks->noMore) << "exactly 30 leaves more";
    EXPECT_FALSE(tasks->loading);
    EXPECT_TRUE(bodiesTo("/cloudFile/cloudDownload/operation").empty()) << "nothing was shown before";
    // A copy, so the first page can still be compared after loadMore() has changed the list.
    const QList<CloudDownloadFile> first = tasks->state();
    EXPECT_EQ(awaitTask(tasks->loadMore()), RefreshResult::success);
    ASSERT_EQ(tasks->state().size(), 31);
    EXPECT_TRUE(tasks->noMore);
    // The one new row takes index 0 and the 30 old ones follow, so the former first row is now at
    // index 1.
    EXPECT_EQ(tasks->state().mid(1).first().record().uploadId, first.first().record().uploadId)
        << "the new page is on top";
    // With noMore set the call reports just that and leaves the 31 rows alone.
    EXPECT_EQ(awaitTask(tasks->loadMore()), RefreshResult::noMore);
    EXPECT_EQ(tasks->state().size(), 31);

    service().clearLog();
    EXPECT_EQ(awaitTask(tasks->refresh()), RefreshResult::success);
    // The request about the tasks may go out after refresh() has returned, hence the wait. Its 31
    // fids come from the old rows, since the refreshed page itself holds only 30.
    ASSERT_TRUE(waitFor([&] { return !bodiesTo("/cloudFile/cloudDownload/operation").empty(); }));
    EXPECT_EQ(bodiesTo("/cloudFile/cloudDownload/operation")[0]["fids"].size(), 31u) << "the 31 rows shown before";

    // An error code gives an empty page.
    dev::Fault fault;
    fault.kind = dev::Fault::CodeInBody;
    fault.code = 500;
    fault.pathPrefix = "/user/familyDisk/operation";
    service().setFault(fault);
    // refresh() still reports success for an error code in the body; the failure shows only as an
    // empty list with noMore set.
    EXPECT_EQ(awaitTask(tasks->refresh()), RefreshResult::success);
    EXPECT_TRUE(tasks->state().isEmpty());
    EXPECT_TRUE(tasks->noMore);
    service().clearFault();
    // noMore is still set from the failed page. It stops loadMore() but not a refresh, which
    // starts again from the first page.
    awaitTask(tasks->refresh());
    EXPECT_FALSE(tasks->state().isEmpty());
    tasks->clear();
    EXPECT_TRUE(tasks->state().isEmpty()) << "log-out leaves no task of the previous account";
}
