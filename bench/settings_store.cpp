// Speed of the settings store and of the request-signing encryptors.
//   getter: one in-memory read of a typed entry (every UI-loop reader pays this)
//   setter_nowait/N: the UI-loop cost of one write of a burst (the save runs in the background,
//                    once per event-loop turn), with N extra keys in the file
//   setter_awaited: a write until its file has replaced the old one (fsync-free atomic rename)
//   sign_1k: AES-256-CBC + Base64 + MD5 of a 1 KiB body, as the request signature does
#include "databases/settings.h"
#include "platform/secure_store.h"
#include "x_enctypt/encrypt/encrypt_helper.h"
#include "x_enctypt/factory/irretraceable_encrypt_factory.h"

#include "await_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

void initSettings(const QTemporaryDir &dir, int albums = 500)
{
    Settings::shutdown();
    test::awaitTask(
        Settings::initAppData(dir.filePath(QStringLiteral("p.json")), std::make_shared<MemorySecureStore>()));
    for (int i = 0; i < 200; ++i) // a lived-in file: history and per-album keys
        Settings::addSearchHistory(QStringLiteral("search %1").arg(i));
    for (int i = 0; i < albums; ++i)
        Settings::setAblumRecommend(i);
    Settings::flush();
}

void getter(benchmark::State &state)
{
    QTemporaryDir dir;
    initSettings(dir);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Settings::simultaneousMaxDownload());
        benchmark::DoNotOptimize(Settings::getAblumRecommend(250));
    }
    Settings::shutdown();
}
BENCHMARK(getter);

void setter_nowait(benchmark::State &state)
{
    QTemporaryDir dir;
    initSettings(dir, static_cast<int>(state.range(0)));
    qint64 i = 0;
    for (auto _ : state)
        Settings::fileSort(++i);
    Settings::shutdown(); // waits for the saves, outside the timing of each call
}
BENCHMARK(setter_nowait)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond);

void setter_awaited(benchmark::State &state)
{
    QTemporaryDir dir;
    initSettings(dir);
    qint64 i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(test::awaitTask(Settings::fileSort(++i)));
    Settings::shutdown();
}
BENCHMARK(setter_awaited)->Unit(benchmark::kMicrosecond);

void sign_1k(benchmark::State &state)
{
    const QString body = QString(1024, QLatin1Char('a'));
    for (auto _ : state) {
        auto aes = EncryptHelper::enctyptFactory(KeyType::aes);
        auto md5 = EncryptHelper::enctyptFactory<IrretraceableEncryptFactory>(KeyType::md5);
        benchmark::DoNotOptimize(md5->md5Encrypt(aes->encryptText(body)));
    }
}
BENCHMARK(sign_1k)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
