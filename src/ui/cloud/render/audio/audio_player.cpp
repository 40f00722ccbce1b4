/*
 * Ties one mpv sound core to the desktop's now-playing entry in both directions. The core's
 * reports reach the entry through showStatus and showPosition, and the entry's commands and seek
 * requests go back as plain calls on the core. The now-playing object reads the same provider as
 * the pages, so both work on one core. A file has to be opened on the core before setTrack is
 * called, because setTrack reads the length and position back from the core.
 */
#include "ui/cloud/render/audio/audio_player.h"

#include "ui/cloud/render/player/mpv_backend.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

PlayInfo CloudFileToAudioPlayInfo::toAudioPlayInfo(CloudFileRef file)
{
    // Read before the braces below, which move the handle out first and would leave nothing to
    // ask.
    const QString url = file ? file->getFileUrl() : QString();
    return PlayInfo{std::move(file), url};
}

// The order of the tests decides: a completed file is reported as completed even while its length
// is 0 or it is buffering, and a missing length counts as loading before buffering is looked at.
AudioProcessingState audioProcessingState(const VideoBackend &player)
{
    if (!player.hasFile())
        return AudioProcessingState::idle;
    if (player.isCompleted())
        return AudioProcessingState::completed;
    if (player.duration() <= 0)
        return AudioProcessingState::loading;
    if (player.isBuffering())
        return AudioProcessingState::buffering;
    return AudioProcessingState::ready;
}

bool isPlayableAudioPath(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

MpvBackend::Options audioCoreOptions()
{
    return {{"vid", "no"}, {"vo", "null"}, {"loop-file", "inf"}};
}

const Provider<std::shared_ptr<VideoBackend>> audioPlayerProvider{
    QStringLiteral("audioPlayerProvider"),
    [](Ref &) -> std::shared_ptr<VideoBackend> { return std::make_shared<MpvBackend>(audioCoreOptions()); }};

AudioNowPlaying::AudioNowPlaying(std::shared_ptr<VideoBackend> player, std::shared_ptr<NowPlaying> nowPlaying)
    : m_player(std::move(player)), m_nowPlaying(std::move(nowPlaying))
{
    VideoBackend *p = m_player.get();
    for (auto sig : {&VideoBackend::pausedChanged, &VideoBackend::completedChanged})
        connect(p, sig, this, &AudioNowPlaying::showStatus);
    connect(p, &VideoBackend::fileEnded, this, &AudioNowPlaying::showStatus);
    connect(p, &VideoBackend::positionChanged, this, &AudioNowPlaying::showPosition);
    connect(p, &VideoBackend::durationChanged, m_nowPlaying.get(), &NowPlaying::setLength);
    connect(m_nowPlaying.get(), &NowPlaying::commanded, this, [this](NowPlaying::Command c) {
        VideoBackend &core = *m_player;
        switch (c) {
        case NowPlaying::Command::play:
            core.play();
            break;
        case NowPlaying::Command::pause:
            core.pause();
            break;
        case NowPlaying::Command::playPause:
            core.isPaused() ? core.play() : core.pause();
            break;
        case NowPlaying::Command::stop:
            // The file stays loaded, so that play starts it again from the beginning.
            core.pause();
            core.seek(0);
            break;
        case NowPlaying::Command::next:
        case NowPlaying::Command::previous:
            break; // one file on repeat
        }
    });
    connect(m_nowPlaying.get(), &NowPlaying::seekRequested, this, [this](double s) { m_player->seek(s); });
}

void AudioNowPlaying::setTrack(const CloudFile &file)
{
    const QString title = file.getFileTitle();
    m_nowPlaying->setTrack({QString::number(file.getFileId()), title, title});
    m_nowPlaying->setLength(m_player->duration());
    // Later reports are compared with this start, not with the last report of the previous track.
    m_lastPosition = m_player->position();
    m_nowPlaying->setPosition(m_lastPosition, false);
    showStatus();
}

void AudioNowPlaying::showStatus()
{
    // Stopped means no file at all; after the stop command the file is still loaded, so it shows
    // as paused.
    const VideoBackend &core = *m_player;
    m_nowPlaying->setStatus(!core.hasFile()       ? NowPlaying::Status::stopped
                                : core.isPaused() ? NowPlaying::Status::paused
                                                  : NowPlaying::Status::playing);
}

void AudioNowPlaying::showPosition(double seconds)
{
    // Reports come several times a second: anything but a short step forward is a jump (a
    // seek, or the file starting over).
    const bool jumped = seconds < m_lastPosition - 0.5 || seconds > m_lastPosition + 1.5;
    // Stored after the comparison, which needs the previous report. After 10 s, a report from 9.5
    // to 11.5 s is ordinary playback, while 9.4 or 12 s is passed on as a jump.
    m_lastPosition = seconds;
    m_nowPlaying->setPosition(seconds, jumped);
    showStatus();
}

const Provider<std::shared_ptr<AudioNowPlaying>> audioNowPlayingProvider{
    QStringLiteral("audioNowPlayingProvider"), [](Ref &ref) -> std::shared_ptr<AudioNowPlaying> {
        return std::make_shared<AudioNowPlaying>(ref.read(audioPlayerProvider), Platform<NowPlaying>::shared());
    }};

} // namespace qv
