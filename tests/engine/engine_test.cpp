// Downloads and uploads through the engine against the content server.
#include "engine_fixture.h"

#include "dev_cert.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace engine_test;

// Runs transfers from end to end: a test makes a file of random bytes, starts a task through the C
// calls, polls its JSON until a final status and compares the bytes that arrived. Downloads go
// from 2, running, to 3 stopped, 4 finished or 5 failed; uploads go from 1, hashing, through 2,
// sending, to 3 finished or 4 failed, with a separate stopped status. Throttling makes the states
// in between visible, and a failure hook breaks transfers until it is reset with -1. Tests that
// restart the session show what survives on disk.
TEST_F(EngineFixture, DownloadReportsGrowingProgressThenFinishesWithTheRightBytes)
{
    const std::string src = makeFile("source.bin", 768 * 1024);
    server->addFile("f-1", src, "tok-1");
    // Without a limit a loopback transfer could end between two polls and show no progress.
    morvex_test_throttle(session, 1024 * 1024);
    // Missing parent folders are created; the name is kept byte for byte.
    const std::string dest = root + "/下载/子目录/视频 一.mp4";
    const uint64_t task = download("f-1", "tok-1", dest);

    std::vector<int64_t> seen;
    ASSERT_TRUE(waitUntil([&] {
        const auto j = info(task);
        // Records a value only when it is higher than the last one, so repeated reports do not
        // count. Two entries therefore mean two different amounts while running.
        if (j["status"] == 2 && (seen.empty() || j["down"].get<int64_t>() > seen.back()))
            seen.push_back(j["down"].get<int64_t>());
        // Failure ends the wait as well, so the status check below reports it without the full
        // timeout.
        return j["status"] == 4 || j["status"] == 5;
    }));
    const auto j = info(task);
    EXPECT_EQ(j["status"], 4);
    EXPECT_EQ(j["fid"], "f-1");
    EXPECT_EQ(j["fsize"], 768 * 1024);
    EXPECT_EQ(j["down"], 768 * 1024);
    EXPECT_GE(seen.size(), 2u) << "progress while running";
    EXPECT_EQ(sha1Hex(readAll(dest)), sha1Hex(readAll(src)));
    EXPECT_FALSE(exists(dest + ".morvex-part"));
}

TEST_F(EngineFixture, StopThenResumeAfterRestartContinuesFromThePartialFile)
{
    const std::string src = makeFile("source.bin", 1024 * 1024);
    server->addFile("f-2", src, "tok-2");
    const std::string dest = root + "/out/file.bin";
    morvex_test_throttle(session, 256 * 1024);
    const uint64_t task = download("f-2", "tok-2", dest);
    // Lets at least 64 KiB arrive, so that the stop falls inside the file and there is something
    // to resume.
    ASSERT_TRUE(waitUntil([&] { return info(task)["down"].get<int64_t>() >= 64 * 1024; }));
    zelt_session_stop_task(session, task);
    // The stop is a request. The partial file is measured only after the task reports 3, when its
    // size must agree with the reported progress.
    ASSERT_TRUE(waitStatus(task, 3));
    const int64_t partial = fileSize(dest + ".morvex-part");
    EXPECT_EQ(info(task)["down"].get<int64_t>(), partial);
    ASSERT_GT(partial, 0);
    ASSERT_LT(partial, 1024 * 1024);

    restart();
    // The new session gets a new task for the same fid and path, and the partial file beside the
    // destination links the two.
    const uint64_t again = download("f-2", "tok-2", dest);
    ASSERT_TRUE(waitUntil([&] { return status(again) >= 4; }));
    EXPECT_EQ(status(again), 4);
    // With 65536 bytes on disk this would be "bytes=65536-". The matching hash below shows that
    // old and new bytes join without a gap or overlap.
    EXPECT_EQ(server->lastRange(), "bytes=" + std::to_string(partial) + "-");
    EXPECT_EQ(sha1Hex(readAll(dest)), sha1Hex(readAll(src)));
}

TEST_F(EngineFixture, APartialFileThatHoldsEveryByteFinishesWithoutRefetching)
{
    // As after a kill between the last byte and the rename: the server answers the range past
    // the end with 416 and the size.
    const std::string src = makeFile("whole.src", 200 * 1024);
    server->addFile("f-4", src, "tok");
    const std::string dest = root + "/whole.bin";
    // The stream is a temporary that closes at the end of the statement, so all the bytes are in
    // the file before the download starts.
    std::ofstream(dest + ".morvex-part", std::ios::binary) << readAll(src);
    const uint64_t task = download("f-4", "tok", dest);
    ASSERT_TRUE(waitUntil([&] { return status(task) >= 4; }));
    EXPECT_EQ(status(task), MORVEX_DL_FINISHED);
    // The file's last byte is 204799, so a range from 204800 asks for nothing that exists. The
    // engine has to take the refusal as proof that its copy is complete.
    EXPECT_EQ(server->lastRange(), "bytes=" + std::to_string(200 * 1024) + "-");
    EXPECT_EQ(sha1Hex(readAll(dest)), sha1Hex(readAll(src)));
}

