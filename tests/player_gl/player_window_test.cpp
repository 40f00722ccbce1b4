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
#include "ui/cloud/render/player/desktop_video_controls.h"
#include "ui/cloud/render/player/main_desktop_video_player.h"
#include "ui/cloud/render/player/mpv_backend.h"
#include "ui/cloud/render/player/mpv_render_widget.h"
#include "ui/cloud/render/player/player_panels.h"
#include "ui/cloud/render/player/video_view.h"
#include "ui/cloud/render/audio/audio_player.h"
#include "ui/cloud/render/audio/main_audio_player_page.h"
#include "framework/ui/overlay_layer.h"
#include "framework/ui/pop_menu.h"
#include "router/navigation_ext.h"
#include "ui/cloud/render/player/video_backend.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "services/open_log_manager.h"
#include "utils/player_manager.h"
#include "widget/placeholder_widgets.h"
#include "zo_database/database_manager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
// Both tests assemble the player by hand: an engine session in Settings, a transfer table in a
// temporary folder, a router with the real player routes and a container that hands these to the
// screens. They then drive a shown window with synthetic input and poll until the player reaches
// the wanted state, since opening, seeking and closing all finish later than the call that starts
// them. One test asserts on playback and the kept position, the other saves pictures of each view.
// Settings, the database, the platform services and PlayerManager are shared by the whole process,
// so each test sets up what it needs and takes the window down before shutting settings and
// database.
AreaRoutes playerRoutes(const RouteKeys &keys);
}

using namespace qv;

