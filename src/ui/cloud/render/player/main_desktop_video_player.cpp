/*
 * Runs a desktop playback screen: a widget that shows either a loading view or the picture, and a
 * state object that decides what plays. The first show event starts the state, which fills the
 * play list, settles the mobile network question and then calls setVideo; the end of a video leads
 * back there by the loop mode. State changes reach the widget through the changed signal, which
 * rebuilds it from controller() and title(). Calls of setVideo can overlap, so they compare
 * m_generation after waits. The widget's destructor deletes the state, which saves the position
 * before it tears down picture, core and engine session.
 */
#include "ui/cloud/render/player/main_desktop_video_player.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "i18n/localization.h"
#include "platform/connectivity.h"
#include "router/back_hook.h"
#include "router/navigator.h"
#include "services/user_provider.h"
#include "tessik/nativee_global.h"
#include "ui/cloud/render/player/desktop_video_controls.h"
#include "ui/cloud/render/player/mpv_backend.h"
#include "ui/cloud/render/player/mpv_render_widget.h"
#include "ui/cloud/render/player/player_addresses.h"
#include "ui/cloud/render/player/player_view_model.h"
#include "ui/cloud/render/player/video_backend.h"
#include "ui/cloud/render/player/video_view.h"
#include "ui/screen_utils.h"
#include "utils/cloud_file_cache.h"
#include "utils/cloud_file_utils.h"
#include "utils/player_manager.h"
#include "utils/wakelock_utils.h"
#include "widget/placeholder_widgets.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

namespace qv {

Q_LOGGING_CATEGORY(lcPlayer, "qv.player")

namespace {

// Gives 0 while the settings are not initialised, so dispose can ask for the session even when
// start-up did not get that far.
qint64 engineSession()
{
    return Settings::isInitialized() ? Settings::downloadEngineSession() : 0;
}

// Engine calls of the closing path: a missing engine must not stop the rest of it.
void engineCall(const char *what, const std::function<void()> &call)
{
    // Only exceptions derived from std::exception stop here; anything else still travels to the
    // caller.
    try {
        call();
    } catch (const std::exception &e) {
        qCDebug(lcPlayer) << what << e.what();
    }
}

// An entry without a file gives 0. The history record keeps the same kind of id in ovid, which is
// why setVideo can compare the two directly.
qint64 compatibleId(const PlayInfo &info)
{
    return info.cloudFile ? CloudFileUtils::compatible1Below07VersionGetFileId(*info.cloudFile) : 0;
}

} // namespace

// ---- play list ------------------------------------------------------------------------------

PlayInfoListModel::PlayInfoListModel(QObject *parent)
    : KeyedListModel([](const PlayInfo &info) { return info.cloudFile ? info.cloudFile->getFileId() : qint64(0); },
                     parent)
{
}

// Title and file id are answered here and other roles fall through to the base model. A bad index
// or an entry without a file gives an empty variant.
QVariant PlayInfoListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PlayInfo &info = at(index.row());
    if (!info.cloudFile)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return info.cloudFile->getFileTitle();
    case FileIdRole:
        return info.cloudFile->getFileId();
    default:
        return KeyedListModel::data(index, role);
    }
}

// ---- state ----------------------------------------------------------------------------------

MainDesktopVideoPlayerState::MainDesktopVideoPlayerState(MainDesktopVideoPlayer *screen, QList<PlayInfo> playInfos,
                                                         int index)
    : QObject(screen), m_screen(screen), m_container(&screen->container()), m_playInfos(std::move(playInfos)),
      m_index(index)
{
}

MainDesktopVideoPlayerState::~MainDesktopVideoPlayerState()
{
    dispose();
}

// Starts with context itself and climbs the parent chain, so it works for widgets parented
// somewhere below the player and gives null for a widget outside that chain.
MainDesktopVideoPlayerState *MainDesktopVideoPlayerState::of(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *player = qobject_cast<MainDesktopVideoPlayer *>(w))
            return player->state();
    return nullptr;
}

QString MainDesktopVideoPlayerState::title() const
{
    // The model stays empty until initPlayerConfig fills it, so an index that is valid for the
    // caller's list can still be out of range here.
    if (m_index < 0 || m_index >= m_videos.rowCount() || !m_videos.at(m_index).cloudFile)
        return QString();
    return m_videos.at(m_index).cloudFile->getFileTitle();
}

