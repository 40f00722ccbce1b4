// Prints the processor time the process spends (all threads, the player core's included) over a
// fixed wall interval of playing, on a display with OpenGL (run it under xvfb-run):
//   - the video screen (picture, subtitles, overlay hidden) against a bare libmpv view of the
//     same address through the engine's relay;
//   - the screen with its controls shown and the seek bar moving against the screen without them;
//   - the audio page playing against its core alone.
// Rounds alternate the cases; medians and ratios are printed. No sound device: ao=null everywhere.
#include "data/cloud_file_wrappers.h"
#include "databases/app_database.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "morvex.h"
#include "platform/connectivity.h"
#include "platform/keep_awake.h"
#include "platform/now_playing.h"
#include "platform/secure_store.h"
#include "router/app_router.h"
#include "router/route_table.h"
#include "tessik/nativee_global.h"
#include "ui/cloud/render/audio/audio_player.h"
#include "ui/cloud/render/audio/main_audio_player_page.h"
#include "ui/cloud/render/player/desktop_video_controls.h"
#include "ui/cloud/render/player/main_desktop_video_player.h"
#include "ui/cloud/render/player/mpv_backend.h"
#include "ui/cloud/render/player/mpv_render_widget.h"
#include "ui/cloud/render/player/player_addresses.h"
#include "ui/cloud/render/player/video_view.h"
#include "zo_database/database_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace qv {
AreaRoutes playerRoutes(const RouteKeys &keys);
}

using namespace qv;

