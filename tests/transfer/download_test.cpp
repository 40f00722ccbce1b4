// Local downloads through the real engine: the pump's order and limit, creation outcomes, the
// engine's reports, pause, resume, delete and clear by state, and a restart mid-download.
#include "transfer_fixture.h"

#include "raw_server.h"

#include "i18n/localization.h"
#include "ui/transfer/transfer_rows.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace qv::test {
namespace {

// The tests below move a download by hand in the same order: create() writes the row and queues
// it, tick() lets the pump start what is queued, and refresh() carries the engine's reports into
// the rows. A test that leaves out a step leaves the row in the state before it, and several rely
// on that.
class DownloadTest : public TransferTest
{
protected:
    // Where the engine fetches contents from, from its next download on.
    void useContentBase(const std::string &base)
    {
        // The stream is a temporary, closed and flushed at the end of the statement, so the whole
        // file is on disk before the next tick can start a download. Opening it truncates it, so a
        // second call replaces the first base instead of adding to it.
        std::ofstream(QString(docs + QStringLiteral("/morvex/engine.json")).toStdString())
            << Json{{"contentBase", base}}.dump();
    }
};

// Runs one table of steps over a single queue, so each step starts from what the one before it
// left. The running count comes from two sources: the pump's own starts, and the number of rows
// published as downloading by the last refresh().
TEST_F(DownloadTest, PumpStartsTheLastQueuedFirstOneATickUpToTheLimitReadEachTick)
{
    morvex_test_throttle(quint64(engine), 1024); // nothing finishes during the test
    std::vector<std::string> fids; // in creation order
    std::vector<qint64> ids;
    for (int i = 1; i <= 8; ++i) {
        // The files need to outlast the whole table: one that finished early would free a slot and
        // shift the later steps.
        const auto grant = makeCloudFile("f" + std::to_string(i) + ".bin", 1 << 20);
        ASSERT_EQ(create(grant), DownloadManager::CreateResult::created);
        fids.push_back(grant.cloudFileId.toStdString());
        ids.push_back(grant.data->fileId);
    }
    // Creation alone starts nothing; all eight wait until the first tick.
    EXPECT_EQ(components().queueSize(), 8);
    for (qint64 id : ids)
        EXPECT_EQ(operationOf(id), FileOperation::queue);

    struct Step {
        const char *what;
        std::function<void()> before;
        // An empty list means the tick must start nothing, not that the starts go unchecked.
        std::vector<int> started; // files (1-based) the engine is asked to start at this tick
        qint64 running;
    };
    // Worked through: ticks 1 to 5 start files 8 down to 4, filling five slots. Raising the limit
    // lets file 3 in, for six. Pausing 8 and 7 and refreshing publishes 3, 4, 5 and 6 as
    // downloading, which is the count of 4; files 2 and 1 then bring it back to 6. The last step
    // returns to 4 because no refresh() has published those two starts.
    const Step steps[] = {
        {"tick 1", {}, {8}, 1},
        {"tick 2", {}, {7}, 2},
        {"tick 3", {}, {6}, 3},
        {"tick 4", {}, {5}, 4},
        {"tick 5", {}, {4}, 5},
        {"at the limit, five published downloading", [&] { refresh(); }, {}, 5},
        {"the limit raised to 6 is read at the next tick", [&] { Settings::simultaneousMaxDownload(6); }, {3}, 6},
        {"two paused: the published count lowers the running count, nothing starts",
         [&] {
             // ids counts from 0, so these are files 8 and 7, the first two started. Without the
             // refresh() after it the published count would still include them.
             downloadManager().pauseDownloadEntity({DownloadCloudFile(row(ids[7])), DownloadCloudFile(row(ids[6]))});
             refresh();
         },
         {},
         4},
        {"a freed slot starts the next queued", {}, {2}, 5},
        {"and the last", {}, {1}, 6},
        {"an empty queue starts nothing; the stale published count lowers the running one", {}, {}, 4},
    };
    for (const Step &s : steps) {
        if (s.before)
            s.before();
        // Dropped after the step's own action, so that engine calls made by a pause or a refresh
        // are not taken for starts of this tick.
        takeCalls();
        tick(2);
        std::vector<std::string> expected;
        for (int n : s.started)
            expected.push_back(fids[n - 1]);
        EXPECT_EQ(createdFids(), expected) << s.what;
        EXPECT_EQ(components().runningTaskNumber(), s.running) << s.what;
    }
    // Rows are checked at the end because the counts alone would not show a start that left its
    // row in the queued state.
    for (int n : {1, 2, 3, 4, 5, 6})
        EXPECT_EQ(operationOf(ids[n - 1]), FileOperation::download) << n;
    EXPECT_EQ(operationOf(ids[7]), FileOperation::pause);
}

// Refused creations are checked three ways: by the returned result, by the queue staying the same
// size, and by the absence of a row.
TEST_F(DownloadTest, CreationSaysWhatItDidAndNeverWritesOutsideTheDownloadFolder)
{
    using R = DownloadManager::CreateResult;
    // Two files, so that the refused cases all use child. No row for child at the end then shows
    // that none of the refusals wrote one.
    const auto grant = makeCloudFile("movie.mp4", 4096);
    const auto child = makeCloudFile("child.mp4", 4096);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/outside")));
    // The link lies in the download folder and points out of it. A path through it looks right as
    // text, so only resolving the link shows where the file would land.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/outside"), downloads + QStringLiteral("/link")));

    struct Case {
        const char *what;
        std::function<R()> run;
        R expected;
        qsizetype queued; // queue size afterwards
    };
    // The order matters: the second case needs the row made by the first, and the queue sizes add
    // up. They go from 1 to 2 when the same file is listed again, then stay at 2 through the
    // refusals.
    const Case cases[] = {
        {"a new file", [&] { return create(grant); }, R::created, 1},
        {"the same path again: its own row is queued again", [&] { return create(grant); }, R::listed, 2},
        {"a child of a folder that has no record", [&] { return create(child, 424242); }, R::noParent, 2},
        {"a path that climbs out", [&] { return create(child, -1, downloads + QStringLiteral("/../child.mp4")); },
         R::outsideDownloadFolder, 2},
        {"a path elsewhere", [&] { return create(child, -1, root + QStringLiteral("/outside/child.mp4")); },
         R::outsideDownloadFolder, 2},
        {"through a link inside the folder",
         [&] { return create(child, -1, downloads + QStringLiteral("/link/child.mp4")); }, R::outsideDownloadFolder, 2},
        {"the folder itself", [&] { return create(child, -1, downloads); }, R::outsideDownloadFolder, 2},
        {"a relative path", [&] { return create(child, -1, QStringLiteral("child.mp4")); }, R::outsideDownloadFolder,
         2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.what;
        EXPECT_EQ(components().queueSize(), c.queued) << c.what;
    }
    EXPECT_EQ(dao()->findAllCloudFile().size(), 1) << "only the made record has a row";
    EXPECT_FALSE(dao()->findByCloudFileId(child.data->fileId));

    // A folder record is made but never queued; its child then has a parent.
    CloudFileData folder = *grant.data;
    // An id of its own keeps the folder's row apart from that of movie.mp4, whose data was copied.
    folder.fileId = 777;
    folder.title = QStringLiteral("相册");
    folder.type = qint64(FileType::folder);
    EXPECT_EQ(downloadManager().createSingleDownloadEntity(downloads + QStringLiteral("/相册"), folder, QString(), -1,
                                                           QString(), user.uid),
              R::created);
    // Still the 2 left by the table, so making the folder added no entry.
    EXPECT_EQ(components().queueSize(), 2);
    EXPECT_EQ(row(777).folderId, -1);
    // The same child was refused with noParent under an id without a row. Here the parent's row
    // exists, and the new row points to it through folderId.
    EXPECT_EQ(create(child, 777, downloads + QStringLiteral("/相册/child.mp4")), R::created);
    EXPECT_EQ(row(child.data->fileId).folderId, 777);
}

// Takes three downloads to their ends: one finishes by itself, one is failed inside the engine
// while it runs, and one is refused at its start.
TEST_F(DownloadTest, ReportsFinishFailAndLeaveLengthAsCreated)
{
    // This is 307207 bytes, not a whole number of KiB, so the last piece written is a short one.
    const auto small = makeCloudFile("small.bin", 300 * 1024 + 7);
    ASSERT_EQ(create(small), DownloadManager::CreateResult::created);
    tick(2);
    ASSERT_EQ(operationOf(small.data->fileId), FileOperation::download);
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return operationOf(small.data->fileId) == FileOperation::normal;
    }));
    const CloudFileData done = row(small.data->fileId);
    EXPECT_EQ(done.has, small.data->length);
    EXPECT_EQ(done.length, small.data->length);
    // A finished row shows its result in has and length; progress is expected to stay at zero.
    EXPECT_EQ(done.progress, 0.0);
    EXPECT_EQ(sha1Of(readAll(done.url)), small.data->sha1);
    // A finished download must give up its task id, as a failed one does below.
    EXPECT_FALSE(FileDownloadComponents::taskIds().value(small.data->fileId).has_value());

    // A running download reports bytes and speed; a failure turns it to fail and forgets the task.
    morvex_test_throttle(quint64(engine), 64 * 1024);
    const auto slow = makeCloudFile("slow.bin", 4 << 20);
    create(slow);
    tick(2);
    ASSERT_TRUE(waitFor([&] {
        refresh();
        // Waiting for both values makes sure a real report has reached the row, and so that a task
        // id exists to be read below.
        return row(slow.data->fileId).has > 0 && row(slow.data->fileId).speed > 0;
    }));
    EXPECT_EQ(row(slow.data->fileId).length, slow.data->length);
    // The optional is read without a check, which holds only while the download runs: the id is
    // gone after a finish or a failure.
    const qint64 task = *FileDownloadComponents::taskIds().value(slow.data->fileId);
    // The failure happens in the engine alone. The row learns of it through a later refresh(),
    // hence the wait.
    morvex_test_fail_now(quint64(engine), quint64(task));
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return operationOf(slow.data->fileId) == FileOperation::fail;
    }));
    EXPECT_FALSE(FileDownloadComponents::taskIds().value(slow.data->fileId).has_value());

    // The engine refuses a task without a fid: the record fails instead of downloading for ever.
    DownloadMustParameter broken = makeCloudFile("broken.bin", 1024);
    broken.cloudFileId.clear();
    create(broken);
    tick(2);
    // Read without a refresh(): the row has to fail in the tick that tried to start it, since
    // there is no task to report on it.
    EXPECT_EQ(operationOf(broken.data->fileId), FileOperation::fail);
}

