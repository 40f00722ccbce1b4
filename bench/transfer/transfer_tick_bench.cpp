// One tick of the rail's 1-second timer over the table of bench/database.cpp (10,000 rows: the
// signed-in user downloads a folder of 1,000 files, 5 of them running, here on the real engine
// against a content server on loopback), measured on the UI loop: both refreshes of the transfer
// view model, with their published lists, folder totals and engine reports. The database-only
// tick of bench/database.cpp runs in the same process; the ratio of the two is printed.
//
// For the figure on two cores: taskset -c 0,1 build/ci/bin/bench_transfer_tick
#define main databaseBenchMain
#include "database.cpp"
#undef main

#include "content_server.h"
#include "morvex.h"

#include "await_task.h"
#include "components/cloud_file_provider.h"
#include "components/file_download_components.h"
#include "databases/settings.h"
#include "platform/connectivity.h"
#include "platform/keep_awake.h"
#include "platform/secure_store.h"
#include "tessik/nativee_global.h"
#include "ui/transfer/transfer_view_model.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <cstdio>
#include <fstream>
#include <map>

namespace {

void BM_TransferTick(benchmark::State &state)
{
    Table table(int(state.range(0)));
    QTemporaryDir dir;
    const QString docs = dir.path() + QStringLiteral("/docs");
    const QString downloads = dir.path() + QStringLiteral("/downloads");
    QDir().mkpath(docs + QStringLiteral("/morvex"));
    QDir().mkpath(downloads);
    qv::test::awaitTask(
        Settings::initAppData(dir.path() + QStringLiteral("/prefs.json"), std::make_shared<MemorySecureStore>()));
    Platform<Connectivity>::set(std::make_shared<FakeConnectivity>());
    Platform<KeepAwake>::set(std::make_shared<FakeKeepAwake>());

    dev::ContentServer content(QString(dir.path() + QStringLiteral("/store")).toStdString());
    content.start();
    std::ofstream(QString(docs + QStringLiteral("/morvex/engine.json")).toStdString())
        << "{\"contentBase\":\"" << content.baseUrl() << "\"}";
    const qint64 session = NativeeGlobal::zeltRunSession(docs, docs, QStringLiteral("bench"));
    Settings::downloadEngineSession(session);
    morvex_test_throttle(quint64(session), 256 * 1024); // they keep running through the run

    // The running files write into the temporary folder, from a large sparse source each.
    QSqlDatabase db = DatabaseManager::instance().getDatabase();
    for (int i = 0; i < kRunning; ++i) {
        const qint64 fileId = kFolderId + 1 + i;
        const QString source = dir.path() + QStringLiteral("/source-%1").arg(i);
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.resize(1LL << 30);
        f.close();
        const QString fid = QStringLiteral("fid-%1").arg(fileId);
        content.addFile(fid.toStdString(), source.toStdString(), "download-token-0123456789abcdef");
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE cloud_file_entity SET url = ? WHERE fileId = ?"));
        q.addBindValue(QString(downloads + QStringLiteral("/file-%1.mkv").arg(fileId)));
        q.addBindValue(fileId);
        q.exec();
    }
    {
        // The table's folder record is a folder to the transfer view model: the tick walks its
        // 1,000 children for progress and totals.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE cloud_file_entity SET type = ? WHERE fileId = ?"));
        q.addBindValue(qint64(FileType::folder));
        q.addBindValue(kFolderId);
        q.exec();
    }
    DatabaseManager::instance().close(); // forget any cached statements and rows of the old paths
    {
        CloudFileDAOImpl dao;
        for (int i = 0; i < kRunning; ++i) {
            const auto row = dao.findByCloudFileId(kFolderId + 1 + i);
            const qint64 task = NativeeGlobal::zeltSessionCreateTask(row->url, row->fid, session, row->token);
            NativeeGlobal::zeltSessionStartTask(session, task);
            FileDownloadComponents::taskIds().insert(row->fileId, task);
        }
    }

    {
        ProviderContainer container;
        auto vm = container.read(transferViewModelProvider);
        User user;
        user.uid = kUser;
        for (auto _ : state) {
            qv::test::awaitTask(vm->uplateDownload(user));
            qv::test::awaitTask(vm->updateUpload(user));
        }
        state.counters["rows_in_table"] = double(state.range(0));
        state.counters["shown"] = double(container.read(downloadCloudFileListStateNotifierProvider).size());
        state.counters["downloading"] = double(container.read(downloadingNumberStateProvider));
    }
    morvex_test_close_session(quint64(session));
    FileDownloadComponents::taskIds().clear();
    content.stop();
    Settings::shutdown();
    Platform<Connectivity>::set(nullptr);
    Platform<KeepAwake>::set(nullptr);
}
BENCHMARK(BM_TransferTick)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Keeps the mean real time of each run, for the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                msPerIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> msPerIteration;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto &t = reporter.msPerIteration;
    const auto tick = t.find("BM_TransferTick/10000");
    for (const char *db : {"BM_PollingTick/10000", "BM_PollingTickWithFolderTotals/10000"}) {
        const auto base = t.find(db);
        if (tick != t.end() && base != t.end() && base->second > 0)
            std::printf("transfer tick %.2f ms / %s %.2f ms = %.2f\n", tick->second, db, base->second,
                        tick->second / base->second);
    }
    return 0;
}
