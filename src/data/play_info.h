// One item of a play list, for both players: the file, and for audio the file's URL or local
// path ("" for video items: the video player never reads it).
#pragma once

#include "data/cloud_file.h"

#include <QList>
#include <QString>

namespace qv {

struct PlayInfo {
    CloudFileRef cloudFile;
    QString url;

    bool operator==(const PlayInfo &) const = default;
};

struct CloudFileToPlayInfo {
    static PlayInfo toPlayInfo(CloudFileRef file) { return PlayInfo{std::move(file), QString()}; }
};

struct CloudFileToPlayInfos {
    static QList<PlayInfo> toPlayInfos(const QList<CloudFileRef> &files)
    {
        QList<PlayInfo> out;
        out.reserve(files.size());
        for (const auto &f : files)
            out.append(CloudFileToPlayInfo::toPlayInfo(f));
        return out;
    }
};

} // namespace qv
