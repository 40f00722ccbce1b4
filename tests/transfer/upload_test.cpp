// Uploads through the real engine and devservice: the first-in-first-out pump and its four slots,
// each freed once, the engine's reports, the confirmation, refusals and duplicate paths.
#include "transfer_fixture.h"

#include <QRandomGenerator>

#include <dlfcn.h>

#include <cstring>

namespace qv::test {
namespace {

// Adds local files with random contents to the transfer fixture, and uploads of them into one
// folder found in SetUp. A record is looked up by its local path, so two files in a test need
// different names unless a duplicate is what is being tested.
class UploadTest : public TransferTest
{
protected:
    QString makeLocalFile(const QString &name, qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // Fills whole 32-bit words: 307203 bytes give 76800 words, and the last three bytes keep
        // what the buffer held. The contents are therefore unknown to the tests, and a test that
        // needs the hash reads the file back.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
        const QString path = root + QStringLiteral("/local/") + name;
        QDir().mkpath(root + QStringLiteral("/local"));
        QFile f(path);
        // A short write fails the check as well as a failed open. The file is closed, and so
        // flushed, when f goes out of scope on return, before a caller hands the path on.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == size);
        return path;
    }

    // Takes the first entry of level 4 from the search results. ADD_FAILURE does not stop the
    // test, so the -1 is there to give the caller a value that is no folder.
    qint64 uploadFolderId()
    {
        for (const auto &f : await(disk().searchCloudFile({{"searchType", 6}})).pagination.data)
            if (f.level == 4)
                return f.fileId;
        ADD_FAILURE() << "no upload folder";
        return -1;
    }

    // Waits for the upload to be created, not for it to run: the record is left queued until a
    // tick starts it. The toast test calls createUploadTask itself instead, leaving the last
    // argument at its default.
    QString upload(const QString &name, qsizetype size)
    {
        const QString path = makeLocalFile(name, size);
        awaitTask(uploadManager().createUploadTask(nullptr, path, name, size, folderId, false));
        return path;
    }

    // Local paths the engine was asked to upload, in order.
    std::vector<std::string> startedPaths()
    {
        // The calls come from takeCalls, which hands over what was recorded since it was last
        // asked. A test that cares about one action discards the earlier calls first.
        std::vector<std::string> paths;
        for (const auto &c : takeCalls())
            if (c.fn == "zelt_session_add_and_start_upload_task")
                paths.push_back(c.args[1].get<std::string>());
        return paths;
    }

    FileOperation uploadOperation(const QString &path)
    {
        const auto r = dao()->findByUrl(path);
        // A missing row maps to a value the tests don't expect from a live record, so a removal
        // can be checked with EXPECT_EQ instead of dereferencing an empty result.
        return r ? FileOperation(r->operation) : FileOperation::drity; // drity: no row
    }

    FileUpload &driver() { return uploadManager().fileUpload(); }

    void SetUp() override
    {
        TransferTest::SetUp();
        folderId = uploadFolderId();
    }

