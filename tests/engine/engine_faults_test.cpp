// The engine against a content service that misbehaves (sizes no file has, bodies cut short or
// without end, answers to ranges that were not asked for, a service that goes quiet), a damaged
// download index, things planted at the names of the engine's own files, and two tasks on one path.
#include "engine_fixture.h"
#include "raw_server.h"

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine_test;
using qv::test::RawServer;

namespace {

// The headers below spell this out as 1048576, and a range covering the first block therefore ends
// at 1048575. Changing the value means changing those texts too.
constexpr int64_t kMiB = 1 << 20;

// The head is a status line and header lines, each ending in CRLF, with no blank line after the
// last. Flags such as endless, chunked and quiet keep their defaults unless the caller sets them
// on the result.
RawServer::Answer answer(std::string head, std::string body = {})
{
    RawServer::Answer a;
    a.head = std::move(head);
    a.body = std::move(body);
    return a;
}

class EngineFaults : public EngineFixture
{
protected:
    void TearDown() override
    {
        EngineFixture::TearDown(); // the engine's threads end first
        raw.reset();
    }

    // Points the engine at a server that answers every content request through handler.
    void serveRaw(RawServer::Handler handler)
    {
        raw = std::make_unique<RawServer>(std::move(handler));
        ASSERT_GT(raw->port(), 0);
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // serveRaw returns. Tests call this with a session already open and so rely on the engine
        // reading contentBase after its start.
        std::ofstream(docs + "/morvex/engine.json") << nlohmann::json{{"contentBase", raw->baseUrl()}}.dump();
    }

    // Held by the fixture and not by the test body, so the server is still there while TearDown
    // ends the engine's threads.
    std::unique_ptr<RawServer> raw;
};

} // namespace

TEST_F(EngineFaults, AStreamOfAnAbsurdSizeEndsWithAnErrorAndTheProcessLives)
{
    // The service says 2^63-1 bytes, and answers ranges of a file of that size.
    serveRaw([](const RawServer::Request &req) {
        // HEAD gives the engine the file's size, and the other requests get a block that agrees
        // with it. The headers are consistent with each other, so the size itself is the only
        // thing to object to.
        if (req.method == "HEAD")
            return answer("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n");
        return answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1048575/9223372036854775807\r\n"
                      "Content-Length: 1048576\r\n",
                      std::string(kMiB, 'v'));
    });
    const std::string url = take(zelt_session_get_stream_url(session, "huge", "%2Fhuge.mkv", "tok"));
    ASSERT_FALSE(url.empty());
    struct Case {
        const char *range;
        long status;
    };
    // The last byte of such a file has the number 9223372036854775806, so the fourth range ends
    // one past it and the fifth asks for the whole file from its end. Adding 1 to an end of 2^63-1
    // would overflow a signed 64-bit number. The last range does not fit in 64 bits at all, since
    // 2^64 is about 1.8e19, and gets 416 instead of 502.
    const Case cases[] = {
        {"", 502},
        {"0-", 502},
        {"9223372036854775000-", 502},
        {"9223372036854775806-9223372036854775807", 502},
        {"-9223372036854775807", 502},
        {"0-99999999999999999999", 416}, // no number of bytes at all: the range itself is refused
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        const auto [status, body] = fetch(url, c.range);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(body, "");
    }
}

