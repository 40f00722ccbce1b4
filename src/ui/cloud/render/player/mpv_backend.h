// The video backend over libmpv: one core per player screen. The core's wakeup callback only
// queues a drain of its events on the UI loop, so every report and signal happens there.
//
// The core runs with the safe options below (no scripts, no config files, no downloader, no
// input bindings, no terminal) and gets every command as an argument list, so a file name or
// address never becomes a command. Its log lines reach the debug console without addresses.
#pragma once

#include <vector>

#include "ui/cloud/render/player/video_backend.h"

#include <QList>
#include <QPair>

#include <atomic>

struct mpv_handle;
struct mpv_event;

namespace qv {

class MpvBackend : public VideoBackend
{
    Q_OBJECT
public:
    using Options = QList<QPair<QByteArray, QByteArray>>;

    // extraOptions come after the safe ones and override them (tests: vo=null, ao=null). By
    // default the core draws only through a render context (MpvRenderWidget).
    explicit MpvBackend(const Options &extraOptions = {}, QObject *parent = nullptr);
    ~MpvBackend() override;

    void open(const QString &url, double startSeconds = 0) override;
    QCoro::Task<> stop() override;
    void play() override;
    void pause() override;
    void seek(double seconds) override;
    void setVolume(double volume) override;
    void setSubtitleFile(const QString &path) override;
    void setMediaTitle(const QString &title) override;

    // The core, for the render context of the view; null when it could not be made.
    mpv_handle *handle() const { return m_mpv; }

    // The text of a log line with every address and stream key taken out.
    static QString redactAddresses(const QString &text);

    // The options every core gets, in order.
    static Options safeOptions();

Q_SIGNALS:
    // After each drain of the core's events.
    void eventsDrained();

private:
    Q_INVOKABLE void drainEvents();
    bool coreIdle() const;
    void becameIdle();
    void handleEvent(const mpv_event &event);
    int command(std::initializer_list<const char *> args);

    // A stop() waiting for the next drain, resumed straight from the drain rather than through a
    // queued signal: two queued deliveries could resume a frame that ended after the first.
    struct DrainWaiter;
    std::vector<DrainWaiter *> m_drainWaiters;

    mpv_handle *m_mpv = nullptr;
    std::atomic<bool> m_drainQueued{false};
    bool m_restarting = false; // a file is opening or seeking until playback restarts
    bool m_pausedForCache = false;
    bool m_starting = false; // asked to load a file that has not started yet
    bool m_fileStarted = false; // between the core's start-file and end-file events
};

} // namespace qv