// False from the moment close() begins, even though the widget may live on for a while. Late
// timers and end-of-video signals test this before they act.
bool MainDesktopVideoPlayerState::shown() const
{
    return m_screen && m_screen->mounted() && !m_disposed && !m_closing;
}

void MainDesktopVideoPlayerState::zeltStreamStatusCallback(ProviderContainer &container, int status, int value)
{
    StreamStatusSlot::write(container, status, value);
}

void MainDesktopVideoPlayerState::start()
{
    spawn(initPlayerConfig());
    // The state owns the timer's handle: the timer stops with it.
    m_statusReset = Platform<Clock>::get().singleShot(std::chrono::seconds(1), [this] {
        if (shown())
            m_container->notifier(playerRequestStateProvider).setState(PlayerReqestState{});
    });
}

// The list, page and index must be in place before refresh starts, because refresh reads all
// three. The network check comes last, as it is the step that leads to the first setVideo.
GuardedTask<> MainDesktopVideoPlayerState::initPlayerConfig()
{
    PlayerManager::instance().isPlayerActive = true;
    m_videos.replace(m_playInfos);
    // Pages count from 0 with 30 entries each: 29 entries give page 0, 45 give page 1 and 60 give
    // page 2.
    m_page = int(m_playInfos.size() / size);
    Q_EMIT changed(); // the loading view shows the title from now on
    if (m_index >= 0 && m_index < m_playInfos.size())
        spawn(refresh(compatibleId(m_playInfos.at(m_index)), false));
    co_await WakelockUtils::instance().enable();
    if (m_disposed)
        co_return;
    ProviderContainer *container = m_container;
    engineCall("stream status",
               [&] { m_statusSlot = std::make_unique<StreamStatusSlot>(*container, engineSession()); });
    spawn(listenerDeviceNetwork());
}

// Returns true only after an OK, and stores the permission first, so later checks of the setting
// pass without another question. The dialog cannot be dismissed by clicking beside it.
QCoro::Task<bool> MainDesktopVideoPlayerState::askMobile()
{
    DialogOptions options;
    options.title = Localization::i18n(QStringLiteral("mobileNetword"));
    options.message = Localization::i18n(QStringLiteral("是否允许使用移动网络下载和上传、流量消耗巨大"));
    options.okLabel = Localization::i18n(QStringLiteral("allow"));
    options.cancelLabel = Localization::i18n(QStringLiteral("cancel"));
    options.barrierDismissible = false;
    const OkCancelResult answer = co_await showOkCancelAlertDialog(m_screen, options);
    if (answer != OkCancelResult::ok)
        co_return false;
    co_await Settings::allowMobileNetwork(true);
    co_return true;
}

// Nothing is opened before the question is answered, and a refusal closes the screen. m_index is
// read after the wait, since refresh may have moved it in the meantime.
GuardedTask<> MainDesktopVideoPlayerState::listenerDeviceNetwork()
{
    const bool mobile = Platform<Connectivity>::get().checkConnectivity().contains(ConnectivityResult::mobile);
    if (mobile && !Settings::allowMobileNetwork()) {
        const bool allowed = co_await askMobile();
        if (m_disposed)
            co_return;
        if (!allowed) {
            close();
            co_return;
        }
    }
    spawn(setVideo(m_index));
    // Connected after the first answer, so a network change while that first dialog is open does
    // not bring up a second one.
    m_networkSubscription = connect(&Platform<Connectivity>::get(), &Connectivity::connectivityChanged, this,
                                    &MainDesktopVideoPlayerState::onNetworkChanged);
}

// Acts only when the connection now includes mobile and the permission is missing. Playback is
// paused before the question, so the video does not keep running behind the dialog; a yes stores
// the permission but does not resume playback.
void MainDesktopVideoPlayerState::onNetworkChanged()
{
    if (!Platform<Connectivity>::get().checkConnectivity().contains(ConnectivityResult::mobile)
        || Settings::allowMobileNetwork())
        return;
    if (auto *c = controller())
        c->pause();
    // The state is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with this temporary lambda at the first suspension.
    spawn([](MainDesktopVideoPlayerState *state) -> GuardedTask<> {
        const bool allowed = co_await state->askMobile();
        if (!allowed)
            state->close();
    }(this));
}