TEST_F(EngineFaults, AStreamWhoseServiceAnswersOtherBytesThanAskedEndsEarly)
{
    // HEAD tells the true size, 3145728, for every fid. The stream therefore starts normally, and
    // only the answer to the later range request is wrong.
    const int64_t size = 3 * kMiB;
    std::map<std::string, RawServer::Answer> byFid;
    auto add = [&](const std::string &fid, RawServer::Answer a) { byFid[fid] = std::move(a); };
    add("other-size",
        answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1048575/9223372036854775807\r\n"
               "Content-Length: 1048576\r\n",
               std::string(kMiB, 'a')));
    // This is the second block of the file, of the right length and with the right total. Only the
    // start of the range shows that the bytes are not those asked for.
    add("other-range",
        answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1048576-2097151/3145728\r\n"
               "Content-Length: 1048576\r\n",
               std::string(kMiB, 'b')));
    // The range request is ignored and the whole file comes with a 200. Its first bytes would even
    // be the right ones, but the answer is still not accepted as a block.
    add("whole-file", answer("HTTP/1.1 200 OK\r\nContent-Length: 3145728\r\n", std::string(size, 'c')));
    // The head is the correct one for the first block, so nothing is wrong until the body runs
    // past its 1048576 bytes.
    RawServer::Answer endless = answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1048575/3145728\r\n");
    endless.endless = true;
    add("endless", endless);
    serveRaw([&](const RawServer::Request &req) {
        if (req.method == "HEAD")
            return answer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n");
        // The fid is the last segment of the request target. Without a slash, rfind gives npos,
        // and adding 1 wraps to 0, so the whole target is looked up and ends in the 404 below.
        const std::string fid = req.target.substr(req.target.rfind('/') + 1);
        const auto it = byFid.find(fid);
        return it != byFid.end() ? it->second : answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n");
    });
    for (const auto &[fid, a] : byFid) {
        SCOPED_TRACE(fid);
        const std::string url = take(zelt_session_get_stream_url(session, fid.c_str(), "%2Fm.mkv", "tok"));
        CURLcode rc = CURLE_OK;
        // The range promises 1000 bytes. Since the status can no longer change, curl's result is
        // the only sign of failure, and the empty body shows that no byte of the wrong answer was
        // passed on.
        const auto [status, body] = fetch(url, "0-999", nullptr, &rc);
        // The head went out before the first block was fetched: the body stops short instead.
        EXPECT_EQ(status, 206);
        EXPECT_NE(rc, CURLE_OK);
        EXPECT_TRUE(body.empty()) << body.size() << " bytes";
    }
}