TEST_F(DownloadTest, ADownloadFolderReachedThroughALinkIsRecordedByItsRealPathAndCompletes)
{
    // A linked folder on the way (a linked ~/Downloads): the engine takes no path with a link,
    // so the record must carry the real one.
    const QString linked = root + QStringLiteral("/linked-downloads");
    // The new link is the second argument; it points at the real download folder, so both names
    // lead to the same files.
    ASSERT_TRUE(QFile::link(downloads, linked));
    // The setting has to name the link as well, so that the path given to create() lies in the
    // configured folder as the user wrote it.
    Settings::defaultFileSavePath(linked);
    const auto file = makeCloudFile("through-link.bin", 64 * 1024 + 3);
    ASSERT_EQ(create(file, -1, linked + QStringLiteral("/through-link.bin")), DownloadManager::CreateResult::created);
    // The row holds the resolved path although both the setting and the request used the link.
    EXPECT_EQ(row(file.data->fileId).url, downloads + QStringLiteral("/through-link.bin"));
    tick(2);
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return operationOf(file.data->fileId) == FileOperation::normal;
    }));
    // Reading back through the link shows that the user finds the file under the name they chose.
    EXPECT_EQ(sha1Of(readAll(linked + QStringLiteral("/through-link.bin"))), file.data->sha1);
}

// Stands in for the engine's progress call with text that is not JSON. The copy is made on the
// heap because the caller frees the report, so a pointer to the literal would not do.
char *garbageTaskInfo(uint64_t, uint64_t)
{
    return strdup("{not json");
}

// A report that cannot be parsed has to leave the whole row as it was, neither failing it nor
// clearing its counts.
TEST_F(DownloadTest, AnUnreadableReportChangesNothing)
{
    morvex_test_throttle(quint64(engine), 1024);
    const auto grant = makeCloudFile("g.bin", 1 << 20);
    create(grant);
    tick(2);
    ASSERT_EQ(operationOf(grant.data->fileId), FileOperation::download);
    Platform<TessikBindings>::set(std::make_shared<TessikBindings>([](const char *symbol) -> void * {
        // Replaces this one function and looks the others up as usual, so the running task stays a
        // real one.
        if (std::string_view(symbol) == "zelt_session_get_taskinfo")
            return reinterpret_cast<void *>(&garbageTaskInfo);
        return dlsym(RTLD_DEFAULT, symbol);
    }));
    // Taken right before the refresh(), so that any difference found afterwards comes from the
    // unreadable report.
    const CloudFileData before = row(grant.data->fileId);
    refresh();
    // Ends the replacement before the final check; a lookup left in place would carry over to
    // whatever uses the engine next.
    Platform<TessikBindings>::set(nullptr);
    EXPECT_EQ(row(grant.data->fileId), before);
}

// The engine's progress report, as a test writes it.
std::string g_report;

// Gives the same report for any session and task. The engine functions are looked up as bare
// pointers, which cannot carry data, so the text has to come from a global.
char *scriptedTaskInfo(uint64_t, uint64_t)
{
    return strdup(g_report.c_str());
}

