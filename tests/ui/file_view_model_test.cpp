// The folder and disk view models against devservice and a real transfer table.
#include "file_fixture.h"

#include "databases/dao/dao_providers.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/file_view_model.h"
#include "ui/file/paged_list_state.h"

using namespace qv;
using namespace qv::test;

// Drives the folder and disk view models against devservice and checks their calls from several
// sides: the answer handed back, the request bodies the service logged and the rows left in its
// database. The tests build their folders with makeFolder and block on each task with awaitTask.
// Where requests are counted, the log is emptied just before the call, so that setup traffic does
// not count. The delete test also writes transfer records, because the view model consults them
// before it sends anything.
class FileViewModelTest : public FileTest
{
protected:
    // Read from the container, the same one busy() takes its DAO from, so the model and the
    // records set up by a test belong together.
    std::shared_ptr<FileViewModel> vm() { return container->read(fileViewModelProvider); }
    // A download record of fileId in the transfer table, in this operation.
    void busy(qint64 fileId, FileOperation op)
    {
        // The records made in this file differ in fileId, url and operation, while status stays 1.
        // So it is the operation that separates a file the delete holds back (download) from one
        // it lets through (normal).
        CloudFileData d;
        d.fileId = fileId;
        d.url = QStringLiteral("/tmp/x%1").arg(fileId);
        d.uid = QStringLiteral("u");
        d.operation = int(op);
        d.status = 1;
        // A failed ASSERT_EQ leaves only this helper: the test is marked as failed, but its body
        // runs on after the call to busy().
        ASSERT_EQ(container->read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(d)), 1);
    }
};

// Three files go into one delete: a has no transfer record, b is downloading and c has a finished
// record. Only a and c may reach the service, and the answer has to name both counts.
TEST_F(FileViewModelTest, DeleteLeavesBusyFilesOutAndSaysSo)
{
    const qint64 folder = makeFolder("del", 3);
    service().withDb([](QSqlDatabase &) {});
    auto rows = awaitTask(vm()->loadFolderChild(0, folder, 0, 30));
    ASSERT_EQ(rows.size(), 3);
    const qint64 a = rows[0]->getFileId(), b = rows[1]->getFileId(), c = rows[2]->getFileId();
    busy(b, FileOperation::download);
    busy(c, FileOperation::normal); // finished: not busy
    service().clearLog();
    const ResponseResult r = awaitTask(vm()->cloudFileOperate(Condition::delete_, {a, b, c}, Json::object()));
    EXPECT_TRUE(r.success);
    // The first number counts the files deleted (a and c), the second those held back (b).
    EXPECT_EQ(r.messageText(), QStringLiteral("成功删除2文件,正在下载不允许删除1个"));
    const auto sent = service().requestsTo("/cloudFile/cloudFileOperate");
    ASSERT_EQ(sent.size(), 1u);
    const Json body = sent[0].json();
    EXPECT_EQ(body["fileId"], (Json{a, c}));
    // The signing moves "other" behind the signed keys.
    std::vector<std::string> keys;
    // Collects the first four keys in the order the body holds them. The order is checked as well
    // as the content, and "other" is skipped because its place is not fixed by the call.
    for (auto it = body.begin(); it != body.end() && keys.size() < 4; ++it)
        if (it.key() != "other")
            keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"sha1", "fileId", "data", "condition"}));
    // The service marks a deleted file by setting dirty on its row; b keeps 0 because its id was
    // never sent.
    EXPECT_EQ(fileRow(a)->dirty, 1);
    EXPECT_EQ(fileRow(b)->dirty, 0);
    // All busy: nothing is sent.
    service().clearLog();
    // b still has its download record, so filtering leaves no id. The call then fails without a
    // request, yet still reports 0 deleted and 1 held back.
    const ResponseResult none = awaitTask(vm()->cloudFileOperate(Condition::mustDelete, {b}, Json::object()));
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.messageText(), QStringLiteral("成功删除0文件,正在下载不允许删除1个"));
    EXPECT_EQ(service().requestCount(), 0u);
    // An empty list gets the same counting message, with 0 and 0, and not the plain "successful"
    // of a delete that had nothing to hold back.
    const ResponseResult empty = awaitTask(vm()->cloudFileOperate(Condition::delete_, {}, Json::object()));
    EXPECT_EQ(empty.messageText(), QStringLiteral("成功删除0文件,正在下载不允许删除0个"));
    // A delete with nothing busy answers the identifier itself; a star its translation.
    EXPECT_EQ(awaitTask(vm()->cloudFileOperate(Condition::delete_, {c}, Json::object())).messageText(),
              QStringLiteral("successful"));
    // Only the deletes are filtered by transfer state: b is still downloading here, and its star
    // is set all the same.
    const ResponseResult star = awaitTask(vm()->cloudFileOperate(Condition::star, {b}, Json::object()));
    EXPECT_TRUE(star.success);
    EXPECT_EQ(star.messageText(), Localization::i18n(QStringLiteral("successful")));
    EXPECT_EQ(fileRow(b)->star, 1);
}

TEST_F(FileViewModelTest, RefusedOperationCarriesTheServiceMessage)
{
    // No file has the id 987654, so the service refuses the move. The test asks only for a
    // non-empty message and leaves its wording open.
    const ResponseResult r = awaitTask(vm()->cloudFileOperate(Condition::move, {987654}, Json{{"folderId", 0}}));
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.messageText().isEmpty());
}

