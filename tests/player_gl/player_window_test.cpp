// A video tapped in a list plays in the window: the opener pushes the player route, the screen
// asks the engine for the address of the finished local copy and libmpv draws it into the view;
// closing keeps the position, and reopening resumes there.
#include "await_task.h"
#include "data/cloud_file_wrappers.h"
#include "databases/app_database.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "morvex.h"
#include "platform/connectivity.h"
#include "platform/keep_awake.h"
#include "platform/secure_store.h"
#include "router/app_router.h"
#include "router/route_table.h"
#include "tessik/nativee_global.h"
#include "ui/cloud/render/player/main_desktop_video_player.h"
#include "ui/cloud/render/player/mpv_render_widget.h"
#include "ui/cloud/render/player/video_backend.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "utils/open_log_manager.h"
#include "utils/player_manager.h"
#include "zo_database/database_manager.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
AreaRoutes playerRoutes(const RouteKeys &keys);
}

using namespace qv;

TEST(PlayerWindowTest, AVideoFromTheOpenerPlaysAndResumesWhereItWasClosed)
{
    const QString media = QStringLiteral(QV_DEMO_MEDIA_DIR "/sample-clip.mp4");
    if (!QFile::exists(media))
        GTEST_SKIP() << "no demo media: run scripts/make_demo_media";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DatabaseManager::instance().setFolder(dir.path());
    AppDatabase::initSqlDatabase();
    test::awaitTask(Settings::initAppData(dir.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
    Connectivity::setInstance(std::make_shared<FakeConnectivity>());
    KeepAwake::setInstance(std::make_shared<FakeKeepAwake>());
    NativeeGlobal::setBindingsForTesting(nullptr);
    const qint64 session = NativeeGlobal::zeltRunSession(dir.path(), dir.path(), QStringLiteral("device-gl"));
    ASSERT_NE(session, 0);
    test::awaitTask(Settings::downloadEngineSession(session));

    // The demo clip, downloaded: the transfer table holds its finished row.
    CloudFileData row;
    row.fileId = 4242;
    row.title = QStringLiteral("sample-clip.mp4");
    row.url = media;
    row.type = qint64(FileType::video);
    row.status = qint64(FileStatus::download);
    row.operation = qint64(FileOperation::normal);
    auto file = std::make_shared<CloudFileData>(row);

    const RouteKeys keys{std::make_shared<NavigatorKey>(QStringLiteral("root")), {}};
    AreaRoutes area = playerRoutes(keys);
    RouterConfig config;
    config.navigatorKey = keys.root;
    config.routes = {RouteNode::go(QStringLiteral("/"), [](const RouteState &) { return new QWidget; })};
    for (auto &r : area.top)
        config.routes.push_back(std::move(r));
    auto router = std::make_shared<GoRouter>(std::move(config));
    ProviderContainer container({rootRouter.overrideWithValue(router)});
    ProviderScope scope(container); // the screens' container
    container.read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(row));
    QWidget *window = router->view();
    window->resize(640, 360);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    OpenCloudFileExecutor opener(container);
    const auto playAndGrab = [&](double atLeast) {
        spawn(opener.openVideo(window, file));
        MainDesktopVideoPlayerState *state = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            auto *screen = window->findChild<MainDesktopVideoPlayer *>();
            state = screen ? screen->state() : nullptr;
            return state && state->controller() && state->controller()->position() > atLeast;
        }, 15000));
        if (!state || !state->controller())
            return std::pair<MainDesktopVideoPlayerState *, bool>{state, false};
        auto *surface = window->findChild<MpvRenderWidget *>();
        EXPECT_NE(surface, nullptr);
        if (!surface)
            return std::pair<MainDesktopVideoPlayerState *, bool>{state, false};
        EXPECT_TRUE(QTest::qWaitFor([&] { return surface->framesDrawn() >= 3; }, 15000));
        const QImage first = surface->grabFramebuffer();
        const int drawn = surface->framesDrawn();
        EXPECT_TRUE(QTest::qWaitFor([&] { return surface->framesDrawn() >= drawn + 10; }, 15000));
        const QImage later = surface->grabFramebuffer();
        EXPECT_EQ(first.size(), surface->size() * surface->devicePixelRatio());
        return std::pair<MainDesktopVideoPlayerState *, bool>{state, first != later};
    };

    auto [state, moving] = playAndGrab(0.2);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(moving);
    EXPECT_TRUE(PlayerManager::instance().isPlayerActive);
    // A seek forward, then the player closes: the position is kept.
    state->controller()->seek(8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->controller()->position() >= 8; }, 10000));
    router->pop();
    QTest::qWait(50);
    EXPECT_FALSE(PlayerManager::instance().isPlayerActive);
    const auto kept = container.read(openLogManagerProvider)->findOpenLog(4242);
    ASSERT_TRUE(kept.has_value());
    EXPECT_GE(kept->position, 8);

    // Reopened: 500 ms in it jumps to the kept position.
    auto [again, movingAgain] = playAndGrab(double(kept->position));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(movingAgain);
    router->pop();
    QTest::qWait(50);

    delete window;
    router.reset();
    Settings::shutdown();
    DatabaseManager::instance().close();
    KeepAwake::setInstance(nullptr);
    Connectivity::setInstance(nullptr);
    morvex_test_close_session(uint64_t(session));
}