TEST_F(EngineFixture, DeleteAfterRestartRemovesTheFileOnlyWhenAsked)
{
    for (const bool deleteFile : {false, true}) {
        SCOPED_TRACE(deleteFile);
        // Each round has its own fid and file, so the first round's entry cannot answer for the
        // second.
        const std::string fid = deleteFile ? "del-yes" : "del-no";
        server->addFile(fid, makeFile(fid + ".src", 4096), "tok");
        const std::string dest = root + "/" + fid + ".bin";
        const uint64_t task = download(fid, "tok", dest);
        ASSERT_TRUE(waitStatus(task, 4));
        restart();
        // Deletes by fid, not by task id, because the task belonged to the session that was
        // closed. The engine has to find the path in its saved index.
        EXPECT_EQ(zelt_session_delete_task(session, fid.c_str(), deleteFile), 0);
        EXPECT_EQ(exists(dest), !deleteFile);
        // The index forgot the fid.
        EXPECT_EQ(zelt_session_delete_task(session, fid.c_str(), deleteFile), -1);
    }
}

// Deletes while the transfer is still running. The files are checked right after the call, without
// a wait, so the partial file must be gone by the time it returns.
TEST_F(EngineFixture, DeleteOfAPartialDownloadRemovesThePartialFile)
{
    server->addFile("f-3", makeFile("src", 512 * 1024), "tok");
    morvex_test_throttle(session, 128 * 1024);
    const std::string dest = root + "/partial.bin";
    const uint64_t task = download("f-3", "tok", dest);
    ASSERT_TRUE(waitUntil([&] { return info(task)["down"].get<int64_t>() > 0; }));
    EXPECT_EQ(zelt_session_delete_task(session, "f-3", true), 0);
    EXPECT_FALSE(exists(dest + ".morvex-part"));
    EXPECT_FALSE(exists(dest));
    // A removed task answers like an unknown one, with status 0.
    EXPECT_EQ(status(task), 0) << "the task is gone";
}