// Switches to the entry at position. Below the list it shows a message and resets the index, and
// past the last entry it shows a message and closes the screen; this is how sequential play ends.
GuardedTask<> MainDesktopVideoPlayerState::setVideo(int position)
{
    if (m_disposed)
        co_return;
    if (position < 0) {
        AppUtils::toast(m_screen, QStringLiteral("没有什么可播放的内容了"));
        m_index = 0;
        co_return;
    }
    if (position >= m_videos.rowCount()) {
        AppUtils::toast(m_screen, QStringLiteral("全部集已播放完毕"));
        close();
        co_return;
    }
    captionFileName.reset();
    // Marks this call as the newest. If call 4 is waiting for an address when call 5 starts, call
    // 4 wakes, finds 5 in m_generation and returns without opening its video over the newer one.
    const int generation = ++m_generation;
    if (!ScreenUtils::isRotate(m_screen))
        co_await m_container->read(playerViewModelProvider)->enterPlayerModel();
    if (generation != m_generation)
        co_return;
    // Must run before the backend is stopped and m_hasController is cleared: it reads the position
    // of the video being left and writes it to that video's record.
    updateOpenLog();
    m_index = position;
    m_playInfo = m_videos.at(position);
    if (m_hasController) {
        // Cleared before stop(), so controller() is null, the loading view covers the picture, and
        // a file end caused by stopping is not taken for a playback failure in attachListeners.
        m_hasController = false;
        Q_EMIT changed();
        // MpvBackend finishes this once a running core is idle, so the engine leaves stream mode
        // after the core has ended the old file.
        co_await m_backend->stop();
        if (m_disposed)
            co_return;
        engineCall("quit stream mode", [] { NativeeGlobal::zeltSessionQuitStreamMode(engineSession()); });
    }
    if (generation != m_generation)
        co_return;
    // Backend, view and listeners are made once, with the first video, and reused for later ones.
    // Connecting the listeners outside this block would handle a single end of video several
    // times.
    if (!m_backend) {
        const auto factory = m_container->read(videoBackendFactorySeam);
        m_backend = factory ? factory(this) : new MpvBackend({}, this);
        m_view = new VideoView(m_backend, m_screen);
        m_view->hide();
        // The factory is kept by the view and may run later, so it holds a guarded pointer to the
        // state and not a plain this.
        QPointer<MainDesktopVideoPlayerState> state(this);
        VideoBackend *backend = m_backend;
        m_view->setControlsFactory([state, backend](VideoView *view, bool fullScreen) -> QWidget * {
            return new DesktopVideoControls(state, backend, view, fullScreen, view);
        });
        attachListeners();
        // The picture stands under the loading view from now on: the core opens a video only
        // once the picture's render context exists, or its output fails and the file with it.
        m_view->show();
        m_view->lower();
        if (MpvRenderWidget *surface = m_view->surface(); surface && !surface->hasRenderContext()) {
            auto ready = qCoro(surface, &MpvRenderWidget::renderContextReady); // named (GCC 12)
            co_await ready;
            if (m_disposed || generation != m_generation)
                co_return;
        }
    }
    const CloudFileRef file = m_playInfo.cloudFile;
    auto vm = m_container->read(playerViewModelProvider);
    QString url;
    try {
        url = co_await vm->getVideoPath(m_screen, file);
    } catch (const std::exception &e) {
        // The loading view stays with its back arrow.
        qCDebug(lcPlayer) << "no address:" << e.what();
        co_return;
    }
    if (m_disposed || generation != m_generation)
        co_return;
    m_backend->open(url);
    // Set after open(): from here on controller() returns the backend and the next rebuild hides
    // the loading view.
    m_hasController = true;
    // The record in hand is always this video's: its own stored one, or a new one.
    if (m_openLog && m_openLog->ovid != compatibleId(m_playInfo))
        m_openLog.reset();
    // Replaying the same video keeps the record in hand. A different one is looked up in the
    // history first, and a new record is made only when nothing is found.
    if (!m_openLog)
        m_openLog = vm->findVideoHistoryLog(*file);
    if (!m_openLog)
        openLogCreaste();
    Q_EMIT changed();
    // The state owns the timer's handle: the timer stops with it.
    m_startStep = Platform<Clock>::get().singleShot(std::chrono::milliseconds(500),
                                                    [this, generation] { startStep(generation); });
}

