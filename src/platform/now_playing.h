// What the desktop shows of the audio playing now, and the commands it sends back (media keys,
// the sound menu, the lock screen). On Linux this is the MPRIS interface on the session bus
// (org.mpris.MediaPlayer2.quorvane at /org/mpris/MediaPlayer2); without a session bus nothing
// shows and no command comes.
//
//   auto now = Platform<NowPlaying>::shared();
//   now->setTrack({QStringLiteral("42"), title, title});
//   now->setStatus(NowPlaying::Status::playing);
//   connect(now.get(), &NowPlaying::commanded, ...);
#pragma once

#include "base/platform_slot.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

namespace qv {

class NowPlaying : public QObject
{
    Q_OBJECT
public:
    enum class Status { stopped, playing, paused };
    enum class Command { play, pause, playPause, stop, next, previous };
    struct Track {
        QString id; // decimal text of the file's identifier
        QString title;
        QString album;
    };

    using QObject::QObject;
    ~NowPlaying() override = default;

    // The first track shows the player on the desktop.
    virtual void setTrack(const Track &track) = 0;
    virtual void setStatus(Status status) = 0;
    // jumped: not the steady advance (a seek, or the file starting over).
    virtual void setPosition(double seconds, bool jumped) = 0;
    // 0 while unknown.
    virtual void setLength(double seconds) = 0;

Q_SIGNALS:
    void commanded(qv::NowPlaying::Command command);
    // An absolute position the desktop asked for, already checked against the track's length.
    void seekRequested(double seconds);
};

class MprisNowPlaying : public NowPlaying
{
    Q_OBJECT
public:
    static constexpr const char *kServiceName = "org.mpris.MediaPlayer2.quorvane";
    static constexpr const char *kObjectPath = "/org/mpris/MediaPlayer2";

    explicit MprisNowPlaying(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~MprisNowPlaying() override;

    void setTrack(const Track &track) override;
    void setStatus(Status status) override;
    void setPosition(double seconds, bool jumped) override;
    void setLength(double seconds) override;

    // The bus name taken ("" until the first track, or without a bus).
    QString serviceName() const { return m_service; }

    // What the bus reads (the adaptors' properties) and the commands it calls.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong positionUs() const { return qlonglong(m_position * 1e6); }
    bool hasTrack() const { return !m_track.id.isEmpty(); }
    void seekBy(qlonglong offsetUs);
    void setPositionOf(const QString &trackPath, qlonglong positionUs);
    void command(Command c) { Q_EMIT commanded(c); }

private:
    void registerOnBus();
    QString trackPath() const;
    void propertiesChanged(const QVariantMap &changed);

    QDBusConnection m_bus;
    QObject *m_root = nullptr; // the exported object; its adaptors are its children
    QString m_service;
    Track m_track;
    Status m_status = Status::stopped;
    double m_position = 0;
    double m_length = 0;
};

// Records what it is shown; tests send commands through the signals.
class FakeNowPlaying : public NowPlaying
{
    Q_OBJECT
public:
    using NowPlaying::NowPlaying;
    void setTrack(const Track &t) override { track = t; }
    void setStatus(Status s) override { status = s; }
    void setPosition(double seconds, bool jumped) override
    {
        position = seconds;
        jumps += jumped ? 1 : 0;
    }
    void setLength(double seconds) override { length = seconds; }

    Track track;
    Status status = Status::stopped;
    double position = 0;
    double length = 0;
    int jumps = 0;
};

// The process instance: MPRIS on the session bus unless a test installed another one.
template <> std::shared_ptr<NowPlaying> makeDefaultPlatform<NowPlaying>();

} // namespace qv
