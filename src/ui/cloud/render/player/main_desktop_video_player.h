// The video player screen over the whole window: plays one item of its play list at a time
// through the engine's stream mode, pages the list in from the service, moves on at a video's end
// by the loop mode, keeps positions in the play history, asks before playing over a mobile
// connection and takes a dropped ".srt" file as subtitles.
//
//   router->push(u"/desktopPlayer?index=0"_s, QList<PlayInfo>{...});
//
// The screen's logic lives in MainDesktopVideoPlayerState; the controls overlay and the side
// panels find it with MainDesktopVideoPlayerState::of(context).
#pragma once

#include "data/cloud_file_entity.h"
#include "data/open_log.h"
#include "data/play_info.h"
#include "framework/seam.h"
#include "framework/guarded_task.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/base_state_widget.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class VideoBackend;
class VideoView;
class LoadingWidget;
class StreamStatusSlot;
class TimerHandle;
class MainDesktopVideoPlayer;

// The play list in use, for the play-list panel: its videos keyed by file id.
class PlayInfoListModel : public KeyedListModel<PlayInfo, qint64>
{
    Q_OBJECT
public:
    enum Role { FileIdRole = Qt::UserRole + 1 };
    explicit PlayInfoListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;

    QList<PlayInfo> items() const { return rows(); }
    void replace(const QList<PlayInfo> &items) { setList(items); }
    // The videos of a later page; one already in the list stays where it is.
    void append(const QList<PlayInfo> &items) { appendPage(items, false); }
};

enum class PagingResult { success, noMore };

// Makes the player screen's playback core; unwired, the screen plays through libmpv (tests give
// a fake).
inline const Seam<VideoBackend *(QObject *parent)> videoBackendFactorySeam{QStringLiteral("videoBackendFactorySeam")};

class MainDesktopVideoPlayerState : public QObject
{
    Q_OBJECT
public:
    MainDesktopVideoPlayerState(MainDesktopVideoPlayer *screen, QList<PlayInfo> playInfos, int index);
    ~MainDesktopVideoPlayerState() override;

    // The state of the nearest player screen at or above context, or null.
    static MainDesktopVideoPlayerState *of(QWidget *context);

    ProviderContainer &container() const { return *m_container; }
    PlayInfoListModel *videos() { return &m_videos; }
    int index() const { return m_index; }
    int page() const { return m_page; }
    static constexpr int size = 30;
    QString title() const;
    // Null while no video is open (the loading view shows).
    VideoBackend *controller() const { return m_hasController ? m_backend : nullptr; }
    VideoView *videoView() const { return m_view; }
    const std::optional<OpenLog> &openLog() const { return m_openLog; }
    std::optional<QString> captionFileName;

    GuardedTask<> setVideo(int position);
    QCoro::Task<PagingResult> loadMore(qint64 fileId, bool isCloudDownload);
    // A dropped set of local files.
    void dropFiles(const QStringList &paths);
    // The loading view's back arrow.
    GuardedTask<> goBack();
    void close();

    // What the engine's stream-status handler does.
    static void zeltStreamStatusCallback(ProviderContainer &container, int status, int value);

    // Runs start (set-up and the status reset); called by the screen once it is placed.
    void start();
    // Playback stops for a minimised or hidden window and stays paused.
    void windowHidden();

Q_SIGNALS:
    // Something the screen shows changed.
    void changed();
    void closed();

private:
    GuardedTask<> initPlayerConfig();
    GuardedTask<> refresh(qint64 fileId, bool isCloudDownload);
    GuardedTask<> listenerDeviceNetwork();
    QCoro::Task<bool> askMobile();
    void onNetworkChanged();
    void attachListeners();
    void listenerVideoed();
    QCoro::Task<> randomPlay();
    QCoro::Task<> resetLoadVideo();
    void openLogCreaste();
    void updateOpenLog();
    QCoro::Task<QList<CloudFileData>> pageOf(qint64 page, qint64 fileId, bool isCloudDownload);
    void startStep(int generation);
    bool shown() const;
    void dispose();

    QPointer<MainDesktopVideoPlayer> m_screen;
    ProviderContainer *m_container;
    QList<PlayInfo> m_playInfos;
    PlayInfoListModel m_videos;
    PlayInfo m_playInfo;
    int m_index = 0;
    int m_page = 0;
    VideoBackend *m_backend = nullptr;
    VideoView *m_view = nullptr;
    bool m_hasController = false;
    int m_generation = 0;
    std::optional<OpenLog> m_openLog;
    std::unique_ptr<StreamStatusSlot> m_statusSlot;
    std::unique_ptr<TimerHandle> m_statusReset;
    std::unique_ptr<TimerHandle> m_startStep;
    QMetaObject::Connection m_networkSubscription;
    bool m_closing = false;
    bool m_disposed = false;
};

class MainDesktopVideoPlayer : public BaseStateWidget
{
    Q_OBJECT
public:
    MainDesktopVideoPlayer(QList<PlayInfo> playInfos, int index, QWidget *parent = nullptr,
                           ProviderContainer *container = nullptr);
    ~MainDesktopVideoPlayer() override;

    MainDesktopVideoPlayerState *state() const { return m_state; }
    LoadingWidget *loadingView() const { return m_loading; }

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();

    MainDesktopVideoPlayerState *m_state;
    LoadingWidget *m_loading = nullptr;
    QString m_loadingTitle;
    bool m_started = false;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace qv