// While it lives, the engine answers every progress question with the given report.
class ScriptedReport
{
public:
    // Sets the text before the lookup, so the function is never reachable with the report of an
    // earlier object.
    explicit ScriptedReport(std::string report)
    {
        g_report = std::move(report);
        Platform<TessikBindings>::set(std::make_shared<TessikBindings>([](const char *symbol) -> void * {
            if (std::string_view(symbol) == "zelt_session_get_taskinfo")
                return reinterpret_cast<void *>(&scriptedTaskInfo);
            return dlsym(RTLD_DEFAULT, symbol);
        }));
    }
    // Goes back to no replacement at all, not to the one set before. Two such objects alive
    // together would therefore end together, so keep to one at a time.
    ~ScriptedReport() { Platform<TessikBindings>::set(nullptr); }
};

// What a download row shows after its size.
QStringList statusTexts(const CloudFileData &record)
{
    return DownloadRowText::downloading(DownloadCloudFile(record), std::nullopt, false).texts.mid(1);
}

// The zelt_session_delete_task calls made: (fid, delete local file).
std::vector<std::pair<std::string, bool>> deletes(const std::vector<EngineCall> &calls)
{
    // Keeps the calls in the order they were made, with repeats, so that comparing the whole list
    // also catches a second delete of the same file.
    std::vector<std::pair<std::string, bool>> out;
    for (const auto &c : calls)
        if (c.fn == "zelt_session_delete_task")
            out.emplace_back(c.args[1].get<std::string>(), c.args[2].get<bool>());
    return out;
}

// Gives each row a failed report with one error code, then checks the texts shown for it. The row
// made by the first case is used again at the end for the retry.
TEST_F(DownloadTest, AFailureSaysWhyOnItsRowUntilItIsTriedAgain)
{
    // A high limit keeps slots out of the picture: each case must start at its own tick whatever
    // happened to the ones before.
    awaitTask(Settings::simultaneousMaxDownload(100));
    morvex_test_throttle(quint64(engine), 1024); // the real tasks never finish by themselves
    struct Case {
        int errorCode;
        const char *reason; // "" : the row says only that it failed
    };
    const Case cases[] = {
        {MORVEX_ERR_DISK_FULL, "磁盘空间不足"},
        {MORVEX_ERR_STALLED, "下载超时"},
        {MORVEX_ERR_SHORT, "文件不完整"},
        {MORVEX_ERR_TOO_LONG, "文件大小不符"},
        {MORVEX_ERR_NETWORK, "网络异常"},
        {MORVEX_ERR_BUSY, "同名文件正在下载"},
        {MORVEX_ERR_NONE, ""},
    };
    // Ids are handed out by makeCloudFile(), so the first one is noted here for the retry after
    // the loop.
    qint64 first = -1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.errorCode);
        const auto grant = makeCloudFile("reason-" + std::to_string(c.errorCode) + ".bin", 1 << 20);
        const qint64 last = grant.data->fileId;
        if (first < 0)
            first = last;
        ASSERT_EQ(create(grant), DownloadManager::CreateResult::created);
        tick(2);
        ASSERT_EQ(operationOf(last), FileOperation::download);
        {
            // The scripted answer lasts for this block alone, so the next case is created and
            // started against the real reports.
            ScriptedReport failed(R"({"status":5,"errorCode":)" + std::to_string(c.errorCode) + "}");
            refresh();
        }
        ASSERT_EQ(operationOf(last), FileOperation::fail);
        // The expected list starts with the title for a failure and gains a second text only if
        // there is a reason. A full disk gives two texts, MORVEX_ERR_NONE just one.
        QStringList want{OperationName::toTitle(FileOperation::fail)};
        if (*c.reason)
            want << Localization::i18n(QString::fromUtf8(c.reason));
        EXPECT_EQ(statusTexts(row(last)), want);
    }

    // Tried again: the reason of the last try no longer shows.
    const CloudFileData failed = row(first);
    // The row stores the untranslated text, and translation takes place when it is shown. That is
    // why the loop above passes its reasons through i18n() and this line does not.
    ASSERT_EQ(failed.statusString, QStringLiteral("磁盘空间不足"));
    // Resuming only queues the row; the next tick starts it. The old reason must be gone by then,
    // or a running download would still explain a past failure.
    downloadManager().resumeDownloadEntity({DownloadCloudFile(failed)});
    tick(2);
    EXPECT_EQ(operationOf(failed.fileId), FileOperation::download);
    EXPECT_EQ(row(failed.fileId).statusString, QString());
}

