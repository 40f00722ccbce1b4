// The players in the whole program: a signed-in user opens a cloud video from the files tab and
// it plays through the engine's stream address in the window; the overlay's keys, the double
// click and the play-list panel work on it; an audio file downloaded from its folder opens from
// the download tab and plays in the audio page.
#include "settle.h"
#include "window_rows.h"
#include "window_run.h"

#include "data/cloud_file.h"
#include "platform/now_playing.h"
#include "framework/ui/overlay_layer.h"
#include "router/go_router.h"
#include "ui/cloud/render/audio/audio_player.h"
#include "ui/cloud/render/audio/main_audio_player_page.h"
#include "ui/cloud/render/player/desktop_video_controls.h"
#include "ui/cloud/render/player/main_desktop_video_player.h"
#include "ui/cloud/render/player/video_backend.h"
#include "ui/cloud/render/player/video_view.h"
#include "ui/file/cloud_file_list.h"
#include "ui/transfer/my_download_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QListView>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kDemoMedia = QStringLiteral(QV_DEMO_MEDIA_DIR);

// The row is listed and its page has come to rest inside the window (a pushed page slides in
// from the right).
bool waitForRow(WindowRun &run, const QString &title, ListRow &out, int timeoutMs = 20000)
{
    return WindowRun::waitFor(
        [&] {
            out = shownRow(run, title);
            if (!out.list)
                return false;
            QWidget *viewport = out.list->view()->viewport();
            const QRect at(viewport->mapTo(&run.window(), QPoint()), viewport->size());
            return run.window().rect().contains(at);
        },
        timeoutMs);
}

// This machine may have no sound card: the players' cores, made as the application makes them,
// play into the core's silent output, which keeps time as speakers do. (ALSA's "null" device would
// not: it takes a whole file at once, and the position leaps through it.)
void silentSound(WindowRun &run)
{
    const MpvBackend::Options silent{{"ao", "null"}};
    run.replace(videoBackendFactorySeam.overrideWithValue(
        [silent](QObject *parent) -> VideoBackend * { return new MpvBackend(silent, parent); }));
    run.replace(audioPlayerProvider.overrideWith(
        [silent](Ref &) -> std::shared_ptr<VideoBackend> { return std::make_shared<MpvBackend>(audioCoreOptions() + silent); }));
}

QList<MainDesktopVideoPlayer *> players(WindowRun &run)
{
    return run.window().findChildren<MainDesktopVideoPlayer *>();
}

} // namespace

