// NativeeGlobal over the real engine (what reaches it, in which order) and over a fake engine
// (buffers given back once, errors, retries, stream-status events posted to the UI loop).
#include "morvex.h"
#include "tessik/nativee_global.h"

#include "build_config.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <dlfcn.h>
#include <map>
#include <thread>
#include <type_traits>

using qv::NativeeGlobal;
using qv::Platform;
using qv::TessikBindings;

// The binding's C signatures are the engine's.
static_assert(std::is_same_v<decltype(&zelt_run_session), TessikBindings::RunSessionFn>);
// The binding finds the engine's functions by name and gets untyped pointers, so the compiler
// cannot compare the signatures at the call. These checks turn a changed parameter or return type
// in morvex.h into a build error instead of a broken call.
static_assert(std::is_same_v<decltype(&zelt_session_create_task), TessikBindings::CreateTaskFn>);
static_assert(std::is_same_v<decltype(&zelt_session_create_task_with_size), TessikBindings::CreateSizedTaskFn>);
static_assert(std::is_same_v<decltype(&zelt_session_start_task), TessikBindings::TaskStatusFn>);
static_assert(std::is_same_v<decltype(&zelt_session_delete_task), TessikBindings::DeleteTaskFn>);
static_assert(std::is_same_v<decltype(&zelt_session_set_stream_status_callback), TessikBindings::SetCallbackFn>);
static_assert(std::is_same_v<decltype(&zelt_session_get_taskinfo), TessikBindings::TaskTextFn>);
static_assert(std::is_same_v<decltype(&zelt_session_get_stream_url), TessikBindings::StreamUrlFn>);
static_assert(std::is_same_v<decltype(&zelt_session_quit_stream_mode), TessikBindings::SessionFn>);
static_assert(std::is_same_v<decltype(&zelt_session_cloudflare_dns), TessikBindings::DnsFn>);
static_assert(std::is_same_v<decltype(&zelt_session_add_and_start_upload_task), TessikBindings::AddUploadFn>);
static_assert(std::is_same_v<decltype(&zelt_session_stop_upload_task), TessikBindings::StopUploadFn>);
static_assert(std::is_same_v<decltype(&zelt_session_cancel_upload_task), TessikBindings::CancelUploadFn>);
static_assert(std::is_same_v<decltype(&zelt_session_get_token), TessikBindings::TokenFn>);

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Runs the wrappers once against the real engine while it records its calls, then compares the
// whole record. A missing, extra or reordered call fails as much as a wrong argument.
TEST(BindingTest, ArgumentsReachTheEngineInItsOrderAndByteExact)
{
    Platform<TessikBindings>::set(nullptr); // the real library, opened by name
    QTemporaryDir dir;
    const QString a = dir.path() + q("/文档A"), b = dir.path() + q("/文档B");
    QDir().mkpath(a);
    QDir().mkpath(b);

    // Switched on before the session is opened, so that zelt_run_session is the first entry.
    morvex_test_record_calls(true);
    // The wrapper takes two folders and then the device id; the engine gets the device id, the
    // second folder and then the first. The folders have different names so that a swap shows.
    const qint64 s = NativeeGlobal::zeltRunSession(a, b, q("设备-1"));
    ASSERT_NE(s, 0);
    NativeeGlobal::zeltSessionCreateTask(q("/nowhere/路径/文件 一.mp4"), q("fid-1"), s, q("tok-1"));
    // The numbers 77 to 81 are made up and differ from call to call, so an id that lands in the
    // wrong call shows in the record. The answers are not looked at.
    NativeeGlobal::zeltSessionStartTask(s, 77);
    NativeeGlobal::zeltSessionStopTask(s, 78);
    NativeeGlobal::zeltSessionDeleteTask(q("fid-2"), true, s);
    NativeeGlobal::zeltSessionSetStreamStatusCallback([](int, int) {}, s);
    NativeeGlobal::zeltSessionGetTaskinfo(s, 79);
    // The path is already percent-encoded and must arrive just so, neither decoded nor encoded a
    // second time.
    NativeeGlobal::zeltSessionGetStreamUrl(q("cid"), q("%2Fx%2F%E7%89%87.mp4"), s, q("tok-3"));
    NativeeGlobal::clearStreamCache(s);
    NativeeGlobal::zeltSessionQuitStreamMode(s);
    // Takes the session alone; the binding adds the configured API address itself, as the expected
    // list shows.
    NativeeGlobal::zeltSessionCloudflareDns(s);
    NativeeGlobal::zeltSessionAddAndStartUploadTask(q("名字.txt"), q("/nowhere/名字.txt"), s, q("dl-tok"));
    NativeeGlobal::zeltSessionStopUploadTask(s, 80);
    NativeeGlobal::zeltSessionCancelUploadTask(q("/nowhere/名字.txt"), s, q("dl-tok"));
    NativeeGlobal::zeltSessionGetUploadTaskInfo(s, 81);
    NativeeGlobal::zeltUserToken();
    NativeeGlobal::zeltSessionSetStreamStatusCallback({}, s); // clears the slot only: no engine call
    morvex_test_record_calls(false);

    char *raw = morvex_test_take_calls();
    const auto calls = nlohmann::json::parse(raw);
    // The record is a malloc'd buffer that belongs to the caller; parse has made its own copy by
    // now.
    std::free(raw);
    const uint64_t us = uint64_t(s);
    using J = nlohmann::json;
    // Inner pairs that start with a string become JSON objects, the other braces arrays. The call
    // without arguments needs J::array(), since empty braces do not make an array.
    const J expected = J::array({
        J{{"fn", "zelt_run_session"}, {"args", {"设备-1", b.toStdString(), a.toStdString()}}},
        J{{"fn", "zelt_session_create_task"}, {"args", {us, "fid-1", "tok-1", "/nowhere/路径/文件 一.mp4"}}},
        J{{"fn", "zelt_session_start_task"}, {"args", {us, 77}}},
        J{{"fn", "zelt_session_stop_task"}, {"args", {us, 78}}},
        J{{"fn", "zelt_session_delete_task"}, {"args", {us, "fid-2", true}}},
        J{{"fn", "zelt_session_set_stream_status_callback"}, {"args", {us, "set"}}},
        J{{"fn", "zelt_session_get_taskinfo"}, {"args", {us, 79}}},
        J{{"fn", "zelt_session_get_stream_url"}, {"args", {us, "cid", "%2Fx%2F%E7%89%87.mp4", "tok-3"}}},
        J{{"fn", "zelt_session_clear_stream_cache"}, {"args", {us}}},
        J{{"fn", "zelt_session_quit_stream_mode"}, {"args", {us}}},
        J{{"fn", "zelt_session_cloudflare_dns"}, {"args", {us, qv::build::kApiBaseUrl}}},
        J{{"fn", "zelt_session_add_and_start_upload_task"}, {"args", {us, "/nowhere/名字.txt", "名字.txt", "dl-tok"}}},
        J{{"fn", "zelt_session_stop_upload_task"}, {"args", {us, 80}}},
        J{{"fn", "zelt_session_cancel_upload_task"}, {"args", {us, "/nowhere/名字.txt", "dl-tok"}}},
        J{{"fn", "zelt_session_get_upload_taskinfo"}, {"args", {us, 81}}},
        J{{"fn", "zelt_session_get_token"}, {"args", J::array()}},
    });
    EXPECT_EQ(calls, expected) << calls.dump(1);
    morvex_test_close_session(us);
}