// Covers a body that is too short, a body whose digest differs and reports beyond the recorded
// size. The first two are then resumed and must finish with the right bytes.
TEST_F(DownloadTest, AFinishedFileCountsOnlyWhenItsSizeAndDigestMatchTheRecord)
{
    awaitTask(Settings::simultaneousMaxDownload(100));
    const std::string contentBase = content->baseUrl();
    // Waits until the row is no longer downloading, whichever way it went; the caller checks
    // which. A queued row also counts as settled, so this belongs after the tick that starts the
    // download.
    auto settle = [&](qint64 id) {
        return waitFor([&] {
            refresh();
            return operationOf(id) != FileOperation::download;
        });
    };

    // A body without a length, cut at 1 MiB of a 3 MiB file: the record's size, given to the
    // engine, tells it the body is short.
    std::string firstMiB;
    // Takes firstMiB by reference because it is filled further down, once the file exists. That is
    // in time, as the server is not asked before the first tick.
    RawServer raw([&](const RawServer::Request &) {
        RawServer::Answer a;
        a.head = "HTTP/1.1 200 OK\r\n";
        a.body = firstMiB;
        return a;
    });
    // Has to come before the tick, since the engine reads the base when it starts a download.
    useContentBase(raw.baseUrl());
    const auto cut = makeCloudFile("cut.bin", 3 << 20);
    // The store keeps each content under its cloud file id. Serving a true prefix matters: the
    // resumed download has to fit onto these bytes to give the right digest.
    firstMiB = readAll(QString::fromStdString(content->storeDir() + "/") + cut.cloudFileId).left(1 << 20).toStdString();
    ASSERT_EQ(firstMiB.size(), size_t(1) << 20);
    const qint64 id = cut.data->fileId;
    create(cut);
    tick(2);
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(operationOf(id), FileOperation::fail);
    EXPECT_EQ(row(id).statusString, QStringLiteral("文件不完整"));
    // The unfinished bytes lie beside the target under their own suffix: 1048576 of the 3145728
    // expected.
    EXPECT_EQ(QFileInfo(row(id).url + QStringLiteral(".morvex-part")).size(), 1 << 20) << "kept, to resume from";
    EXPECT_FALSE(QFile::exists(row(id).url)) << "the short file is not left as the download";
    EXPECT_FALSE(statusTexts(row(id)).contains(Localization::i18n(QStringLiteral("下载成功"))));

    // It can be resumed from there, and then completes.
    useContentBase(contentBase);
    downloadManager().resumeDownloadEntity({DownloadCloudFile(row(id))});
    tick(2);
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(operationOf(id), FileOperation::normal);
    // 1048576 bytes were kept, at offsets 0 to 1048575, so the request goes on at offset 1048576
    // and asks for nothing twice.
    EXPECT_EQ(content->lastRange(), "bytes=1048576-");
    EXPECT_EQ(sha1Of(readAll(row(id).url)), cut.data->sha1);

    // A record with a digest: other bytes fail, the right ones finish.
    const auto digest = makeCloudFile("digest.bin", 300 * 1024);
    const qint64 did = digest.data->fileId;
    create(digest);
    // Changes the stored row after creation, which shows that the check uses the digest in the
    // database and not the one the download was created with.
    auto setDigest = [&](const QString &sha1) {
        DatabaseManager::instance()
            .statement(QStringLiteral("UPDATE cloud_file_entity SET sha1=? WHERE fileId=?"))
            .exec({sha1, did});
    };
    setDigest(QString(40, QLatin1Char('0')));
    tick(2);
    ASSERT_TRUE(settle(did));
    EXPECT_EQ(operationOf(did), FileOperation::fail);
    EXPECT_EQ(row(did).statusString, QStringLiteral("文件校验失败"));
    // After a mismatch nothing may stand under the file's name, or the wrong bytes would pass for
    // the download.
    EXPECT_FALSE(QFile::exists(row(did).url));
    // The same digest in capitals must match, because hex digits mean the same in either case.
    setDigest(digest.data->sha1.toUpper());
    downloadManager().resumeDownloadEntity({DownloadCloudFile(row(did))});
    tick(2);
    ASSERT_TRUE(settle(did));
    EXPECT_EQ(operationOf(did), FileOperation::normal);
    EXPECT_EQ(sha1Of(readAll(row(did).url)), digest.data->sha1);

    // Reports of more bytes than the record's size: the engine forgets the task and its files.
    morvex_test_throttle(quint64(engine), 1024);
    struct Case {
        const char *name;
        std::string report; // %L: the record's length
        // The expected last argument of the engine's delete call, which says whether the local
        // file goes too.
        bool dropsFinishedFile;
    };
    const Case cases[] = {
        // The engine may have finished the file since: only its own file goes, never another.
        {"running past the size", R"({"status":2,"down":%L1,"fsize":0})", true},
        {"finished past the size", R"({"status":4,"down":%L1,"fsize":%L1})", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto grant = makeCloudFile(std::string(c.name) + ".bin", 64 * 1024);
        create(grant);
        tick(2);
        ASSERT_EQ(operationOf(grant.data->fileId), FileOperation::download);
        std::string report = c.report;
        // Replaces each %L1 with one byte more than the record's size: for 65536 bytes the reports
        // say 65537, the smallest excess there is. The loop ends because the inserted digits
        // cannot form the placeholder again.
        for (auto at = report.find("%L1"); at != std::string::npos; at = report.find("%L1"))
            report.replace(at, 3, std::to_string(grant.data->length + 1));
        // Leaves out the calls made while starting, so the list below holds only what the report
        // led to.
        takeCalls();
        {
            ScriptedReport longer(report);
            refresh();
        }
        EXPECT_EQ(operationOf(grant.data->fileId), FileOperation::fail);
        EXPECT_EQ(row(grant.data->fileId).statusString, QStringLiteral("文件大小不符"));
        // Comparing the whole list asks for exactly one delete, for this file and with the flag
        // set.
        EXPECT_EQ(deletes(takeCalls()),
                  (std::vector<std::pair<std::string, bool>>{{grant.cloudFileId.toStdString(), c.dropsFinishedFile}}));
    }
}

// The finished file is hashed where it lies and only when it is a regular file: a fifo at its
// name would hold the hashing worker (and the exit, which waits for it) for good, a link would
// have another file hashed. Either fails the row, and what is at the name is left there.
TEST_F(DownloadTest, AFifoOrALinkAtTheFinishedNameFailsTheDigestCheck)
{
    // Both cases must start at once, so the limit is kept out of the way.
    awaitTask(Settings::simultaneousMaxDownload(100));
    morvex_test_throttle(quint64(engine), 1024); // the real tasks never finish by themselves
    struct Case {
        const char *name;
        // Puts something other than the download at path; right: a file with the right bytes.
        std::function<bool(const QString &path, const QString &right)> plant;
    };
    // The link is the harder case: following it would give the right digest, so the row fails only
    // if the link itself is noticed.
    const Case cases[] = {
        {"fifo", [](const QString &path, const QString &) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; }},
        {"link to the right bytes", [](const QString &path, const QString &right) { return QFile::link(right, path); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto grant = makeCloudFile(std::string(c.name) + ".bin", 64 * 1024);
        const qint64 id = grant.data->fileId;
        create(grant);
        tick(2);
        ASSERT_EQ(operationOf(id), FileOperation::download);
        const QString path = row(id).url;
        // Without a digest in the row there would be nothing to compare, and the planted name
        // might not be looked at.
        ASSERT_FALSE(row(id).sha1.isEmpty());
        const QString right = root + QStringLiteral("/right-") + QString::number(id);
        {
            // The inner block closes the file, so its bytes are written out before the digest is
            // taken below.
            QFile f(right);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(readAll(QString::fromStdString(content->storeDir() + "/") + grant.cloudFileId));
        }
        // Makes sure that a failure in the link case comes from the link and not from wrong
        // content behind it.
        ASSERT_EQ(sha1Of(readAll(right)), row(id).sha1);
        ASSERT_TRUE(c.plant(path, right));
        // A reader stuck on the fifo is let go at the end, whatever the outcome: the test binary
        // must still be able to end.
        const std::shared_ptr<void> unblock(nullptr, [&](void *) {
            // A shared_ptr runs its deleter even for a null pointer, so this happens on each way
            // out of the loop body. Opening a fifo for writing without blocking succeeds only if a
            // reader has it open; closing it again gives that reader its end of file. With no
            // reader the open fails at once. For the link it opens and closes the target without
            // changing it.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        {
            const std::string length = std::to_string(grant.data->length);
            // For 65536 bytes this is a finished report with down and fsize both 65536, equal to
            // the record. The size check is thus met and the outcome rests on the digest check.
            ScriptedReport finished(R"({"status":4,"down":)" + length + R"(,"fsize":)" + length + "}");
            refresh();
        }
        // Waits without calling refresh(), so the row has to change through the check that the
        // scripted report set off. The real engine is still downloading and would say otherwise.
        EXPECT_TRUE(waitFor([&] { return operationOf(id) != FileOperation::download; }, 10000))
            << "the check never ended";
        EXPECT_EQ(operationOf(id), FileOperation::fail);
        EXPECT_EQ(row(id).statusString, FileDownloadComponents::wrongDigestReason());
        const QFileInfo left(path);
        // The link is recognised as a link, and the fifo as something that exists without being a
        // regular file. A regular file here would mean the planted one had been replaced.
        EXPECT_TRUE(left.isSymLink() || (left.exists() && !left.isFile())) << "the planted thing stays";
    }
}

// The name the engine's lookup does not find while it lives.
std::string g_hidden;

// Compares the text, not the pointer, and answers with null, as dlsym() does for a name it cannot
// find.
void *lookupWithoutHidden(const char *symbol)
{
    return g_hidden == symbol ? nullptr : dlsym(RTLD_DEFAULT, symbol);
}

// While it lives, the engine is one without the named function.
class EngineWithout
{
public:
    // The name goes into a global because the lookup is a plain function with no object to ask. As
    // with ScriptedReport, two of these cannot be alive at once.
    explicit EngineWithout(std::string symbol)
    {
        g_hidden = std::move(symbol);
        Platform<TessikBindings>::set(std::make_shared<TessikBindings>(&lookupWithoutHidden));
    }
    ~EngineWithout() { Platform<TessikBindings>::set(nullptr); }
};

// When the call that takes a size is not there, the download must still start through the plain
// one and end with the same bytes and counts.
TEST_F(DownloadTest, AnEngineWithOnlyItsSixteenFunctionsDownloadsTheRightBytes)
{
    EngineWithout plain("zelt_session_create_task_with_size");
    const auto file = makeCloudFile("plain-engine.bin", 300 * 1024 + 11);
    create(file);
    tick(2);
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return operationOf(file.data->fileId) == FileOperation::normal;
    }));
    // Exactly one creation: falling back to the plain call must not start the file twice.
    EXPECT_EQ(createdFids(), std::vector<std::string>{file.cloudFileId.toStdString()});
    EXPECT_EQ(sha1Of(readAll(row(file.data->fileId).url)), file.data->sha1);
    EXPECT_EQ(row(file.data->fileId).has, file.data->length);
}

