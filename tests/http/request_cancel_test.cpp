// Per-request cancel over real loopback sockets: a handle aborts its own transfers and nothing
// else, its awaits end with RequestCancelled, told apart from a time-out and from cancelAll().
#include "dev_service_fixture.h"

#include "framework/request_handle.h"
#include "http/http_client_provider.h"
#include "services/cloud_disk_service.h"
#include "ui/base/base_view_model.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <functional>

using namespace qv;
using qv::dev::Fault;

namespace {

// How an await ended.
enum class End { Reply, Cancelled, Timeout, CancelledAll, OtherError };

const char *endName(End e)
{
    switch (e) {
    case End::Reply:
        return "reply";
    case End::Cancelled:
        return "cancelled by its handle";
    case End::Timeout:
        return "timed out";
    case End::CancelledAll:
        return "cancelAll";
    case End::OtherError:
        return "another error";
    }
    return "?";
}

// Awaits a task from a coroutine and records how it ended and in which order.
template <class T>
QCoro::Task<> record(QCoro::Task<T> task, std::optional<End> &end, std::vector<int> *order = nullptr, int id = 0)
{
    try {
        co_await std::move(task);
        end = End::Reply;
    } catch (const RequestCancelled &) {
        end = End::Cancelled;
    } catch (const HttpError &e) {
        end = e.kind() == HttpError::Kind::Timeout   ? End::Timeout
            : e.kind() == HttpError::Kind::Cancelled ? End::CancelledAll
                                                     : End::OtherError;
    } catch (...) {
        end = End::OtherError;
    }
    if (order)
        order->push_back(id);
}

class RequestCancelTest : public test::DevServiceTest
{
protected:
    // Runs the loop until done() holds (the test's own time limit ends a hang); a ticking timer
    // wakes the loop to look again.
    static void runUntil(const std::function<bool()> &done)
    {
        QTimer tick;
        tick.start(10);
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    static void waitFor(std::initializer_list<const std::optional<End> *> ends)
    {
        runUntil([&] { return std::all_of(ends.begin(), ends.end(), [](auto *e) { return e->has_value(); }); });
    }
    void waitForServer(std::size_t n)
    {
        runUntil([&] { return service().requestCount() >= n; });
    }
    QCoro::Task<HttpReply> stalled(const RequestHandle &handle)
    {
        return http().post(QStringLiteral("_dev/secure"), Json{{"a", 1}}, handle.token());
    }
};

TEST_F(RequestCancelTest, CancellingOneOfTwoRequestsInFlightLeavesTheOtherToFinish)
{
    // Both requests wait at the server; only the first one's handle is cancelled.
    service().setFault(Fault{.kind = Fault::Stall, .stallMs = 5000, .pathPrefix = "/_dev/", .times = 2});
    RequestHandle first, second;
    std::optional<End> a, b;
    std::vector<int> order;
    auto ra = record(http().post(QStringLiteral("_dev/echo"), Json{{"n", 1}}, first.token()), a, &order, 1);
    auto rb = record(http().post(QStringLiteral("_dev/echo"), Json{{"n", 2}}, second.token()), b, &order, 2);
    waitForServer(2);
    first.cancel();
    waitFor({&a, &b});
    EXPECT_EQ(*a, End::Cancelled) << endName(*a);
    EXPECT_EQ(*b, End::Reply) << endName(*b);
    // The cancelled one ended at once, not when the server answered.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(second.isCancelled());
}

TEST_F(RequestCancelTest, DroppingTheHandleCancelsAndOneHandleServesSeveralRequests)
{
    service().setFault(Fault{.kind = Fault::Stall, .stallMs = 20000, .pathPrefix = "/_dev/secure"});
    auto page = std::make_unique<RequestHandle>(); // a page that closes
    std::optional<End> a, b;
    auto ra = record(stalled(*page), a);
    auto rb = record(http().get(QStringLiteral("_dev/secure"), {}, page->token()), b);
    page.reset();
    waitFor({&a, &b});
    EXPECT_EQ(*a, End::Cancelled) << endName(*a);
    EXPECT_EQ(*b, End::Cancelled) << endName(*b);

    // A newer search replaces the older one's handle, which cancels it.
    RequestHandle search;
    std::optional<End> older;
    auto ro = record(stalled(search), older);
    search = RequestHandle();
    waitFor({&older});
    EXPECT_EQ(*older, End::Cancelled) << endName(*older);
    EXPECT_FALSE(search.isCancelled());
}

TEST_F(RequestCancelTest, CancelAfterTheEndChangesNothingAndACancelledHandleSendsNothing)
{
    RequestHandle handle;
    const auto reply = await(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}}, handle.token()));
    handle.cancel();
    EXPECT_EQ(reply.data["code"], 200);
    EXPECT_EQ(service().requestCount(), 1u);

    // Started with a handle already cancelled: ends with the cancel before anything is sent.
    std::optional<End> late;
    auto rl = record(http().post(QStringLiteral("_dev/echo"), Json{{"a", 2}}, handle.token()), late);
    waitFor({&late});
    EXPECT_EQ(*late, End::Cancelled) << endName(*late);
    EXPECT_EQ(service().requestCount(), 1u);

    // The client goes on serving other callers.
    EXPECT_EQ(await(http().post(QStringLiteral("_dev/echo"), Json{{"a", 3}})).data["code"], 200);
}

