// What the video player screen drives: one playback core per screen. The screen switches videos
// by awaiting stop(), quitting the engine's stream mode, then open(); the backend reports where
// playback stands through the signals below, always on the UI loop.
#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace qv {

class VideoBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoBackend() override = default;

    // Replaces whatever plays with url, starting at startSeconds (0: from the start).
    virtual void open(const QString &url, double startSeconds = 0) = 0;
    // Ends the current file; completes once the core has closed it (at once when none is open).
    virtual QCoro::Task<> stop() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Absolute; a time below 0 goes to 0.
    virtual void seek(double seconds) = 0;
    // 0..100.
    virtual void setVolume(double volume) = 0;
    // The subtitle track of the current file, read from a local file.
    virtual void setSubtitleFile(const QString &path) = 0;
    // The title the core gives its media (the desktop's now-playing text), instead of the file name.
    virtual void setMediaTitle(const QString &title) { Q_UNUSED(title); }

    double position() const { return m_position; }
    double duration() const { return m_duration; }
    // How far the demuxer has read ahead, in seconds of the file.
    double bufferedEnd() const { return m_bufferedEnd; }
    bool isBuffering() const { return m_buffering; }
    bool isCompleted() const { return m_completed; }
    bool isPaused() const { return m_paused; }
    bool hasFile() const { return m_hasFile; }
    QString subtitleText() const { return m_subtitleText; }

Q_SIGNALS:
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void bufferedEndChanged(double seconds);
    void bufferingChanged(bool buffering);
    void completedChanged(bool completed);
    void pausedChanged(bool paused);
    void subtitleTextChanged(const QString &text);
    // The current file ended (stopped, replaced, or failed to open: error is then true).
    void fileEnded(bool error);

protected:
    // Implementations report through these; each signals only a change.
    void setPosition(double v) { update(m_position, v, &VideoBackend::positionChanged); }
    void setDuration(double v) { update(m_duration, v, &VideoBackend::durationChanged); }
    void setBufferedEnd(double v) { update(m_bufferedEnd, v, &VideoBackend::bufferedEndChanged); }
    void setBuffering(bool v) { update(m_buffering, v, &VideoBackend::bufferingChanged); }
    void setCompleted(bool v) { update(m_completed, v, &VideoBackend::completedChanged); }
    void setPaused(bool v) { update(m_paused, v, &VideoBackend::pausedChanged); }
    void setSubtitleText(const QString &v) { update(m_subtitleText, v, &VideoBackend::subtitleTextChanged); }
    void setHasFile(bool v) { m_hasFile = v; }

private:
    template <class T, class Sig> void update(T &field, const T &value, Sig sig)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*sig)(value);
    }

    double m_position = 0;
    double m_duration = 0;
    double m_bufferedEnd = 0;
    bool m_buffering = false;
    bool m_completed = false;
    bool m_paused = false;
    bool m_hasFile = false;
    QString m_subtitleText;
};

} // namespace qv
