// The transfer view model's requests: bodies in their key order, results, refusals, and what
// log-out does to the transfers.
#include "transfer_fixture.h"

namespace qv::test {
namespace {

// Checks the view model by what reaches the service: a test makes a call, then reads the logged
// body back and compares its keys, values and result.
class TransferViewModelTest : public TransferTest
{
protected:
    // The body's keys in order, without what the client adds to every body ("other" goes last on
    // the wire: the signature's rule).
    static std::vector<std::string> keysOf(const Json &body)
    {
        std::vector<std::string> keys;
        // Iteration follows the body's key order, which is the thing under test. Since "other" is
        // skipped here, the tests look at its contents separately.
        for (auto it = body.begin(); it != body.end(); ++it)
            if (it.key() != "ext" && it.key() != "sign" && it.key() != "other")
                keys.push_back(it.key());
        return keys;
    }
    // Several calls share a path, so the latest request is taken. There must be at least one,
    // because back() on an empty list is undefined.
    Json lastBody(const std::string &path) { return service().requestsTo(path).back().json(); }
};

TEST_F(TransferViewModelTest, RequestsSendTheirBodiesInKeyOrderAndReportTheReply)
{
    const std::string operate = "/cloudFile/cloudFileOperate";
    const std::string task = "/cloudFile/cloudDownload/operation";
    const std::string share = "/cloudFile/shareCloudFile/operation";

    // The ids travel as strings in uploadIds, while the extra options are sent under "other" and
    // not among the leading keys.
    const ResponseResult deleted =
        awaitTask(vm().deleteUploadTasks({QStringLiteral("41"), QStringLiteral("42")}, Json{{"deleteFile", true}}));
    Json body = lastBody(operate);
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"uploadIds", "sha1", "data", "condition"}));
    EXPECT_EQ(body["uploadIds"], (Json{"41", "42"}));
    EXPECT_EQ(body["condition"], 9);
    EXPECT_EQ(body["other"]["deleteFile"], true);
    EXPECT_FALSE(deleted.messageText().isEmpty());

    // The empty fid list must still be sent, as an empty array and not as null or a missing key.
    const ResponseResult starred = awaitTask(vm().cloudDownloadOperation({}, 3, Json{7}));
    body = lastBody(task);
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"operation", "fids", "fileIds"}));
    EXPECT_EQ(body["operation"], 3);
    EXPECT_EQ(body["fids"], Json::array());
    EXPECT_EQ(body["fileIds"], Json{7});
    EXPECT_FALSE(starred.messageText().isEmpty()) << "the reply's message";

    CloudFileData t;
    t.fid = QStringLiteral("same");
    CloudFileData u;
    u.fid = QStringLiteral("other");
    // The first and third entries share a fid, so three records give two ids: "same", then
    // "other".
    awaitTask(vm().clearCloudDownloadFile({CloudDownloadFile(t), CloudDownloadFile(u), CloudDownloadFile(t)},
                                          Json{{"deleteFile", false}}));
    body = lastBody(task);
    EXPECT_EQ(body["operation"], 1);
    EXPECT_EQ(body["fids"], (Json{"same", "other"})) << "each fid once, in first-seen order";
    EXPECT_EQ(body["other"]["deleteFile"], false);

    ShareCloudFile s;
    s.url = QStringLiteral("https://share.example/s/abc");
    s.password = QStringLiteral("1234");
    // The first argument is the target folder. It is sent under "other" with the share's password
    // and url, while the chosen file ids form "data".
    const ResponseResult saved = awaitTask(vm().saveShareFileChilds(5, s, {1, 2}));
    body = lastBody(share);
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"operationType", "data"}));
    EXPECT_EQ(body["operationType"], 5);
    EXPECT_EQ(body["data"], (Json{1, 2}));
    EXPECT_EQ(keysOf(body["other"]), (std::vector<std::string>{"password", "url", "folderId"}));
    EXPECT_EQ(body["other"]["folderId"], 5);
    EXPECT_FALSE(saved.success) << "no such share";
    EXPECT_FALSE(saved.messageText().isEmpty());

    // A refused listing of a share yields nothing, without a message.
    const auto children = awaitTask(vm().getShareCloudFileChilds(s.url, Json{{"password", "1234"}}));
    body = lastBody(share);
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"operationType", "data"}));
    EXPECT_EQ(body["operationType"], 4);
    EXPECT_TRUE(children.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(TransferViewModelTest, LogOutCancelsUploadsStopsDownloadsAndEmptiesTheQueue)
{
    morvex_test_throttle(quint64(engine), 1024);
    const auto running = makeCloudFile("running.bin", 1 << 20);
    const auto waiting = makeCloudFile("waiting.bin", 1 << 20);
    // The creation order matters: the tick starts the download created last, so "running" is
    // created second and "waiting" remains in the queue.
    create(waiting);
    create(running);
    tick(2);
    ASSERT_EQ(operationOf(running.data->fileId), FileOperation::download);
    // Written directly to the table, so this upload has a record but no engine task. It carries
    // the signed-in user's uid, and logging out must still mark it failed.
    CloudFileData up;
    up.url = QStringLiteral("/local/up.bin");
    up.status = qint64(FileStatus::upload);
    up.operation = qint64(FileOperation::queue);
    up.uid = user.uid;
    dao()->insertUrl(up);

    vm().exitAccount();
    EXPECT_EQ(operationOf(running.data->fileId), FileOperation::pause);
    EXPECT_EQ(components().queueSize(), 0);
    EXPECT_EQ(FileOperation(dao()->findByUrl(up.url)->operation), FileOperation::fail);
    // Drops the calls made before and during the log-out, so whatever the ticks below start stands
    // out. Several ticks give a leftover entry more than one chance to start.
    takeCalls();
    for (int i = 0; i < 3; ++i)
        tick(2);
    EXPECT_TRUE(createdFids().empty()) << "nothing of the signed-out account starts";
}

} // namespace
} // namespace qv::test