TEST_F(RequestCancelTest, CancelTimeoutAndCancelAllAreThreeDifferentEnds)
{
    // Long enough that a busy machine's pauses between bytes are not taken for a stall.
    http().setTimeouts(10000, 3000);
    const struct {
        const char *name;
        std::function<void(AppHttp &, RequestHandle &)> act; // once the server has the request
        End expected;
    } cases[] = {
        {"its handle is cancelled", [](AppHttp &, RequestHandle &h) { h.cancel(); }, End::Cancelled},
        {"nothing: the server stalls", [](AppHttp &, RequestHandle &) {}, End::Timeout},
        {"cancelAll", [](AppHttp &c, RequestHandle &) { c.cancelAll(); }, End::CancelledAll},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().setFault(Fault{.kind = Fault::Stall, .stallMs = 30000, .times = 1});
        RequestHandle handle;
        std::optional<End> end;
        const std::size_t sent = service().requestCount();
        auto r = record(stalled(handle), end);
        waitForServer(sent + 1);
        c.act(http(), handle);
        waitFor({&end});
        EXPECT_EQ(*end, c.expected) << endName(*end);
    }
}

// ---- the view-model base --------------------------------------------------------------------

class FolderViewModel : public BaseViewModel<CloudDiskService>
{
public:
    using BaseViewModel::BaseViewModel;
    QCoro::Task<BaseRespPage<CloudFileData>> children(const RequestHandle &page)
    {
        return request(service(page).getFolderCloudFileChild(Json{{"page", 0}}), QStringLiteral("加载中"));
    }
};

TEST_F(RequestCancelTest, ViewModelRequestClosesTheOverlayAndEndsWithTheCancel)
{
    auto console = std::make_shared<FakeDebugConsole>();
    Platform<DebugConsole>::Override useConsole(console);
    QStringList &printed = console->lines;
    RecordingErrorSink sink;
    Platform<ErrorSink>::Override useSink(sink);
    const QStringList &uncaught = sink.uncaughtTexts;
    service().setFault(Fault{.kind = Fault::Stall, .stallMs = 20000});

    ProviderContainer container({httpClientProvider.overrideWithValue(&http())});
    FolderViewModel vm(container);
    RequestHandle page;
    std::optional<End> end;
    auto r = record(vm.children(page), end);
    EXPECT_TRUE(Platform<LoadingOverlay>::get().isShowing());
    // A screen's fire-and-forget load of the same page: its cancel is no uncaught error.
    spawn(vm.children(page));
    waitForServer(2);
    page.cancel();
    waitFor({&end});
    EXPECT_EQ(*end, End::Cancelled) << endName(*end);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Platform<LoadingOverlay>::get().isShowing());
    EXPECT_TRUE(printed.isEmpty()) << printed.join(u'\n').toStdString();
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(u'\n').toStdString();
}

} // namespace
