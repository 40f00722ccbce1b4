// The audio player page: a finished local audio download plays on repeat through the process's
// one audio player, with 15-second skips, a seek bar with the remaining time, and the play list
// on a second tab.
//
//   NavigationExt::to(context, new MainAudioPlayerPage({CloudFileToAudioPlayInfo::toAudioPlayInfo(file)}, 0));
#pragma once

#include "data/play_info.h"
#include "framework/ui/base_state_widget.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSlider;
class QLabel;
class QToolButton;
class QStackedWidget;
class QListWidget;

namespace qv {

class VideoBackend;

// The remaining time as the page shows it: "03:25" under an hour, "1:02:03" from an hour on.
QString remainingText(std::chrono::milliseconds remaining);

// Two sliders on top of each other: the buffered part below, the position above. Dragging moves
// only the drawn position; the release reports the value once, in whole milliseconds.
class SeekBar : public QWidget
{
    Q_OBJECT
public:
    explicit SeekBar(QWidget *parent = nullptr);
    // All in milliseconds.
    void setValues(qint64 duration, qint64 position, qint64 buffered);
    std::function<void(std::chrono::milliseconds)> onChangeEnd;

    QSlider *positionSlider() const { return m_position; }
    QSlider *bufferedSlider() const { return m_buffered; }
    QLabel *remainingLabel() const { return m_remaining; }
    std::optional<double> dragValue() const { return m_drag; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPosition();

    QSlider *m_buffered;
    QSlider *m_position;
    QLabel *m_remaining;
    qint64 m_duration = 0;
    qint64 m_positionMs = 0;
    std::optional<double> m_drag;
};

// The player tab.
class AudioPlayerBody : public QWidget
{
    Q_OBJECT
public:
    explicit AudioPlayerBody(std::shared_ptr<VideoBackend> player, QWidget *parent = nullptr);

    SeekBar *seekBar() const { return m_seek; }
    QToolButton *middleButton() const { return m_middle; }
    QWidget *spinner() const { return m_spinner; }
    void skip(double seconds);

private:
    void showState();

    std::shared_ptr<VideoBackend> m_player;
    SeekBar *m_seek;
    QToolButton *m_back;
    QToolButton *m_middle;
    QToolButton *m_forward;
    QWidget *m_spinner;
};

// The play-list tab: one row per item, the current one marked.
class AduioListBody : public QWidget
{
    Q_OBJECT
public:
    AduioListBody(const QList<PlayInfo> &playInfos, int current, QWidget *parent = nullptr);
    QListWidget *list() const { return m_list; }

private:
    QListWidget *m_list;
};

class MainAudioPlayerPage : public BaseStateWidget
{
    Q_OBJECT
public:
    MainAudioPlayerPage(QList<PlayInfo> playInfos, int index, QWidget *parent = nullptr,
                        ProviderContainer *container = nullptr);
    ~MainAudioPlayerPage() override;

    int currentIndex() const { return m_currentIndex; }
    bool started() const { return !m_players.isEmpty(); }
    QStackedWidget *tabs() const { return m_tabs; }
    AudioPlayerBody *playerBody() const { return m_body; }

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    void startStep();

    QList<PlayInfo> m_playInfos;
    QList<std::shared_ptr<VideoBackend>> m_players;
    int m_currentIndex = 0;
    QStackedWidget *m_tabs = nullptr;
    AudioPlayerBody *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace qv
