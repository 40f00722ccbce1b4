// The file opener: a tapped file goes to the video player, the audio player, the desktop's
// default application (a finished local copy) or the file's operation sheet.
//
//   auto opener = ref.read(openCloudFileExecutorProvider);
//   co_await opener->openFile(this, file);
//
// Every call reads the transfer table and the setting afresh; the opener keeps no state.
#pragma once

#include "data/cloud_file_entity.h"
#include "data/cloud_file_wrappers.h"
#include "data/play_info.h"
#include "framework/seam.h"
#include "framework/state.h"
#include "utils/open_cloud_file.h"

#include <QList>

#include <functional>
#include <optional>

class QWidget;

namespace qv {

// The audio player screen belongs to the players' area (wired in app_wiring.cpp); unwired, no
// audio opens.
inline const Seam<QWidget *(QList<PlayInfo> playInfos, int index)> audioPlayerFactorySeam{
    QStringLiteral("audioPlayerFactorySeam")};
// The sheet a file that cannot open here gets: the file operation sheet with every default row
// (tests give a recorder).
extern const Provider<std::function<void(QWidget *context, CloudFileRef file)>> fileOperationSheetSeam;

class OpenCloudFileExecutor : public OpenCloudFile
{
public:
    explicit OpenCloudFileExecutor(ProviderContainer &container) : m_container(&container) { }

    QCoro::Task<void> openFile(QWidget *context, CloudFileRef file) override;
    QCoro::Task<bool> openVideos(QWidget *context, QList<CloudFileRef> files, int index) override;

    QCoro::Task<bool> openVideo(QWidget *context, CloudFileRef file);
    QCoro::Task<bool> openAudio(QWidget *context, CloudFileRef file);
    QCoro::Task<bool> openOther(QWidget *context, CloudFileRef file);

    // The transfer table's row of the file, or nothing.
    std::optional<CloudFileData> getLocalCloudFile(const CloudFile &file) const;
    // The local path of a finished download whose file exists, or nothing.
    static std::optional<QString> getLocalFile(const DownloadCloudFile &record);
    // Opens a finished local copy with the desktop; true when there was one, whatever came of it.
    QCoro::Task<bool> _defaultHandlerFuncation(QWidget *context, CloudFileRef file);
    void showDownloadAffirmDialog(QWidget *context, CloudFileRef file);

private:
    void pushPlayer(QList<PlayInfo> playInfos, int index);

    ProviderContainer *m_container;
};

extern const Provider<std::shared_ptr<OpenCloudFile>> openCloudFileExecutorProvider;

} // namespace qv
