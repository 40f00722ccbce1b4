// The file opener as the list screens see it: where a tapped file goes (the video player, the
// audio player, the desktop's default application or the file's operation sheet).
#pragma once

#include "data/cloud_file.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <memory>

class QWidget;

namespace qv {

class OpenCloudFile
{
public:
    virtual ~OpenCloudFile() = default;

    // Dispatches by kind and completes at once; the chosen way is not awaited.
    virtual QCoro::Task<void> openFile(QWidget *context, CloudFileRef file) = 0;
    // The video player over files (in the given order), starting at index.
    virtual QCoro::Task<bool> openVideos(QWidget *context, QList<CloudFileRef> files, int index) = 0;
};

} // namespace qv
