// devservice in-process, the settings store over an in-memory keyring, a database in a temporary
// folder and a container whose HTTP client is the harness's, with the account view model.
#pragma once

#include "dev_service_fixture.h"
#include "dev_state.h"

#include "databases/app_database.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/state.h"
#include "http/http_client_provider.h"
#include "platform/secure_store.h"
#include "ui/user/user_view_model.h"
#include "zo_database/database_manager.h"

#include <QTemporaryDir>

namespace qv::test {

// The engine's user token without an engine.
class TestUserViewModel : public UserViewModel
{
public:
    using UserViewModel::UserViewModel;
    QString engineUserToken() const override { return QStringLiteral("engine-token"); }
};

class UserSessionTest : public DevServiceTest
{
protected:
    void SetUp() override
    {
        AppHttp::registerJsonFactories();
        ASSERT_TRUE(home.isValid());
        store = std::make_shared<MemorySecureStore>();
        awaitTask(Settings::initAppData(home.path() + QStringLiteral("/prefs.json"), store));
        DatabaseManager::instance().setFolder(home.path());
        AppDatabase::initSqlDatabase();
        DevServiceTest::SetUp();
        container = std::make_unique<ProviderContainer>(overrides());
        vm = std::make_shared<TestUserViewModel>(*container);
    }
    void TearDown() override
    {
        vm.reset();
        abandonInFlight();
        container.reset();
        DevServiceTest::TearDown();
        DatabaseManager::instance().close();
        Settings::shutdown();
    }
    virtual std::vector<Override> overrides() { return {httpClientProvider.overrideWithValue(&http())}; }

    // The interceptor reads the token the settings store keeps, as the program does.
    std::optional<UserInterceptor::Session> interceptorSession() override
    {
        return UserInterceptor::Session{
            [] { return Settings::token(); },
            [] { return std::optional<QString>(); },
            [] { return Settings::downloadEngineGuid(); },
            [] { spawn(Settings::token(QString())); },
        };
    }

    dev::DemoLogin demo()
    {
        auto d = dev::demoLogin(service());
        if (!d)
            throw std::runtime_error("devservice has no demo account");
        return *d;
    }
    QString demoEmail() { return QString::fromStdString(demo().email); }
    QString demoAccount() { return QString::fromStdString(demo().account); }
    QString demoPassword() { return QString::fromStdString(demo().password); }

    // Signs in as the demo account and forgets the requests it took.
    void signInDemo()
    {
        const ResponseResult r = await(vm->login(demoAccount(), 1, demoPassword()));
        ASSERT_TRUE(r.success) << r.messageText().toStdString();
        service().clearLog();
    }
    std::optional<User> held() { return container->read(userProvider); }
    int requestsTo(const char *path) { return int(service().requestsTo(path).size()); }

    QTemporaryDir home;
    std::shared_ptr<MemorySecureStore> store;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<TestUserViewModel> vm;
};

} // namespace qv::test
