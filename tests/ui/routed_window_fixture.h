// The file fixture (devservice with the demo account) with screens behind the real route table:
// a router over the route lists of some areas, and a second state container joined as the program
// joins it (appWiring) whose HTTP client is the service's and whose router is that one.
//
//   class MyTest : public RoutedWindowTest {
//       void SetUp() override {
//           RoutedWindowTest::SetUp();
//           openRoutes(QStringLiteral("/file"), [](const RouteKeys &k) {
//               return std::vector<AreaRoutes>{filesRoutes(k)}; }, {userProvider.overrideWithValue(...)});
//           showRouter();                 // the router's view fills the window
//       }
//   };
#pragma once

#include "file_fixture.h"

#include "app_wiring.h"
#include "router/app_router.h"
#include "router/go_router.h"
#include "router/route_table.h"

#include <functional>
#include <memory>
#include <vector>

namespace qv::test {

// An override of a seam that calls slot, which starts as what the program's wiring puts in and
// which a test may replace while it runs (a container's overrides are fixed once it is made):
//
//   more.push_back(swappable(familyTaskEntitySheetSeam, taskEntitySheet));   // at openRoutes
//   taskEntitySheet = [&](QWidget *, CloudDownloadFile t, ...) -> QCoro::Task<...> { ... };
template <class F> Override swappable(const Provider<std::function<F>> &seam, std::function<F> &slot)
{
    slot = ProviderContainer(appWiring()).read(seam);
    return seam.overrideWithValue(
        std::function<F>([&slot](auto &&...args) { return slot(std::forward<decltype(args)>(args)...); }));
}

class RoutedWindowTest : public FileTest
{
protected:
    using Areas = std::function<std::vector<AreaRoutes>(const RouteKeys &keys)>;

    // The router at location over the areas' routes, and the container with the service's
    // client, that router and more; the container's scope replaces the file fixture's.
    void openRoutes(const QString &location, const Areas &areas, std::vector<Override> more = {})
    {
        rootKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
        shellKey = std::make_shared<NavigatorKey>(QStringLiteral("shell"));
        const RouteKeys keys{rootKey, shellKey};
        router = std::make_shared<GoRouter>(RouterConfig{
            .initialLocation = location, .navigatorKey = rootKey, .routes = AppRouter::routes(areas(keys), keys)});
        // The program's wiring first: the fixture's and the test's overrides come after it and win.
        std::vector<Override> overrides = appWiring();
        overrides.push_back(httpClientProvider.overrideWithValue(&harness->http()));
        overrides.push_back(rootRouter.overrideWithValue(router));
        for (auto &o : more)
            overrides.push_back(std::move(o));
        container2 = std::make_unique<ProviderContainer>(std::move(overrides));
        scope.reset();
        scope = std::make_unique<ProviderScope>(*container2);
    }

    // Shows the router's view over the whole window.
    void showRouter()
    {
        QWidget *view = router->view();
        view->setParent(window.get());
        view->resize(window->size());
        view->show();
        turn();
    }

    void TearDown() override
    {
        window.reset();
        turn();
        // As signing out does: replies still on their way never reach the container below.
        if (harness)
            harness->http().abandonInFlight();
        scope.reset();
        container2.reset();
        router.reset();
        FileTest::TearDown();
    }

    ProviderContainer &c() { return *container2; }

    std::shared_ptr<NavigatorKey> rootKey, shellKey;
    std::shared_ptr<GoRouter> router;
    std::unique_ptr<ProviderContainer> container2;
};

} // namespace qv::test
