// The video player screen on a recording backend, the fake clock and connectivity, the engine
// recording its calls and devservice: where it starts, what each loop mode does at a video's end,
// the play history it keeps, the mobile question, drops, the play list's pages and its closing.
#include "../history/history_fixture.h"

#include "await_task.h"
#include "data/cloud_file_wrappers.h"
#include "databases/dao/dao_providers.h"
#include "framework/clock.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/overlay_layer.h"
#include "morvex.h"
#include "platform/connectivity.h"
#include "platform/keep_awake.h"
#include "platform/preferences.h"
#include "router/app_router.h"
#include "router/go_router.h"
#include "tessik/nativee_global.h"
#include "ui/cloud/render/player/main_desktop_video_player.h"
#include "ui/cloud/render/player/player_panels.h"
#include "ui/cloud/render/player/player_view_model.h"
#include "framework/ui/pop_menu.h"
#include "platform/desktop_services.h"
#include "ui/cloud/render/player/video_backend_fake.h"
#include "utils/cloud_file_cache.h"
#include "services/open_log_manager.h"
#include "ui/cloud/render/player/player_addresses.h"
#include "utils/player_manager.h"
#include "widget/cloud_file_image.h"
#include "widget/placeholder_widgets.h"

#include <QAbstractButton>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Tests push /desktopPlayer on a real router, which builds the screen and stores it in screen; the
// backend factory adds the fake it creates to backends. A test then reports playback events
// through backend(), moves time with m_clock and reads the outcome from state(), the toast, the
// open log or the engine's recorded calls. The platform slots, recorder and player flags are
// process-wide, so SetUp sets them and TearDown undoes them.
class PlayerScreenTest : public HistoryTest
{
protected:
    std::vector<Override> moreOverrides() override
    {
        // The parent passed in owns the fake; the list holds guarded pointers, which turn null
        // when the player deletes its backend.
        return {videoBackendFactorySeam.overrideWithValue([this](QObject *parent) -> VideoBackend * {
            auto *b = new FakeVideoBackend(parent);
            backends.append(b);
            return b;
        })};
    }
    void SetUp() override
    {
        // The base set-up comes first because the container and user id used below come from it.
        // The fake clock and platform objects follow before any screen is built, so the player
        // meets them from its first step.
        HistoryTest::SetUp();
        ASSERT_TRUE(m_files.isValid());
        m_clockOverride = std::make_unique<ClockOverride>(m_clock);
        m_net = std::make_shared<FakeConnectivity>();
        Platform<Connectivity>::set(m_net);
        m_awake = std::make_shared<FakeKeepAwake>();
        Platform<KeepAwake>::set(m_awake);
        Platform<TessikBindings>::set(nullptr);
        m_session = NativeeGlobal::zeltRunSession(m_files.path(), m_files.path(), QStringLiteral("device-1"));
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with session 0.
        ASSERT_NE(m_session, 0);
        awaitTask(Settings::downloadEngineSession(m_session));
        CloudFileInfoCache::clearForTest();
        PlayerManager::instance().release();

        RouterConfig c;
        c.navigatorKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
        c.routes = {RouteNode::go(QStringLiteral("/"), [](const RouteState &) { return new QWidget; }),
                    RouteNode::go(QStringLiteral("/desktopPlayer"), [this](const RouteState &s) -> QWidget * {
                        // A push to this route must carry a QList<PlayInfo> as its extra, since
                        // the pointer is dereferenced at once. Without an index in the query the
                        // player starts at 0.
                        const auto *infos = s.extraAs<QList<PlayInfo>>();
                        screen = new MainDesktopVideoPlayer(*infos, s.queryInt(QStringLiteral("index"), 0), nullptr,
                                                            &container());
                        return screen;
                    })};
        m_router = std::make_shared<GoRouter>(std::move(c));
        m_window.resize(800, 600);
        setRootWindow(&m_window);
        m_router->view()->setParent(&m_window);
        m_router->view()->resize(800, 600);
        m_window.show();
    }
    void TearDown() override
    {
        morvex_test_record_calls(false);
        // Taking the calls also empties the recorder, so the next test does not inherit them.
        std::free(morvex_test_take_calls());
        // The screens close while the router, the fakes and the engine session are still there for
        // their closing steps; settle() then runs the deferred deletes. Dropping the session or
        // the platform objects earlier would pull them from under a living player.
        while (m_router->canPop())
            m_router->pop();
        settle();
        setRootWindow(nullptr);
        m_router.reset();
        Platform<KeepAwake>::set(nullptr);
        Platform<Connectivity>::set(nullptr);
        morvex_test_close_session(uint64_t(m_session));
        m_clockOverride.reset();
        HistoryTest::TearDown();
    }