// The first call fills both folders in DataConfig, the second must return early. Dropping the
// upload folder in between shows that the download folder alone decides whether the service is
// asked.
TEST_F(FileViewModelTest, RootFoldersAreFoundOnce)
{
    DataConfig &config = DataConfig::instance();
    awaitTask(vm()->loadUserRootFolder());
    ASSERT_TRUE(config.mainCloudDownloadFolder);
    ASSERT_TRUE(config.mainUploadFolder);
    EXPECT_EQ(config.mainCloudDownloadFolder->getFileLevel(), 3);
    EXPECT_EQ(config.mainUploadFolder->getFileLevel(), 4);
    // Holds the handle found by the first call, so the last check can tell that the second call
    // did not put another one in its place.
    const FolderHandle kept = config.mainCloudDownloadFolder;
    config.mainUploadFolder.reset();
    service().clearLog();
    awaitTask(vm()->loadUserRootFolder());
    EXPECT_EQ(service().requestCount(), 0u) << "known: nothing is asked, even without the upload folder";
    EXPECT_EQ(config.mainCloudDownloadFolder, kept);
}

TEST_F(FileViewModelTest, TaskEntriesAndFoldersCarryTheirStatus)
{
    const qint64 folder = makeFolder("tasks", 1);
    // Adds a second file straight to the service's database, because it needs a taskId. The folder
    // then holds two rows, one from a task and one plain.
    service().withDb([&](QSqlDatabase &db) {
        dev::FileRow f = dev::newFile(demoId, dev::FolderRef{folder, 0, demoId, ""}, "from-task.mp4", 5);
        f.taskId = 7;
        dev::insertFile(db, f);
    });
    const auto rows = awaitTask(vm()->loadFolderChild(1, folder, 0, 30));
    ASSERT_EQ(rows.size(), 2);
    // The row with a taskId must show status 5 and the plain one status 2. Rows are told apart by
    // title, so their order does not matter.
    for (const CloudFileRow &r : rows)
        EXPECT_EQ(int(r->getFileStatus()), r->getFileTitle() == QStringLiteral("from-task.mp4") ? 5 : 2);
}

TEST_F(FileViewModelTest, NewFolderReloadsTheRootList)
{
    auto disk = container->read(cloudDiskViewModelProvider);
    auto &root = container->notifier(mianFolderCloudFileProvider);
    // The size is taken after a refresh of its own, so the later comparison measures just the
    // folder created below.
    const qsizetype before = awaitTask(root.refresh()) == RefreshResult::success ? root.state().size() : -1;
    const ResponseResult r = awaitTask(disk->createCloudFile(8, 0, QString(), QStringLiteral("  ")));
    EXPECT_TRUE(r.success) << "spaces only are sent as they are";
    const auto body = service().requestsTo("/cloudFile/createCloudFile").back().json();
    EXPECT_EQ(body["title"], "  ");
    // The test does not refresh the list again, so the extra row has to come from the create call.
    // It may arrive after that call has answered, hence the wait.
    EXPECT_TRUE(waitFor([&] { return root.state().size() == before + 1; }));
}

TEST_F(FileViewModelTest, DiskSearchesSendTheirBodies)
{
    auto disk = container->read(cloudDiskViewModelProvider);
    // One search call with the path it must use, the leading body keys in order, and the values
    // expected for them.
    struct Case {
        const char *path;
        std::function<void()> call;
        std::vector<std::string> keys;
        Json values;
    };
    const std::vector<Case> cases = {
        {"/cloudFile/searchCloudFile",
         [&] { awaitTask(disk->searchTypeCloudFile(2)); },
         {"page", "size", "condition", "searchType"},
         Json{{"page", 2}, {"size", 30}, {"condition", 0}, {"searchType", 8}}},
        {"/cloudFile/searchCloudFile",
         [&] { awaitTask(disk->searchStarCloudFile(1)); },
         {"searchType", "page", "size", "condition"},
         Json{{"searchType", 3}, {"page", 1}, {"size", 30}, {"condition", 0}}},
        {"/cloudFile/searchShareCloudFile",
         [&] { awaitTask(disk->searchShareCloudFile(0)); },
         {"searchType", "page", "size", "condition"},
         Json{{"searchType", 0}, {"page", 0}, {"size", 30}, {"condition", 0}}},
        {"/cloudFile/searchCloudFile",
         [&] {
             // The file type goes out as its number, 8 for folder, and the last argument, 5,
             // becomes searchType.
             awaitTask(disk->searchCloudFile(FileType::folder, 0, 100, Json{{"folderId", 0}}, 5));
         },
         {"fileType", "page", "size", "condition", "searchType"},
         Json{{"fileType", 8}, {"page", 0}, {"size", 100}, {"condition", 0}, {"searchType", 5}}},
    };
    for (const Case &c : cases) {
        // Several cases share the path /cloudFile/searchCloudFile, so without this the requests of
        // earlier cases would break the count of one.
        service().clearLog();
        c.call();
        const auto sent = service().requestsTo(c.path);
        ASSERT_EQ(sent.size(), 1u) << c.path;
        const Json body = sent[0].json();
        std::vector<std::string> keys;
        for (auto it = body.begin(); it != body.end() && keys.size() < c.keys.size(); ++it)
            if (it.key() != "other")
                keys.push_back(it.key());
        EXPECT_EQ(keys, c.keys);
        // Only the listed keys are compared; whatever else the body holds, such as the folderId of
        // the last case, is not checked.
        for (auto &[k, v] : c.values.items())
            EXPECT_EQ(body[k], v) << k;
    }
    // A file's download grant under the overlay.
    const auto rows = awaitTask(vm()->loadFolderChild(0, makeFolder("grant", 1), 0, 30));
    ASSERT_EQ(rows.size(), 1);
    const ResponseResult grant = awaitTask(disk->getCloudFileCloudFileId(rows[0]->getFileId()));
    EXPECT_TRUE(grant.success);
    ASSERT_TRUE(grant.dataAs<DownloadMustParameter>());
    EXPECT_FALSE(grant.dataAs<DownloadMustParameter>()->token.isEmpty());
}