// Without the plain creation function the start fails, and the test follows the slot, the queue
// and the row through that failure and through a restart.
TEST_F(DownloadTest, ADownloadTheEngineCannotStartFailsWithAReasonAndFreesItsSlot)
{
    // With a single slot, a failed start that kept it would stop the next download for good.
    awaitTask(Settings::simultaneousMaxDownload(1));
    const auto first = makeCloudFile("no-create.bin", 64 * 1024);
    const qint64 id = first.data->fileId;
    {
        EngineWithout broken("zelt_session_create_task");
        create(first);
        tick(2);
        EXPECT_EQ(operationOf(id), FileOperation::fail);
        EXPECT_EQ(statusTexts(row(id)),
                  (QStringList{OperationName::toTitle(FileOperation::fail),
                               Localization::i18n(FileDownloadComponents::startFailedReason())}));
        // Checked without a refresh(), so the slot has to be given back by the failed start itself
        // and not by a later count of the rows.
        EXPECT_EQ(components().runningTaskNumber(), 0);
        EXPECT_EQ(components().queueSize(), 0);
        // The start broke off before any creation reached the engine.
        EXPECT_TRUE(createdFids().empty());
    }

    // The slot is free at once: the next download starts at the next tick.
    const auto next = makeCloudFile("next.bin", 64 * 1024);
    create(next);
    tick(2);
    EXPECT_EQ(createdFids(), std::vector<std::string>{next.cloudFileId.toStdString()});

    // A restart leaves the failed one failed, out of the queue, until the user tries it again.
    restart();
    // Queues the unfinished rows again. The failed row is not among them and keeps its reason
    // through the restart.
    vm().initDownload();
    EXPECT_EQ(operationOf(id), FileOperation::fail);
    EXPECT_EQ(row(id).statusString, FileDownloadComponents::startFailedReason());
    // More ticks than the one unfinished row needs, so a failed row put in the queue by mistake
    // would get its turn and show up below.
    for (int i = 0; i < 3; ++i)
        tick(2);
    EXPECT_EQ(createdFids(), std::vector<std::string>{next.cloudFileId.toStdString()})
        << "only the unfinished one starts again";
    EXPECT_EQ(operationOf(id), FileOperation::fail);
}

// The answer the engine's start gives while a RefusingStart lives, and the task it was asked for.
int g_startAnswer = 0;
// Kept so that the test can ask the engine about this very task after the row has let go of it.
uint64_t g_refusedTask = 0;

// Replaces only the start, so the task exists in the engine by the time it is refused. That is the
// situation the test is about.
int refusedStart(uint64_t, uint64_t task)
{
    g_refusedTask = task;
    return g_startAnswer;
}

// While it lives, the engine creates tasks as ever and refuses to start them with answer.
class RefusingStart
{
public:
    explicit RefusingStart(int answer)
    {
        g_startAnswer = answer;
        // Back to zero for each object, so a value other than zero afterwards proves that a start
        // was asked for during this one's life.
        g_refusedTask = 0;
        Platform<TessikBindings>::set(std::make_shared<TessikBindings>([](const char *symbol) -> void * {
            if (std::string_view(symbol) == "zelt_session_start_task")
                return reinterpret_cast<void *>(&refusedStart);
            return dlsym(RTLD_DEFAULT, symbol);
        }));
    }
    ~RefusingStart() { Platform<TessikBindings>::set(nullptr); }
};

// A task the engine made but would not start is forgotten there, and the row fails with the
// engine's reason and holds no slot.
TEST_F(DownloadTest, ATaskTheEngineWillNotStartIsForgottenThereAndFailsItsRow)
{
    // With one slot, a refused start that held on to it would keep the next case from starting.
    awaitTask(Settings::simultaneousMaxDownload(1));
    const struct {
        int answer;
        QString reason;
    } cases[] = {
        {-MORVEX_ERR_BUSY, QStringLiteral("同名文件正在下载")},
        {-MORVEX_ERR_PATH, QStringLiteral("保存位置无效")},
        {-1, FileDownloadComponents::startFailedReason()}, // no such task: no reason of its own
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        const auto grant = makeCloudFile("refused" + std::to_string(c.answer) + ".bin", 64 * 1024);
        const qint64 id = grant.data->fileId;
        // Drops the calls of the case before, so that the single delete expected below belongs to
        // this one.
        takeCalls();
        {
            RefusingStart refusing(c.answer);
            create(grant);
            tick(2);
        }
        ASSERT_NE(g_refusedTask, 0u) << "the start was asked for";
        EXPECT_EQ(operationOf(id), FileOperation::fail);
        EXPECT_EQ(row(id).statusString, c.reason);
        EXPECT_EQ(components().runningTaskNumber(), 0);
        EXPECT_EQ(components().queueSize(), 0);
        // The flag is false, unlike for the oversized reports: the task never started, so whatever
        // lies at the target path did not come from it and must stay.
        EXPECT_EQ(deletes(takeCalls()),
                  (std::vector<std::pair<std::string, bool>>{{grant.cloudFileId.toStdString(), false}}));
        // The replacement has ended, so this asks the real engine. An empty fid in its answer
        // means that it no longer knows the task.
        char *info = zelt_session_get_taskinfo(quint64(engine), g_refusedTask);
        EXPECT_EQ(Json::parse(info)["fid"], "") << "the engine still holds the task";
        // The engine hands its report over to the caller, who must free it.
        std::free(info);
    }
}

