// The download hand-off's idle second and a play-history sync of 1,000 records, each against a
// yardstick in the same run:
//   - idle tick: one fake second with the hand-off's 1 s timer and nothing queued, against one
//     fake second with an empty 1 s timer on the same clock (the timer machinery alone); also the
//     operator-new calls per tick (goal: none).
//   - sync: upload of the 1,000 local records, the service's list and the replacement of the
//     user's rows, against the same two requests alone; and the replacement itself (the table's
//     checked inserts in one transaction) against plain prepared inserts of the same rows.
// Prints the figures and ratios at the end.
#include "dev_service_fixture.h"
#include "dev_state.h"

#include "await_task.h"
#include "data/open_log.h"
#include "databases/app_database.h"
#include "databases/dao/dao_providers.h"
#include "databases/dao/open_log_dao.h"
#include "databases/settings.h"
#include "download/download_hand_off.h"
#include "framework/clock.h"
#include "http/app_http.h"
#include "http/http_client_provider.h"
#include "platform/secure_store.h"
#include "services/cloud_disk_service.h"
#include "services/open_log_manager.h"
#include "services/user_provider.h"
#include "zo_database/database_manager.h"
#include "zo_database/row.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

namespace {

std::atomic<long long> g_news{0};

} // namespace

// Counts every operator-new call of the process; the idle tick is measured between two reads.
void *operator new(std::size_t n)
{
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace qv;

constexpr int kTicks = 2000;
constexpr int kRecords = 1000;

template <class F> double bestOf(int runs, F &&f)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Milliseconds per fake second and operator-new calls per fake second, over kTicks seconds.
struct TickFigures {
    double msPerTick = 0;
    double newsPerTick = 0;
};

TickFigures measureTicks(FakeClock &clock)
{
    for (int i = 0; i < 50; ++i) // warm: first firings build what stays
        clock.advance(std::chrono::seconds(1));
    TickFigures f;
    long long news = 0;
    f.msPerTick = bestOf(5,
                         [&] {
                             const long long before = g_news.load();
                             for (int i = 0; i < kTicks; ++i)
                                 clock.advance(std::chrono::seconds(1));
                             news = g_news.load() - before;
                         })
        / kTicks;
    f.newsPerTick = double(news) / kTicks;
    return f;
}

OpenLog makeLog(int i, const QString &uid)
{
    OpenLog r;
    r.openLogId = 10'000 + i;
    r.title = QStringLiteral("视频 %1.mp4").arg(i);
    r.createTime = 1'700'000'000'000 + i;
    r.position = i * 10;
    r.length = 3'600'000;
    r.fileId = 50'000 + i;
    r.fileType = 1;
    r.ovid = 50'000 + i;
    r.userUid = uid;
    r.updateTime = 1'700'000'000'000 + i;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    AppHttp::registerJsonFactories();

    // ---- the hand-off's idle tick ----
    TickFigures idle, empty;
    {
        FakeClock clock;
        ClockOverride use(clock);
        ProviderContainer container;
        container.read(downloadHandOffProvider); // starts its 1 s timer
        idle = measureTicks(clock);
    }
    {
        FakeClock clock;
        ClockOverride use(clock);
        int fired = 0;
        auto timer = clock.periodic(std::chrono::seconds(1), [&fired] { ++fired; });
        empty = measureTicks(clock);
        benchmark::DoNotOptimize(fired);
    }

    // ---- a sync of 1,000 history records ----
    QTemporaryDir dir;
    DatabaseManager::instance().setFolder(dir.path());
    AppDatabase::initSqlDatabase();
    test::awaitTask(
        Settings::initAppData(dir.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
    test::DevServiceHarness harness(false);
    std::int64_t demo = 0;
    QString uid;
    harness.service().withDb([&](QSqlDatabase &db) {
        const auto user = dev::userByLogin(db, "demo", false);
        demo = user->id;
        uid = QString::fromStdString(user->uid);
    });
    harness.session.token = QString::fromStdString(dev::issueToken(harness.service(), demo));
    User user;
    user.uid = uid;
    ProviderContainer container(std::vector{httpClientProvider.overrideWithValue(&harness.http()),
                                            userProvider.overrideWithValue(std::optional<User>(user))});
    auto dao = container.read(openLogDaoProvider);
    auto manager = container.read(openLogManagerProvider);
    QList<OpenLog> logs;
    for (int i = 0; i < kRecords; ++i)
        logs.append(makeLog(i, uid));
    for (const OpenLog &log : logs)
        dao->insert(log);
    test::awaitTask(manager->syncCloudFileOpenLog()); // the service now holds the same 1,000
    const qsizetype synced = dao->findAll(uid).size();

    const double sync = bestOf(5, [&] { test::awaitTask(manager->syncCloudFileOpenLog()); });

    CloudDiskService disk(&harness.http());
    const double requests = bestOf(5, [&] {
        Json list = Json::array();
        for (const OpenLog &log : dao->findAll(uid)) {
            Json j = log.toJson();
            j["fileId"] = log.ovid;
            list.push_back(std::move(j));
        }
        Json upload = Json::object();
        upload["operation"] = 4;
        upload["data"] = list.dump();
        const auto sent = test::awaitTask(disk.openLogOperation(std::move(upload)));
        Json fetch = Json::object();
        fetch["operation"] = 0;
        const auto fetched = test::awaitTask(disk.getOpenLogList(std::move(fetch)));
        benchmark::DoNotOptimize(sent);
        benchmark::DoNotOptimize(fetched);
    });

    const QList<OpenLog> served = dao->findAll(uid);
    const double replace = bestOf(5, [&] {
        DatabaseManager::Transaction tx;
        dao->deleteAllOfUser(uid);
        for (const OpenLog &log : served)
            dao->insert(log);
        tx.commit();
    });
    const QString insertSql = db::insertSql<OpenLog>(QString::fromLatin1(OpenLogoDAO::kTable));
    const double plain = bestOf(5, [&] {
        DatabaseManager::Transaction tx;
        dao->deleteAllOfUser(uid);
        for (const OpenLog &log : served) {
            Statement &st = DatabaseManager::instance().statement(insertSql);
            db::bindRecord(st, log);
            st.exec("insert open_log");
        }
        tx.commit();
    });

    std::printf("hand-off idle tick: %.4f ms per fake second (%.2f operator-new calls); empty 1 s timer: %.4f ms "
                "(%.2f calls); ratio %.2f\n",
                idle.msPerTick, idle.newsPerTick, empty.msPerTick, empty.newsPerTick, idle.msPerTick / empty.msPerTick);
    std::printf("history sync of %lld records: %.1f ms; the same two requests alone: %.1f ms; ratio %.2f\n",
                static_cast<long long>(synced), sync, requests, sync / requests);
    std::printf("replacing the user's rows: %.1f ms through the table; plain prepared inserts: %.1f ms; ratio %.2f\n",
                replace, plain, replace / plain);
    benchmark::Shutdown();
    return 0;
}