    static void settle()
    {
        // processEvents() alone does not deliver deferred deletes when no event loop is running,
        // so they are sent explicitly. Several rounds are needed because handling one event can
        // post another. The fake clock does not move here; timed steps need m_clock.advance().
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A video with a finished local copy, so it plays without asking the service.
    CloudFileRef localVideo(qint64 id, const QString &title)
    {
        const QString path = m_files.filePath(title);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("video");
        CloudFileData r;
        r.fileId = id;
        r.title = title;
        r.url = path;
        r.uid = uid();
        r.type = qint64(FileType::video);
        r.createTime = id * 1000;
        r.status = qint64(FileStatus::download);
        r.operation = qint64(FileOperation::normal);
        // The stored row has status download, which marks the finished copy. The object returned
        // is a copy made afterwards with status normal, so changing it leaves the row alone.
        container().read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(r));
        auto file = std::make_shared<CloudFileData>(r);
        file->status = qint64(FileStatus::normal);
        return file;
    }
    // Video i has id 9000 + i and title v<i>.mp4, so index 1 is file 9001, "v1.mp4". The tests
    // count on this pairing when they look up records and titles.
    QList<PlayInfo> localVideos(int n)
    {
        QList<PlayInfo> out;
        for (int i = 0; i < n; ++i)
            out.append(PlayInfo{localVideo(9000 + i, QStringLiteral("v%1.mp4").arg(i)), QString()});
        return out;
    }

    // Opens the player and lets its set-up and 500 ms start step run.
    void open(QList<PlayInfo> infos, int index)
    {
        // The coroutine lambda captures nothing and takes its values as parameters, because
        // parameters are copied into the coroutine frame while captures would die with the
        // temporary lambda. It is spawned, not awaited, so the test can go on with the screen
        // open.
        spawn([](std::shared_ptr<GoRouter> r, QList<PlayInfo> infos, int index) -> QCoro::Task<> {
            co_await r->push(QStringLiteral("/desktopPlayer?index=") + QString::number(index), std::move(infos));
        }(m_router, std::move(infos), index));
        settle();
        ASSERT_NE(screen, nullptr);
        // The controller appears after asynchronous work, so real events are pumped until it
        // exists; then 600 ms of fake time carries the player past its 500 ms start step.
        ASSERT_TRUE(waitUntil([this] { return state() && state()->controller(); }));
        m_clock.advance(600ms);
        settle();
    }
    MainDesktopVideoPlayerState *state() const { return screen ? screen->state() : nullptr; }
    // The newest fake, or null once it has been deleted. One fake serves successive videos of a
    // screen, which is why a switch shows up as a second "open" in the same call list.
    FakeVideoBackend *backend() const { return backends.isEmpty() ? nullptr : backends.last(); }
    QString playingTitle() const { return state()->title(); }
    QString toastText() { return SnackBarHost::of(&m_window)->currentText(); }
    // Both halves count: after a pop the widget can live on until its deferred delete, and the
    // router can no longer pop once it is back at the root.
    bool screenOpen() const { return !screen.isNull() && m_router->canPop(); }

    // The video now playing reaches its end, as the core reports it.
    void finish(double seconds = 42.7)
    {
        // Duration and position go in before the completion, so the player knows where the video
        // ended when it writes the record. The default of 42.7 s is what the loop-mode test's
        // stored 22 belongs to, 20 short of the whole second 42.
        backend()->reportDuration(seconds);
        backend()->reportPosition(seconds);
        backend()->reportCompleted(true);
        settle();
        // Lets the following video's start step run, as open() does for the first one.
        m_clock.advance(600ms);
        settle();
    }