// The real engine's functions, with the sized create call hidden as an engine without it would.
void *withoutSizedCall(const char *symbol)
{
    // A null answer means the function does not exist. The other names are looked up among the
    // libraries already loaded into this process, so they reach the same engine.
    if (std::strcmp(symbol, "zelt_session_create_task_with_size") == 0)
        return nullptr;
    return dlsym(RTLD_DEFAULT, symbol);
}

TEST(BindingTest, TheListingsSizeReachesTheEngineWithTheTaskWhenTheEngineTakesIt)
{
    Platform<TessikBindings>::set(nullptr);
    QTemporaryDir dir;
    const qint64 s = NativeeGlobal::zeltRunSession(dir.path(), dir.path(), q("设备-1"));
    ASSERT_NE(s, 0);
    const uint64_t us = uint64_t(s);
    const std::string path = dir.path().toStdString() + "/文件.bin";
    using J = nlohmann::json;
    struct Case {
        // 5'000'000'000 does not fit in 32 bits: a narrowing on the way would arrive as 705032704.
        qint64 size;
        bool engineHasSizedCall;
        J call; // what reaches the engine
        qint64 engineKnows; // the size the engine reports before the first byte
    };
    const J plain{{"fn", "zelt_session_create_task"}, {"args", {us, "fid-1", "tok-1", path}}};
    const Case cases[] = {
        {5'000'000'000, true,
         J{{"fn", "zelt_session_create_task_with_size"}, {"args", {us, "fid-1", "tok-1", path, 5'000'000'000}}},
         5'000'000'000},
        // No size: the call without one, as before.
        {0, true, plain, 0},
        // An engine with only the sixteen functions gets the plain call; it learns the size from
        // the answer.
        {5'000'000'000, false, plain, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.engineHasSizedCall ? " sized" : " plain"));
        // Changes the binding while the session stays open. Both kinds of lookup end in the same
        // loaded engine, so the handle s remains good.
        Platform<TessikBindings>::set(c.engineHasSizedCall ? nullptr
                                                           : std::make_shared<TessikBindings>(&withoutSizedCall));
        // Recording encloses the create call alone, which keeps the task info query below out of
        // the record.
        morvex_test_record_calls(true);
        const qint64 task =
            NativeeGlobal::zeltSessionCreateTask(QString::fromStdString(path), q("fid-1"), s, q("tok-1"), c.size);
        morvex_test_record_calls(false);
        char *raw = morvex_test_take_calls();
        const auto calls = J::parse(raw);
        std::free(raw);
        EXPECT_EQ(calls, J::array({c.call})) << calls.dump(1);
        // The engine tells the size before the first byte arrives.
        ASSERT_NE(task, 0);
        const auto info = J::parse(NativeeGlobal::zeltSessionGetTaskinfo(s, task).toStdString());
        EXPECT_EQ(info["fsize"], c.engineKnows);
    }
    // The last case leaves the reduced lookup installed, and the setting outlives this test.
    Platform<TessikBindings>::set(nullptr);
    morvex_test_close_session(us);
}

// ---- a fake engine ----

struct Fake {
    std::vector<void *> released; // in the order given back (malloc may reuse an address)
    // Buffers in the order fakeText handed them out. When this equals released, each one was given
    // back once and in order.
    std::vector<void *> returned;
    // Counts searches for the function's name, not calls of the function.
    int lookupsOfToken = 0;
    int registrations = 0;
    // The function the binding registers with the engine; the tests call it from their own
    // threads, as an engine would.
    TessikBindings::StreamStatusEntry entry = nullptr;
};
// The fakes are plain C functions with no context argument, so they find the running test's record
// here. Set from SetUp to TearDown; calling a fake outside that span dereferences null.
Fake *g_fake = nullptr;

// Returns a malloc'd copy, because fakeRelease gives it back with free, and notes the pointer so
// that the tests can match the two.
char *fakeText(const char *text)
{
    char *p = static_cast<char *>(std::malloc(std::strlen(text) + 1));
    std::strcpy(p, text);
    g_fake->returned.push_back(p);
    return p;
}
char *fakeTaskInfo(uint64_t, uint64_t)
{
    return fakeText("{\"fid\":\"文件\"}");
}
char *fakeUploadInfo(uint64_t, uint64_t)
{
    // The bytes FF and FE occur nowhere in valid UTF-8, so decoding must fail.
    return fakeText("\xff\xfe not utf-8");
}
char *fakeStreamUrl(uint64_t, const char *, const char *, const char *)
{
    // Does not go through fakeText, so nothing is noted as returned and nothing may be released.
    return nullptr;
}
char *fakeToken()
{
    return fakeText("token-1");
}
void fakeSetCallback(uint64_t, TessikBindings::StreamStatusEntry entry)
{
    ++g_fake->registrations;
    g_fake->entry = entry;
}
void fakeRelease(void *p)
{
    g_fake->released.push_back(p);
    std::free(p);
}

// Installs bindings whose lookup knows five functions and whose release function keeps a record.
// The tests then call NativeeGlobal as the program does and read the outcome from the Fake.
class FakeEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the bindings are installed, since the lookup below already counts through
        // g_fake.
        g_fake = &fake;
        Platform<TessikBindings>::set(std::make_shared<TessikBindings>(
            [](const char *name) -> void * {
                const std::string n = name;
                if (n == "zelt_session_get_taskinfo")
                    return reinterpret_cast<void *>(&fakeTaskInfo);
                if (n == "zelt_session_get_upload_taskinfo")
                    return reinterpret_cast<void *>(&fakeUploadInfo);
                if (n == "zelt_session_get_stream_url")
                    return reinterpret_cast<void *>(&fakeStreamUrl);
                if (n == "zelt_session_set_stream_status_callback")
                    return reinterpret_cast<void *>(&fakeSetCallback);
                if (n == "zelt_session_get_token")
                    // Missing at first: the binding must look again on the next call.
                    return ++g_fake->lookupsOfToken > 1 ? reinterpret_cast<void *>(&fakeToken) : nullptr;
                // Any other name is missing from this engine, which the start-task check relies
                // on.
                return nullptr;
            },
            &fakeRelease));
    }
    void TearDown() override
    {
        // The handlers capture local variables of the test by reference, and those are gone by
        // now, so the slot is emptied first. g_fake is cleared last, after the fakes are no longer
        // installed.
        NativeeGlobal::zeltSessionSetStreamStatusCallback({}, 1);
        Platform<TessikBindings>::set(nullptr);
        g_fake = nullptr;
    }

    // Runs the UI loop until the condition holds (bounded).
    static bool spinUntil(const std::function<bool()> &cond)
    {
        QDeadlineTimer deadline(10000);
        while (!cond() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asks once more, so a condition met by the last round of events counts even when the time
        // has run out.
        return cond();
    }

    // GoogleTest builds a new fixture for each test, so the lists and counters start empty.
    Fake fake;
};

TEST_F(FakeEngineTest, EachReturnedBufferIsDecodedThenGivenBackOnce)
{
    EXPECT_EQ(NativeeGlobal::zeltSessionGetTaskinfo(1, 2), q("{\"fid\":\"文件\"}"));
    EXPECT_EQ(fake.released, fake.returned);
    EXPECT_EQ(NativeeGlobal::zeltSessionGetTaskinfo(1, 2), q("{\"fid\":\"文件\"}"));
    EXPECT_EQ(fake.released, fake.returned);
    // Not UTF-8: an error, and the buffer is still given back.
    EXPECT_THROW(NativeeGlobal::zeltSessionGetUploadTaskInfo(1, 2), qv::EngineBindingError);
    EXPECT_EQ(fake.released, fake.returned);
    // NULL: an error, nothing to give back.
    EXPECT_THROW(NativeeGlobal::zeltSessionGetStreamUrl(q("a"), q("b"), 1, q("c")), qv::EngineBindingError);
    // Two task infos and the undecodable upload info; the null stream address adds none.
    EXPECT_EQ(fake.returned.size(), 3u);
    EXPECT_EQ(fake.released, fake.returned);
}

TEST_F(FakeEngineTest, AMissingFunctionIsAnErrorAndLookedUpAgainNextTime)
{
    // The first lookup answers null and the call throws. The second call looks again and finds the
    // function, and the third uses the pointer kept from it, which makes two lookups for three
    // calls.
    EXPECT_THROW(NativeeGlobal::zeltUserToken(), qv::EngineBindingError);
    EXPECT_EQ(NativeeGlobal::zeltUserToken(), q("token-1"));
    EXPECT_EQ(NativeeGlobal::zeltUserToken(), q("token-1"));
    EXPECT_EQ(fake.lookupsOfToken, 2) << "found once, then kept";
    EXPECT_THROW(NativeeGlobal::zeltSessionStartTask(1, 2), qv::EngineBindingError);
}

TEST_F(FakeEngineTest, StreamStatusFromAnEngineThreadReachesTheNewestHandlerOnTheUiLoop)
{
    std::vector<std::pair<int, int>> first, second;
    // Only ever turned false, so a single delivery on another thread is enough to fail the check
    // at the end.
    bool onUiThread = true;
    NativeeGlobal::zeltSessionSetStreamStatusCallback([&](int s, int v) { first.emplace_back(s, v); }, 1);
    ASSERT_NE(fake.entry, nullptr);
    // After join() the entry has returned, yet the UI loop has not run since, so the handler must
    // not have been called. The event is delivered in spinUntil.
    std::thread([&] { fake.entry(2, 1048576); }).join();
    EXPECT_TRUE(first.empty()) << "posted, not called on the engine's thread";
    ASSERT_TRUE(spinUntil([&] { return !first.empty(); }));
    EXPECT_EQ(first, (std::vector<std::pair<int, int>>{{2, 1048576}}));

    // A second registration replaces the handler.
    NativeeGlobal::zeltSessionSetStreamStatusCallback(
        [&](int s, int v) {
            onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            second.emplace_back(s, v);
        },
        1);
    std::thread([&] { fake.entry(0, 0); }).join();
    ASSERT_TRUE(spinUntil([&] { return !second.empty(); }));
    // The second event must not reach the replaced handler as well.
    EXPECT_EQ(first.size(), 1u);
    EXPECT_TRUE(onUiThread);

    // Emptying the slot does not call the engine; later events are dropped.
    NativeeGlobal::zeltSessionSetStreamStatusCallback({}, 1);
    // One registration for each of the two handlers and none for the emptying.
    EXPECT_EQ(fake.registrations, 2);
    // The engine still holds the entry pointer and may call it after the slot is emptied.
    std::thread([&] { fake.entry(2, 5); }).join();
    // Handles whatever is queued before the sizes are compared; otherwise an event delivered by
    // mistake could still be waiting and go unnoticed.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(first.size(), 1u);
}

} // namespace