TEST_F(EngineFaults, DownloadsFromAMisbehavingServiceFailWithTheirReason)
{
    struct Case {
        const char *name;
        std::string partial; // bytes in the partial file before the start
        RawServer::Answer answer;
        int errorCode;
        int64_t partialAfter; // size of the partial file afterwards
    };
    // The range leaves 1048576 - 1000 = 1047576 bytes to come. With the 1000 already on disk the
    // partial file may grow to exactly 1 MiB, and the next byte is the one too many.
    RawServer::Answer endlessAfterRange =
        answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-1048575/1048576\r\n");
    endlessAfterRange.endless = true;
    // There is no length in this head, so the limit can come only from the index entry written for
    // f7 below.
    RawServer::Answer endlessOfAKnownSize = answer("HTTP/1.1 200 OK\r\n");
    endlessOfAKnownSize.endless = true;
    // 1000 of the promised 1048576 bytes arrive and then nothing more, with the connection not
    // ended. Only the stall limit can end such a download, and the bytes received so far are kept.
    RawServer::Answer quiet = answer("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n", std::string(1000, 'q'));
    quiet.quiet = true;
    const std::string k1000(1000, 'p');
    // The position in this list becomes the fid, f0, f1 and so on. The index entry for f7 belongs
    // to the case of a size known from before, so a case inserted ahead of it means renaming that
    // entry. Where the head alone is refused, partialAfter shows that none of the body was
    // written: 1000 stays 1000, not 1003. A short body is kept for resuming, as in 1000 + 5000 =
    // 6000.
    const std::vector<Case> cases = {
        {"a Content-Length of 2^63-1", "", answer("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n", "abc"),
         MORVEX_ERR_BAD_SIZE, 0},
        {"a Content-Length past 2^64", "", answer("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n", "abc"),
         MORVEX_ERR_BAD_SIZE, 0},
        {"a Content-Range of 2^63-1", k1000,
         answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-9223372036854775806/9223372036854775807\r\n",
                "abc"),
         MORVEX_ERR_BAD_SIZE, 1000},
        {"another range than asked", k1000,
         answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4999/5000\r\nContent-Length: 5000\r\n",
                std::string(5000, 'r')),
         MORVEX_ERR_BAD_SIZE, 1000},
        {"a body cut short of its Content-Length", "",
         answer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n", std::string(40000, 's')), MORVEX_ERR_SHORT, 40000},
        {"a body without a length that ends before the size of its range", k1000,
         answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-99999/100000\r\n", std::string(5000, 's')),
         MORVEX_ERR_SHORT, 6000},
        {"a body without end after a range", k1000, endlessAfterRange, MORVEX_ERR_TOO_LONG, kMiB},
        {"a body without end of a size known from before", "", endlessOfAKnownSize, MORVEX_ERR_TOO_LONG, kMiB},
        {"a service that goes quiet", "", quiet, MORVEX_ERR_STALLED, 1000},
        {"a server error", "", answer("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n"),
         MORVEX_ERR_REFUSED, 0},
    };
    std::map<std::string, RawServer::Answer> byFid;
    nlohmann::json index = nlohmann::json::object();
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string fid = "f" + std::to_string(i);
        byFid[fid] = cases[i].answer;
        if (!cases[i].partial.empty())
            std::ofstream(root + "/" + fid + ".bin.morvex-part", std::ios::binary) << cases[i].partial;
    }
    // The engine learnt this file's size from an earlier answer (before a restart).
    index["f7"] = {{"path", root + "/f7.bin"}, {"fsize", kMiB}, {"down", 0}, {"done", false}};
    // The index and the partial files are on disk before the restart, so the new session finds
    // them as if left by an earlier run.
    std::ofstream(docs + "/morvex/tasks.json") << index.dump();
    restart();
    // Set after the restart, because the limit is given to the session passed in. It keeps the
    // quiet case down to about a second.
    morvex_test_stall_seconds(session, 1);
    serveRaw([&](const RawServer::Request &req) {
        const auto it = byFid.find(req.target.substr(req.target.rfind('/') + 1));
        return it != byFid.end() ? it->second : answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n");
    });

    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string dest = root + "/f" + std::to_string(i) + ".bin";
        const uint64_t task = download("f" + std::to_string(i), "tok", dest);
        ASSERT_TRUE(waitUntil([&] { return status(task) >= 4; }));
        const auto j = info(task);
        EXPECT_EQ(j["status"], MORVEX_DL_FAILED);
        EXPECT_EQ(j["errorCode"], c.errorCode);
        EXPECT_FALSE(exists(dest));
        // A negative size is counted as 0, so a partial file that is not there and an empty one
        // both satisfy an expected 0.
        EXPECT_EQ(std::max<int64_t>(0, fileSize(dest + ".morvex-part")), c.partialAfter);
    }
}