    QStringList openedUrls() const
    {
        QStringList out;
        for (const QString &c : backend()->calls)
            if (c.startsWith(QLatin1String("open ")))
                out << c;
        return out;
    }

    // Returns the calls since the last take and empties the recorder. Tests also call it and drop
    // the result, to forget what happened before the step they check.
    nlohmann::json takeEngineCalls()
    {
        char *raw = morvex_test_take_calls();
        auto calls = nlohmann::json::parse(raw);
        std::free(raw);
        return calls;
    }
    QStringList engineFns()
    {
        QStringList out;
        for (const auto &c : takeEngineCalls())
            out << QString::fromStdString(c["fn"].get<std::string>());
        return out;
    }

    void clickDialogButton(const char *name)
    {
        QAbstractButton *b = nullptr;
        // Dialogs appear asynchronously, so the lookup by object name is repeated until the button
        // is there and visible. Called with no such dialog on the way, it fails after the wait
        // without a click.
        ASSERT_TRUE(waitUntil([&] {
            b = m_window.findChild<QAbstractButton *>(QString::fromLatin1(name));
            return b && b->isVisible();
        }));
        b->click();
        settle();
    }

    FakeClock m_clock;
    // Declared after m_clock, so it is destroyed before the clock it refers to.
    std::unique_ptr<ClockOverride> m_clockOverride;
    std::shared_ptr<FakeConnectivity> m_net;
    std::shared_ptr<FakeKeepAwake> m_awake;
    // Holds the local video copies and also serves as the engine's directories. It is deleted with
    // the fixture, after TearDown has closed the session.
    QTemporaryDir m_files;
    qint64 m_session = 0;
    std::shared_ptr<GoRouter> m_router;
    QWidget m_window;
    QPointer<MainDesktopVideoPlayer> screen;
    QList<QPointer<FakeVideoBackend>> backends;
};

TEST_F(PlayerScreenTest, StartsAtTheGivenIndexFromTheLocalCopyAndResumesItsRecord)
{
    auto infos = localVideos(3);
    // A stored record of the second video at 125 s.
    OpenLog kept;
    kept.openLogId = 1;
    kept.title = QStringLiteral("v1.mp4");
    kept.position = 125;
    kept.fileId = 9001;
    kept.ovid = 9001;
    kept.fileType = 1;
    kept.userUid = uid();
    // The record must be stored before the screen opens, because the start step looks it up: file
    // 9001 at 125 s becomes "seek 125" on the backend.
    awaitTask(container().read(openLogManagerProvider)->addVideoOpenLog(kept));

    open(infos, 1);
    EXPECT_EQ(playingTitle(), QStringLiteral("v1.mp4"));
    // A single open shows that starting at index 1 does not load video 0 on the way.
    ASSERT_EQ(openedUrls().size(), 1);
    EXPECT_TRUE(openedUrls().first().startsWith(QLatin1String("open file://"))) << openedUrls().first().toStdString();
    EXPECT_TRUE(openedUrls().first().contains(QLatin1String("v1.mp4")));
    EXPECT_TRUE(backend()->calls.contains(QStringLiteral("seek 125")));
    EXPECT_TRUE(PlayerManager::instance().isPlayerActive);
    EXPECT_TRUE(m_awake->enabled());
    // The status holder goes back to its start one second after the start.
    container().notifier(playerRequestStateProvider).setState(PlayerReqestState{2, 1048576});
    // open() has already run 600 ms, so this brings the clock to 1600 ms, past the reset due one
    // second after the 500 ms start step.
    m_clock.advance(1s);
    EXPECT_EQ(container().read(playerRequestStateProvider), PlayerReqestState{});
}