// Runs half a second after open() to resume at the stored position. The generation test drops a
// timer that belongs to a video already replaced.
void MainDesktopVideoPlayerState::startStep(int generation)
{
    if (!shown() || generation != m_generation || !m_hasController)
        return;
    // Lets listenerVideoed react again. Until this point an end-of-video signal is ignored while a
    // switch is under way.
    PlayerManager::instance().isLoadingVideo = false;
    // The core runs with "keep-open", which pauses it at the end of a file, and that pause can
    // carry over to the next one.
    if (m_backend->isPaused())
        m_backend->play();
    // A record found in the history replaces the one in hand, so the seek below uses its position.
    // A newly made record starts at 0.
    if (auto found = m_container->read(playerViewModelProvider)->findVideoHistoryLog(*m_playInfo.cloudFile))
        m_openLog = found;
    if (m_openLog)
        m_backend->seek(double(m_openLog->position));
    Q_EMIT changed();
}

void MainDesktopVideoPlayerState::attachListeners()
{
    // Because of "keep-open", MpvBackend reports a natural end through completedChanged; fileEnded
    // matters here only for errors.
    connect(m_backend, &VideoBackend::completedChanged, this, [this](bool completed) {
        if (completed)
            listenerVideoed();
    });
    connect(m_backend, &VideoBackend::bufferingChanged, this, [this](bool buffering) {
        if (!buffering)
            Q_EMIT changed();
    });
    connect(m_backend, &VideoBackend::fileEnded, this, [this](bool error) {
        if (!error || !m_hasController)
            return;
        // A grant the relay could not open with (expired, signed out) is asked for afresh next time.
        CloudFileInfoCache::remove(compatibleId(m_playInfo));
        // Makes controller() null again, so the rebuild brings back the loading view with its back
        // arrow.
        m_hasController = false;
        Q_EMIT changed();
    });
}

// Chooses what follows a finished video. isLoadingVideo is raised here and lowered in startStep,
// so repeated signals for one ending start a single switch.
void MainDesktopVideoPlayerState::listenerVideoed()
{
    if (!shown())
        return;
    PlayerManager &manager = PlayerManager::instance();
    if (manager.isLoadingVideo)
        return;
    manager.isLoadingVideo = true;
    switch (Settings::playerLoopMode()) {
    case 1:
        spawn(randomPlay());
        break;
    case 2:
        spawn(resetLoadVideo());
        break;
    default:
        // From the last entry this passes an index equal to the row count, and setVideo answers
        // that with its message and closes the screen.
        if (m_index < m_videos.rowCount())
            spawn(setVideo(m_index + 1));
        else
            close();
        break;
    }
}

// Picks among entries that are neither current nor already played. With three videos, index 2
// playing and 0 and 1 played, nothing is left: the history is cleared, 0 and 1 become candidates
// again, and 2 is noted as played.
QCoro::Task<> MainDesktopVideoPlayerState::randomPlay()
{
    PlayerManager &manager = PlayerManager::instance();
    const int count = m_videos.rowCount();
    QList<int> candidates;
    for (int i = 0; i < count; ++i)
        if (i != m_index && !manager.playedIndices.contains(i))
            candidates.append(i);
    if (candidates.isEmpty()) {
        manager.playedIndices.clear();
        for (int i = 0; i < count; ++i)
            if (i != m_index)
                candidates.append(i);
    }
    // One video has nobody else to go to: it plays again.
    if (candidates.isEmpty()) {
        co_await resetLoadVideo();
        co_return;
    }
    // The upper bound is exclusive, so the result is a valid position; candidates cannot be empty
    // here, as that case has returned above.
    const int next = candidates.at(int(QRandomGenerator::global()->bounded(quint32(candidates.size()))));
    if (manager.playedIndices.size() == count)
        manager.playedIndices.clear();
    // Noted before setVideo, which overwrites m_index with the new position.
    manager.playedIndices.append(m_index);
    co_await setVideo(next);
}

// In loop mode 2 the finished video's record is set to 0 first, so the seek in startStep begins at
// the front and not near the end.
QCoro::Task<> MainDesktopVideoPlayerState::resetLoadVideo()
{
    updateOpenLog();
    co_await setVideo(m_index);
}

