// The engine-backed resolver: the lookup runs off the UI loop and its answer is stored first.
#include "proxy_fixture.h"

#include "databases/settings.h"
#include "platform/secure_store.h"
#include "proxy/engine_api_host_resolver.h"
#include "tessik/nativee_global.h"

#include "await_task.h"
#include "build_config.h"

#include <QTemporaryDir>

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstring>
#include <mutex>

namespace qv::test {
namespace {

// These tests run the resolver against a fake engine whose lookup can be held back, to show which
// thread does what: the lookup belongs on a worker, storing and delivering on the main thread. The
// fake hooks record what they were given, and LocalEngineResolver sends the proxy's outgoing
// connection to a local listener. The tests of the default hooks replace the library function
// itself instead. Values written by the lookup are atomic or guarded by a mutex, while the stored
// answers are touched on the main thread alone.
class LocalEngineResolver : public EngineApiHostResolver
{
public:
    using EngineApiHostResolver::EngineApiHostResolver;
    quint16 localPort = 0;
    ProxyEndpoint endpoint(const QString &address, quint16) const override { return {address, localPort}; }
};

// The hooks capture this object by pointer, so it must outlive the resolver and any lookup still
// running.
struct EngineHooks {
    // Starts without permits, so a lookup blocks until the test releases one.
    QSemaphore gate;
    std::atomic<int> lookups{0};
    std::atomic<qint64> seenSession{-1};
    std::atomic<bool> lookupOnMainThread{false};
    QStringList stored;

    EngineApiHostResolver::Hooks hooks()
    {
        EngineApiHostResolver::Hooks h;
        h.session = [] { return qint64(42); };
        h.lookup = [this](qint64 session) {
            seenSession = session;
            lookupOnMainThread = QThread::currentThread() == qApp->thread();
            // Counted after the other two values are written, so whoever sees the new count can
            // rely on them.
            ++lookups;
            gate.tryAcquire(1, 10'000); // bounded, so a wrong thread cannot hang the test
            return QStringLiteral("127.0.0.1");
        };
        h.store = [this](const QString &address) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            stored.append(address);
            return stored.last();
        };
        return h;
    }
};

TEST(EngineResolver, SlowLookupLeavesTheLoopRunningAndStoresTheAnswer)
{
    // Created first, so that it captures the lines logged later in the test.
    DebugLines debug;
    EngineHooks engine;
    Upstream upstream;
    auto resolver = std::make_shared<LocalEngineResolver>(engine.hooks());
    resolver->localPort = upstream.port();
    CustomHttpsProxy proxy(0, resolver);
    ASSERT_NE(QCoro::waitFor(proxy.init()), nullptr);

    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), proxy.listeningPort());
    client.write("CONNECT h HTTP/1.1\r\n\r\n");
    // While the engine is stuck, the loop still serves other work.
    ASSERT_TRUE(waitFor([&] { return engine.lookups == 1; }));
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(waitFor([&] { return timerRan; }));
    EXPECT_FALSE(engine.lookupOnMainThread);
    EXPECT_EQ(engine.seenSession, 42);
    // Nothing may be answered to the client while the host is still unknown.
    EXPECT_EQ(client.bytesAvailable(), 0);