TEST_F(PlayerScreenTest, EachLoopModeAtAVideosEnd)
{
    // Mode 0 plays in order and closes the screen after the last video; mode 2 repeats the same
    // one. The repeat case starts at index 1, so a replay of v1 differs from a wrap to v0. A
    // finished video keeps position 22 in mode 0, while a repeated one is stored at 0.
    const struct {
        int mode, count, start;
        QString next; // title now playing; "" when the screen closed
        QString toast;
        qint64 storedPosition; // of the finished video's record
    } cases[] = {
        {0, 2, 0, QStringLiteral("v1.mp4"), QString(), 22},
        {0, 1, 0, QString(), QStringLiteral("全部集已播放完毕"), 22},
        {2, 2, 1, QStringLiteral("v1.mp4"), QString(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        awaitTask(Settings::playerLoopMode(c.mode));
        // Drops the last round's fakes, so that backend() means this round's player.
        backends.clear();
        open(localVideos(c.count), c.start);
        // Read before finish(), because the end of the video moves the index or closes the screen,
        // and state() is null after that.
        const qint64 finishedId = state()->videos()->items().at(c.start).cloudFile->getFileId();
        finish();
        if (c.next.isEmpty()) {
            EXPECT_FALSE(screenOpen());
            EXPECT_EQ(toastText(), c.toast);
        } else {
            EXPECT_EQ(playingTitle(), c.next);
            EXPECT_EQ(openedUrls().size(), 2);
        }
        auto manager = container().read(openLogManagerProvider);
        // The record is written asynchronously, so it is polled for. It can be null at first,
        // hence the check before its position is read.
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto record = manager->findOpenLog(finishedId);
                return record && record->position == c.storedPosition;
            },
            2000));
        while (m_router->canPop())
            m_router->pop();
        settle();
        // Cases one and two both finish file 9000 at 22, so a record left over from the first
        // would let the second pass without a write. Clearing comes after the pop, so a record
        // written while closing goes too.
        container().read(openLogManagerProvider)->clearOpenLog();
    }
}

TEST_F(PlayerScreenTest, ACompletionReportedTwiceMovesOnOnce)
{
    awaitTask(Settings::playerLoopMode(0));
    open(localVideos(3), 0);
    // The three reports arrive with no event processing between them, before the switch to the
    // next video has run. Acting on both completions would skip to v2 and open three videos; the
    // expected result is v1 and two opens.
    backend()->reportCompleted(true);
    backend()->reportCompleted(false);
    backend()->reportCompleted(true);
    settle();
    m_clock.advance(600ms);
    settle();
    EXPECT_EQ(playingTitle(), QStringLiteral("v1.mp4"));
    EXPECT_EQ(openedUrls().size(), 2);
}

TEST_F(PlayerScreenTest, ShuffleVisitsEveryOtherVideoThenStartsANewRound)
{
    awaitTask(Settings::playerLoopMode(1));
    open(localVideos(3), 0);
    QSet<QString> visited;
    // The order of a shuffle is free, so the titles are gathered in a set: from v0, two ends must
    // reach v1 and v2 once each.
    for (int i = 0; i < 2; ++i) {
        finish();
        visited.insert(playingTitle());
    }
    EXPECT_EQ(visited, (QSet<QString>{QStringLiteral("v1.mp4"), QStringLiteral("v2.mp4")}));
    // With every video visited, the third end begins a new round, which must not repeat the one
    // just played. That makes four opens: the start and three moves.
    const QString before = playingTitle();
    finish();
    EXPECT_NE(playingTitle(), before);
    EXPECT_EQ(openedUrls().size(), 4);
    EXPECT_TRUE(screenOpen());
}

TEST_F(PlayerScreenTest, ShuffleOverOneVideoPlaysItAgain)
{
    awaitTask(Settings::playerLoopMode(1));
    open(localVideos(1), 0);
    finish();
    EXPECT_TRUE(screenOpen());
    EXPECT_EQ(openedUrls().size(), 2);
}

TEST_F(PlayerScreenTest, AVideoBeforeTheFirstLeavesThePlayingOneAlone)
{
    open(localVideos(2), 1);
    // The index goes from 1 to 0 and the toast appears, but nothing new is opened and the
    // controller stays.
    spawn(state()->setVideo(-1));
    settle();
    EXPECT_EQ(state()->index(), 0);
    EXPECT_EQ(toastText(), QStringLiteral("没有什么可播放的内容了"));
    EXPECT_EQ(openedUrls().size(), 1);
    EXPECT_TRUE(state()->controller());
}