// Makes a record for the video in m_playInfo and stores it. The length is whatever duration the
// backend knows this early; updateOpenLog writes it again later.
void MainDesktopVideoPlayerState::openLogCreaste()
{
    const CloudFileRef &file = m_playInfo.cloudFile;
    const qint64 now = Platform<Clock>::get().nowMs();
    OpenLog log;
    log.openLogId = playerIdHash(file->getCreateTime());
    log.title = file->getFileTitle();
    log.createTime = now;
    log.position = 0;
    log.length = qint64(m_backend->duration() * 1000);
    log.fileId = file->getFileId();
    log.fileType = 1;
    log.ovid = CloudFileUtils::compatible1Below07VersionGetFileId(*file);
    log.img = file->getImg();
    if (const auto user = m_container->read(userProvider))
        log.userUid = user->uid;
    log.updateTime = now;
    m_openLog = log;
    m_container->read(playerViewModelProvider)->addVideoOpenLog(log);
}

// Does nothing without an open video, so setVideo and dispose can call it freely. The position is
// in whole seconds, as startStep hands it to seek(), while the length is in milliseconds: 83.7 s
// played of 1500.5 s gives 83 and 1500500.
void MainDesktopVideoPlayerState::updateOpenLog()
{
    if (!m_hasController || !m_openLog || !m_backend)
        return;
    const bool completed = m_backend->isCompleted();
    const qint64 played = qint64(m_backend->position());
    // A finished video is stored 20 seconds before its end, so 1500 becomes 1480 and the next
    // opening shows the last stretch; loop mode 2 stores 0. A clip of 12 seconds gives -8, which
    // MpvBackend::seek raises to 0.
    const qint64 position = completed ? (Settings::playerLoopMode() == 2 ? 0 : played - 20) : played;
    const qint64 length = qint64(m_backend->duration() * 1000);
    m_openLog->position = position;
    m_openLog->length = length;
    m_container->read(playerViewModelProvider)->updateOpenLog(position, length, *m_openLog);
}

// Looks in the cache by page and file id before asking the view model. A failed load throws past
// the store step, so it leaves no entry behind and a retry asks again.
QCoro::Task<QList<CloudFileData>> MainDesktopVideoPlayerState::pageOf(qint64 page, qint64 fileId, bool isCloudDownload)
{
    auto cache = m_container->read(cloudFileCacheProvider);
    if (auto cached = cache->getCloudFileChilds(page, fileId))
        co_return *cached;
    auto vm = m_container->read(playerViewModelProvider);
    QList<CloudFileData> items = co_await vm->loadVideoChilds(fileId, isCloudDownload, page);
    cache->setCloudFileChilds(page, fileId, items);
    co_return items;
}

namespace {

QList<PlayInfo> toPlayInfos(const QList<CloudFileData> &items)
{
    QList<CloudFileRef> files;
    for (const CloudFileData &d : items)
        files.append(std::make_shared<CloudFileData>(d));
    return CloudFileToPlayInfos::toPlayInfos(files);
}

} // namespace

// Brings the list up to date around the current video without interrupting it. A failed or empty
// load leaves the list as it was.
GuardedTask<> MainDesktopVideoPlayerState::refresh(qint64 fileId, bool isCloudDownload)
{
    QList<CloudFileData> items;
    try {
        items = co_await pageOf(m_page, fileId, isCloudDownload);
    } catch (const std::exception &e) {
        qCDebug(lcPlayer) << "play list:" << e.what();
        co_return;
    }
    if (m_disposed)
        co_return;
    // A page shorter than 30 entries is taken as the last one.
    if (items.size() < size)
        PlayerManager::instance().noMore = true;
    if (items.isEmpty())
        co_return;
    const QList<PlayInfo> videos = m_videos.items();
    // Copied before the list changes, since m_index may point at a different entry afterwards.
    const PlayInfo current = videos.value(m_index);
    QList<PlayInfo> infos = toPlayInfos(items);
    // The first page replaces the whole list; a later page adds only entries whose file id is not
    // there yet.
    if (m_page == 0) {
        m_videos.replace(infos);
    } else {
        QSet<qint64> ids;
        for (const PlayInfo &v : videos)
            ids.insert(v.cloudFile->getFileId());
        QList<PlayInfo> added;
        for (const PlayInfo &i : infos)
            if (!ids.contains(i.cloudFile->getFileId()))
                added.append(i);
        m_videos.append(added);
    }
    // The index has to follow the current video to its new row, otherwise "next" would count from
    // the wrong entry. For example, a video that was at 0 and now stands at row 7 sets m_index to
    // 7.
    const qint64 currentId = compatibleId(current);
    int found = -1;
    for (int i = 0; i < m_videos.rowCount(); ++i)
        if (m_videos.at(i).cloudFile->getFileId() == currentId) {
            found = i;
            break;
        }
    if (found >= 0) {
        m_index = found;
    } else {
        // The current video is not in the loaded list, so it is put in front and becomes index 0,
        // with the loaded entries following it.
        QList<PlayInfo> merged{m_playInfos.value(m_index, current)};
        merged.append(m_videos.items());
        m_videos.replace(merged);
        m_index = 0;
    }
}