    engine.gate.release();
    // The expected reply is 39 bytes long, 35 of text and two line ends of 2 each, so the read
    // below gets it whole.
    ASSERT_TRUE(waitFor([&] { return client.bytesAvailable() >= 39; }));
    EXPECT_EQ(client.readAll(), "HTTP/1.1 200 Connection Established\r\n\r\n");
    EXPECT_EQ(engine.stored, QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_TRUE(debug.contains(QStringLiteral("～～～～～127.0.0.1")));
    EXPECT_EQ(engine.lookups, 1);

    client.close();
    // Waits for the proxy to drop the connection before the objects behind it are destroyed.
    EXPECT_TRUE(waitFor([&] { return proxy.openConnections() == 0; }));
}

// Two permits serve two lookups. The first requester dies before the event loop can hand over its
// answer, so both answers are stored but only one callback runs.
TEST(EngineResolver, AnswerForAGoneRequesterIsStoredButNotDelivered)
{
    EngineHooks engine;
    engine.gate.release();
    EngineApiHostResolver resolver(engine.hooks());
    int delivered = 0;
    {
        QObject requester;
        resolver.resolve(&requester, [&](const QString &) { ++delivered; });
    }
    QObject stays;
    resolver.resolve(&stays, [&](const QString &) { ++delivered; });
    engine.gate.release();
    ASSERT_TRUE(waitFor([&] { return engine.stored.size() == 2; }));
    EXPECT_EQ(delivered, 1);
}

// A fake engine behind the real binding: the default hooks ask it for the API host.
std::mutex g_dnsMutex;
std::string g_dnsBase;
uint64_t g_dnsSession = 0;
// Starts as true, so the final check also fails if the fake is never called.
bool g_dnsOnMainThread = true;

char *fakeCloudflareDns(uint64_t session, const char *base)
{
    std::lock_guard lock(g_dnsMutex);
    g_dnsBase = base;
    g_dnsSession = session;
    g_dnsOnMainThread = QThread::currentThread() == qApp->thread();
    return ::strdup("127.0.0.1");
}

TEST(EngineResolver, DefaultHooksAskTheEngineWithTheStoredSessionAndKeepTheAnswer)
{
    QTemporaryDir dir;
    Settings::shutdown();
    awaitTask(
        Settings::initAppData(dir.filePath(QStringLiteral("preferences.json")), std::make_shared<MemorySecureStore>()));
    // The top bit is set, which makes the value negative as a qint64. It must still reach the
    // engine as the same 64 bits.
    awaitTask(Settings::downloadEngineSession(qint64(0x8000000000000007ULL)));
    awaitTask(Settings::dns(QStringLiteral("10.0.0.1")));
    Platform<TessikBindings>::set(std::make_shared<TessikBindings>([](const char *name) -> void * {
        // Only this one symbol is found; every other name yields null.
        return std::strcmp(name, "zelt_session_cloudflare_dns") == 0 ? reinterpret_cast<void *>(&fakeCloudflareDns)
                                                                     : nullptr;
    }));

    QString answer;
    {
        EngineApiHostResolver resolver;
        QObject requester;
        resolver.resolve(&requester, [&](const QString &address) { answer = address; });
        EXPECT_TRUE(waitFor([&] { return !answer.isEmpty(); }));
    }
    Platform<TessikBindings>::set(nullptr);
    EXPECT_EQ(answer, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Settings::dns(), QStringLiteral("127.0.0.1"));
    Settings::shutdown();
    std::lock_guard lock(g_dnsMutex);
    EXPECT_EQ(g_dnsBase, std::string(qv::build::kApiBaseUrl));
    EXPECT_EQ(g_dnsSession, 0x8000000000000007ULL);
    EXPECT_FALSE(g_dnsOnMainThread);
}

TEST(EngineResolver, EngineFailureGivesNoAddressAndNothingIsStored)
{
    DebugLines debug;
    EngineHooks engine;
    auto hooks = engine.hooks();
    // Replaced before the resolver is built, since it takes the hooks in its constructor.
    hooks.lookup = [](qint64) -> QString { throw std::runtime_error("engine is gone"); };
    EngineApiHostResolver resolver(hooks);
    QObject requester;
    // Tells "not called yet" from "called with an empty address", which is how a failed lookup
    // reaches the requester.
    std::optional<QString> answer;
    resolver.resolve(&requester, [&](const QString &address) { answer = address; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QString());
    EXPECT_TRUE(engine.stored.isEmpty());
    EXPECT_TRUE(debug.contains(QStringLiteral("Server exception engine is gone")));
}

} // namespace
} // namespace qv::test