TEST_F(PlayerScreenTest, OneRecordPerVideoAndAQuickSwitchWritesTheRightOne)
{
    open(localVideos(2), 0);
    backend()->reportPosition(30);
    // The backend still stands at 30 s from the first video when the list moves on. settle()
    // leaves the fake clock alone, so the second video never reaches its start step; its record
    // must say 0, not the old 30.
    spawn(state()->setVideo(1));
    settle();
    // Closed before the second video's start step.
    while (m_router->canPop())
        m_router->pop();
    settle();
    auto manager = container().read(openLogManagerProvider);
    const auto first = manager->findOpenLog(9000);
    const auto second = manager->findOpenLog(9001);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->position, 30);
    EXPECT_EQ(second->position, 0);
    // Switching and closing both touch the log, yet there is one record for each video.
    EXPECT_EQ(manager->findAllOpenLogs().size(), 2);
}

TEST_F(PlayerScreenTest, MobileQuestionAtStart)
{
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        // Set back on each pass, because accepting the question stores the permission and the
        // question would not come again.
        awaitTask(Settings::allowMobileNetwork(false));
        m_net->set({ConnectivityResult::mobile});
        backends.clear();
        morvex_test_record_calls(true);
        takeEngineCalls();
        // Pushed by hand because open() insists on a controller, which a refused start never gets.
        spawn([](std::shared_ptr<GoRouter> r, QList<PlayInfo> infos) -> QCoro::Task<> {
            co_await r->push(QStringLiteral("/desktopPlayer"), std::move(infos));
        }(m_router, localVideos(1)));
        settle();
        clickDialogButton(allow ? "okButton" : "cancelButton");
        settle();
        if (allow) {
            EXPECT_TRUE(waitUntil([this] { return state() && state()->controller(); }));
        }
        EXPECT_EQ(Settings::allowMobileNetwork(), allow);
        EXPECT_EQ(screenOpen(), allow);
        // The video has a local copy, but its address also comes from the engine, so this call
        // tells whether playback was started. After a refusal it must be absent.
        EXPECT_EQ(engineFns().contains(QStringLiteral("zelt_session_get_stream_url")), allow);
        while (m_router->canPop())
            m_router->pop();
        settle();
    }
}

TEST_F(PlayerScreenTest, MobileQuestionDuringPlayPausesAndCancelCloses)
{
    awaitTask(Settings::allowMobileNetwork(false));
    open(localVideos(1), 0);
    m_net->set({ConnectivityResult::mobile});
    settle();
    // Checked before the answer: playback already stands still while the question is shown.
    EXPECT_TRUE(backend()->isPaused());
    clickDialogButton("cancelButton");
    EXPECT_FALSE(screenOpen());
}

TEST_F(PlayerScreenTest, DroppedFiles)
{
    open(localVideos(1), 0);
    // One lower-case .srt is loaded with its plain, unescaped path. The upper-case .SRT is turned
    // down with a toast, and a drop of two files is ignored without any message.
    const struct {
        QStringList paths;
        QString subtitleCall, toast;
    } cases[] = {
        {{QStringLiteral("/tmp/a b/subs.srt")},
         QStringLiteral("subtitle /tmp/a b/subs.srt"),
         QStringLiteral("字幕加载成功")},
        {{QStringLiteral("/tmp/subs.SRT")}, QString(), QStringLiteral("is not srt file")},
        {{QStringLiteral("/tmp/1.srt"), QStringLiteral("/tmp/2.srt")}, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.paths.join(u',').toStdString());
        backend()->calls.clear();
        // Without hiding the last toast, the third case, which expects none, would still see the
        // second one's text.
        SnackBarHost::of(&m_window)->hideCurrentSnackBar();
        state()->dropFiles(c.paths);
        EXPECT_EQ(backend()->calls, c.subtitleCall.isEmpty() ? QStringList() : QStringList{c.subtitleCall});
        EXPECT_EQ(toastText(), c.toast);
    }
}