TEST(PlayerWindow, ACloudVideoPlaysThroughTheEngineAndTheOverlayDrivesIt)
{
    WindowRun run;
    if (!run.ready())
        GTEST_SKIP() << run.skipReason().toStdString();
    if (!QFileInfo::exists(kDemoMedia + QStringLiteral("/sample-clip.mp4")))
        GTEST_SKIP() << "no demo media: run scripts/make_demo_media";
    if (!hasOpenGl())
        GTEST_SKIP() << "no OpenGL on this display: the video picture cannot be drawn";
    silentSound(run);
    run.start();
    run.signInDemo();

    // Files tab → "视频" → a double click on the clip's row: one player opens over the window.
    ListRow row;
    ASSERT_TRUE(waitForRow(run, QStringLiteral("视频"), row));
    WindowRun::click(row.list->view()->viewport(), rowPoint(row));
    ASSERT_TRUE(waitForRow(run, QStringLiteral("sample-clip.mp4"), row));
    const int contentBefore = run.content().requestCount();
    // Through the window, as the display delivers it: the second press goes to whatever is
    // under the pointer by then.
    QWidget *viewport = row.list->view()->viewport();
    QTest::mouseDClick(run.window().windowHandle(), Qt::LeftButton, {}, viewport->mapTo(&run.window(), rowPoint(row)));

    MainDesktopVideoPlayerState *state = nullptr;
    const auto playing = [&](double beyond) {
        return WindowRun::waitFor(
            [&] {
                const auto all = players(run);
                state = all.isEmpty() ? nullptr : all.last()->state();
                return state && state->controller() && state->controller()->position() > beyond;
            },
            30000);
    };
    ASSERT_TRUE(playing(0.5)) << "the clip did not start playing";
    EXPECT_EQ(players(run).size(), 1) << "a double click opened the player twice";
    EXPECT_EQ(run.router().location().section(QLatin1Char('?'), 0, 0), QStringLiteral("/desktopPlayer"));
    // Not downloaded: the bytes came through the engine's relay from the content server, with a
    // grant the service gave for this file.
    EXPECT_FALSE(run.service().requestsTo("/cloudFile/downloadCloudFile").empty());
    EXPECT_GT(run.content().requestCount(), contentBefore);
    EXPECT_FALSE(QFileInfo::exists(run.downloads() + QStringLiteral("/sample-clip.mp4")));
    const double started = state->controller()->position();
    EXPECT_TRUE(WindowRun::waitFor([&] { return state->controller()->position() >= started + 1; }, 15000))
        << "the position did not advance";
    run.screenshots(QStringLiteral("player_window_playing"));

    // The overlay: the pointer shows it, Space pauses, Right seeks, F and a double click enter
    // full screen, Escape leaves it.
    VideoView *view = state->videoView();
    auto *controls = qobject_cast<DesktopVideoControls *>(view->controls());
    ASSERT_NE(controls, nullptr);
    QTest::mouseMove(controls, QPoint(200, 150));
    QTest::mouseMove(controls, QPoint(220, 170));
    EXPECT_TRUE(WindowRun::waitFor([&] { return controls->isShown(); }, 3000));
    QTest::keyClick(controls, Qt::Key_Space);
    ASSERT_TRUE(WindowRun::waitFor([&] { return state->controller()->isPaused(); }, 5000));
    const double paused = state->controller()->position();
    QTest::keyClick(controls, Qt::Key_Right);
    // Two seconds on, and still paused.
    EXPECT_TRUE(WindowRun::waitFor([&] { return state->controller()->position() >= paused + 1.5; }, 5000))
        << "Right did not seek forward: " << state->controller()->position() << " from " << paused;
    EXPECT_LT(state->controller()->position(), paused + 2.5);
    EXPECT_TRUE(state->controller()->isPaused());
    QTest::keyClick(controls, Qt::Key_Space);
    EXPECT_TRUE(WindowRun::waitFor([&] { return !state->controller()->isPaused(); }, 5000));

    QTest::keyClick(controls, Qt::Key_F);
    ASSERT_TRUE(WindowRun::waitFor([&] { return view->isFullScreen() && view->fullScreenControls(); }, 5000));
    EXPECT_TRUE(run.window().isFullScreen());
    run.screenshot(QStringLiteral("player_window_full_screen"));
    QTest::keyClick(view->fullScreenControls(), Qt::Key_Escape);
    EXPECT_TRUE(WindowRun::waitFor([&] { return !view->isFullScreen(); }, 5000));
    EXPECT_FALSE(run.window().isFullScreen());
    // Escape outside full screen keeps the player.
    QTest::keyClick(controls, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(players(run).size(), 1);
    EXPECT_FALSE(view->isFullScreen());
    // Two quick clicks on the picture toggle full screen too.
    QTest::mouseClick(controls, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseClick(controls, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_TRUE(WindowRun::waitFor([&] { return view->isFullScreen(); }, 3000))
        << "a double click did not enter full screen";
    if (view->isFullScreen())
        QTest::keyClick(view->fullScreenControls(), Qt::Key_Escape);
    EXPECT_TRUE(WindowRun::waitFor([&] { return !view->isFullScreen(); }, 5000));

    // The play-list panel lists the folder's videos; a click on the other one switches to it.
    auto *listButton = controls->findChild<QToolButton *>(QStringLiteral("playListButton"));
    ASSERT_NE(listButton, nullptr);
    ASSERT_TRUE(WindowRun::waitFor([&] { return state->videos()->rowCount() >= 2; }, 10000))
        << "the play list holds " << state->videos()->rowCount() << " videos";
    WindowRun::click(listButton);
    QListView *list = nullptr;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] {
            OverlayLayer *panel = OverlayLayer::topModal(&run.window());
            list = panel ? panel->findChild<QListView *>(QStringLiteral("playList")) : nullptr;
            return list && list->isVisible();
        },
        5000));
    const int before = state->index();
    const QString title = state->title();
    const int other = before == 0 ? 1 : 0;
    const QModelIndex otherIndex = list->model()->index(other, 0);
    list->scrollTo(otherIndex);
    // The panel slides in: the click goes where the row rests.
    ASSERT_TRUE(WindowRun::waitFor([&] { return animationsSettled(OverlayLayer::topModal(&run.window())); }, 10000));
    run.screenshots(QStringLiteral("player_window_play_list"));
    WindowRun::click(list->viewport(), list->visualRect(otherIndex).center());
    EXPECT_TRUE(WindowRun::waitFor([&] { return state->index() == other; }, 5000));
    EXPECT_TRUE(WindowRun::waitFor([&] { return OverlayLayer::topModal(&run.window()) == nullptr; }, 5000));
    EXPECT_NE(state->title(), title);
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return state->controller() && state->controller()->hasFile() && state->controller()->position() > 1; },
        30000))
        << "the second video did not play";
    run.screenshot(QStringLiteral("player_window_second_video"));
    if (!qEnvironmentVariableIsEmpty("QV_SCREENSHOT_DIR")) {
        // The pointer resting on a control of the overlay (no hover tint), and the more-settings panel.
        auto *playPause = controls->findChild<QToolButton *>(QStringLiteral("playPause"));
        if (playPause && playPause->isVisible()) {
            QTest::mouseMove(playPause, playPause->rect().center());
            run.screenshots(QStringLiteral("player_window_hover"));
        }
        if (auto *more = controls->findChild<QToolButton *>(QStringLiteral("moreButton"))) {
            WindowRun::click(more);
            if (WindowRun::waitFor([&] { return animationsSettled(OverlayLayer::topModal(&run.window())); }, 5000))
                run.screenshots(QStringLiteral("player_window_more_panel"));
            if (OverlayLayer *panel = OverlayLayer::topModal(&run.window()))
                QTest::keyClick(panel, Qt::Key_Escape);
            (void)WindowRun::waitFor([&] { return OverlayLayer::topModal(&run.window()) == nullptr; }, 5000);
        }
    }

    // The back arrow closes the player: the files tab is back.
    QTest::mouseMove(controls, QPoint(200, 150));
    QTest::mouseMove(controls, QPoint(210, 160));
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return controls->backButton() && controls->backButton()->isVisible(); }, 3000));
    WindowRun::click(controls->backButton());
    EXPECT_TRUE(WindowRun::waitFor([&] { return run.router().location().startsWith(QStringLiteral("/file")); }, 5000))
        << run.router().location().toStdString();
}