// The page number is raised before the load and lowered again on failure: from page 1 it asks for
// 2, and an exception returns it to 1 and goes on to the caller. An empty page also raises the
// manager's noMore flag.
QCoro::Task<PagingResult> MainDesktopVideoPlayerState::loadMore(qint64 fileId, bool isCloudDownload)
{
    // Checked by hand: the side panel that asked always gets an answer.
    QPointer<MainDesktopVideoPlayerState> self(this);
    ++m_page;
    QList<CloudFileData> items;
    try {
        items = co_await pageOf(m_page, fileId, isCloudDownload);
    } catch (...) {
        // Not loaded: the next try asks for the same page again.
        if (self)
            --m_page;
        throw;
    }
    if (!self || m_disposed)
        co_return PagingResult::noMore;
    if (items.isEmpty()) {
        PlayerManager::instance().noMore = true;
        co_return PagingResult::noMore;
    }
    m_videos.append(toPlayInfos(items));
    co_return PagingResult::success;
}

// Takes exactly one path and ignores larger sets. The name is the part after the last slash, so
// "/films/a.srt" is tested as "a.srt". Without an open video a subtitle file is ignored without a
// message.
void MainDesktopVideoPlayerState::dropFiles(const QStringList &paths)
{
    if (paths.size() != 1)
        return;
    const QString name = paths.first().section(QLatin1Char('/'), -1);
    if (!name.endsWith(QLatin1String(".srt"))) {
        AppUtils::toast(m_screen, QStringLiteral("is not srt file"));
        return;
    }
    if (auto *c = controller()) {
        c->setSubtitleFile(paths.first());
        AppUtils::toast(m_screen, QStringLiteral("字幕加载成功"));
    }
}

// Leaves the rotated mode first and then checks again, because the screen may have begun closing
// during the wait.
GuardedTask<> MainDesktopVideoPlayerState::goBack()
{
    if (ScreenUtils::isRotate(m_screen))
        co_await m_container->read(playerViewModelProvider)->exitFullPlayer();
    if (shown())
        close();
}

// Works once: m_closing is set before the signal and the pop, so a handler that calls back in
// returns at once.
void MainDesktopVideoPlayerState::close()
{
    if (m_closing || !m_screen)
        return;
    m_closing = true;
    Q_EMIT closed();
    auto *nav = Navigator::of(m_screen);
    // Another route may lie on top, and popping then would remove that one and not this screen.
    if (nav && nav->top() == m_screen)
        nav->pop();
}

void MainDesktopVideoPlayerState::windowHidden()
{
    if (auto *c = controller())
        c->pause();
}

// Undoes what start and setVideo set up; a second call returns at once. The position is saved
// first, while the backend can still report it, and the timers go before the objects they would
// use.
void MainDesktopVideoPlayerState::dispose()
{
    if (m_disposed)
        return;
    updateOpenLog();
    m_disposed = true;
    m_statusReset.reset();
    m_startStep.reset();
    const qint64 session = engineSession();
    engineCall("quit stream mode", [session] { NativeeGlobal::zeltSessionQuitStreamMode(session); });
    // The picture goes before its core (its render context is freed with GL current).
    delete m_view;
    m_view = nullptr;
    delete m_backend;
    m_backend = nullptr;
    // Wrapped like the engine calls around it, so an exception here does not keep the cache, the
    // manager and the wakelock from being released.
    engineCall("stream status", [this] { m_statusSlot.reset(); });
    engineCall("quit stream mode", [session] { NativeeGlobal::zeltSessionQuitStreamMode(session); });
    if (Settings::isInitialized() && Settings::useAutoClearPlayVideoCache())
        engineCall("clear stream cache", [session] { NativeeGlobal::clearStreamCache(session); });
    m_hasController = false;
    PlayerManager::instance().release();
    spawn(WakelockUtils::instance().disable());
    disconnect(m_networkSubscription);
}