TEST_F(EngineFaults, ADamagedIndexLosesOnlyItsBadEntriesOrIsSetAside)
{
    const std::string good = root + "/good.bin", bad = root + "/bad.bin";
    // The size 5000 marks the entry as read from the index: it comes back from knownSize only if
    // the good entry survived beside the bad one.
    const nlohmann::json goodEntry = {{"path", good}, {"fsize", 5000}, {"down", 0}, {"done", false}};
    // The JSON library turns a braced list into an object when each element is a pair that starts
    // with a string, and into an array otherwise. So the entries below become objects, while {1,
    // 2} becomes the list that one case needs.
    auto withBad = [&](const nlohmann::json &entry) {
        return nlohmann::json{{"good", goodEntry}, {"bad", entry}}.dump();
    };
    // The size the engine takes from its index for a fid (0: it knows none).
    auto knownSize = [&](const char *fid, const std::string &path) {
        // The task is made but not started. No download has run that could supply a size, so fsize
        // shows what the index held for the fid.
        const uint64_t task = zelt_session_create_task(session, fid, "tok", path.c_str());
        return info(task)["fsize"].get<int64_t>();
    };
    struct Case {
        const char *name;
        std::string text;
        bool setAside; // the whole file is put out of the way
    };
    // 18446744073709551615 is 2^64-1: it parses as an unsigned number and would turn into -1 if
    // taken as a signed 64-bit one. A fault inside one entry costs only that entry, while a text
    // that is no JSON object costs the whole file, the good entry included.
    const std::vector<Case> cases = {
        {"a size as text", withBad({{"path", bad}, {"fsize", "12"}}), false},
        {"a negative count", withBad({{"path", bad}, {"fsize", 10}, {"down", -5}}), false},
        {"a size past any file", withBad({{"path", bad}, {"fsize", 9223372036854775807LL}}), false},
        {"a size past 2^63", withBad({{"path", bad}, {"fsize", 18446744073709551615ULL}}), false},
        {"a real number", withBad({{"path", bad}, {"fsize", 1.5}}), false},
        {"a flag as text", withBad({{"path", bad}, {"fsize", 10}, {"done", "yes"}}), false},
        {"an identity below zero", withBad({{"path", bad}, {"fsize", 10}, {"ino", -1}}), false},
        {"more done than the size", withBad({{"path", bad}, {"fsize", 10}, {"down", 20}}), false},
        {"no path", withBad({{"fsize", 10}}), false},
        {"a path that is a number", withBad({{"path", 7}, {"fsize", 10}}), false},
        {"a relative path", withBad({{"path", "rel/bad.bin"}, {"fsize", 10}}), false},
        {"an entry that is a list", withBad({1, 2}), false},
        {"not JSON", R"({"good": {"path": ")", true},
        {"a list", "[1, 2]", true},
        {"nothing at all", "", true},
    };
    const std::string file = docs + "/morvex/tasks.json";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The session is closed before the text is written, so nothing it saves can replace the
        // damaged file before the next session reads it.
        morvex_test_close_session(session);
        std::ofstream(file, std::ios::trunc) << c.text;
        openSession();
        ASSERT_NE(session, 0u) << "the engine starts";
        // The folder is not emptied between cases, so files set aside earlier are still there.
        // Comparing the content with this case's text ties the match to this case, and also shows
        // that the damaged file was kept unchanged.
        bool asideKept = false;
        for (const auto &name : entriesOf(docs + "/morvex"))
            if (name.rfind("tasks.json.damaged-", 0) == 0 && readAll(docs + "/morvex/" + name) == c.text)
                asideKept = true;
        EXPECT_EQ(asideKept, c.setAside);
        EXPECT_EQ(knownSize("good", good), c.setAside ? 0 : 5000);
        EXPECT_EQ(knownSize("bad", bad), 0);
    }
}

