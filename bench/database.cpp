// One second of transfer polling against a table of 10,000 rows: the signed-in user downloads a
// folder of 1,000 files, 5 of them running; the other rows belong to earlier accounts on this
// machine (their downloads and uploads).
#include "data/cloud_file_entity.h"
#include "databases/app_database.h"
#include "databases/dao/cloud_file_dao.h"
#include "databases/dao/open_log_dao.h"
#include "zo_database/database_manager.h"
#include "zo_database/row.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

constexpr qint64 kFolderId = 5'000'000;
constexpr int kChildren = 1000;
constexpr int kRunning = 5;
const QString kUser = QStringLiteral("u-current");

void fill(int totalRows)
{
    static const QString sql = db::insertSql<CloudFileData>(QStringLiteral("cloud_file_entity"));
    DatabaseManager &m = DatabaseManager::instance();
    DatabaseManager::Transaction tx;
    auto insert = [&](const CloudFileData &r) {
        Statement &st = m.statement(sql);
        db::bindRecord(st, r);
        st.exec("fill");
    };
    auto base = [](qint64 fileId) {
        CloudFileData r;
        r.fileId = fileId;
        r.title = QStringLiteral("file-%1.mkv").arg(fileId);
        r.url = QStringLiteral("/home/me/Downloads/some folder/file-%1.mkv").arg(fileId);
        r.token = QStringLiteral("download-token-0123456789abcdef");
        r.fid = QStringLiteral("fid-%1").arg(fileId);
        r.remark = QString::number(fileId);
        r.img = QStringLiteral("https://img.example/thumb/%1.jpg").arg(fileId);
        r.sha1 = QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        r.length = 700'000'000;
        r.createTime = 1'700'000'000'000 + fileId;
        r.status = qint64(FileStatus::download);
        return r;
    };
    CloudFileData folder = base(kFolderId);
    folder.type = 0;
    folder.folderId = -1;
    folder.uid = kUser;
    folder.operation = qint64(FileOperation::download);
    insert(folder);
    for (int i = 0; i < kChildren; ++i) {
        CloudFileData c = base(kFolderId + 1 + i);
        c.folderId = kFolderId;
        c.uid = kUser;
        c.operation = qint64(i < kRunning ? FileOperation::download : FileOperation::queue);
        insert(c);
    }
    for (int i = 0; i < totalRows - 1 - kChildren; ++i) {
        CloudFileData o = base(i + 1);
        o.uid = QStringLiteral("u-earlier-%1").arg(i % 3);
        o.folderId = -1;
        o.operation = qint64(FileOperation::normal);
        if (i % 2) {
            o.status = qint64(FileStatus::upload);
            o.has = 100;
        }
        insert(o);
    }
    tx.commit();
}

struct Table {
    QTemporaryDir dir;
    explicit Table(int rows)
    {
        DatabaseManager::instance().setFolder(dir.path());
        AppDatabase::initSqlDatabase();
        fill(rows);
    }
    ~Table() { DatabaseManager::instance().close(); }
};

QList<qint64> childIds(CloudFileDAO &dao)
{
    QList<qint64> ids;
    for (const CloudFileData &c : dao.findAllFolderChild(kFolderId))
        ids << c.fileId;
    return ids;
}

// The reads and writes of one tick: the four status reads (download and upload lists, twice
// each), every child of the folder looked up by its cloud-file id, and the progress of the 5
// running files.
std::size_t pollingTick(CloudFileDAO &dao, const QList<qint64> &children, qint64 tick)
{
    std::size_t rowsRead = 0;
    for (int i = 0; i < 2; ++i)
        rowsRead += dao.findAllStatusCloudFile(FileStatus::download, kUser).size();
    for (qint64 id : children) {
        const auto stored = dao.findByCloudFileId(id);
        ++rowsRead;
        if (stored && stored->operation == qint64(FileOperation::download)) {
            CloudFileData p = *stored;
            p.has = tick * 1'000'000;
            p.speed = 1'000'000;
            dao.updateDownload(p);
        }
    }
    for (int i = 0; i < 2; ++i)
        rowsRead += dao.findAllStatusCloudFile(FileStatus::upload, kUser).size();
    return rowsRead;
}

void BM_PollingTick(benchmark::State &state)
{
    Table table(int(state.range(0)));
    CloudFileDAOImpl dao;
    const QList<qint64> children = childIds(dao);
    qint64 tick = 0;
    std::size_t rowsRead = 0;
    for (auto _ : state) {
        rowsRead = pollingTick(dao, children, ++tick);
        benchmark::DoNotOptimize(rowsRead);
    }
    state.counters["rows_in_table"] = double(state.range(0));
    state.counters["rows_read_per_tick"] = double(rowsRead);
}
BENCHMARK(BM_PollingTick)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The same tick when something else was written in between (here the play history gains a
// row, as it does while a video plays): the kept cloud-file rows must not be lost to it.
void BM_PollingTickAfterOtherWrite(benchmark::State &state)
{
    Table table(int(state.range(0)));
    CloudFileDAOImpl dao;
    OpenLogoDAOImpl history;
    const QList<qint64> children = childIds(dao);
    qint64 tick = 0;
    std::size_t rowsRead = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OpenLog entry;
        entry.userUid = kUser;
        entry.openLogId = tick + 1;
        entry.title = QStringLiteral("watched %1").arg(tick);
        history.insert(entry);
        state.ResumeTiming();
        rowsRead = pollingTick(dao, children, ++tick);
        benchmark::DoNotOptimize(rowsRead);
    }
    state.counters["rows_in_table"] = double(state.range(0));
    state.counters["rows_read_per_tick"] = double(rowsRead);
}
BENCHMARK(BM_PollingTickAfterOtherWrite)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The same tick with what else the download list does each second: the folder's children read
// twice (progress pass and folder totals), the operation re-marked on each running file and on
// the folder, and the folder's own progress written.
void BM_PollingTickWithFolderTotals(benchmark::State &state)
{
    Table table(int(state.range(0)));
    CloudFileDAOImpl dao;
    qint64 tick = 0;
    std::size_t rowsRead = 0;
    for (auto _ : state) {
        const QList<qint64> children = childIds(dao);
        rowsRead = children.size() + pollingTick(dao, children, ++tick);
        qint64 totalHas = 0;
        const auto again = dao.findAllFolderChild(kFolderId);
        rowsRead += again.size();
        for (const CloudFileData &c : again) {
            totalHas += c.has;
            if (c.operation == qint64(FileOperation::download)) {
                dao.updateFileIdOperation(c.fileId, FileOperation::download);
                dao.updateFileIdOperation(kFolderId, FileOperation::download);
            }
        }
        CloudFileData f;
        f.fileId = kFolderId;
        f.has = totalHas;
        dao.updateDownload(f);
        benchmark::DoNotOptimize(rowsRead);
    }
    state.counters["rows_in_table"] = double(state.range(0));
    state.counters["rows_read_per_tick"] = double(rowsRead);
}
BENCHMARK(BM_PollingTickWithFolderTotals)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The single look-up the tick repeats for every child.
void BM_FindByCloudFileId(benchmark::State &state)
{
    Table table(int(state.range(0)));
    CloudFileDAOImpl dao;
    qint64 i = 0;
    for (auto _ : state) {
        auto r = dao.findByCloudFileId(kFolderId + 1 + (i++ % kChildren));
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows_in_table"] = double(state.range(0));
}
BENCHMARK(BM_FindByCloudFileId)->Arg(10'000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
