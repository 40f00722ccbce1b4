// The 1-second refresh over rows of the local table: published lists and counts, folder totals and
// folder states, keep-awake, the cloud-download refresh every 11 ticks, and the rail's tick.
#include "transfer_fixture.h"

namespace qv::test {
namespace {

// The tests write rows by hand and then await one refresh at a time, so a published value can be
// traced to a known table. The rail's own tick is used in the last test alone.
class PollingTest : public TransferTest
{
protected:
    // The id also makes the title and the url, so ids must differ within a test. folderId ties a
    // child to the row whose fileId it names, and -1 stands for a row at the top level.
    CloudFileData put(qint64 id, FileOperation op, qint64 folderId = -1, const QString &uid = {},
                      FileType type = FileType::video, qint64 length = 0, qint64 has = 0, qint64 speed = 0)
    {
        CloudFileData r;
        r.fileId = id;
        r.title = QStringLiteral("r%1").arg(id);
        r.url = downloads + QStringLiteral("/r%1").arg(id);
        r.folderId = folderId;
        r.operation = qint64(op);
        r.status = qint64(FileStatus::download);
        r.uid = uid.isEmpty() ? user.uid : uid;
        r.type = qint64(type);
        r.length = length;
        r.has = has;
        r.speed = speed;
        dao()->insertDownload(DownloadCloudFile(r));
        return r;
    }