TEST_F(EngineFaults, ASecondTaskOnAPathAnotherTaskHoldsIsRefused)
{
    // Slow enough that the first task is still running when the second comes.
    const std::string a = makeFile("a.src", 2 * kMiB), b = makeFile("b.src", 2 * kMiB);
    server->addFile("a", a, "tok");
    server->addFile("b", b, "tok");
    morvex_test_throttle(session, 128 * 1024);
    const std::string dest = root + "/same.bin";
    const uint64_t first = download("a", "tok", dest);
    // Once bytes have been counted the first task is truly at work and not merely queued, so the
    // refusals below come from a path in use.
    ASSERT_TRUE(waitUntil([&] { return info(first)["down"].get<int64_t>() > 0; }));

    // The same path, and the partial file's name, under other fids.
    for (const std::string &path : {dest, dest + ".morvex-part"}) {
        SCOPED_TRACE(path);
        // Making the task succeeds even on a path that is taken; the conflict shows only at the
        // start. The second path matters because a finished file at that name would land on the
        // bytes the first task is still writing.
        const uint64_t second = zelt_session_create_task(session, "b", "tok", path.c_str());
        ASSERT_NE(second, 0u);
        // The start call returns the error code negated, while the task's own errorCode carries it
        // as a positive number.
        EXPECT_EQ(zelt_session_start_task(session, second), -MORVEX_ERR_BUSY);
        EXPECT_EQ(status(second), MORVEX_DL_FAILED);
        EXPECT_EQ(info(second)["errorCode"], MORVEX_ERR_BUSY);
    }

    // After a restart (which stops the first task) its partial file still holds the path.
    restart();
    // Without bytes left by the first task there would be nothing to hold the path, and the
    // refusal below would prove nothing.
    ASSERT_GT(fileSize(dest + ".morvex-part"), 0);
    const uint64_t again = zelt_session_create_task(session, "b", "tok", dest.c_str());
    EXPECT_EQ(zelt_session_start_task(session, again), -MORVEX_ERR_BUSY);

    morvex_test_throttle(session, 0);
    // The same fid on the same path is let through and goes on to finish. The matching hashes at
    // the end show that no bytes of b got into the file while it was being refused.
    const uint64_t resumed = download("a", "tok", dest);
    ASSERT_TRUE(waitUntil([&] { return status(resumed) >= 4; }));
    EXPECT_EQ(status(resumed), MORVEX_DL_FINISHED);
    EXPECT_EQ(sha1Hex(readAll(dest)), sha1Hex(readAll(a)));
}

// Forgetting a download whose path another fid's download has taken since (as the application
// does with a task the engine refused to start) leaves that download's partial file alone.
TEST_F(EngineFaults, ForgettingADownloadLeavesThePartialFileOfTheOneHoldingItsPath)
{
    const std::string a = makeFile("a.src", 2 * kMiB), b = makeFile("b.src", 64 * 1024);
    server->addFile("a", a, "tok");
    server->addFile("b", b, "tok");
    const std::string dest = root + "/same.bin";
    // The small file finishes before the throttle is set. It leaves b known to the engine with
    // this path, so forgetting b later concerns a path that a holds by then.
    const uint64_t earlier = download("b", "tok", dest);
    ASSERT_TRUE(waitStatus(earlier, MORVEX_DL_FINISHED));
    morvex_test_throttle(session, 128 * 1024);
    const uint64_t holder = download("a", "tok", dest);
    ASSERT_TRUE(waitUntil([&] { return info(holder)["down"].get<int64_t>() > 0; }));

    // Now b has both a finished download and a refused task on the path. The delete call names the
    // fid and not a task, so it has to work out for itself that the partial file beside dest
    // belongs to a.
    const uint64_t refused = zelt_session_create_task(session, "b", "tok", dest.c_str());
    ASSERT_EQ(zelt_session_start_task(session, refused), -MORVEX_ERR_BUSY);
    EXPECT_EQ(zelt_session_delete_task(session, "b", false), 0);
    EXPECT_GT(fileSize(dest + ".morvex-part"), 0) << "the holder's partial file went";

    morvex_test_throttle(session, 0);
    // The finished and failed statuses are the highest that matter here, so waiting for at least
    // FINISHED also returns on failure, and the next check tells the two apart.
    ASSERT_TRUE(waitUntil([&] { return status(holder) >= MORVEX_DL_FINISHED; }));
    EXPECT_EQ(status(holder), MORVEX_DL_FINISHED);
    EXPECT_EQ(sha1Hex(readAll(dest)), sha1Hex(readAll(a)));
}

