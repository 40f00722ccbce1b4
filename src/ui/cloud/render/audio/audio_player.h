// The one audio player of the process: a second, audio-only playback core that repeats its file,
// made on the first read of audioPlayerProvider and kept for the process; every audio page uses it.
#pragma once

#include "data/play_info.h"
#include "framework/state.h"
#include "platform/now_playing.h"
#include "ui/cloud/render/player/mpv_backend.h"

#include <QObject>
#include <QString>

#include <memory>

namespace qv {

class VideoBackend;

struct CloudFileToAudioPlayInfo {
    // The file with its URL text (a finished download's local path).
    static PlayInfo toAudioPlayInfo(CloudFileRef file);
};

enum class AudioProcessingState { idle, loading, buffering, ready, completed };

// What the core's reports add up to: idle without a file, loading until its length is known,
// completed at its end, buffering while it waits for data, else ready.
AudioProcessingState audioProcessingState(const VideoBackend &player);

// Only an existing regular file named by its absolute path may play: any other text (a scheme,
// a relative path) would be taken by the core as an address or a protocol.
bool isPlayableAudioPath(const QString &path);

// The audio core's options: no picture, and the file repeats without end.
MpvBackend::Options audioCoreOptions();

extern const Provider<std::shared_ptr<VideoBackend>> audioPlayerProvider;

// Shows the audio core's file on the desktop's now-playing and carries the desktop's commands
// (play, pause, seek) to the core.
class AudioNowPlaying : public QObject
{
    Q_OBJECT
public:
    AudioNowPlaying(std::shared_ptr<VideoBackend> player, std::shared_ptr<NowPlaying> nowPlaying);
    // The file just given to the core: its identifier as decimal text, its title, and the title
    // again as the album.
    void setTrack(const CloudFile &file);

private:
    void showStatus();
    void showPosition(double seconds);

    std::shared_ptr<VideoBackend> m_player;
    std::shared_ptr<NowPlaying> m_nowPlaying;
    double m_lastPosition = 0;
};

// Made with the audio core, over Platform<NowPlaying>::shared().
extern const Provider<std::shared_ptr<AudioNowPlaying>> audioNowPlayingProvider;

} // namespace qv
