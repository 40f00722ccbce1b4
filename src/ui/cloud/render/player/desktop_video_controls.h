// The controls over the video: shown while the pointer moves over the picture and hidden 3 s
// after it stops (at once when it leaves); keys, the wheel and vertical drags seek, pause and set
// the volume; a second release within 400 ms, or F, toggles full screen; the buffering text shows
// the engine's speed. Made by the player screen with its state; full screen makes a second one.
#pragma once

#include "framework/state.h"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QSlider;
class QToolButton;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QVariantAnimation;

namespace qv {

class CircularProgress;
class MainDesktopVideoPlayerState;
class TimerHandle;
class VideoBackend;
class VideoView;

// The engine's stream status while the core buffers; watches the holder on its own.
class PlayerStatusText : public QLabel
{
    Q_OBJECT
public:
    PlayerStatusText(ProviderContainer &container, VideoBackend *player, QWidget *parent = nullptr);
    // The text for a status while buffering ("" when nothing shows).
    static QString textFor(int status, int value);

private:
    void refresh();
    ProviderContainer *m_container;
    QPointer<VideoBackend> m_player;
    ProviderSubscription m_subscription;
};

// The side panels the column's "playList" and "more" buttons open over the player (tests give
// recorders).
extern const Provider<std::function<void(QWidget *context)>> playListPanelSeam;
extern const Provider<std::function<void(QWidget *context)>> moreConfigPanelSeam;

class DesktopVideoControls : public QWidget
{
    Q_OBJECT
public:
    // What a key does; the seek targets are raw (the core stops below 0 at 0).
    enum class KeyAction { none, play, pause, playPause, next, previous, seek, volume, fullScreen, leaveFullScreen };
    struct KeyResult {
        KeyAction action = KeyAction::none;
        double value = 0; // seek target, or the new volume
    };
    static KeyResult keyAction(int key, Qt::KeyboardModifiers modifiers, double position, double volume);
    // Position and duration as shown: "mm:ss" under an hour, "h:mm:ss" from an hour, and the day
    // count in three digits in front past a day ("001 02:03:04").
    static QString positionText(double position, double duration);
    // What the speaker shows: silent at 0, one wave under 50, two from 50.
    enum class VolumeLevel { silent, low, high };
    static VolumeLevel volumeLevel(double volume);
    static QIcon volumeIcon(VolumeLevel level, const QColor &color);

    // container: where the status holder lives when there is no player state (tests).
    DesktopVideoControls(MainDesktopVideoPlayerState *playerState, VideoBackend *player, VideoView *view,
                         bool fullScreen, QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    ~DesktopVideoControls() override;

    bool isMounted() const { return m_mount; }
    bool isShown() const { return m_visible; }
    bool isFullScreenOverlay() const { return m_fullScreen; }
    double volume() const { return m_volume; }
    QWidget *column() const { return m_column; }
    QLabel *titleLabel() const { return m_title; }
    QToolButton *backButton() const { return m_back; }
    QSlider *seekSlider() const { return m_seek; }
    QToolButton *volumeButton() const { return m_volumeButton; }
    // Opens beside the speaker while the pointer is over the two.
    QSlider *volumeSlider() const { return m_volumeSlider; }
    QLabel *positionLabel() const { return m_position; }
    PlayerStatusText *statusText() const { return m_status; }
    CircularProgress *spinner() const { return m_spinner; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onHover();
    void hideControls();
    void startHideTimer();
    void setShown(bool shown);
    void refresh();
    void refreshPosition();
    void setVolume(double v);
    void toggleMute();
    void toggleFullScreen();
    void layoutChildren();
    QToolButton *makeButton(const QString &name, const QString &label, QWidget *parent);

    QPointer<MainDesktopVideoPlayerState> m_playerState;
    ProviderContainer *m_holders = nullptr;
    QPointer<VideoBackend> m_player;
    QPointer<VideoView> m_view;
    bool m_fullScreen;
    bool m_mount = false;
    bool m_visible = false;
    double m_volume = 100;
    double m_mutedVolume = -1; // the volume a mute remembers; -1: none
    qint64 m_lastTap;
    int m_lastDragY = 0;
    int m_wheelRest = 0;
    std::unique_ptr<TimerHandle> m_hideTimer;
    int m_shownPaused = -1; // what the controls show now (-1: nothing yet)
    int m_shownLevel = -1; // the speaker's VolumeLevel shown (-1: none yet)
    bool m_spinnerOn = false;
    bool m_iconsSet = false;

    QWidget *m_layer; // gradient and bars, faded together
    QGraphicsOpacityEffect *m_layerOpacity;
    QPropertyAnimation *m_layerFade;
    QWidget *m_bars;
    QSlider *m_seek;
    QToolButton *m_playPause;
    QWidget *m_volumeGroup;
    QToolButton *m_volumeButton;
    QSlider *m_volumeSlider;
    QLabel *m_position;
    QToolButton *m_fullScreenButton;
    QWidget *m_top;
    QToolButton *m_back = nullptr;
    QLabel *m_title;
    QWidget *m_column = nullptr;
    QGraphicsOpacityEffect *m_columnOpacity = nullptr;
    QPropertyAnimation *m_columnFade = nullptr;
    CircularProgress *m_spinner;
    QVariantAnimation *m_spinnerFade;
    PlayerStatusText *m_status;
};

} // namespace qv