TEST_F(EngineFaults, NoByteIsWrittenPastTheFilesSize)
{
    // A 1 MiB file. With its size given, every answer but the right one fails and leaves no final
    // file; without it, the engine's own bound: the answer's size, which must exist and fit on the disk.
    const int64_t size = kMiB;
    const std::string bytes(size_t(size), 'f');
    // Chunked or ended by closing, neither form tells the length in advance. The engine can only
    // count bytes as they come.
    auto endless = [](std::string head, bool chunked) {
        RawServer::Answer a = answer(std::move(head));
        a.endless = true;
        a.chunked = chunked;
        return a;
    };
    struct Case {
        const char *name;
        RawServer::Answer answer;
        bool sized; // the task carries the file's size
        int errorCode; // MORVEX_ERR_NONE: it finishes
        int64_t partialAfter;
    };
    const std::string k1000(1000, 'p');
    // A given size works in two ways. A Content-Length that differs from it is refused before any
    // byte is written, hence a partial of 0; a body without a length is written up to exactly
    // 1048576 bytes and then fails. Without a given size, an answer that names no length has no
    // bound and is refused at once. 2^50 bytes is 1 PiB, so that case counts on a disk with less
    // free space than that.
    const std::vector<Case> cases = {
        {"chunked without end", endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", true), true,
         MORVEX_ERR_TOO_LONG, size},
        {"ended by closing, without end", endless("HTTP/1.1 200 OK\r\n", false), true, MORVEX_ERR_TOO_LONG, size},
        {"a Content-Length of 2^50", endless("HTTP/1.1 200 OK\r\nContent-Length: 1125899906842624\r\n", false), true,
         MORVEX_ERR_BAD_SIZE, 0},
        {"a Content-Length one MiB too long",
         answer("HTTP/1.1 200 OK\r\nContent-Length: 2097152\r\n", bytes + std::string(size_t(kMiB), 'g')), true,
         MORVEX_ERR_BAD_SIZE, 0},
        {"a body cut short", answer("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n", bytes.substr(0, 40000)), true,
         MORVEX_ERR_SHORT, 40000},
        {"the exact size", answer("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n", bytes), true, MORVEX_ERR_NONE, 0},
        {"the exact size, ended by closing", answer("HTTP/1.1 200 OK\r\n", bytes), true, MORVEX_ERR_NONE, 0},
        {"unsized: chunked without end", endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", true), false,
         MORVEX_ERR_BAD_SIZE, 0},
        {"unsized: ended by closing, without end", endless("HTTP/1.1 200 OK\r\n", false), false, MORVEX_ERR_BAD_SIZE,
         0},
        {"unsized: a Content-Length of 2^50", endless("HTTP/1.1 200 OK\r\nContent-Length: 1125899906842624\r\n", false),
         false, MORVEX_ERR_DISK_FULL, 0},
        {"unsized: the exact size", answer("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n", bytes), false,
         MORVEX_ERR_NONE, 0},
    };
    std::map<std::string, RawServer::Answer> byFid;
    for (size_t i = 0; i < cases.size(); ++i)
        byFid["s" + std::to_string(i)] = cases[i].answer;
    serveRaw([&](const RawServer::Request &req) {
        const auto it = byFid.find(req.target.substr(req.target.rfind('/') + 1));
        return it != byFid.end() ? it->second : answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n");
    });

    int64_t pastTheSize = 0; // over all cases: bytes on disk beyond the file's size
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string fid = "s" + std::to_string(i), dest = root + "/" + fid + ".bin";
        // A size of 0 stands for a size that is not known, so one call serves both kinds of case.
        const uint64_t task =
            zelt_session_create_task_with_size(session, fid.c_str(), "tok", dest.c_str(), c.sized ? size : 0);
        ASSERT_NE(task, 0u);
        zelt_session_start_task(session, task);
        ASSERT_TRUE(waitUntil([&] { return status(task) >= 4; }));
        const auto j = info(task);
        const int64_t partial = std::max<int64_t>(0, fileSize(dest + ".morvex-part"));
        // The partial and the final file are added, so bytes in either count. An endless body
        // gives 1048576 + 0 - 1048576 = 0, a finished file 0 + 1048576 - 1048576 = 0, and a short
        // one a negative number that max drops.
        pastTheSize = std::max(pastTheSize, partial + std::max<int64_t>(0, fileSize(dest)) - size);
        EXPECT_EQ(partial, c.partialAfter);
        if (c.errorCode == MORVEX_ERR_NONE) {
            EXPECT_EQ(j["status"], MORVEX_DL_FINISHED);
            EXPECT_EQ(j["fsize"], size);
            // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 1 MiB
            // each.
            EXPECT_TRUE(readAll(dest) == bytes);
        } else {
            EXPECT_EQ(j["status"], MORVEX_DL_FAILED);
            EXPECT_EQ(j["errorCode"], c.errorCode);
            EXPECT_FALSE(exists(dest));
        }
    }
    EXPECT_EQ(pastTheSize, 0);
}