    qint64 folderId = 0;
};

TEST_F(UploadTest, PumpStartsTheOldestFirstAndEachRunningUploadHoldsOneSlotFreedOnce)
{
    morvex_test_throttle(quint64(engine), 512); // nothing finishes during the test
    QStringList paths;
    for (int i = 1; i <= 8; ++i)
        paths.append(upload(QStringLiteral("u%1.bin").arg(i), 256 * 1024));
    // No tick has run yet, so creating eight uploads must leave all eight waiting, even with every
    // slot free.
    for (const QString &p : paths)
        EXPECT_EQ(uploadOperation(p), FileOperation::queue);
    // Numbers are one-based, to match u1.bin to u8.bin. The row is read afresh at each call and
    // dereferenced, so this works only while the row exists; that is why a copy of the removed
    // record is kept below.
    auto up = [&](int n) { return UploadCloudFile(*dao()->findByUrl(paths[n - 1])); };
    std::optional<UploadCloudFile> removed;

    // One action and the tick that follows it: started lists the file numbers that the tick must
    // start, running is the slot count after it.
    struct Step {
        const char *what;
        std::function<void()> before;
        std::vector<int> started;
        qint64 running;
    };
    // The steps share one driver, so each builds on the state left by the one before and their
    // order matters. After tick 4, files 1 to 4 run and 5 to 8 wait; cancelling 1 lets 5 in, and
    // removing 2 lets 6 in, with the count back at 4 both times.
    const Step steps[] = {
        {"tick 1", {}, {1}, 1},
        {"tick 2", {}, {2}, 2},
        {"tick 3", {}, {3}, 3},
        {"tick 4", {}, {4}, 4},
        {"four run: nothing starts", {}, {}, 4},
        {"a cancel frees its slot", [&] { uploadManager().cancelUpload(up(1)); }, {5}, 4},
        {"a second cancel frees nothing", [&] { driver().cancel(up(1)); }, {}, 4},
        {"a removal frees its slot",
         [&] {
             // The copy is taken first because deleteTask removes the row, and the next step still
             // needs the record to ask for a second removal.
             removed = up(2);
             uploadManager().deleteTask({*removed});
         },
         {6},
         4},
        {"removing it again frees nothing", [&] { driver().remove(*removed); }, {}, 4},
        {"a retry starts at once and holds a slot too", [&] { uploadManager().resetUploadTask(up(1)); }, {}, 5},
        {"a removed queued entry is skipped and the next one starts",
         [&] {
             // The retry left five running: 1, 3, 4, 5 and 6. Cancelling one would still leave
             // four and no free slot, so two are cancelled; that makes three, and the tick passes
             // over the removed 7 and starts 8, giving four.
             uploadManager().deleteTask({up(7)});
             uploadManager().cancelUpload(up(3));
             uploadManager().cancelUpload(up(4));
         },
         {8},
         4},
        {"the queue is empty", {}, {}, 4},
    };
    for (const Step &s : steps) {
        if (s.before)
            s.before();
        // The retry starts its upload inside the action, not in the tick, so its engine call has
        // to be read here, before the next takeCalls discards it.
        if (std::string_view(s.what).starts_with("a retry")) {
            std::vector<std::string> retried = startedPaths();
            EXPECT_EQ(retried, std::vector<std::string>{paths[0].toStdString()}) << s.what;
        }
        takeCalls();
        // One call starts at most one waiting upload in this sequence, which is why filling the
        // four slots takes four steps.
        tick(3);
        std::vector<std::string> expected;
        for (int n : s.started)
            expected.push_back(paths[n - 1].toStdString());
        EXPECT_EQ(startedPaths(), expected) << s.what;
        EXPECT_EQ(driver().runerTaskNumber(), s.running) << s.what;
    }
    // File 1 was cancelled and then retried, so it counts as uploading again, while file 3 was
    // cancelled and left as failed. Files 2 and 7 have no row, one removed while running and the
    // other while queued.
    EXPECT_EQ(uploadOperation(paths[0]), FileOperation::upload);
    EXPECT_EQ(uploadOperation(paths[1]), FileOperation::drity) << "removed";
    EXPECT_EQ(uploadOperation(paths[2]), FileOperation::fail);
    EXPECT_EQ(uploadOperation(paths[6]), FileOperation::drity);
    EXPECT_EQ(driver().queueSize(), 0);
}

TEST_F(UploadTest, AnUploadedFileIsConfirmedWithItsReportAndItsRowRemoved)
{
    int reloads = 0;
    // Replaces the reload with a counter, so the test sees how often a finished upload asks for
    // it. The co_return makes the lambda a coroutine that completes at once.
    newContainer({reloadServerTasksSeam.overrideWithValue([&reloads](ProviderContainer &) -> QCoro::Task<void> {
        ++reloads;
        co_return;
    })});
    const QString path = upload(QStringLiteral("报告.bin"), 300 * 1024 + 3);
    // Read now because the confirmation removes the row, and the id is needed later to compare
    // with the confirmation's body.
    const qint64 uploadId = dao()->findByUrl(path)->uploadId;
    EXPECT_GT(uploadId, 0);
    tick(3);
    ASSERT_EQ(driver().runerTaskNumber(), 1);
    // Each pass polls the engine's report through refresh, so the finished report may be seen more
    // than once. The row's disappearance is the sign that the confirmation went through.
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return !dao()->findByUrl(path);
    }));
    EXPECT_EQ(driver().runerTaskNumber(), 0);
    EXPECT_EQ(reloads, 1);

    const auto confirmations = service().requestsTo("/cloudFile/uploadCloudFile/uploadCloudFileSuccess");
    ASSERT_EQ(confirmations.size(), 1u) << "one confirmation, however many ticks saw the report";
    const Json body = confirmations[0].json();
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    // The body may hold further keys after these four, so only the beginning is compared. Without
    // the size check, begin() + 4 could run past the end.
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
              (std::vector<std::string>{"sha1", "psha1", "cloudFileId", "uploadId"}));
    EXPECT_EQ(body["sha1"], sha1Of(readAll(path)).toStdString());
    EXPECT_EQ(body["uploadId"], uploadId);

    const auto requests = service().requestsTo("/cloudFile/uploadCloudFile/uploadCloudFileRequest");
    ASSERT_EQ(requests.size(), 1u);
    const Json request = requests[0].json();
    keys.clear();
    for (auto it = request.begin(); it != request.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
              (std::vector<std::string>{"filename", "filesize", "folderId", "parentFolder"}));
    // The key is sent with an explicit null, not left out: the list compared above already
    // contains it.
    EXPECT_TRUE(request["parentFolder"].is_null());
}