TEST_F(PlayerScreenTest, ClosingQuitsStreamModeTwiceClearsTheCacheAndReleasesTheFlags)
{
    awaitTask(Settings::preferences().setBool(QStringLiteral("auto_clear_player_cache_key"), true));
    awaitTask(Settings::wakelockEnabled(false));
    awaitTask(Settings::allowBackgroundDownload(true));
    open(localVideos(1), 0);
    // Recording begins after the player is open, so its request for the stream address is not in
    // the list. The comparison then covers the exact calls of closing and their order, the cache
    // being cleared after both quits.
    morvex_test_record_calls(true);
    takeEngineCalls();
    m_router->pop();
    settle();
    EXPECT_EQ(
        engineFns(),
        (QStringList{QStringLiteral("zelt_session_quit_stream_mode"), QStringLiteral("zelt_session_quit_stream_mode"),
                     QStringLiteral("zelt_session_clear_stream_cache")}));
    EXPECT_FALSE(PlayerManager::instance().isPlayerActive);
    // Playing turns keep-awake on; with the wakelock setting off it must not outlast the player.
    EXPECT_FALSE(m_awake->enabled());
    // Nobody holds the slot any more: an event changes nothing.
    container().notifier(playerRequestStateProvider).setState(PlayerReqestState{});
    NativeeGlobal::myZeltStreamStatusCallback(2, 7);
    EXPECT_EQ(container().read(playerRequestStateProvider), PlayerReqestState{});
}

TEST_F(PlayerScreenTest, MinimisingPausesAndRestoringDoesNotResume)
{
    open(localVideos(1), 0);
    m_window.showMinimized();
    settle();
    EXPECT_TRUE(backend()->isPaused());
    m_window.showNormal();
    settle();
    EXPECT_TRUE(backend()->isPaused());
}

TEST_F(PlayerScreenTest, ARefusedOpenForgetsTheGrantAndShowsTheLoadingView)
{
    open(localVideos(1), 0);
    // The grant is planted by hand, since a local copy plays without one. Its absence below
    // therefore shows that the failed open removed it, so a later attempt cannot pick it up from
    // the cache.
    CloudFileInfoCache::setUrl(9000, QStringLiteral("srv___tok"));
    backend()->reportFileEnded(true);
    settle();
    EXPECT_EQ(state()->controller(), nullptr);
    EXPECT_FALSE(CloudFileInfoCache::getUrl(9000));
    EXPECT_TRUE(screen->loadingView() && screen->loadingView()->isVisible());
}

// The play list from the service: the first page replaces the list and keeps the playing video.
TEST_F(PlayerScreenTest, TheFirstPageReplacesTheListAndKeepsTheCurrentVideo)
{
    qint64 clipId = 0;
    // The service assigns the ids, so the clip's id is looked up by title. The local copy needs
    // the same id for the player to recognise its video in the page that arrives.
    service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT id FROM dev_files WHERE title = 'sample-clip.mp4'"));
        if (q.next())
            clipId = q.value(0).toLongLong();
    });
    ASSERT_NE(clipId, 0);
    // Played from a local copy of the cloud file, so no grant is needed here.
    auto clip = localVideo(clipId, QStringLiteral("sample-clip.mp4"));
    open({PlayInfo{clip, QString()}}, 0);
    // The list starts with one entry, so a size of 2 means the page has replaced it. The page puts
    // holiday.mkv first, and the index moves from 0 to 1 to stay on the playing clip.
    ASSERT_TRUE(waitUntil([this] { return state()->videos()->items().size() == 2; }));
    EXPECT_EQ(state()->videos()->items().at(0).cloudFile->getFileTitle(), QStringLiteral("holiday.mkv"));
    EXPECT_EQ(state()->index(), 1);
    EXPECT_EQ(playingTitle(), QStringLiteral("sample-clip.mp4"));
    EXPECT_TRUE(PlayerManager::instance().noMore);
    // The next page is empty: no more.
    const PagingResult more = awaitTask(state()->loadMore(clipId, false));
    EXPECT_EQ(more, PagingResult::noMore);
    EXPECT_EQ(state()->videos()->items().size(), 2);
}

// ---- side panels ----------------------------------------------------------------------------

