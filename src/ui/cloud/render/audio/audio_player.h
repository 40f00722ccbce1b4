// The one audio player of the process: a second, audio-only playback core that repeats its file,
// made on the first read of audioPlayerProvider and kept for the process; every audio page uses it.
#pragma once

#include "data/play_info.h"
#include "framework/state.h"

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

extern const Provider<std::shared_ptr<VideoBackend>> audioPlayerProvider;

} // namespace qv
