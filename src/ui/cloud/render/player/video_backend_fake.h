// A backend for screen tests: records every call as one line of text and lets the test report
// positions, ends and subtitles as the core would.
#pragma once

#include "ui/cloud/render/player/video_backend.h"

#include <QStringList>

namespace qv {

// Changes its state inside the call itself, with no real playback behind it, so a test can compare
// calls and read position() straight after.
class FakeVideoBackend : public VideoBackend
{
public:
    using VideoBackend::VideoBackend;

    QStringList calls;

    void open(const QString &url, double startSeconds = 0) override
    {
        calls << QStringLiteral("open ") + url + QLatin1Char(' ') + QString::number(startSeconds);
        // Set before the signals below go out, so a slot that asks hasFile() already sees true.
        setHasFile(true);
        setCompleted(false);
        setPosition(startSeconds);
    }
    QCoro::Task<> stop() override
    {
        calls << QStringLiteral("stop");
        // A second stop() is still recorded but emits no further fileEnded; the signal goes out
        // before the task completes.
        if (hasFile()) {
            setHasFile(false);
            Q_EMIT fileEnded(false);
        }
        co_return;
    }
    void play() override
    {
        calls << QStringLiteral("play");
        setPaused(false);
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        setPaused(true);
    }
    void seek(double seconds) override
    {
        // The line keeps the raw argument while the position is clamped: seek(-5) records "seek
        // -5" and lands at 0.
        calls << QStringLiteral("seek ") + QString::number(seconds);
        setPosition(seconds < 0 ? 0 : seconds);
    }
    void setVolume(double volume) override { calls << QStringLiteral("volume ") + QString::number(volume); }
    void setSubtitleFile(const QString &path) override { calls << QStringLiteral("subtitle ") + path; }

    // As the core reports them.
    void reportPosition(double v) { setPosition(v); }
    void reportDuration(double v) { setDuration(v); }
    void reportBufferedEnd(double v) { setBufferedEnd(v); }
    void reportBuffering(bool v) { setBuffering(v); }
    void reportCompleted(bool v) { setCompleted(v); }
    void reportSubtitleText(const QString &v) { setSubtitleText(v); }
    void reportFileEnded(bool error)
    {
        // Emits even when no file is open, unlike stop().
        setHasFile(false);
        Q_EMIT fileEnded(error);
    }
};

} // namespace qv