TEST(PlayerWindowTest, AVideoFromTheOpenerPlaysAndResumesWhereItWasClosed)
{
    const QString media = QStringLiteral(QV_DEMO_MEDIA_DIR "/sample-clip.mp4");
    // Skipped before any shared state is touched, so there is nothing to undo.
    if (!QFile::exists(media))
        GTEST_SKIP() << "no demo media: run scripts/make_demo_media";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder has to be set before the database is initialised, so that its files land in the
    // temporary directory.
    DatabaseManager::instance().setFolder(dir.path());
    AppDatabase::initSqlDatabase();
    test::awaitTask(
        Settings::initAppData(dir.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
    // Fakes keep the run independent of the machine's own network state and power settings.
    Platform<Connectivity>::set(std::make_shared<FakeConnectivity>());
    Platform<KeepAwake>::set(std::make_shared<FakeKeepAwake>());
    Platform<TessikBindings>::set(nullptr);
    const qint64 session = NativeeGlobal::zeltRunSession(dir.path(), dir.path(), QStringLiteral("device-gl"));
    ASSERT_NE(session, 0);
    test::awaitTask(Settings::downloadEngineSession(session));

    // The demo clip, downloaded: the transfer table holds its finished row.
    CloudFileData row;
    // This id ties the parts together: the row in the transfer table, the file given to the opener
    // and the position looked up after closing.
    row.fileId = 4242;
    row.title = QStringLiteral("sample-clip.mp4");
    row.url = media;
    row.type = qint64(FileType::video);
    row.status = qint64(FileStatus::download);
    // Status download together with operation normal marks the copy as finished, which lets the
    // player use the path in url.
    row.operation = qint64(FileOperation::normal);
    auto file = std::make_shared<CloudFileData>(row);

    // The player routes and the router must share the same root key object, so it is created once
    // and passed to both.
    const RouteKeys keys{std::make_shared<NavigatorKey>(QStringLiteral("root")), {}};
    AreaRoutes area = playerRoutes(keys);
    RouterConfig config;
    config.navigatorKey = keys.root;
    // A blank first page lies under the player, so that pop() has something to return to.
    config.routes = {RouteNode::go(QStringLiteral("/"), [](const RouteState &) { return new QWidget; })};
    for (auto &r : area.top)
        config.routes.push_back(std::move(r));
    auto router = std::make_shared<GoRouter>(std::move(config));
    // The overrides replace the router and the video backend. The backend is a real one with its
    // audio output set to null, so the test needs no sound device.
    ProviderContainer container({rootRouter.overrideWithValue(router),
                                 videoBackendFactorySeam.overrideWithValue([](QObject *parent) -> VideoBackend * {
                                     return new MpvBackend({{"ao", "null"}}, parent);
                                 })});
    // Declared after the container, so it ends first and never refers to a destroyed one.
    ProviderScope scope(container); // the screens' container
    container.read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(row));
    QWidget *window = router->view();
    window->resize(640, 360);
    window->show();
    // Frames are drawn only into an exposed window; without this wait the frame counts below could
    // stay at zero.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    OpenCloudFileExecutor opener(container);
    // Opens the file, waits until its position passes atLeast, and compares two grabbed frames. It
    // returns the screen's state and whether the picture changed. The checks inside are EXPECT
    // with explicit returns, because the ASSERT macros work only in functions that return void.
    const auto playAndGrab = [&](double atLeast) {
        // Started without waiting for its end; the polling below observes its progress instead.
        spawn(opener.openVideo(window, file));
        MainDesktopVideoPlayerState *state = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The closed player may still wait for its deletion: the newest one counts.
                const auto screens = window->findChildren<MainDesktopVideoPlayer *>();
                auto *screen = screens.isEmpty() ? nullptr : screens.last();
                // Looked up afresh on every poll, because the screen and its controller appear
                // some time after the route is pushed.
                state = screen ? screen->state() : nullptr;
                return state && state->controller() && state->controller()->position() > atLeast;
            },
            30000))
            << "screen " << bool(state) << " controller " << bool(state && state->controller()) << " position "
            << (state && state->controller() ? state->controller()->position() : -1) << " paused "
            << (state && state->controller() && state->controller()->isPaused());
        // A failed EXPECT does not stop the lambda, so the pointers used below are checked again.
        if (!state || !state->controller())
            return std::pair<MainDesktopVideoPlayerState *, bool>{state, false};
        auto *surface = state->videoView()->surface();
        EXPECT_NE(surface, nullptr);
        if (!surface)
            return std::pair<MainDesktopVideoPlayerState *, bool>{state, false};
        // The first grab waits for a few drawn frames so that it does not catch an empty surface.
        EXPECT_TRUE(QTest::qWaitFor([&] { return surface->framesDrawn() >= 3; }, 15000));
        const QImage first = surface->grabFramebuffer();
        const int drawn = surface->framesDrawn();
        // Read after the first grab, so the half second of progress lies between the two pictures:
        // from 0.4 the clip must reach at least 0.9.
        const double at = state->controller()->position();
        // Repaints alone may show the same picture on a loaded machine: the clip must move on too.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return surface->framesDrawn() >= drawn + 10 && state->controller()->position() >= at + 0.5; },
            15000));
        const QImage later = surface->grabFramebuffer();
        // The framebuffer is measured in device pixels, the widget in logical ones; at a ratio of
        // 2, a 640 by 360 widget gives 1280 by 720.
        EXPECT_EQ(first.size(), surface->size() * surface->devicePixelRatio());
        return std::pair<MainDesktopVideoPlayerState *, bool>{state, first != later};
    };

    auto [state, moving] = playAndGrab(0.2);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(moving);
    EXPECT_TRUE(PlayerManager::instance().isPlayerActive);
    // The controls in the real window: the mouse shows them and 3 s still hide them, Space pauses,
    // Right seeks, F and Escape enter and leave full screen.
    VideoView *view = state->videoView();
    QWidget *controls = view->controls();
    ASSERT_NE(controls, nullptr);
    // Two different points, so that there is a real movement over the controls and not just a
    // pointer that is already there.
    QTest::mouseMove(controls, QPoint(200, 150));
    QTest::mouseMove(controls, QPoint(210, 160));
    auto *overlay = static_cast<DesktopVideoControls *>(controls);
    EXPECT_TRUE(overlay->isShown());
    // The bar hides only after its delay; the long limit merely allows for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->isShown(); }, 30000));
    QTest::keyClick(controls, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->controller()->isPaused(); }, 30000));
    // Taken while paused, when the position stands still, so a rise of 1.5 or more can come only
    // from the key's seek.
    const double at = state->controller()->position();
    QTest::keyClick(controls, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->controller()->position() >= at + 1.5; }, 30000));
    // Resumes playback, but the effect is checked only after the full screen round trip, which
    // thereby also shows that playback survives it.
    QTest::keyClick(controls, Qt::Key_Space);
    QTest::keyClick(controls, Qt::Key_F);
    EXPECT_TRUE(view->isFullScreen());
    // Full screen has its own controls widget, so the key must be sent there and not to the one in
    // the window.
    QTest::keyClick(view->fullScreenControls(), Qt::Key_Escape);
    EXPECT_FALSE(view->isFullScreen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state->controller()->isPaused(); }, 30000));

    // A seek forward, then the player closes: the position is kept.
    state->controller()->seek(8);
    // The seek completes later. Closing before it has landed would store an earlier position and
    // make the check on the kept one meaningless.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->controller()->position() >= 8; }, 10000));
    router->pop();
    // The flag drops once the player has closed; the log is read only after that.
    EXPECT_TRUE(QTest::qWaitFor([] { return !PlayerManager::instance().isPlayerActive; }, 30000));
    const auto kept = container.read(openLogManagerProvider)->findOpenLog(4242);
    ASSERT_TRUE(kept.has_value());
    EXPECT_GE(kept->position, 8);

    // Reopened: 500 ms in it jumps to the kept position.
    auto [again, movingAgain] = playAndGrab(double(kept->position));
    // The threshold was the kept position: with 8 stored, playback has to be found beyond 8 before
    // any frame is grabbed.
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(movingAgain);
    router->pop();
    EXPECT_TRUE(QTest::qWaitFor([] { return !PlayerManager::instance().isPlayerActive; }, 30000));

    // The window goes while the router, the settings and the database its screens may use are
    // still there.
    delete window;
    router.reset();
    Settings::shutdown();
    DatabaseManager::instance().close();
    // Removes the fakes so that they do not reach into a later test.
    Platform<KeepAwake>::set(nullptr);
    Platform<Connectivity>::set(nullptr);
    morvex_test_close_session(uint64_t(session));
}