namespace {

// lstat looks at the name itself. With stat, a link to a regular file would pass as a regular
// file, which is just what the test must tell apart.
bool isRegular(const std::string &path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether cond comes true within a generous bound. If it does not, an engine that waits on a FIFO
// at fifo is let go (the FIFO opened both ways until cond holds), so a fault that returns fails
// the test instead of hanging it.
bool holdsWithoutWaitingOn(const std::string &fifo, const std::function<bool()> &cond)
{
    // The first wait is the real check. What follows only frees a blocked engine, and the result
    // stays false even if cond comes true then, because it needed help to get there.
    if (waitUntil(cond))
        return true;
    // On Linux, opening a FIFO for both reading and writing does not wait for another end, and it
    // supplies the reader or writer a blocked open is waiting for. It stays open through the
    // second wait. At a folder the open fails with -1, and the wait simply runs again.
    const int both = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    waitUntil(cond);
    if (both >= 0)
        ::close(both);
    return false;
}

} // namespace

TEST_F(EngineFaults, TheEnginesOwnFilesAreNeverWaitedOnNorFollowed)
{
    // Every name the engine reads or writes in its folder, with something that is no regular file
    // at it: the session starts, a download's index saves go through, the thing at the name is set
    // aside as it is, and nothing outside the folder is written or followed.
    const std::string dataDir = docs + "/morvex", outside = root + "/outside";
    const std::string target = outside + "/target", nothing = outside + "/nothing";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(outside)));
    // A configuration that works: a followed link at engine.json would let the download finish.
    const std::string config = nlohmann::json{{"contentBase", server->baseUrl()}}.dump();
    std::ofstream(target) << config;
    const std::string src = makeFile("f.src", 70000), dest = root + "/f.bin";
    server->addFile("f", src, "tok");

    // type holds the file type bits that lstat reports for the planted thing, used at the end to
    // recognise it once it is set aside. make returns 0 on success, as the system calls it wraps
    // do.
    struct Kind {
        const char *name;
        mode_t type;
        std::function<int(const char *)> make;
    };
    const Kind kinds[] = {
        {"a FIFO", S_IFIFO, [](const char *p) { return ::mkfifo(p, 0600); }},
        {"a folder", S_IFDIR, [](const char *p) { return ::mkdir(p, 0700); }},
        {"a link to a file outside", S_IFLNK, [&](const char *p) { return ::symlink(target.c_str(), p); }},
        {"a link to nothing outside", S_IFLNK, [&](const char *p) { return ::symlink(nothing.c_str(), p); }},
    };
    const std::string names[] = {"token", "token.tmp", "tasks.json", "tasks.json.tmp", "engine.json"};
    for (const auto &name : names) {
        for (const auto &kind : kinds) {
            SCOPED_TRACE(name + ": " + kind.name);
            // Each round starts from a folder without token or index, so the results of one name
            // and kind do not carry into the next. remove_all takes away a link itself and not
            // what it points to, so target survives the clearing.
            morvex_test_close_session(session);
            for (const auto &e : entriesOf(dataDir))
                std::filesystem::remove_all(dataDir + "/" + e);
            std::filesystem::remove(dest);
            std::filesystem::remove(dest + MORVEX_PART_SUFFIX);
            // When engine.json is the planted name there is no usable configuration, and the
            // download is expected to fail. In the other rounds a real configuration is written
            // and the download must finish despite the planted thing.
            const bool configured = name != "engine.json";
            if (configured)
                std::ofstream(dataDir + "/engine.json") << config;
            const std::string planted = dataDir + "/" + name;
            ASSERT_EQ(kind.make(planted.c_str()), 0);

            // Opening runs on a thread of its own, because an open blocked on the FIFO would
            // otherwise block the test as well. get is called only after holdsWithoutWaitingOn has
            // had its chance to free that thread.
            auto start = [&] {
                morvex_test_close_session(session);
                auto opened = std::async(std::launch::async,
                                         [&] { return zelt_run_session("device-1", docs.c_str(), docs.c_str()); });
                EXPECT_TRUE(holdsWithoutWaitingOn(planted, [&] {
                    return opened.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                })) << "the session starts";
                session = opened.get();
            };
            start();
            ASSERT_NE(session, 0u);
            // The token is taken after the first start, when a thing planted at its name has
            // already been met, and is compared again after the second start.
            const std::string token = take(zelt_session_get_token());

            // The index is saved when the task is made (on the caller's thread) and when it ends.
            auto created = std::async(std::launch::async,
                                      [&] { return zelt_session_create_task(session, "f", "tok", dest.c_str()); });
            EXPECT_TRUE(holdsWithoutWaitingOn(planted, [&] {
                return created.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            })) << "the task is made";
            const uint64_t task = created.get();
            zelt_session_start_task(session, task);
            // The index is saved again when the task ends, which meets a thing planted at
            // tasks.json.tmp or tasks.json on an engine thread, so this wait needs the same way
            // out of a blocked open.
            EXPECT_TRUE(holdsWithoutWaitingOn(planted, [&] { return status(task) >= MORVEX_DL_FINISHED; }));
            EXPECT_EQ(status(task), configured ? MORVEX_DL_FINISHED : MORVEX_DL_FAILED);
            if (configured) {
                EXPECT_TRUE(isRegular(dest) && readAll(dest) == readAll(src));
            }
            const std::string indexFile = dataDir + "/tasks.json";
            // Checked as an ASSERT before anything is read: reading a FIFO left at this name could
            // block the test itself.
            ASSERT_TRUE(isRegular(indexFile));
            // With the last argument false a parse error throws nothing and gives a value that is
            // no object, so the check below fails and prints the text. The done flag must match
            // the outcome of the download, which shows that the save at its end went through.
            const auto index = nlohmann::json::parse(readAll(indexFile), nullptr, false);
            EXPECT_TRUE(index.is_object() && index.contains("f") && index["f"]["done"] == configured)
                << readAll(indexFile);

            // The token was kept: a restart finds the same one.
            start();
            ASSERT_NE(session, 0u);
            EXPECT_EQ(take(zelt_session_get_token()), token);

            // The count is taken after two starts, so 1 also means that the second start found
            // nothing more to set aside. The prefix keeps tasks.json apart from tasks.json.tmp,
            // and comparing types shows that a link was kept as a link and not replaced by a copy
            // of its target.
            int setAside = 0;
            for (const auto &e : entriesOf(dataDir)) {
                struct stat st {
                };
                if (e.rfind(name + ".damaged-", 0) == 0 && ::lstat((dataDir + "/" + e).c_str(), &st) == 0
                    && (st.st_mode & S_IFMT) == kind.type)
                    ++setAside;
            }
            EXPECT_EQ(setAside, 1) << "what was at the name is kept beside it";
            EXPECT_FALSE(exists(dataDir + "/token.tmp"));
            EXPECT_FALSE(exists(dataDir + "/tasks.json.tmp"));
            EXPECT_EQ(readAll(target), config);
            // Writing through the link to nothing would have created that file, so a folder
            // holding only target shows that the link was not followed.
            EXPECT_EQ(entriesOf(outside), std::vector<std::string>{"target"});
        }
    }
}
