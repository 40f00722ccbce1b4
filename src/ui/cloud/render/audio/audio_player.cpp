#include "ui/cloud/render/audio/audio_player.h"

#include "ui/cloud/render/player/mpv_backend.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

PlayInfo CloudFileToAudioPlayInfo::toAudioPlayInfo(CloudFileRef file)
{
    const QString url = file ? file->getFileUrl() : QString();
    return PlayInfo{std::move(file), url};
}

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

const Provider<std::shared_ptr<VideoBackend>> audioPlayerProvider{
    QStringLiteral("audioPlayerProvider"), [](Ref &) -> std::shared_ptr<VideoBackend> {
        // No picture at all; the file repeats without end.
        const MpvBackend::Options options{{"vid", "no"}, {"vo", "null"}, {"loop-file", "inf"}};
        return std::make_shared<MpvBackend>(options);
    }};

} // namespace qv