TEST_F(UploadTest, ARefusedConfirmationOrAnEngineFailureFailsTheRecordAndFreesItsSlot)
{
    const QString refused = upload(QStringLiteral("refused.bin"), 4096);
    dev::Fault fault;
    fault.kind = dev::Fault::CodeInBody;
    fault.code = 500;
    // The prefix limits the refusal to the confirmation. The upload request and the transfer still
    // succeed, so the failure can come only from the last step.
    fault.pathPrefix = "/cloudFile/uploadCloudFile/uploadCloudFileSuccess";
    service().setFault(fault);
    tick(3);
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return uploadOperation(refused) == FileOperation::fail;
    }));
    EXPECT_EQ(driver().runerTaskNumber(), 0);
    // Besides giving back the slot, the driver must forget the path, or it would still link a
    // failed record to an engine task.
    EXPECT_FALSE(driver().taskOf(refused).has_value());
    // Lifted before the second half, whose retry needs its confirmation accepted.
    service().clearFault();

    morvex_test_fail_after(quint64(engine), 1000);
    const QString broken = upload(QStringLiteral("broken.bin"), 256 * 1024);
    tick(3);
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return uploadOperation(broken) == FileOperation::fail;
    }));
    EXPECT_EQ(driver().runerTaskNumber(), 0);
    // Ends the forced failure before the retry, which starts as soon as it is asked for.
    morvex_test_fail_after(quint64(engine), -1);

    // A retry runs again to the end.
    uploadManager().resetUploadTask(UploadCloudFile(*dao()->findByUrl(broken)));
    // No tick comes between the reset and this check: a retry takes its slot at once instead of
    // waiting in the queue.
    EXPECT_EQ(driver().runerTaskNumber(), 1);
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return !dao()->findByUrl(broken);
    }));
    EXPECT_EQ(driver().runerTaskNumber(), 0);
}

// The report the fake engine function returns. It lives at namespace scope because the function is
// called through a plain pointer and cannot capture anything.
std::string g_report;
char *fakeUploadInfo(uint64_t, uint64_t)
{
    // Gives out a separate heap copy at each call, so a caller that frees the string does not
    // touch g_report's own buffer.
    return strdup(g_report.c_str());
}

TEST_F(UploadTest, ReportsWriteThePercentCutTowardsZeroAndTheirStatusText)
{
    morvex_test_throttle(quint64(engine), 512);
    const QString path = upload(QStringLiteral("r.bin"), 64 * 1024);
    tick(3);
    // Swaps out a single engine function; every other symbol is still found in the running
    // process. It happens after the tick, so the upload itself was started through the real
    // engine.
    Platform<TessikBindings>::set(std::make_shared<TessikBindings>([](const char *symbol) -> void * {
        if (std::string_view(symbol) == "zelt_session_get_upload_taskinfo")
            return reinterpret_cast<void *>(&fakeUploadInfo);
        return dlsym(RTLD_DEFAULT, symbol);
    }));
    // The cases run in order on one record. 0.257 is stored as 25 and 0.999 as 99, not 100, and
    // status 1 stores a speed of 0 although the report says 99. The last four reports change
    // nothing, so they expect the 99 and 5000 left by the second.
    struct Case {
        std::string report;
        qint64 has, speed;
        const char *statusString;
    } cases[] = {
        {R"({"status":1,"progress":0.257,"speed":99})", 25, 0, "预处理中"},
        {R"({"status":2,"progress":0.999,"speed":5000})", 99, 5000, ""},
        {R"({"status":0,"progress":0.5})", 99, 5000, ""},
        {R"({"status":7,"progress":0.5})", 99, 5000, ""},
        {R"(garbage)", 99, 5000, ""},
        {R"({"status":"two"})", 99, 5000, ""},
    };
    for (const Case &c : cases) {
        g_report = c.report;
        refresh();
        const auto r = dao()->findByUrl(path);
        ASSERT_TRUE(r) << c.report;
        EXPECT_EQ(r->has, c.has) << c.report;
        EXPECT_EQ(r->speed, c.speed) << c.report;
        EXPECT_EQ(r->statusString, QString::fromUtf8(c.statusString)) << c.report;
        // None of these reports may end the upload, not even the unreadable ones.
        EXPECT_EQ(r->operation, qint64(FileOperation::upload)) << c.report;
    }
    // The replacement was installed through a static call and not through the fixture, so the test
    // takes it out itself.
    Platform<TessikBindings>::set(nullptr);
}