TEST(PlayerWindow, ADownloadedAudioFileOpensFromTheDownloadTabAndPlays)
{
    WindowRun run;
    if (!run.ready())
        GTEST_SKIP() << run.skipReason().toStdString();
    if (!QFileInfo::exists(kDemoMedia + QStringLiteral("/tone.mp3")))
        GTEST_SKIP() << "no demo media: run scripts/make_demo_media";
    silentSound(run);
    run.start();
    run.signInDemo();

    // "音乐" → tone.mp3: not downloaded, so its sheet opens; "下载到本地" starts the download.
    ListRow row;
    ASSERT_TRUE(waitForRow(run, QStringLiteral("音乐"), row));
    WindowRun::click(row.list->view()->viewport(), rowPoint(row));
    ASSERT_TRUE(waitForRow(run, QStringLiteral("tone.mp3"), row));
    WindowRun::click(row.list->view()->viewport(), rowPoint(row));
    QAbstractButton *download = nullptr;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return (download = run.shown<QAbstractButton>(QStringLiteral("downloadRow"))); }, 5000));
    WindowRun::click(download);

    // The download tab: the finished row opens the audio page.
    ASSERT_TRUE(run.go(QStringLiteral("/myDownload")));
    ASSERT_TRUE(WindowRun::waitFor(
        [&] {
            const ListRow r = shownRow(run, QStringLiteral("tone.mp3"));
            return r.list && r.list->model()->rowAt(r.row)->getOperation() == FileOperation::normal
                && r.list->model()->rowAt(r.row)->getFileStatus() == FileStatus::download;
        },
        60000))
        << "the download did not finish";
    // The bytes are where the record says. (A second run in one process keeps the first run's
    // preferences, its download folder among them: the record's path is the one to read.)
    row = shownRow(run, QStringLiteral("tone.mp3"));
    const QString local = row.list->model()->rowAt(row.row)->getFileUrl();
    EXPECT_TRUE(local.endsWith(QStringLiteral("/Downloads/Quorvane/tone.mp3"))) << local.toStdString();
    EXPECT_EQ(QFileInfo(local).size(), QFileInfo(kDemoMedia + QStringLiteral("/tone.mp3")).size());
    WindowRun::click(row.list->view()->viewport(), rowPoint(row));

    MainAudioPlayerPage *page = nullptr;
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return (page = run.shown<MainAudioPlayerPage>()) && page->started(); }, 10000));
    const auto player = run.container().read(audioPlayerProvider);
    EXPECT_TRUE(WindowRun::waitFor([&] { return player->hasFile() && player->position() > 1; }, 20000))
        << "the audio did not play: position " << player->position() << ", state "
        << int(audioProcessingState(*player));
    EXPECT_FALSE(player->isPaused());
    ASSERT_NE(page->playerBody(), nullptr);
    EXPECT_TRUE(WindowRun::waitFor([&] { return page->playerBody()->seekBar()->isVisible(); }, 5000));
    EXPECT_GT(page->playerBody()->seekBar()->positionSlider()->value(), 0);
    run.screenshots(QStringLiteral("player_window_audio"));
    if (!qEnvironmentVariableIsEmpty("QV_SCREENSHOT_DIR")) {
        page->findChild<QToolButton *>(QStringLiteral("listTab"))->click();
        run.screenshots(QStringLiteral("player_window_audio_list"));
        page->findChild<QToolButton *>(QStringLiteral("musicTab"))->click();
    }

    // The desktop's media controls see it on the session bus, and their pause reaches it.
    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
    const QString mpris = QString::fromLatin1(MprisNowPlaying::kServiceName);
    EXPECT_TRUE(desktop.interface()->isServiceRegistered(mpris).value());
    QDBusPendingCall pause = desktop.asyncCall(
        QDBusMessage::createMethodCall(mpris, QString::fromLatin1(MprisNowPlaying::kObjectPath),
                                       QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Pause")));
    EXPECT_TRUE(WindowRun::waitFor([&] { return pause.isFinished() && player->isPaused(); }, 5000));
    EXPECT_EQ(page->playerBody()->middleButton()->accessibleName(), QStringLiteral("播放"));
    WindowRun::click(page->playerBody()->middleButton());
    EXPECT_TRUE(WindowRun::waitFor([&] { return !player->isPaused(); }, 5000));
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));

    // The forward skip, from near the start: the steps above play on for as long as a busy machine
    // takes, so the skip must not start near the end of the 30 s tone. Then past the end the file
    // starts over.
    player->seek(0);
    EXPECT_TRUE(WindowRun::waitFor([&] { return player->position() < 5; }, 5000));
    const double at = player->position();
    WindowRun::click(page->playerBody()->findChild<QToolButton *>(QStringLiteral("forward15")));
    EXPECT_TRUE(WindowRun::waitFor([&] { return player->position() >= at + 10; }, 5000));
    const double end = player->duration();
    player->seek(end - 3);
    // Seen near the end, then back near the start (a loaded machine may poll it a while in).
    bool nearEnd = false;
    EXPECT_TRUE(WindowRun::waitFor(
        [&] {
            const double p = player->position();
            nearEnd = nearEnd || p >= end - 4;
            return nearEnd && p > 0 && p < end - 4;
        },
        15000))
        << "it did not start over: " << player->position();
    EXPECT_FALSE(player->isPaused());

    // Its back arrow leaves the page, which stops playback.
    WindowRun::click(page->findChild<QAbstractButton *>(QStringLiteral("back")));
    EXPECT_TRUE(WindowRun::waitFor([&] { return !player->hasFile(); }, 5000));
}
