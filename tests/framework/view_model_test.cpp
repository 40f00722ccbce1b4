/*
 * Checks without widgets that a view model builds its service over the shared client and that
 * request() keeps the loading overlay up while the service call runs. A fake clock stands in for
 * real time, so the call ends when the test advances it. The shared client pointer has to be
 * swapped before the view model is made.
 */
#include "framework/base_view_model.h"
#include "framework/clock.h"
#include "http/app_http.h"
#include "http/base_resp.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

// A service over the shared client, as the API services are.
struct ClientService {
    explicit ClientService(AppHttp *c) : client(c) {}
    AppHttp *client;
    QCoro::Task<ResponseResult> ping() const
    {
        // Waits on the overridden clock, so no real second passes.
        co_await Clock::instance().delay(1s);
        co_return ResponseResult{QStringLiteral("pong"), true, {}};
    }
};

class PingViewModel : public BaseViewModel<ClientService>
{
public:
    using BaseViewModel::BaseViewModel;
    QCoro::Task<ResponseResult> ping() { return request(service().ping(), QStringLiteral("操作中")); }
};

TEST(BaseViewModel, ServicesAreMadeOverTheSharedClientAndRequestsWorkWithoutWidgets)
{
    AppHttp client(QStringLiteral("https://127.0.0.1:1/"));
    AppHttp *previous = std::exchange(AppHttp::_httpClient, &client);
    FakeClock clock;
    ClockOverride use(clock);
    ProviderContainer container;
    PingViewModel vm(container);
    EXPECT_EQ(vm.service().client, &client);
    EXPECT_EQ(&vm.ref(), &container);

    std::optional<ResponseResult> result;
    // Kept in a variable because the coroutine uses the closure's captures after it first
    // suspends.
    auto run = [&]() -> QCoro::Task<> { result = co_await vm.ping(); };
    spawn(run());
    EXPECT_TRUE(LoadingOverlay::instance().isShowing()); // the headless stand-in
    EXPECT_EQ(LoadingOverlay::instance().text(), QStringLiteral("操作中"));
    clock.advance(1s);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->messageText(), QStringLiteral("pong"));
    EXPECT_FALSE(LoadingOverlay::instance().isShowing());
    AppHttp::_httpClient = previous;
}

} // namespace
} // namespace qv
