// Where the engine writes and deletes: only canonical paths reached without a link, only its own
// files; and a download killed mid-way resumes from its partial file and reports it at once.
#include "engine_fixture.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Downloads, deletes and opens sessions over folders that hold links or dot parts, and checks the
// disk afterwards as well as the returned codes. The layouts are built under the fixture's
// temporary root, so a write or delete in the wrong place shows up there. The kill test needs a
// second process: it starts this same binary with two extra environment variables, and a static
// initializer turns that copy into a downloader before the tests can run. Parent and child meet
// only through the docs folder, the destination path and the content server named in engine.json.
extern char **environ;

using namespace engine_test;

namespace {

// When started with these variables the test program is the child of the kill test: it downloads
// slowly until it is killed, and never reaches the tests.
[[maybe_unused]] const bool g_downloadChild = [] {
    // Both variables must be set. In a normal run they are missing, the initializer returns false
    // and the tests go on.
    const char *docs = std::getenv("MORVEX_CHILD_DOCS");
    const char *dest = std::getenv("MORVEX_CHILD_DEST");
    if (!docs || !dest)
        return false;
    // The same device and folder as the fixture's session, so the parent finds what this process
    // leaves behind.
    const uint64_t session = zelt_run_session("device-1", docs, docs);
    // Slows the transfer so that the parent, polling every 2 ms, can kill it between 128 KiB and
    // the full 1 MiB.
    morvex_test_throttle(session, 128 * 1024);
    // The fid and token must match those the parent registers with the content server.
    const uint64_t task = zelt_session_create_task(session, "k-1", "tok", dest);
    zelt_session_start_task(session, task);
    // pause() returns after a handled signal, hence the loop. The lambda must not return, or the
    // child would run the tests itself.
    for (;;)
        ::pause();
}();

} // namespace

TEST_F(EngineFixture, DownloadPathsThatLeaveTheirFolderOrPassALinkFailWithNothingWritten)
{
    server->addFile("p-1", makeFile("p.src", 4096), "tok");
    const std::string outside = root + "/outside";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(outside)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/dl")));
    // Both links lead to the same folder, so one look at it covers writes through either of them.
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/dl/link").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/linked-dl").c_str()), 0);

    struct Case {
        const char *name;
        std::string path;
    };
    // Cleaning up the text of a path is not enough: dl/link/../x.bin reads like dl/x.bin, but the
    // kernel follows the link first and lands in root/x.bin.
    const std::vector<Case> cases = {
        {"dot-dot", root + "/dl/../escaped.bin"},
        {"dot-dot out of a link", root + "/dl/link/../x.bin"},
        {"dot", root + "/dl/./x.bin"},
        {"empty part", root + "/dl//x.bin"},
        {"the name is dot-dot", root + "/dl/.."},
        {"trailing slash", root + "/dl/x/"},
        {"symlinked folder", root + "/dl/link/x.bin"},
        {"new folder under a link", root + "/dl/link/new/x.bin"},
        {"link higher up", root + "/linked-dl/x.bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t task = download("p-1", "tok", c.path);
        // Statuses from 4 up are final, so a download that wrongly succeeds ends the wait too and
        // fails the next check at once.
        ASSERT_TRUE(waitUntil([&] { return status(task) >= 4; }));
        EXPECT_EQ(status(task), MORVEX_DL_FAILED);
        EXPECT_EQ(info(task)["errorCode"], MORVEX_ERR_PATH);
    }
    EXPECT_EQ(entriesOf(outside), std::vector<std::string>{}) << "nothing was written through a link";
    EXPECT_FALSE(exists(root + "/escaped.bin"));
    // Only the link made above may be left: no partial file and no newly created folder.
    EXPECT_EQ(entriesOf(root + "/dl"), std::vector<std::string>{"link"});
    EXPECT_EQ(readAll(docs + "/morvex/tasks.json").find("/.."), std::string::npos) << "refused paths are not indexed";

    // A link at the final name is replaced by the download, not written through.
    const std::string victim = makeFile("victim", 10);
    const std::string victimBytes = readAll(victim);
    ASSERT_EQ(::symlink(victim.c_str(), (root + "/dl/final.bin").c_str()), 0);
    const uint64_t task = download("p-1", "tok", root + "/dl/final.bin");
    ASSERT_TRUE(waitUntil([&] { return status(task) >= 4; }));
    EXPECT_EQ(status(task), MORVEX_DL_FINISHED);
    EXPECT_EQ(readAll(victim), victimBytes);
    // fileSize does not follow links, so 4096 shows that the entry itself is now the file. A link
    // would report the length of its target path.
    EXPECT_EQ(fileSize(root + "/dl/final.bin"), 4096);
}