TEST_F(EngineFixture, FailuresEndTheDownloadWithStatus5)
{
    const std::string src = makeFile("src", 256 * 1024);
    server->addFile("good", src, "tok");
    const std::string victim = makeFile("victim", 10);
    const std::string victimBytes = readAll(victim);
    std::ofstream(root + "/plain-file") << "x";

    // before prepares the fault for one case and runs just ahead of its download. An empty
    // function counts as false and is skipped.
    struct Case {
        const char *name;
        std::string fid, token, dest;
        std::function<void()> before;
        int errorCode;
    };
    // The codes separate the causes: a refusal by the server, whether for token, fid or a 500, a
    // path the engine will not use, and a connection that breaks on the way. The last case puts a
    // link at the partial name, where the download would otherwise write.
    const std::vector<Case> cases = {
        {"wrong token", "good", "other", root + "/a.bin", {}, MORVEX_ERR_REFUSED},
        {"unknown fid", "missing", "tok", root + "/b.bin", {}, MORVEX_ERR_REFUSED},
        {"server error", "good", "tok", root + "/c.bin", [&] { server->failNext(500); }, MORVEX_ERR_REFUSED},
        {"parent is a file", "good", "tok", root + "/plain-file/d.bin", {}, MORVEX_ERR_PATH},
        {"fails mid-transfer", "good", "tok", root + "/e.bin", [&] { morvex_test_fail_after(session, 64 * 1024); },
         MORVEX_ERR_NETWORK},
        {"symlink at the partial name", "good", "tok", root + "/f.bin",
         [&] { ASSERT_EQ(::symlink(victim.c_str(), (root + "/f.bin.morvex-part").c_str()), 0); }, MORVEX_ERR_PATH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        const uint64_t task = download(c.fid, c.token, c.dest);
        EXPECT_TRUE(waitUntil([&] { return status(task) >= 4; }));
        EXPECT_EQ(status(task), 5);
        EXPECT_EQ(info(task)["errorCode"], c.errorCode);
        EXPECT_FALSE(exists(c.dest));
        // Resets the failure hook after each case, or a later one could end as a network error in
        // place of its own.
        morvex_test_fail_after(session, -1);
    }
    EXPECT_EQ(readAll(victim), victimBytes) << "nothing was written through the symlink";
}

TEST_F(EngineFixture, AFullDiskFailsTheDownload)
{
    // Written before the limit is lowered, since the limit holds for the whole process, this
    // fixture's own writes included.
    const std::string src = makeFile("src", 512 * 1024);
    server->addFile("big", src, "tok");
    // The file-size limit makes writes fail the way a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit drops, so the old value can be set again without privileges. The 512 KiB
    // download hits it after a quarter of its bytes.
    small.rlim_cur = 128 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const uint64_t task = download("big", "tok", root + "/full.bin");
    const bool ended = waitUntil([&] { return status(task) >= 4; });
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Asserted after the limit is restored, because an early return would leave the small limit in
    // force for later tests.
    ASSERT_TRUE(ended);
    EXPECT_EQ(status(task), 5);
    // A write past the limit fails with EFBIG, not the ENOSPC of a full disk, and is expected to
    // give the same error code.
    EXPECT_EQ(info(task)["errorCode"], MORVEX_ERR_DISK_FULL);
}

// Failure has a fixed form for each kind of answer: 0 for a new id, -1 for an action, zeroed JSON
// for task info and an empty string for text.
TEST_F(EngineFixture, UnknownSessionsAndTasksAnswerZeros)
{
    const uint64_t badSession = session + 1000;
    // Compared as text, so the order of the keys and the lack of spaces count too.
    const std::string zeros = R"({"fid":"","fsize":0,"down":0,"status":0,"speed":0,"errorCode":0})";
    EXPECT_EQ(take(zelt_session_get_taskinfo(badSession, 1)), zeros);
    EXPECT_EQ(take(zelt_session_get_taskinfo(session, 424242)), zeros);
    EXPECT_EQ(uploadInfo(424242)["status"], 0);
    EXPECT_EQ(zelt_session_create_task(badSession, "f", "t", "/tmp/x"), 0u);
    // The session is valid here. The relative path alone makes it fail.
    EXPECT_EQ(zelt_session_create_task(session, "f", "t", "relative/path"), 0u);
    EXPECT_EQ(zelt_session_start_task(session, 424242), -1);
    EXPECT_EQ(zelt_session_stop_task(badSession, 1), -1);
    EXPECT_EQ(zelt_session_delete_task(badSession, "f", true), -1);
    EXPECT_EQ(zelt_session_add_and_start_upload_task(badSession, "/tmp/x", "x", "t"), 0u);
    // These four calls have no result to compare, so the check is that they return at all with an
    // unknown session.
    zelt_session_stop_upload_task(badSession, 1);
    zelt_session_cancel_upload_task(badSession, "/tmp/x", "t");
    zelt_session_quit_stream_mode(badSession);
    zelt_session_clear_stream_cache(badSession);
    EXPECT_EQ(take(zelt_session_get_stream_url(badSession, "id", "%2Fx", "t")), "");
    EXPECT_EQ(take(zelt_session_cloudflare_dns(badSession, "https://127.0.0.1/")), "");
    EXPECT_EQ(zelt_run_session("d", "relative", "relative"), 0u);
}

TEST_F(EngineFixture, UploadHashesThenSendsThenReportsTheNewFile)
{
    const std::string path = makeFile("上传 文件.bin", 512 * 1024);
    const std::string bytes = readAll(path);
    server->allowUploader("dl-tok");
    // Slows the upload so that polling catches the hashing and sending states, which the order
    // check below needs.
    morvex_test_throttle(session, 1024 * 1024);
    const uint64_t up = zelt_session_add_and_start_upload_task(session, path.c_str(), "上传 文件.bin", "dl-tok");
    ASSERT_NE(up, 0u);

    std::vector<int> order;
    double preparingProgress = 0;
    ASSERT_TRUE(waitUntil([&] {
        const auto j = uploadInfo(up);
        const int st = j["status"];
        // Adds a status only when it changes: readings of 1, 1, 2, 2, 3 become 1, 2, 3. A skipped
        // or repeated phase would give another list.
        if (order.empty() || order.back() != st)
            order.push_back(st);
        // Keeps the highest progress seen while hashing, to show that this phase reports progress
        // of its own.
        if (st == 1)
            preparingProgress = std::max(preparingProgress, j["progress"].get<double>());
        return st >= 3;
    }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_GT(preparingProgress, 0.0);
    const auto j = uploadInfo(up);
    EXPECT_EQ(j["errorCode"], 0);
    EXPECT_DOUBLE_EQ(j["progress"].get<double>(), 1.0);
    EXPECT_EQ(j["sha1"], sha1Hex(bytes));
    // psha1 covers only the first 256 KiB, here half of the file, so it must differ from the full
    // sha1.
    EXPECT_EQ(j["psha1"], sha1Hex(bytes.substr(0, 256 * 1024)));
    // The fid reported by the task has to lead to the stored file, whose name, hash and bytes are
    // then compared with the source.
    const auto stored = server->find(j["fid"].get<std::string>());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, "上传 文件.bin");
    EXPECT_EQ(stored->sha1, sha1Hex(bytes));
    EXPECT_EQ(readAll(stored->path), bytes);
}

TEST_F(EngineFixture, UploadFailuresEndWithStatus4AndAnErrorCode)
{
    const std::string path = makeFile("up.bin", 256 * 1024);
    server->allowUploader("dl-tok");
    struct Case {
        const char *name;
        std::string path, token;
        int errorCode;
        std::function<void()> before;
    };
    // A missing local file has its own code, apart from a refusal by the server and a broken
    // connection.
    const std::vector<Case> cases = {
        {"not allowed", path, "stranger", MORVEX_ERR_REFUSED, {}},
        {"missing file", root + "/nope.bin", "dl-tok", MORVEX_ERR_FILE, {}},
        {"server error", path, "dl-tok", MORVEX_ERR_REFUSED, [&] { server->failNext(500); }},
        {"fails mid-transfer", path, "dl-tok", MORVEX_ERR_NETWORK, [&] { morvex_test_fail_after(session, 64 * 1024); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        const uint64_t up = zelt_session_add_and_start_upload_task(session, c.path.c_str(), "up.bin", c.token.c_str());
        // Waits for success or failure alike, so an upload that wrongly succeeds is caught by the
        // status check.
        ASSERT_TRUE(waitUntil([&] { return uploadInfo(up)["status"].get<int>() >= 3; }));
        const auto j = uploadInfo(up);
        EXPECT_EQ(j["status"], 4);
        EXPECT_EQ(j["errorCode"], c.errorCode);
        // A failed upload must not report a fid, since there is no new file to point to.
        EXPECT_EQ(j["fid"], "");
        morvex_test_fail_after(session, -1);
    }
}

// Two uploads of the same file, ended in two ways: stop takes a task id, cancel takes the path and
// token. The first is stopped before the cancel, so the cancel has to end the second.
TEST_F(EngineFixture, StoppedAndCancelledUploadsEndWithoutAFile)
{
    const std::string path = makeFile("slow.bin", 512 * 1024);
    server->allowUploader("dl-tok");
    // Keeps both uploads unfinished until the calls below reach them.
    morvex_test_throttle(session, 64 * 1024);
    const uint64_t a = zelt_session_add_and_start_upload_task(session, path.c_str(), "slow.bin", "dl-tok");
    const uint64_t b = zelt_session_add_and_start_upload_task(session, path.c_str(), "slow.bin", "dl-tok");
    zelt_session_stop_upload_task(session, a);
    ASSERT_TRUE(waitUntil([&] { return uploadInfo(a)["status"] == MORVEX_UP_STOPPED; }));
    zelt_session_cancel_upload_task(session, path.c_str(), "dl-tok");
    ASSERT_TRUE(waitUntil([&] { return uploadInfo(b)["status"] == MORVEX_UP_STOPPED; }));
    EXPECT_EQ(uploadInfo(b)["fid"], "");
}

TEST_F(EngineFixture, HttpsContentIsTrustedOnlyThroughTheConfiguredAuthority)
{
    const std::string cert = root + "/cert.pem", key = root + "/key.pem";
    std::string error;
    ASSERT_TRUE(qv::dev::generateDevCertificate(cert, key, &error)) << error;
    // A second server with its own store. The fixture's plain one keeps running but is not used
    // for these downloads.
    qv::dev::ContentServer tls(root + "/tls-store");
    ASSERT_TRUE(tls.start(0, cert, key));
    const std::string src = makeFile("tls.src", 64 * 1024);
    tls.addFile("s-1", src, "tok");
    // The round without an authority comes first, so nothing from a successful connection can help
    // it.
    for (const bool withCa : {false, true}) {
        SCOPED_TRACE(withCa);
        // The settings are rewritten under an open session without a restart, so a new download
        // has to pick up the changed server and authority. The server's own certificate serves as
        // the authority file.
        std::ofstream(docs + "/morvex/engine.json")
            << nlohmann::json{{"contentBase", tls.baseUrl()}, {"caFile", withCa ? cert : ""}}.dump();
        const std::string dest = root + (withCa ? "/trusted.bin" : "/untrusted.bin");
        const uint64_t task = download("s-1", "tok", dest);
        ASSERT_TRUE(waitUntil([&] { return status(task) >= 4; }));
        EXPECT_EQ(status(task), withCa ? 4 : 5);
        // The refused connection must leave no file behind, while the trusted one delivers it.
        EXPECT_EQ(exists(dest), withCa);
    }
    // TearDown stops only the fixture's server, so this one is stopped here.
    tls.stop();
}