    // The ids keep the order in which the list was published, so a comparison checks the sorting
    // too.
    QList<qint64> shownIds()
    {
        QList<qint64> ids;
        for (const auto &d : container->read(downloadCloudFileListStateNotifierProvider))
            ids.append(d.getFileId());
        return ids;
    }
};

TEST_F(PollingTest, DownloadRefreshPublishesOrderCountsAndFolderTotals)
{
    using O = FileOperation;
    // Folder 10 has one child in each of four states, 20 has finished children only, and 30 has
    // one queued and one paused. Row 40 belongs to another account and must leave no trace in
    // lists, counts or totals.
    put(1, O::normal);
    put(2, O::download);
    put(3, O::queue);
    put(10, O::download, -1, {}, FileType::folder, 999);
    put(11, O::download, 10, {}, FileType::video, 100, 5, 10);
    put(12, O::normal, 10, {}, FileType::video, 50, 50, 7);
    put(13, O::queue, 10, {}, FileType::video, 20, 0, 3);
    put(14, O::pause, 10, {}, FileType::video, 30, 3, 9);
    put(20, O::download, -1, {}, FileType::folder);
    put(21, O::normal, 20);
    put(22, O::normal, 20);
    put(30, O::pause, -1, {}, FileType::folder);
    put(31, O::queue, 30);
    put(32, O::pause, 30);
    put(40, O::download, -1, QStringLiteral("someone-else"));

    awaitTask(vm().uplateDownload(user));
    EXPECT_EQ(container->read(downloadingNumberStateProvider), 2) << "files 2 and 11; folders and others not";
    EXPECT_EQ(shownIds(), (QList<qint64>{2, 3, 10, 20, 30, 1})) << "unfinished first, in table order";
    const auto totals = container->read(cloudFileFolderStateParameter);
    ASSERT_EQ(totals.size(), 3);
    CloudFileFolderStatusParameter f;
    f.folderId = 10;
    // The three counts below add up to 3 of 4 children; the paused child 14 has no count of its
    // own here.
    f.childCount = 4;
    f.downloadingCount = 1;
    f.finishedCount = 1;
    f.queueCount = 1;
    // The sums run over the children alone: 100 + 50 + 20 + 30 = 200 and 5 + 50 + 0 + 3 = 58. The
    // speed is that of child 11, the one downloading; the 7, 3 and 9 stored on the others are left
    // out, and so is the folder's own 999.
    f.totalLength = 200;
    f.totalHas = 58;
    f.totalSpeed = 10;
    EXPECT_EQ(*totals[0], f);
    EXPECT_EQ(totals[1]->finishedCount, 2);
    EXPECT_EQ(totals[2]->queueCount, 1);
    // The refresh also writes back to the folder's record: the bytes done take the children's sum,
    // while the speed stays 0 there although the published total is 10.
    EXPECT_EQ(row(10).has, 58);
    EXPECT_EQ(row(10).speed, 0);
    EXPECT_EQ(row(10).length, 999) << "a folder's length is never rewritten";
    EXPECT_EQ(operationOf(10), O::download);
    EXPECT_EQ(operationOf(20), O::pause) << "every child finished";
    EXPECT_EQ(operationOf(30), O::queue) << "a queued child, none downloading";
    EXPECT_EQ(vm().lastDownloadCount(), 6);

    // The last record goes: one more refresh publishes the empty state, later ones skip.
    for (const auto &r : dao()->findAllStatusCloudFile(FileStatus::download, user.uid))
        dao()->deleteFileId(r.fileId);
    awaitTask(vm().uplateDownload(user));
    EXPECT_TRUE(container->read(downloadCloudFileListStateNotifierProvider).isEmpty());
    EXPECT_EQ(container->read(downloadingNumberStateProvider), 0);
    EXPECT_TRUE(container->read(cloudFileFolderStateParameter).isEmpty());
    // No refresh would compute 7 from an empty table, so finding it untouched afterwards shows
    // that nothing was published.
    container->notifier(downloadingNumberStateProvider).setState(7);
    awaitTask(vm().uplateDownload(user));
    EXPECT_EQ(container->read(downloadingNumberStateProvider), 7) << "skipped";
}

TEST_F(PollingTest, KeepAwakeFollowsTransfersOnlyWhileThePreferenceIsStoredFalse)
{
    struct Case {
        const char *what;
        // No value means that the key is not written at all, which the table tells apart from a
        // stored false.
        std::optional<bool> stored;
        bool rows;
        bool player;
        bool startEnabled;
        bool expectEnabled;
    } cases[] = {
        {"key absent: left alone", std::nullopt, true, false, false, false},
        {"key absent, no rows: left alone", std::nullopt, false, false, true, true},
        {"stored true: left alone", true, true, false, false, false},
        {"stored false, rows: kept awake", false, true, false, false, true},
        {"stored false, a player open: left alone", false, true, true, false, false},
        {"stored false, no rows: released", false, false, false, true, false},
    };
    Settings::allowBackgroundDownload(true);
    for (const Case &c : cases) {
        restart();
        for (const auto &r : dao()->findAllCloudFile())
            dao()->deleteFileId(r.fileId);
        // The cases without a key come first in the table, ahead of any write this loop makes.
        if (c.stored)
            Settings::wakelockEnabled(*c.stored);
        if (c.rows)
            put(1, FileOperation::pause);
        PlayerManager::instance().isPlayerActive = c.player;
        // The fake is replaced for each case and brought to its starting state before it is
        // installed, so the refresh finds it as the case describes.
        keepAwake = std::make_shared<FakeKeepAwake>();
        if (c.startEnabled)
            keepAwake->enable();
        Platform<KeepAwake>::set(keepAwake);
        // A refresh with no rows runs only after one that saw rows.
        if (!c.rows) {
            // A row is added for one warm-up refresh and then taken away. The player counts as
            // open meanwhile, so that this refresh leaves keep-awake alone, which the check on was
            // confirms; the case's own player value is back before the refresh that is judged.
            put(1, FileOperation::pause);
            const bool was = keepAwake->enabled();
            PlayerManager::instance().isPlayerActive = true;
            awaitTask(vm().uplateDownload(user));
            PlayerManager::instance().isPlayerActive = c.player;
            EXPECT_EQ(keepAwake->enabled(), was);
            dao()->deleteFileId(1);
        }
        awaitTask(vm().uplateDownload(user));
        EXPECT_EQ(keepAwake->enabled(), c.expectEnabled) << c.what;
    }
}

TEST_F(PollingTest, TheTransferTabAsksForACloudDownloadRefreshEveryEleventhTick)
{
    auto task = [](const char *fid, qint64 isFinish) {
        CloudFileData r;
        r.fid = QString::fromLatin1(fid);
        r.isFinish = isFinish;
        r.cloudDownloadId = 1;
        return CloudDownloadFile(r);
    };
    // The list has a repeated fid, a finished task and an empty fid besides t1 and t2, so the
    // request must drop all three to end up with t1, t2.
    newContainer({serverCloudDownloadTasksSeam.overrideWithValue([&](ProviderContainer &) {
        return QList<CloudDownloadFile>{task("t1", 0), task("done", 1), task("t1", 0), task("", 0), task("t2", 0)};
    })});
    const std::string path = "/cloudFile/cloudDownload/operation";
    std::vector<int> sentAt;
    // The number n is just a label for the report. A tick without a request uses up the whole 300
    // ms wait, since silence can't be told from a late request any sooner.
    auto runTick = [&](int n) {
        const size_t before = service().requestsTo(path).size();
        awaitTask(vm().updateUpload(user));
        waitFor([&] { return service().requestsTo(path).size() > before; }, 300);
        if (service().requestsTo(path).size() > before)
            sentAt.push_back(n);
    };
    for (int n = 1; n <= 5; ++n)
        runTick(n); // the tab hidden: the counter stands still
    vm().transferPageVisible = true;
    for (int n = 1; n <= 25; ++n)
        runTick(n);
    // With the tab visible, eleven ticks pass before the request on the 12th, and the next follows
    // eleven later, 12 + 11 = 23. The five hidden ticks before would have moved both numbers had
    // they counted.
    EXPECT_EQ(sentAt, (std::vector<int>{12, 23}));
    const Json body = service().requestsTo(path).back().json();
    EXPECT_EQ(body["operation"], 0);
    EXPECT_EQ(body["fids"], (Json{"t1", "t2"}));
    EXPECT_EQ(body["other"], Json::object());
    EXPECT_EQ(body["fileIds"], Json::array());

    // A player open at the eleventh tick: no request, and the count starts again.
    PlayerManager::instance().isPlayerActive = true;
    sentAt.clear();
    // The label goes back to 24 although 25 ticks have run: these eleven are the 26th to the 36th
    // and so include the 34th, where the next request would fall.
    for (int n = 24; n <= 34; ++n)
        runTick(n);
    EXPECT_TRUE(sentAt.empty());
}

TEST_F(PollingTest, UploadRefreshPublishesUnfinishedRecordsAndPollsOnlyRunningOnes)
{
    auto putUpload = [&](const QString &url, FileOperation op, const QString &uid) {
        CloudFileData r;
        r.url = url;
        r.title = url;
        r.status = qint64(FileStatus::upload);
        r.operation = qint64(op);
        r.uid = uid;
        dao()->insertUrl(r);
    };
    putUpload(QStringLiteral("/u/failed"), FileOperation::fail, user.uid);
    putUpload(QStringLiteral("/u/done"), FileOperation::normal, user.uid);
    putUpload(QStringLiteral("/u/theirs"), FileOperation::fail, QStringLiteral("someone-else"));
    // Calls recorded up to here are taken and dropped, so the loop at the end judges the refresh
    // alone.
    takeCalls();
    awaitTask(vm().updateUpload(user));
    QStringList shown;
    for (const auto &r : container->read(runingUploadTaskListStateNotifierProvider))
        shown.append(r.url);
    EXPECT_EQ(shown, QStringList{QStringLiteral("/u/failed")});
    for (const auto &c : takeCalls())
        EXPECT_NE(c.fn, "zelt_session_get_upload_taskinfo");
}

TEST_F(PollingTest, TheRailTickRefreshesForTheSignedInUserUnlessATabIsInMultiSelection)
{
    // This row is what the last check counts. Without it the two zeros before would prove nothing,
    // as an empty table gives 0 too.
    put(2, FileOperation::download);
    TransferTick tick1(*container);
    bool downloadSelecting = true;
    // The flag is captured by reference, so changing the local variable between ticks changes what
    // the tick sees.
    tick1.downloadPageIsMultipleSelection = [&] { return downloadSelecting; };
    tick(1);
    EXPECT_EQ(container->read(downloadingNumberStateProvider), 0) << "the download tab selects";
    downloadSelecting = false;
    signedIn.reset();
    tick(1);
    EXPECT_EQ(container->read(downloadingNumberStateProvider), 0) << "nobody signed in";
    signIn();
    tick(1);
    EXPECT_EQ(container->read(downloadingNumberStateProvider), 1);
}

} // namespace
} // namespace qv::test