// A size of zero in the row means unknown. It is filled in from the reported fsize, once while the
// download runs and once when it finishes.
TEST_F(DownloadTest, ARowListedWithoutASizeLearnsItFromTheEnginesReports)
{
    awaitTask(Settings::simultaneousMaxDownload(100));
    // The listing said nothing of the size.
    auto createUnsized = [&](const DownloadMustParameter &grant) {
        // Works on a copy, so grant.data keeps the true length for the checks that follow.
        const CloudFileData file = grant.data->copyWith([](CloudFileData &c) { c.length = 0; });
        ASSERT_EQ(downloadManager().createSingleDownloadEntity(downloads + QLatin1Char('/') + file.title, file,
                                                               grant.cloudFileId, -1, grant.token, user.uid),
                  DownloadManager::CreateResult::created);
        tick(2);
        // A failed ASSERT leaves only this lambda, not the test, and needs it to return nothing.
        ASSERT_EQ(operationOf(file.fileId), FileOperation::download);
    };

    // While it runs.
    morvex_test_throttle(quint64(engine), 1024);
    const auto running = makeCloudFile("running-unsized.bin", 1 << 20);
    createUnsized(running);
    {
        // fsize is 1048576, which is 1 << 20, and becomes the row's length; down becomes has. The
        // test gives the numbers itself, so they do not depend on how far the real download has
        // come.
        ScriptedReport report(R"({"status":2,"down":4096,"fsize":1048576,"speed":2048})");
        refresh();
    }
    EXPECT_EQ(row(running.data->fileId).length, 1 << 20);
    EXPECT_EQ(row(running.data->fileId).has, 4096);

    // At the finish.
    morvex_test_throttle(quint64(engine), 0);
    const auto small = makeCloudFile("small-unsized.bin", 200 * 1024 + 3);
    createUnsized(small);
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return operationOf(small.data->fileId) == FileOperation::normal;
    }));
    // The true size is 204803 bytes, which the row can have learned only from the engine, as it
    // was created with zero.
    EXPECT_EQ(row(small.data->fileId).length, small.data->length);
    EXPECT_EQ(row(small.data->fileId).has, small.data->length);
}

// Answers whose bytes are not the file's never take its name as a success: the row fails with a
// reason, the wrong bytes are dropped, and a retry starts from the first byte and completes. With
// and without the engine's sized call (the engine's own bound then comes from the answer).
TEST_F(DownloadTest, WrongBytesNeverFinishAsTheFileAndARetryStartsClean)
{
    awaitTask(Settings::simultaneousMaxDownload(100));
    const std::string contentBase = content->baseUrl();
    // 262149 bytes, a little over 256 KiB, so an answer cut at a round size could not be mistaken
    // for the whole file.
    constexpr qint64 L = 256 * 1024 + 5;
    const std::string junk(size_t(2 * L), 'j');
    // The server below holds this by reference and gives whatever it contains at the time. Each
    // case must therefore set it before the tick that starts its download.
    RawServer::Answer answer;
    RawServer raw([&](const RawServer::Request &) { return answer; });
    auto lengthHead = [](qint64 n) { return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\n"; };

    enum class Partial { none, junk, right }; // planted before the first start
    struct Case {
        const char *name;
        std::optional<RawServer::Answer> answer; // none: the real content
        Partial partial;
        // The two texts differ where the engine's own bound differs: with the sized call it knows
        // the record's length, without it the bound comes from the answer. Junk without a length
        // is thus caught by size in the first round and as a bad answer in the second.
        const char *reason[2]; // with the sized call, without it; nullptr: it finishes right away
    };
    const Case cases[] = {
        {"the right length of wrong bytes", RawServer::Answer{lengthHead(L), junk.substr(0, size_t(L))}, Partial::none,
         {"文件校验失败", "文件校验失败"}},
        {"junk without end and without a length", RawServer::Answer{"HTTP/1.1 200 OK\r\n", "", true}, Partial::none,
         {"文件大小不符", "服务器返回异常"}},
        {"a longer file announced", RawServer::Answer{lengthHead(2 * L), junk}, Partial::none,
         {"服务器返回异常", "文件大小不符"}},
        {"416 on resume past wrong bytes", std::nullopt, Partial::junk, {"文件校验失败", "文件校验失败"}},
        {"416 on resume past the right bytes", std::nullopt, Partial::right, {nullptr, nullptr}},
    };
    int n = 0;
    for (const bool sized : {true, false}) {
        // Lives for one round of the outer loop. The first round leaves it empty and runs with the
        // sized call; the second hides that call from all its cases.
        std::optional<EngineWithout> plain;
        if (!sized)
            plain.emplace("zelt_session_create_task_with_size");
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (sized ? ", sized call" : ", plain call"));
            // The counter runs on through both rounds, so no case meets a file or partial left
            // under its name by another.
            const auto grant = makeCloudFile("bad-" + std::to_string(++n) + ".bin", L);
            const qint64 id = grant.data->fileId;
            ASSERT_EQ(create(grant), DownloadManager::CreateResult::created);
            const QString path = row(id).url, part = path + QStringLiteral(".morvex-part");
            const QByteArray right = readAll(QString::fromStdString(content->storeDir() + "/") + grant.cloudFileId);
            ASSERT_EQ(right.size(), L);
            if (c.partial != Partial::none) {
                QFile f(part);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // Planted between creation and the first tick, so the engine finds it when it
                // starts. Both kinds are exactly L bytes long: nothing is left to fetch, the
                // server answers 416, and only the digest tells them apart.
                f.write(c.partial == Partial::right ? right : QByteArray(junk.data(), int(L)));
            }
            if (c.answer)
                answer = *c.answer;
            // Cases without an answer of their own use the real content server, whose 416 is the
            // one being tested.
            useContentBase(c.answer ? raw.baseUrl() : contentBase);
            tick(2);
            ASSERT_TRUE(waitFor([&] {
                refresh();
                return operationOf(id) != FileOperation::download;
            }));
            const char *reason = c.reason[sized ? 0 : 1];
            if (reason) {
                EXPECT_EQ(operationOf(id), FileOperation::fail);
                EXPECT_EQ(row(id).statusString, QString::fromUtf8(reason));
                EXPECT_FALSE(statusTexts(row(id)).contains(Localization::i18n(QStringLiteral("下载成功"))));
                EXPECT_FALSE(QFile::exists(path)) << "the wrong bytes never take the file's name";
                EXPECT_FALSE(QFile::exists(part)) << "nor stay to be resumed after";
                // The count goes back with the dropped bytes; otherwise the row would show
                // progress for data that no longer exists.
                EXPECT_EQ(row(id).has, 0);

                // The retry gets the real content, so it can fail only if something of the wrong
                // bytes was kept.
                useContentBase(contentBase);
                downloadManager().resumeDownloadEntity({DownloadCloudFile(row(id))});
                tick(2);
                ASSERT_TRUE(waitFor([&] {
                    refresh();
                    return operationOf(id) != FileOperation::download;
                }));
                EXPECT_EQ(content->lastRange(), "") << "the retry starts from the first byte";
            } else {
                // The partial holds offsets 0 to 262148, so the request asks from 262149, just
                // past the end. The 416 to it is no error here, because the bytes already there
                // are right.
                EXPECT_EQ(content->lastRange(), "bytes=" + std::to_string(L) + "-");
            }
            // Both ways meet here: after the retry for the wrong bytes, at once for the right
            // partial.
            EXPECT_EQ(operationOf(id), FileOperation::normal);
            EXPECT_EQ(readAll(path), right);
        }
    }
}

