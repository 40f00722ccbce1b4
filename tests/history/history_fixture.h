// devservice with the demo account signed in, a database and preferences in temporary folders,
// and a container whose HTTP client and user are the test's.
#pragma once

#include "dev_service_fixture.h"
#include "zo_database/database_manager.h"

#include <QTemporaryDir>

#include "data/user.h"
#include "databases/app_database.h"
#include "databases/settings.h"
#include "framework/state.h"
#include "http/http_client_provider.h"
#include "platform/secure_store.h"
#include "services/user_provider.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTimer>

namespace qv::test {

class HistoryTest : public DevServiceTest
{
protected:
    static void SetUpTestSuite() { AppHttp::registerJsonFactories(); }

    void SetUp() override
    {
        DevServiceTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        service().addSession("tok", 1);
        session().token = QStringLiteral("tok");
        service().withDb([this](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT uid FROM dev_users WHERE id = 1"));
            if (q.next())
                m_uid = q.value(0).toString();
        });
        ASSERT_FALSE(m_uid.isEmpty());
        DatabaseManager::instance().setFolder(m_dir.path());
        AppDatabase::initSqlDatabase();
        Settings::shutdown();
        awaitTask(
            Settings::initAppData(m_dir.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
        User u;
        u.uid = m_uid;
        std::vector<Override> overrides{httpClientProvider.overrideWithValue(&http()),
                                        userProvider.overrideWithValue(std::optional<User>(u))};
        for (auto &o : moreOverrides())
            overrides.push_back(std::move(o));
        m_container = std::make_unique<ProviderContainer>(std::move(overrides));
    }
    // A test's own seams and holders, after the fixture's.
    virtual std::vector<Override> moreOverrides() { return {}; }
    void TearDown() override
    {
        abandonInFlight();
        m_container.reset();
        Settings::shutdown();
        DatabaseManager::instance().close();
        DevServiceTest::TearDown();
    }

    ProviderContainer &container() { return *m_container; }

    // Runs the event loop until pred holds (a reply over the socket has arrived); ms only ends a
    // hung run.
    static bool waitUntil(const std::function<bool()> &pred, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < ms) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return pred();
    }
    const QString &uid() const { return m_uid; }

    // Requests to the history endpoint since the last clearLog, as their bodies without what
    // the interceptors add (signature, package data, an empty "other").
    std::vector<Json> historyBodies()
    {
        std::vector<Json> out;
        for (const auto &r : service().requestsTo("/cloudFile/openLogOperation")) {
            Json body = r.json();
            body.erase("sign");
            body.erase("ext");
            if (body.contains("other") && body["other"].is_null())
                body.erase("other");
            out.push_back(std::move(body));
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    QString m_uid;
    std::unique_ptr<ProviderContainer> m_container;
};

} // namespace qv::test