// A refused file still costs the entry its place in the index: the first delete answers the error,
// the second -1 for an unknown fid.
TEST_F(EngineFixture, DeleteRemovesOnlyTheFileTheEngineFinishedThere)
{
    // A finished download whose folder is then swapped for a link to where it now lives.
    server->addFile("d-1", makeFile("d.src", 4096), "tok");
    const uint64_t done = download("d-1", "tok", root + "/dl2/a.bin");
    ASSERT_TRUE(waitStatus(done, MORVEX_DL_FINISHED));
    // The recorded path dl2/a.bin still leads to the finished file, but now through a link, so
    // even the engine's own file must be refused.
    ASSERT_EQ(::rename((root + "/dl2").c_str(), (root + "/dl2-real").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/dl2-real").c_str(), (root + "/dl2").c_str()), 0);

    // Entries someone else wrote into the index.
    const std::string victim = makeFile("victim.txt", 100);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/outside")));
    const std::string inner = root + "/outside/inner.txt";
    std::ofstream(inner) << "keep";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/dl")));
    ASSERT_EQ(::symlink((root + "/outside").c_str(), (root + "/dl/link").c_str()), 0);
    // The index is edited between two sessions, so the new one starts from the planted entries.
    morvex_test_close_session(session);
    auto index = nlohmann::json::parse(readAll(docs + "/morvex/tasks.json"));
    // The size of 100 matches victim.txt, so a wrong size cannot be what gets that entry refused.
    const auto planted = [](const std::string &path) {
        return nlohmann::json{{"path", path}, {"fsize", 100}, {"down", 100}, {"done", true}};
    };
    index["planted"] = planted(victim);
    index["planted-dot-dot"] = planted(root + "/dl/../victim.txt");
    index["planted-link"] = planted(root + "/dl/link/inner.txt");
    std::ofstream(docs + "/morvex/tasks.json", std::ios::trunc) << index.dump();
    openSession();

    struct Case {
        const char *fid;
        int result;
        std::string kept;
    };
    const Case cases[] = {
        {"planted", -MORVEX_ERR_PATH, victim},
        {"planted-dot-dot", -1, victim}, // dropped when the index was read: unknown
        {"planted-link", -MORVEX_ERR_PATH, inner},
        {"d-1", -MORVEX_ERR_PATH, root + "/dl2-real/a.bin"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fid);
        EXPECT_EQ(zelt_session_delete_task(session, c.fid, true), c.result);
        EXPECT_TRUE(exists(c.kept));
        EXPECT_EQ(zelt_session_delete_task(session, c.fid, true), -1) << "the entry is gone from the index";
    }
    EXPECT_EQ(readAll(inner), "keep");
}

// The link stands where the engine keeps its index and settings. Opening must answer 0, which is
// no session, and create nothing in the link's target.
TEST_F(EngineFixture, ADataFolderThatIsALinkIsRefused)
{
    const std::string elsewhere = root + "/elsewhere";
    const std::string docs2 = root + "/docs2";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(elsewhere)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(docs2)));
    ASSERT_EQ(::symlink(elsewhere.c_str(), (docs2 + "/morvex").c_str()), 0);
    EXPECT_EQ(zelt_run_session("device-1", docs2.c_str(), docs2.c_str()), 0u);
    EXPECT_EQ(entriesOf(elsewhere), std::vector<std::string>{});
}

TEST_F(EngineFixture, AfterAKillProgressStartsAtThePartialFileAndTheResumedFileIsWhole)
{
    const std::string src = makeFile("kill.src", 1024 * 1024);
    server->addFile("k-1", src, "tok");
    const std::string dest = root + "/dl/kill.bin";
    const std::string part = dest + ".morvex-part";

    // Another process downloads into the same engine folder and is killed mid-way.
    char exe[4096] = {};
    // readlink adds no terminator. The zeroed buffer, read one byte short, supplies it.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("MORVEX_CHILD_DOCS=" + docs);
    env.push_back("MORVEX_CHILD_DEST=" + dest);
    std::vector<char *> envp;
    // The pointers are taken only once env is complete, since a growing vector may move its
    // strings and leave them dangling.
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char *argv[] = {exe, nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, exe, nullptr, nullptr, argv, envp.data()), 0);
    // The result is kept and asserted only after the kill and waitpid. An assertion here would
    // return early and leave the child running.
    const bool started = waitUntil([&] { return fileSize(part) >= 128 * 1024; });
    ::kill(child, SIGKILL);
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    ASSERT_TRUE(started);
    // Shows that the child was ended by the signal and did not exit by itself.
    ASSERT_TRUE(WIFSIGNALED(wstatus));
    // Read after waitpid, when the child can no longer add bytes.
    const int64_t partial = fileSize(part);
    ASSERT_LT(partial, 1024 * 1024);

    // The fixture's session was opened before the child wrote anything, so a new one has to pick
    // up the folder as it is now.
    restart();
    const uint64_t task = zelt_session_create_task(session, "k-1", "tok", dest.c_str());
    EXPECT_EQ(info(task)["down"].get<int64_t>(), partial) << "the first report, before the transfer starts";
    zelt_session_start_task(session, task);
    ASSERT_TRUE(waitUntil([&] { return status(task) >= 4; }));
    EXPECT_EQ(status(task), MORVEX_DL_FINISHED);
    // An open range from the first missing byte: a partial file of 131072 bytes holds 0 to 131071
    // and asks for "bytes=131072-".
    EXPECT_EQ(server->lastRange(), "bytes=" + std::to_string(partial) + "-");
    EXPECT_EQ(sha1Hex(readAll(dest)), sha1Hex(readAll(src)));
}