// ---- screen ---------------------------------------------------------------------------------

MainDesktopVideoPlayer::MainDesktopVideoPlayer(QList<PlayInfo> playInfos, int index, QWidget *parent,
                                               ProviderContainer *container)
    : BaseStateWidget(parent, container), m_state(new MainDesktopVideoPlayerState(this, std::move(playInfos), index))
{
    setObjectName(QStringLiteral("MainDesktopVideoPlayer"));
    setAccessibleName(Localization::i18n(QStringLiteral("播放器")));
    // Escape belongs to the controls (full screen); the back button and Alt+Left still close.
    setProperty("qvEscapeIsNotBack", true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    connect(m_state, &MainDesktopVideoPlayerState::changed, this, &MainDesktopVideoPlayer::markNeedsBuild);
    // The hook lives as long as the player; it answers without awaiting.
    BackHook::install(this, [this]() -> QCoro::Task<bool> {
        // In full screen a back request only leaves it.
        if (state() && state()->videoView() && state()->videoView()->isFullScreen()) {
            // Answering false keeps the screen in place, so a second back request is needed to
            // close it.
            state()->videoView()->exitFullScreen();
            co_return false;
        }
        // The system back action does not wait for the window mode.
        if (ScreenUtils::isRotate(this))
            spawn(this->container().read(playerViewModelProvider)->exitFullPlayer());
        co_return true;
    });
}

MainDesktopVideoPlayer::~MainDesktopVideoPlayer()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // Removal and disposal run while the widgets still stand.
    delete m_state;
    m_state = nullptr;
}

// The widget may sit in another window by the next show, so the event filter moves along with it.
// Show events repeat, for instance after a hide, and m_started keeps start() from running twice.
void MainDesktopVideoPlayer::showEvent(QShowEvent *event)
{
    BaseStateWidget::showEvent(event);
    if (QWidget *w = window(); w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
    if (!m_started) {
        m_started = true;
        setFocus();
        m_state->start();
    }
}

bool MainDesktopVideoPlayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && m_state) {
        // Minimised or hidden, not a focus change.
        if ((event->type() == QEvent::WindowStateChange && m_watchedWindow->isMinimized())
            || event->type() == QEvent::Hide)
            m_state->windowHidden();
    }
    // The window's events are only observed here; whether they go on is left to the base class.
    return BaseStateWidget::eventFilter(watched, event);
}

// The loading view takes its title when it is made, so a changed title means a new view. The first
// one may have an empty title and is replaced once the list is filled. While a video plays, the
// existing view is just hidden.
void MainDesktopVideoPlayer::buildWidget(BuildContext &, WidgetRef &)
{
    const bool playing = m_state->controller() != nullptr;
    const QString title = m_state->title();
    if (!playing && (!m_loading || m_loadingTitle != title)) {
        delete m_loading;
        QPointer<MainDesktopVideoPlayerState> state(m_state);
        m_loading = new LoadingWidget(
            true, title,
            [state] {
                if (state)
                    spawn(state->goBack());
            },
            this);
        m_loading->setObjectName(QStringLiteral("loadingView"));
        m_loadingTitle = title;
    }
    if (m_loading)
        m_loading->setVisible(!playing);
    place();
}

// There is no layout: both children are stretched over the whole screen by hand, and the loading
// view is raised so that it covers the picture.
void MainDesktopVideoPlayer::place()
{
    if (m_loading) {
        m_loading->setGeometry(rect());
        m_loading->raise();
    }
    if (auto *view = m_state ? m_state->videoView() : nullptr)
        view->setGeometry(rect());
}

void MainDesktopVideoPlayer::resizeEvent(QResizeEvent *event)
{
    BaseStateWidget::resizeEvent(event);
    place();
}

// Accepts any drag that carries URLs; which of them are usable is decided at the drop.
void MainDesktopVideoPlayer::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// All or nothing: one local file together with one web link gives 1 path for 2 URLs, and the whole
// drop is left unaccepted.
void MainDesktopVideoPlayer::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    // Anything but local files (links, remote addresses) is not a subtitle file.
    if (paths.size() != event->mimeData()->urls().size())
        return;
    m_state->dropFiles(paths);
    event->acceptProposedAction();
}

} // namespace qv