TEST_F(PlayerScreenTest, ThePlayListPanelScrollsToTheCurrentRowAndSwitchesOnATap)
{
    open(localVideos(60), 39);
    PlayerSidePanel *panel = showDesptopPlayerPlayInfoDialog(screen);
    ASSERT_NE(panel, nullptr);
    auto *list = panel->findChild<QListView *>(QStringLiteral("playList"));
    ASSERT_NE(list, nullptr);
    settle();
    // The scroll is due at exactly 300 ms of fake time: nothing at 299, done one millisecond
    // later. The current row lands at the top, so enough rows must follow it for the scroll bar's
    // maximum not to cap the value.
    m_clock.advance(299ms);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    m_clock.advance(1ms);
    EXPECT_EQ(list->verticalScrollBar()->value(), 39 * kPlayListRowHeight);
    // The current row does nothing; another one plays and closes the panel.
    Q_EMIT list->clicked(state()->videos()->index(39));
    settle();
    EXPECT_EQ(openedUrls().size(), 1);
    QPointer<PlayerSidePanel> alive(panel);
    Q_EMIT list->clicked(state()->videos()->index(3));
    settle();
    EXPECT_TRUE(waitUntil([this] { return playingTitle() == QStringLiteral("v3.mp4"); }));
    EXPECT_TRUE(alive.isNull());
}

// The end of a first page that fits a tall panel is in view: the next page loads with no
// scrolling, and so on until a page comes back empty; a short window loads only on scrolling.
TEST_F(PlayerScreenTest, APanelTallerThanItsRowsLoadsTheNextPages)
{
    // Uses the same ids and titles as localVideos(), so page 0 contains the playing video 9000.
    const auto page = [](int first, int n) {
        QList<CloudFileData> out;
        for (int i = first; i < first + n; ++i) {
            CloudFileData d;
            d.fileId = 9000 + i;
            d.title = QStringLiteral("v%1.mp4").arg(i);
            d.type = qint64(FileType::video);
            out.append(d);
        }
        return out;
    };
    for (const bool tall : {true, false}) {
        SCOPED_TRACE(tall);
        // The tall pass ends with noMore set; left that way, the short pass could not start with
        // pages still to load.
        PlayerManager::instance().release();
        auto cache = container().read(cloudFileCacheProvider);
        cache->cleanCache();
        // Pages of 30, 3 and none for the playing video's play list.
        cache->setCloudFileChilds(0, 9000, page(0, 30));
        cache->setCloudFileChilds(1, 9000, page(30, 3));
        cache->setCloudFileChilds(2, 9000, {});
        // The tall window has room for all 30 rows and 200 pixels more, so the end of the first
        // page is in view at once. At 600 high it is not.
        m_window.resize(800, tall ? 30 * kPlayListRowHeight + 200 : 600);
        open(localVideos(1), 0);
        ASSERT_TRUE(waitUntil([this] { return state()->videos()->rowCount() == 30; }));
        ASSERT_FALSE(PlayerManager::instance().noMore);
        PlayerSidePanel *panel = showDesptopPlayerPlayInfoDialog(screen);
        ASSERT_NE(panel, nullptr);
        auto *list = panel->findChild<QListView *>(QStringLiteral("playList"));
        ASSERT_NE(list, nullptr);
        if (tall) {
            // Page 1 brings the list to 33 rows, and the empty page 2 then sets noMore without
            // adding any.
            EXPECT_TRUE(waitUntil([this] { return PlayerManager::instance().noMore; }));
            EXPECT_EQ(state()->videos()->rowCount(), 33);
        } else {
            settle();
            // The count is still 30 before the scroll bar moves, so the rise to 33 comes from
            // reaching the end.
            EXPECT_EQ(state()->videos()->rowCount(), 30);
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            EXPECT_TRUE(waitUntil([this] { return state()->videos()->rowCount() == 33; }));
        }
        panel->close();
        m_router->pop();
        settle();
    }
}