TEST_F(UploadTest, APathAlreadyListedIsRefusedBeforeTheRequestAndRefusalsAreToasted)
{
    const QString path = makeLocalFile(QStringLiteral("twice.bin"), 4096);
    awaitTask(uploadManager().createUploadTask(nullptr, path, QStringLiteral("twice.bin"), 4096, folderId));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("成功创建1个上传任务")});
    toasts.clear();
    // The same path again: the request count and the queue size both stay at 1, so the refusal
    // came before anything was sent or stored.
    awaitTask(uploadManager().createUploadTask(nullptr, path, QStringLiteral("twice.bin"), 4096, folderId));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("该文件已在传输列表中")});
    EXPECT_EQ(service().requestsTo("/cloudFile/uploadCloudFile/uploadCloudFileRequest").size(), 1u);
    EXPECT_EQ(driver().queueSize(), 1);

    toasts.clear();
    const QString other = makeLocalFile(QStringLiteral("other.bin"), 4096);
    // Uses a folder id meant to be refused by the service, so this refusal comes after the
    // request. It must leave a toast and no row.
    awaitTask(uploadManager().createUploadTask(nullptr, other, QStringLiteral("other.bin"), 4096, 987654321));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_FALSE(toasts[0].isEmpty()) << "the service's message";
    EXPECT_FALSE(dao()->findByUrl(other));
}

TEST_F(UploadTest, ClearingAndRemovingActOnTheSignedInUsersRecords)
{
    morvex_test_throttle(quint64(engine), 512);
    const QString running = upload(QStringLiteral("run.bin"), 64 * 1024);
    const QString queued = upload(QStringLiteral("queued.bin"), 64 * 1024);
    // The oldest entry goes first, so run.bin takes a slot and queued.bin stays in the queue.
    // Clearing has to deal with both.
    tick(3);
    CloudFileData theirs;
    theirs.url = QStringLiteral("/elsewhere/theirs.bin");
    theirs.status = qint64(FileStatus::upload);
    theirs.operation = qint64(FileOperation::fail);
    // Inserted straight into the table under another uid, so that clearing has a row it must leave
    // alone.
    theirs.uid = QStringLiteral("someone-else");
    dao()->insertUrl(theirs);

    // The two error texts, as callers match them.
    CloudFileData finished = *dao()->findByUrl(queued);
    // Changes the copy only; the stored row is still queued. The refusal therefore depends on the
    // record passed in.
    finished.operation = qint64(FileOperation::normal);
    try {
        vm().deleteUploadEntity(finished);
        ADD_FAILURE() << "no refusal";
    } catch (const TransferError &e) {
        EXPECT_STREQ(e.what(), "upload entity is normal status");
    }
    CloudFileData gone = finished;
    gone.url = QStringLiteral("/no/such/row");
    // A failed status gets past the first refusal, so the missing row is what causes this one. The
    // leading space in the text is part of the comparison.
    gone.operation = qint64(FileOperation::fail);
    try {
        vm().deleteUploadEntity(gone);
        ADD_FAILURE() << "no refusal";
    } catch (const TransferError &e) {
        EXPECT_STREQ(e.what(), " entity not cant is null");
    }

    takeCalls();
    vm().clearUploadTask();
    EXPECT_FALSE(dao()->findByUrl(running));
    EXPECT_FALSE(dao()->findByUrl(queued));
    EXPECT_TRUE(dao()->findByUrl(theirs.url)) << "another account's record stays";
    EXPECT_EQ(driver().runerTaskNumber(), 0);
    bool cancelled = false;
    // If several cancels were recorded, the last one decides. The queued file never reached the
    // engine, so the running file is the one looked for.
    for (const auto &c : takeCalls())
        if (c.fn == "zelt_session_cancel_upload_task")
            cancelled = c.args[1] == running.toStdString();
    EXPECT_TRUE(cancelled);
    takeCalls();
    tick(3);
    EXPECT_TRUE(startedPaths().empty()) << "the cleared queued entry never starts";
}

} // namespace
} // namespace qv::test