// Pausing, resuming and deleting a folder must reach its children, and the test follows one folder
// through all three. New files start in reverse order of queueing, but a resumed folder goes
// first, followed by its children from a to z.
TEST_F(DownloadTest, AFolderResumesItselfThenItsChildrenByTitleAndDeletesChildrenFirst)
{
    morvex_test_throttle(quint64(engine), 1024);
    CloudFileData folder;
    folder.fileId = 900;
    folder.title = QStringLiteral("folder");
    folder.type = qint64(FileType::folder);
    ASSERT_EQ(downloadManager().createSingleDownloadEntity(downloads + QStringLiteral("/folder"), folder, QString(), -1,
                                                           QString(), user.uid),
              DownloadManager::CreateResult::created);
    std::map<std::string, DownloadMustParameter> children;
    // Created in the order b, a, c, so that neither this order nor its reverse can pass for the
    // order by title expected below.
    for (const char *title : {"b.bin", "a.bin", "c.bin"}) {
        children[title] = makeCloudFile(title, 1 << 20);
        create(children[title], 900, downloads + QStringLiteral("/folder/") + QString::fromLatin1(title));
    }
    // Empties the queue filled by the creations, so that the starts below come from the resume
    // alone.
    components().clearAllDownloadTask();
    downloadManager().pauseDownloadEntity({DownloadCloudFile(row(900))});
    for (const auto &[title, grant] : children)
        EXPECT_EQ(operationOf(grant.data->fileId), FileOperation::pause) << title;

    downloadManager().resumeDownloadEntity({DownloadCloudFile(row(900))});
    takeCalls();
    tick(2);
    EXPECT_TRUE(createdFids().empty()) << "the folder record is taken first and only marked";
    EXPECT_EQ(operationOf(900), FileOperation::download);
    std::vector<std::string> order;
    // One tick for each child, as the pump starts one file at a time. The three expected entries
    // come out right only because createdFids() gives each start once; a repeated look would
    // otherwise add the earlier ones again.
    for (int i = 0; i < 3; ++i) {
        tick(2);
        for (const auto &f : createdFids())
            order.push_back(f);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{children["a.bin"].cloudFileId.toStdString(),
                                        children["b.bin"].cloudFileId.toStdString(),
                                        children["c.bin"].cloudFileId.toStdString()}));

    // Deleting: a queued file never reaches the engine's delete; a paused one does, with the flag;
    // the folder's directory stays.
    const auto queued = makeCloudFile("queued.bin", 1024);
    create(queued);
    const auto paused = makeCloudFile("paused.bin", 1024);
    create(paused);
    // Pausing takes it out of the queue, which makes it the counterpart to the queued file deleted
    // first.
    downloadManager().pauseDownloadEntity({DownloadCloudFile(row(paused.data->fileId))});
    takeCalls();
    vm().deleteDownloadEntity({DownloadCloudFile(row(queued.data->fileId))}, true);
    const auto queuedCalls = takeCalls();
    EXPECT_TRUE(std::none_of(queuedCalls.begin(), queuedCalls.end(),
                             [](const EngineCall &c) { return c.fn == "zelt_session_delete_task"; }));
    vm().deleteDownloadEntity({DownloadCloudFile(row(paused.data->fileId))}, true);
    const auto calls = takeCalls();
    // The count comes first because the loop after it would pass without checking anything if
    // there were no delete at all.
    ASSERT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const EngineCall &c) { return c.fn == "zelt_session_delete_task"; }),
              1);
    for (const auto &c : calls)
        if (c.fn == "zelt_session_delete_task") {
            EXPECT_EQ(c.args[1], paused.cloudFileId.toStdString());
            EXPECT_EQ(c.args[2], true);
        }
    // Only the folder is passed in, yet no row may be left, so its children have to go with it.
    vm().deleteDownloadEntity({DownloadCloudFile(row(900))}, true);
    EXPECT_TRUE(dao()->findAllCloudFile().isEmpty());
    EXPECT_TRUE(QFileInfo(downloads + QStringLiteral("/folder")).isDir());
    EXPECT_EQ(components().queueSize(), 0);
}

TEST_F(DownloadTest, ClearingRemovesTheShownUnfinishedRecordsOrEveryRecordOfTheDevice)
{
    // Writes a row straight to the database in any state and for any user, with no task or queue
    // entry behind it.
    auto put = [&](qint64 id, FileOperation op, const QString &uid) {
        CloudFileData r;
        r.fileId = id;
        r.title = QStringLiteral("r%1").arg(id);
        r.url = downloads + QStringLiteral("/r%1").arg(id);
        r.fid = QStringLiteral("fid%1").arg(id);
        r.folderId = -1;
        r.operation = qint64(op);
        r.status = qint64(FileStatus::download);
        r.uid = uid;
        dao()->insertDownload(DownloadCloudFile(r));
    };
    // The position gives the id: 10 to 14 are the user's rows queued, downloading, paused, failed
    // and finished, and 20 to 24 are the same states for someone else.
    const FileOperation ops[] = {FileOperation::queue, FileOperation::download, FileOperation::pause,
                                 FileOperation::fail, FileOperation::normal};
    for (int i = 0; i < 5; ++i) {
        put(10 + i, ops[i], user.uid);
        put(20 + i, ops[i], QStringLiteral("someone-else"));
    }
    // Gives row 10 a real queue entry, so that clearing has to empty the queue as well as delete
    // rows.
    components().addDownload(std::make_shared<DownloadCloudFile>(row(10)));
    awaitTask(vm().clearAllDownloadTask(false, false));
    QList<qint64> left;
    for (const auto &r : dao()->findAllCloudFile())
        left.append(r.fileId);
    std::sort(left.begin(), left.end());
    // Gone are 10, 11 and 13, the user's queued, downloading and failed rows. All five of the
    // other user remain.
    EXPECT_EQ(left, (QList<qint64>{12, 14, 20, 21, 22, 23, 24}))
        << "the user's paused and finished stay; nobody else's go";
    EXPECT_EQ(components().queueSize(), 0);

    // With both arguments true, neither state nor owner protects a row.
    awaitTask(vm().clearAllDownloadTask(true, true));
    EXPECT_TRUE(dao()->findAllCloudFile().isEmpty());
}

// A start on a link the downloads may not use (an unallowed mobile one, or none at all) pauses
// each unfinished record and remembers it; its row says it waits for the network, with no speed.
// Wi-Fi then queues it, and the engine resumes the partial file.
class DownloadRestartTest : public DownloadTest, public ::testing::WithParamInterface<ConnectivityResult>
{
};