namespace {

constexpr int kIntervalMs = 5000;
constexpr int kRounds = 3;
const QSize kSize(640, 360);

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto s = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// Processor seconds per wall second while the loop runs for the interval; tick runs every
// 500 ms meanwhile (a pointer move, say).
double cpuLoad(const std::function<void()> &tick = {})
{
    QTimer ticker;
    if (tick) {
        QObject::connect(&ticker, &QTimer::timeout, tick);
        ticker.start(500);
    }
    QEventLoop loop;
    QTimer::singleShot(kIntervalMs, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds();
    loop.exec();
    return (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool playing(const VideoBackend &b, double beyond = 0.5)
{
    return QTest::qWaitFor([&] { return b.position() > beyond && !b.isBuffering(); }, 20000);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString media = QStringLiteral(QV_DEMO_MEDIA_DIR "/sample-clip.mp4");
    const QString tone = QStringLiteral(QV_DEMO_MEDIA_DIR "/tone.mp3");
    if (!QFile::exists(media) || !QFile::exists(tone)) {
        std::fprintf(stderr, "no demo media: run scripts/make_demo_media\n");
        return 1;
    }
    QTemporaryDir dir;
    DatabaseManager::instance().setFolder(dir.path());
    AppDatabase::initSqlDatabase();
    QCoro::waitFor(
        Settings::initAppData(dir.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
    Platform<Connectivity>::set(std::make_shared<FakeConnectivity>());
    Platform<KeepAwake>::set(std::make_shared<FakeKeepAwake>());
    Platform<NowPlaying>::set(std::make_shared<FakeNowPlaying>());
    Platform<TessikBindings>::set(nullptr);
    const qint64 session = NativeeGlobal::zeltRunSession(dir.path(), dir.path(), QStringLiteral("device-bench"));
    QCoro::waitFor(Settings::downloadEngineSession(session));
    // The clip as a finished download: the screen asks the engine for its address.
    CloudFileData row;
    row.fileId = 4242;
    row.title = QStringLiteral("sample-clip.mp4");
    row.url = media;
    row.type = qint64(FileType::video);
    row.status = qint64(FileStatus::download);
    row.operation = qint64(FileOperation::normal);
    const RouteKeys keys{std::make_shared<NavigatorKey>(QStringLiteral("root")), {}};
    AreaRoutes area = playerRoutes(keys);
    RouterConfig config;
    config.navigatorKey = keys.root;
    config.routes = {RouteNode::go(QStringLiteral("/"), [](const RouteState &) { return new QWidget; })};
    for (auto &r : area.top)
        config.routes.push_back(std::move(r));
    auto router = std::make_shared<GoRouter>(std::move(config));
    auto audioCore = std::make_shared<MpvBackend>(
        MpvBackend::Options{{"vid", "no"}, {"vo", "null"}, {"ao", "null"}, {"loop-file", "inf"}});
    // Picture as the program draws it, no sound device.
    ProviderContainer container({rootRouter.overrideWithValue(router),
                                 audioPlayerProvider.overrideWithValue(std::shared_ptr<VideoBackend>(audioCore)),
                                 videoBackendFactorySeam.overrideWithValue([](QObject *parent) -> VideoBackend * {
                                     return new MpvBackend({{"ao", "null"}}, parent);
                                 })});
    ProviderScope scope(container);
    container.read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(row));
    auto file = std::make_shared<CloudFileData>(row);
    QWidget *window = router->view();
    window->resize(kSize);
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }

    // A bare view: our GL widget alone on a core, the same relay address.
    const auto bareView = [&] {
        QWidget w;
        w.resize(kSize);
        auto *core = new MpvBackend({{"ao", "null"}}, &w);
        auto *surface = new MpvRenderWidget(core, &w);
        (new QVBoxLayout(&w))->addWidget(surface);
        w.layout()->setContentsMargins(0, 0, 0, 0);
        w.show();
        (void)QTest::qWaitFor([&] { return surface->hasRenderContext(); }, 10000);
        core->open(localStreamUrl(media, session));
        if (!playing(*core))
            std::fprintf(stderr, "the bare view did not play\n");
        const double load = cpuLoad();
        delete surface; // before its core
        zelt_session_quit_stream_mode(uint64_t(session));
        return load;
    };
    // The screen; withControls keeps the pointer moving over it, so the controls stay shown and
    // the seek bar follows the position.
    const auto screen = [&](bool withControls) {
        spawn(router->push(QStringLiteral("/desktopPlayer?index=0"),
                           QList<PlayInfo>{CloudFileToPlayInfo::toPlayInfo(file)}));
        MainDesktopVideoPlayerState *state = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const auto all = window->findChildren<MainDesktopVideoPlayer *>();
                state = all.isEmpty() ? nullptr : all.last()->state();
                return state && state->controller() && state->controller()->position() > 0.5;
            },
            20000);
        if (!state || !state->controller()) {
            std::fprintf(stderr, "the screen did not play\n");
            return 0.0;
        }
        // Each round starts from the beginning: the screen resumes at the kept position, and the
        // clip's end would close it.
        QTest::qWait(800);
        state->controller()->seek(0);
        (void)QTest::qWaitFor([&] { return state->controller()->position() < 1; }, 5000);
        QPointer<DesktopVideoControls> controls = static_cast<DesktopVideoControls *>(state->videoView()->controls());
        int step = 0;
        const double load = cpuLoad(withControls ? std::function<void()>([&] {
            if (controls)
                QTest::mouseMove(controls, QPoint(200 + (step % 2) * 10, 150));
            ++step;
        })
                                                 : std::function<void()>());
        if (withControls && (!controls || !controls->isShown()))
            std::fprintf(stderr, "the controls were not shown\n");
        router->pop();
        QTest::qWait(300);
        return load;
    };
    const auto audioPage = [&] {
        auto music = std::make_shared<CloudFileData>();
        music->fileId = 99;
        music->title = QStringLiteral("tone.mp3");
        music->url = tone;
        auto *page =
            new MainAudioPlayerPage({CloudFileToAudioPlayInfo::toAudioPlayInfo(music)}, 0, nullptr, &container);
        page->resize(kSize);
        page->show();
        (void)QTest::qWaitFor([&] { return page->started(); }, 5000);
        if (!playing(*audioCore))
            std::fprintf(stderr, "the audio page did not play\n");
        const double load = cpuLoad();
        delete page; // stops the core
        (void)QTest::qWaitFor([&] { return !audioCore->hasFile(); }, 5000);
        return load;
    };
    double reportsPerSecond = 0; // the core's position reports, each a repaint of the page's seek bar
    const auto audioCoreAlone = [&] {
        audioCore->open(tone);
        audioCore->play();
        if (!playing(*audioCore))
            std::fprintf(stderr, "the audio core did not play\n");
        int reports = 0;
        auto c = QObject::connect(audioCore.get(), &VideoBackend::positionChanged, [&] { ++reports; });
        const double load = cpuLoad();
        QObject::disconnect(c);
        reportsPerSecond = double(reports) * 1000.0 / kIntervalMs;
        spawn(audioCore->stop());
        (void)QTest::qWaitFor([&] { return !audioCore->hasFile(); }, 5000);
        return load;
    };

    std::vector<double> bare, plain, shown, page, core;
    for (int r = 0; r < kRounds; ++r) {
        bare.push_back(bareView());
        plain.push_back(screen(false));
        shown.push_back(screen(true));
        page.push_back(audioPage());
        core.push_back(audioCoreAlone());
    }
    const double b = median(bare), p = median(plain), s = median(shown), a = median(page), c = median(core);
    std::printf("CPU (processor s per wall s, median of %d x %d ms, %dx%d):\n", kRounds, kIntervalMs, kSize.width(),
                kSize.height());
    std::printf("video screen %.3f, bare libmpv view %.3f, ratio %.2f\n", p, b, p / b);
    std::printf("controls shown, seek bar moving %.3f, no overlay %.3f, ratio %.2f\n", s, p, s / p);
    std::printf("audio page %.3f, core alone %.3f, ratio %.2f (%.1f position reports a second)\n", a, c, a / c,
                reportsPerSecond);

    delete window;
    router.reset();
    Settings::shutdown();
    DatabaseManager::instance().close();
    morvex_test_close_session(uint64_t(session));
    return 0;
}
