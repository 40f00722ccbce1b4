// The view-model base: services over the container's HTTP client, requests under the loading
// overlay without widgets.
#include "ui/base/base_view_model.h"

#include "framework/clock.h"
#include "http/app_http.h"
#include "http/base_resp.h"
#include "http/http_client_provider.h"
#include "services/cloud_disk_service.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

// A service over the shared client, as the API services are.
struct ClientService {
    explicit ClientService(AppHttp *c) : client(c) { }
    AppHttp *client;
    QCoro::Task<ResponseResult> ping() const
    {
        co_await Platform<Clock>::get().delay(1s);
        co_return ResponseResult{QStringLiteral("pong"), true, {}};
    }
};

class PingViewModel : public BaseViewModel<ClientService>
{
public:
    using BaseViewModel::BaseViewModel;
    QCoro::Task<ResponseResult> ping() { return request(service().ping(), QStringLiteral("操作中")); }
};

TEST(BaseViewModel, ServicesAreMadeOverTheContainersClientAndRequestsWorkWithoutWidgets)
{
    AppHttp client(QStringLiteral("https://127.0.0.1:1/"));
    FakeClock clock;
    ClockOverride use(clock);
    ProviderContainer container({httpClientProvider.overrideWithValue(&client)});
    PingViewModel vm(container);
    EXPECT_EQ(vm.service().client, &client);
    EXPECT_EQ(&vm.ref(), &container);

    std::optional<ResponseResult> result;
    auto run = [&]() -> QCoro::Task<> { result = co_await vm.ping(); };
    spawn(run());
    EXPECT_TRUE(Platform<LoadingOverlay>::get().isShowing()); // the headless stand-in
    EXPECT_EQ(Platform<LoadingOverlay>::get().text(), QStringLiteral("操作中"));
    clock.advance(1s);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->messageText(), QStringLiteral("pong"));
    EXPECT_FALSE(Platform<LoadingOverlay>::get().isShowing());
}

// An override lives and dies with its container: the process client is never swapped, so a test
// that fails half-way leaves nothing behind for the next one.
TEST(HttpClientProvider, OverridesStayInTheirContainerAndTheDefaultIsTheOneProcessClient)
{
    AppHttp client(QStringLiteral("https://127.0.0.1:1/"));
    {
        ProviderContainer overridden({httpClientProvider.overrideWithValue(&client)});
        EXPECT_EQ(overridden.read(httpClientProvider), &client);
        EXPECT_EQ(PingViewModel(overridden).service().client, &client);
        EXPECT_EQ(overridden.read(cloudDiskServiceProvider)->client(), &client);
    }
    ProviderContainer plain;
    AppHttp *shared = plain.read(httpClientProvider);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared, &client);
    EXPECT_EQ(shared, AppHttp::_httpClient);
    EXPECT_EQ(ProviderContainer().read(httpClientProvider), shared); // made once per process
    EXPECT_EQ(PingViewModel(plain).service().client, shared);
    EXPECT_EQ(plain.read(cloudDiskServiceProvider)->client(), shared);
}

} // namespace
} // namespace qv