// Each play-list row leads with its file's picture: the thumbnail once loaded, the placeholder of
// an unknown kind for a video without one.
TEST_F(PlayerScreenTest, ThePlayListRowsShowEachVideosPicture)
{
    const QString red = m_files.filePath(QStringLiteral("thumb.png"));
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    ASSERT_TRUE(picture.save(red, "PNG"));
    QList<PlayInfo> infos = localVideos(3);
    // Works on a copy and swaps the pointer, so other holders of the shared file object keep it
    // without a picture.
    CloudFileData withPicture = *std::dynamic_pointer_cast<const CloudFileData>(infos[1].cloudFile);
    withPicture.img = red;
    infos[1].cloudFile = std::make_shared<CloudFileData>(withPicture);
    open(infos, 0);
    PlayerSidePanel *panel = showDesptopPlayerPlayInfoDialog(screen);
    ASSERT_NE(panel, nullptr);
    auto *list = panel->findChild<QListView *>(QStringLiteral("playList"));
    ASSERT_NE(list, nullptr);
    settle();
    auto *images = list->itemDelegate()->findChild<CloudFileImage *>();
    ASSERT_NE(images, nullptr);
    // Samples a point 37 pixels in from the row's left edge at mid-height, where the picture is
    // drawn. Grabbing the viewport also forces a paint, which is what starts the thumbnail's
    // loading.
    const auto pictureAt = [&](int row) {
        const QRect r = list->visualRect(state()->videos()->index(row));
        return list->viewport()->grab().toImage().pixel(r.left() + 12 + 25, r.center().y());
    };
    const auto isRed = [](QRgb c) { return qRed(c) > 230 && qGreen(c) < 30 && qBlue(c) < 30; };
    (void)pictureAt(1); // painted: the thumbnail is asked for
    ASSERT_TRUE(waitUntil([&] { return images->isLoaded(red); }));
    EXPECT_TRUE(isRed(pictureAt(1)));
    // The neighbours must stay without red, which would show if one row's picture were drawn for
    // the others.
    EXPECT_FALSE(isRed(pictureAt(0)));
    EXPECT_FALSE(isRed(pictureAt(2)));
}

TEST_F(PlayerScreenTest, TheMoreSettingsPanelStoresTheLoopModeAndImportsASubtitle)
{
    awaitTask(Settings::playerLoopMode(0));
    open(localVideos(2), 0);
    PlayerSidePanel *panel = showRightDesptopMoreConfigDialog(screen);
    ASSERT_NE(panel, nullptr);
    auto *loop = panel->findChild<QPushButton *>(QStringLiteral("loopMode"));
    EXPECT_EQ(loop->text(), QStringLiteral("顺序播放"));
    loop->click();
    ASSERT_TRUE(waitUntil([] { return openIntPopmenu() != nullptr; }));
    // The second entry is mode 1. It is triggered directly, and the button's text follows once the
    // choice has been stored, hence the wait.
    openIntPopmenu()->actions().at(1)->trigger();
    EXPECT_TRUE(waitUntil([loop] { return loop->text() == QStringLiteral("随机播放"); }));
    EXPECT_EQ(Settings::playerLoopMode(), 1);

    auto picker = std::make_shared<FakeFilePicker>();
    Platform<FilePicker>::set(picker);
    // The first pass uses the panel still open from the loop-mode steps; importing closes it, so
    // the second pass opens a new one. An empty file list stands for a cancelled picker.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        if (!panel)
            panel = showRightDesptopMoreConfigDialog(screen);
        QPointer<PlayerSidePanel> alive(panel);
        picker->files =
            cancel ? QList<PickedFile>() : QList<PickedFile>{{QStringLiteral("/tmp/a b.srt"), QString(), 1}};
        panel->findChild<QPushButton *>(QStringLiteral("subtitleRow"))->click();
        clickDialogButton("action0");
        EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
        if (cancel) {
            // The cancelled pass runs second, on a state that already had "a b.srt" from the
            // first, so a missing name here means it was cleared.
            EXPECT_FALSE(state()->captionFileName.has_value());
        } else {
            EXPECT_EQ(state()->captionFileName, std::optional<QString>(QStringLiteral("a b.srt")));
            EXPECT_TRUE(backend()->calls.contains(QStringLiteral("subtitle /tmp/a b.srt")));
        }
        panel = nullptr;
    }
    // TearDown does not reset this slot, so the test takes its own picker out.
    Platform<FilePicker>::set(nullptr);
}

} // namespace
