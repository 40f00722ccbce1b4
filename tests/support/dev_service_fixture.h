// devservice in-process on a free loopback port, over HTTPS with a certificate made for the run,
// and an AppHttp pointed at it with the full interceptor chain over a fake session (token,
// language, engine GUID) that the test sets. Header-only: only tests that link devservice_lib
// include it.
//
//   class MyTest : public qv::test::DevServiceTest {};
//   TEST_F(MyTest, Works) {
//       session().token = "t1"; service().addSession("t1", 7);
//       auto reply = await(http().post("user/info", {{"a", 1}}));
//   }
#pragma once

#include "dev_cert.h"
#include "dev_service.h"

#include "http/app_http.h"
#include "http/forced_logout.h"
#include "http/user_interceptor.h"
#include "await_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace qv::test {

// What the interceptor sees of the stored settings, and how often the log-out was handed over.
struct FakeSession {
    QString token;
    std::optional<QString> language;
    QString engineGuid;
    int tokenClears = 0;
    int logouts = 0;
};

// The service and a client, usable from tests and benchmarks alike.
class DevServiceHarness
{
public:
    // session: what the interceptor reads of the stored settings; none: the fake one below.
    explicit DevServiceHarness(bool tls = true, std::string stateDir = {},
                               std::optional<UserInterceptor::Session> interceptorSession = std::nullopt)
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
        if (tls) {
            m_cert = QString(m_dir.path() + QStringLiteral("/cert.pem")).toStdString();
            m_key = QString(m_dir.path() + QStringLiteral("/key.pem")).toStdString();
            std::string error;
            if (!dev::generateDevCertificate(m_cert, m_key, &error))
                throw std::runtime_error("certificate: " + error);
        }
        m_service = std::make_unique<dev::DevService>(std::move(stateDir));
        if (!m_service->start(0, m_cert, m_key))
            throw std::runtime_error("devservice did not start");
        m_http = std::make_unique<AppHttp>(QString::fromStdString(m_service->baseUrl()));
        if (tls)
            m_http->setExtraCaFile(QString::fromStdString(m_cert));
        m_http->addInterceptor(std::make_shared<HandlerInterceptor>());
        m_http->addInterceptor(
            std::make_shared<UserInterceptor>(interceptorSession ? *interceptorSession : fakeSession()));
        m_logout.onLogOut = [this] { ++session.logouts; };
        m_useLogout.emplace(m_logout);
    }
    ~DevServiceHarness()
    {
        m_useLogout.reset();
        m_http.reset();
        m_service->stop();
    }

    dev::DevService &service() { return *m_service; }
    AppHttp &http() { return *m_http; }
    const std::string &certFile() const { return m_cert; }
    QString tempPath() const { return m_dir.path(); }

    UserInterceptor::Session fakeSession()
    {
        return {
            [this] { return session.token; },
            [this] { return session.language; },
            [this] { return session.engineGuid; },
            [this] {
                ++session.tokenClears;
                session.token.clear();
            },
        };
    }

    FakeSession session;

private:
    FakeForcedLogout m_logout;
    std::optional<Platform<ForcedLogout>::Override> m_useLogout;
    QTemporaryDir m_dir;
    std::string m_cert, m_key;
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<AppHttp> m_http;
};

class DevServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_harness = std::make_unique<DevServiceHarness>(useTls(), std::string(), interceptorSession());
    }
    void TearDown() override { m_harness.reset(); }
    virtual bool useTls() const { return true; }
    // The session the interceptor uses; none: the FakeSession of session().
    virtual std::optional<UserInterceptor::Session> interceptorSession() { return std::nullopt; }

    dev::DevService &service() { return m_harness->service(); }
    AppHttp &http() { return m_harness->http(); }
    FakeSession &session() { return m_harness->session; }
    DevServiceHarness &harness() { return *m_harness; }
    // As signing out does: replies still on their way never resume callers whose state container
    // a fixture is about to destroy. Safe when SetUp skipped before the harness was made.
    void abandonInFlight()
    {
        if (m_harness)
            m_harness->http().abandonInFlight();
    }

    // Runs the event loop until the task ends; its exception, if any, is rethrown here.
    template <class T> static T await(QCoro::Task<T> &&task) { return test::awaitTask(std::move(task)); }
    template <class T> static T await(GuardedTask<T> &&task) { return test::awaitTask(std::move(task)); }

    // The error a task ends with; fails the test when it ends without one.
    template <class T> static std::optional<HttpError> awaitError(QCoro::Task<T> &&task)
    {
        try {
            test::awaitTask(std::move(task));
        } catch (const HttpError &e) {
            return e;
        }
        ADD_FAILURE() << "the request did not fail";
        return std::nullopt;
    }

private:
    std::unique_ptr<DevServiceHarness> m_harness;
};

} // namespace qv::test