// Pictures of the player for a person to look at: runs only when QV_SCREENSHOT_DIR names a folder.
TEST(PlayerWindowTest, Screenshots)
{
    // An unset variable reads as an empty string, which skips the test.
    const QString out = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    const QString media = QStringLiteral(QV_DEMO_MEDIA_DIR "/sample-clip.mp4");
    if (out.isEmpty() || !QFile::exists(media))
        GTEST_SKIP() << "set QV_SCREENSHOT_DIR and run scripts/make_demo_media";
    QTemporaryDir dir;
    DatabaseManager::instance().setFolder(dir.path());
    AppDatabase::initSqlDatabase();
    test::awaitTask(
        Settings::initAppData(dir.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
    // Kept in a variable because the connection is switched to mobile further down.
    auto net = std::make_shared<FakeConnectivity>();
    Platform<Connectivity>::set(net);
    Platform<KeepAwake>::set(std::make_shared<FakeKeepAwake>());
    Platform<TessikBindings>::set(nullptr);
    const qint64 session = NativeeGlobal::zeltRunSession(dir.path(), dir.path(), QStringLiteral("device-shots"));
    test::awaitTask(Settings::downloadEngineSession(session));

    const RouteKeys keys{std::make_shared<NavigatorKey>(QStringLiteral("root")), {}};
    AreaRoutes area = playerRoutes(keys);
    RouterConfig config;
    config.navigatorKey = keys.root;
    config.routes = {RouteNode::go(QStringLiteral("/"), [](const RouteState &) { return new QWidget; })};
    for (auto &r : area.top)
        config.routes.push_back(std::move(r));
    auto router = std::make_shared<GoRouter>(std::move(config));
    ProviderContainer container({rootRouter.overrideWithValue(router)});
    ProviderScope scope(container);
    QWidget *window = router->view();
    setRootWindow(window);
    window->resize(800, 450);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Waits for painting and animations to settle, then grabs the screen and cuts out the window's
    // frame. Grabbing the screen also catches video drawn by GL and menus that are windows of
    // their own.
    const auto shot = [&](const char *name) {
        QTest::qWait(400);
        window->screen()
            ->grabWindow(0)
            .copy(window->frameGeometry())
            .save(out + QLatin1Char('/') + QLatin1String(name));
    };
    // Stores a finished row and returns a file with the same values, so that the list entry and
    // the transfer table agree.
    const auto row = [&](qint64 id, const QString &title, const QString &path) {
        CloudFileData r;
        r.fileId = id;
        r.title = title;
        r.url = path;
        r.type = qint64(FileType::video);
        r.status = qint64(FileStatus::download);
        r.operation = qint64(FileOperation::normal);
        container.read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(r));
        return std::make_shared<CloudFileData>(r);
    };
    // Returns the newest player, or null while there is none; a closed one may still await
    // deletion.
    const auto player = [&]() -> MainDesktopVideoPlayer * {
        const auto all = window->findChildren<MainDesktopVideoPlayer *>();
        return all.isEmpty() ? nullptr : all.last();
    };

    // The loading view: a copy that is gone from disk never opens.
    spawn(router->push(
        QStringLiteral("/desktopPlayer"),
        QList<PlayInfo>{{row(1, QStringLiteral("假期 holiday.mkv"), dir.filePath(QStringLiteral("gone.mkv"))), {}}}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return player() && player()->loadingView() && player()->loadingView()->isVisible(); }, 30000));
    shot("player-loading.png");
    router->pop();
    QTest::qWait(100);

    // A playing video with subtitles from a dropped .srt file (one local copy: the table keeps one row a path).
    QList<PlayInfo> list;
    // Twelve entries make the playlist panel long enough to look at: i = 0 gives id 10 and
    // "sample-clip 1.mp4", i = 11 gives id 21 and "sample-clip 12.mp4".
    for (int i = 0; i < 12; ++i)
        list.append({row(10 + i, QStringLiteral("sample-clip %1.mp4").arg(i + 1), media), {}});
    spawn(router->push(QStringLiteral("/desktopPlayer?index=0"), list));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return player() && player()->state()->controller() && player()->state()->controller()->position() > 1; },
        15000));
    const QString srt = dir.filePath(QStringLiteral("subs.srt"));
    QFile f(srt);
    f.open(QIODevice::WriteOnly);
    // One cue covers the first 30 seconds, so the line is visible wherever the clip stands when
    // the picture is taken.
    f.write("1\n00:00:00,000 --> 00:00:30,000\n这是一行字幕 A subtitle line\n");
    f.close();
    player()->state()->dropFiles({srt});
    ASSERT_TRUE(player() && player()->state()->controller());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The subtitle file is loaded asynchronously, so its text is polled before the shot.
            auto *c = player()->state()->controller();
            return c && !c->subtitleText().isEmpty();
        },
        30000));
    shot("player-subtitles.png");

    auto *view = player()->state()->videoView();
    auto *controls = view->controls();
    QTest::mouseMove(controls, QPoint(300, 200));
    QTest::mouseMove(controls, QPoint(310, 210));
    shot("player-controls.png");
    showDesptopPlayerPlayInfoDialog(controls);
    QTest::qWait(700);
    shot("player-playlist-panel.png");
    // deleteLater acts only when the event loop runs, hence the short wait before the next panel
    // opens.
    OverlayLayer::topModal(window)->deleteLater();
    QTest::qWait(100);
    auto *more = showRightDesptopMoreConfigDialog(controls);
    QTest::qWait(400);
    shot("player-more-panel.png");
    more->findChild<QPushButton *>(QStringLiteral("loopMode"))->click();
    shot("player-loop-menu.png");
    // The menu is closed before the panel that opened it is deleted; the check covers the case
    // that none is open.
    if (openIntPopmenu())
        openIntPopmenu()->close();
    more->deleteLater();
    QTest::qWait(100);
    view->enterFullScreen();
    QTest::mouseMove(view->fullScreenControls(), QPoint(300, 200));
    shot("player-fullscreen.png");
    if (QWidget *speaker = view->fullScreenControls()->findChild<QWidget *>(QStringLiteral("volumeGroup"))) {
        // Hovering is imitated with a hand-made enter event. sendEvent delivers it at once, so an
        // event on the stack is enough.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), speaker->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(speaker, &enter);
        shot("player-volume.png");
    }
    // Full screen is left before the route is popped, so the view is back in its page when the
    // page closes.
    view->exitFullScreen();
    router->pop();
    QTest::qWait(100);

    // The mobile question.
    net->set({ConnectivityResult::mobile});
    // With the connection now mobile, the player asks before it plays, and that question is what
    // the next picture shows.
    spawn(router->push(QStringLiteral("/desktopPlayer"), QList<PlayInfo>{list.first()}));
    QTest::qWait(500);
    shot("player-mobile-question.png");
    // Answers the question if it appeared, so that it does not cover the audio page.
    if (auto *cancel = window->findChild<QAbstractButton *>(QStringLiteral("cancelButton")))
        cancel->click();
    QTest::qWait(200);

    // The audio page, both tabs.
    const QString tone = QStringLiteral(QV_DEMO_MEDIA_DIR "/tone.mp3");
    auto music = std::make_shared<CloudFileData>();
    music->fileId = 99;
    music->title = QStringLiteral("tone.mp3");
    music->url = tone;
    // The list holds this one entry and 0 selects it; its url is a path on disk.
    auto *page = new MainAudioPlayerPage({CloudFileToAudioPlayInfo::toAudioPlayInfo(music)}, 0);
    spawn(NavigationExt::to(window, page));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->started(); }, 30000));
    // Lets the tone play a little, so the progress display has moved from its start.
    QTest::qWait(1500);
    shot("audio-player.png");
    page->findChild<QToolButton *>(QStringLiteral("listTab"))->click();
    shot("audio-list.png");

    // Cleared before the window is deleted, so no later toast or dialog finds a dangling pointer.
    setRootWindow(nullptr);
    delete window;
    router.reset();
    Settings::shutdown();
    DatabaseManager::instance().close();
    morvex_test_close_session(uint64_t(session));
}