INSTANTIATE_TEST_SUITE_P(Links, DownloadRestartTest,
                         ::testing::Values(ConnectivityResult::mobile, ConnectivityResult::none), [](const auto &info) {
                             // The names become part of the test names, where GoogleTest allows no
                             // spaces or other special characters.
                             return std::string(info.param == ConnectivityResult::mobile ? "mobile" : "none");
                         });

// Follows one file from a running download through a restart, a wait for the network and the
// switch to Wi-Fi, up to its finish. The queueing after the switch must come from the change of
// link alone, as initDownload() is not called again.
TEST_P(DownloadRestartTest, ARestartWaitsOnALinkItMayNotUseAndResumesThePartialFileOnWifi)
{
    // Slow enough to be interrupted with a partial file on disk, yet fast enough to finish within
    // the test.
    morvex_test_throttle(quint64(engine), 128 * 1024);
    const auto grant = makeCloudFile("long.mkv", 3 << 20);
    create(grant);
    tick(2);
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return row(grant.data->fileId).has > 256 * 1024;
    }));
    // Read before the restart, as the measure for how much the resumed download should already
    // have.
    const qint64 partialBefore = row(grant.data->fileId).has;

    // Quit mid-download: engine session and managers gone, the row still says downloading.
    restart();
    // Nothing marks the row at the quit, so its state is the only sign at the next start that the
    // download was cut off.
    ASSERT_EQ(operationOf(grant.data->fileId), FileOperation::download);

    connectivity->set({GetParam()});
    vm().initDownload();
    EXPECT_EQ(operationOf(grant.data->fileId), FileOperation::pause);
    // The remembered ids are what sets these rows apart from those the user paused, which must not
    // start by themselves when Wi-Fi comes back.
    EXPECT_EQ(Settings::unexpectedStopDownloadCloudFile(), QStringList{QString::number(grant.data->fileId)});
    {
        const TransferRowDelegate rows(TransferRowDelegate::Kind::download, nullptr);
        const QString said = rows.policy().describe(DownloadCloudFile(row(grant.data->fileId)));
        EXPECT_TRUE(said.contains(QStringLiteral("等待网络连接"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("/s"))) << "no speed while it waits: " << said.toStdString();
    }
    container->read(connectivityProvider);
    takeCalls();
    connectivity->set({ConnectivityResult::wifi});
    // Emptied as soon as the link changes, before any tick, so a later change does not queue the
    // same row once more.
    EXPECT_TRUE(Settings::unexpectedStopDownloadCloudFile().isEmpty());
    tick(2);
    const auto calls = takeCalls();
    ASSERT_FALSE(calls.empty());
    // The first call must be the creation; its arguments 1, 3 and 4 are the cloud file id, the
    // target path and the size.
    EXPECT_EQ(calls.front().fn, "zelt_session_create_task_with_size");
    EXPECT_EQ(calls.front().args[1], grant.cloudFileId.toStdString());
    EXPECT_EQ(calls.front().args[4], grant.data->length) << "the listing's size bounds what the engine writes";
    EXPECT_EQ(calls.front().args[3], row(grant.data->fileId).url.toStdString()) << "the same path: the engine resumes";

    bool resumedFromPartial = false;
    ASSERT_TRUE(waitFor([&] {
        refresh();
        const qint64 has = row(grant.data->fileId).has;
        if (has > 0 && has >= partialBefore)
            resumedFromPartial = true;
        return operationOf(grant.data->fileId) == FileOperation::normal;
    }));
    EXPECT_TRUE(resumedFromPartial);
    EXPECT_EQ(sha1Of(readAll(row(grant.data->fileId).url)), grant.data->sha1);
}

// A start with no download to take up again (here one finished) asks nothing of the connection:
// its check loads the system's network information, which start-up leaves until after the first
// frame.
TEST_F(DownloadTest, ARestartWithNothingToTakeUpAgainLeavesTheConnectionAlone)
{
    const auto done = makeCloudFile("done.bin", 4096);
    create(done);
    tick(2);
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return operationOf(done.data->fileId) == FileOperation::normal;
    }));
    restart();
    // Read after the restart, so the comparison covers initDownload() alone.
    const int checks = connectivity->checks;
    vm().initDownload();
    EXPECT_EQ(connectivity->checks, checks);
    EXPECT_EQ(operationOf(done.data->fileId), FileOperation::normal);
}

// Unfinished downloads are queued again after a restart, while uploads cannot go on and are
// failed. Both parts are checked with rows in mixed states, the uploads also with a second user.
TEST_F(DownloadTest, ARestartOnWifiQueuesUnfinishedRecordsAndFailsOnlyTheUsersUploads)
{
    morvex_test_throttle(quint64(engine), 1024);
    const auto a = makeCloudFile("a.bin", 1 << 20);
    const auto b = makeCloudFile("b.bin", 1 << 20);
    create(a);
    create(b);
    // One tick starts one file, the last queued. That leaves b downloading and a still queued, the
    // two unfinished states the restart has to deal with.
    tick(2);
    auto putUpload = [&](const QString &url, FileOperation op, const QString &uid) {
        CloudFileData r;
        r.url = url;
        r.title = url;
        r.status = qint64(FileStatus::upload);
        r.operation = qint64(op);
        r.uid = uid;
        // Upload rows are stored and looked up by their url; they have no cloud file id here.
        dao()->insertUrl(r);
    };
    putUpload(QStringLiteral("/u/1"), FileOperation::upload, user.uid);
    putUpload(QStringLiteral("/u/2"), FileOperation::queue, user.uid);
    putUpload(QStringLiteral("/u/3"), FileOperation::pause, user.uid);
    putUpload(QStringLiteral("/u/4"), FileOperation::upload, QStringLiteral("someone-else"));
    restart();

    vm().initDownload();
    vm().initDownload(); // the rail runs it twice
    // Two rows queued by each of two runs make four entries. Repeats are let into the queue and
    // are dealt with when their turn comes.
    EXPECT_EQ(components().queueSize(), 4);
    EXPECT_EQ(operationOf(a.data->fileId), FileOperation::queue);
    EXPECT_EQ(operationOf(b.data->fileId), FileOperation::download) << "waits in the queue, still shown downloading";
    takeCalls();
    // One tick for each of the four entries, so the repeated ones are taken as well and the count
    // below includes their effect.
    for (int i = 0; i < 4; ++i)
        tick(2);
    EXPECT_EQ(createdFids().size(), 2u) << "the second start of each finds its task running";

    // Fails the user's unfinished uploads whatever their state, the paused one included. The other
    // user's row must still say upload.
    vm().initUpload();
    for (const char *url : {"/u/1", "/u/2", "/u/3"})
        EXPECT_EQ(dao()->findByUrl(QString::fromLatin1(url))->operation, qint64(FileOperation::fail)) << url;
    EXPECT_EQ(dao()->findByUrl(QStringLiteral("/u/4"))->operation, qint64(FileOperation::upload));
}

} // namespace
} // namespace qv::test
