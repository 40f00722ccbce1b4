// The video player's view model: the address a video plays from (through the engine's stream
// mode, local copy or cloud), the play list's pages, the play history and the selection header's
// play action.
//
//   auto vm = ref.read(playerViewModelProvider);
//   const QString url = co_await vm->getVideoPath(this, file); // throws when the service refuses
#pragma once

#include "data/cloud_file_entity.h"
#include "data/open_log.h"
#include "data/play_info.h"
#include "services/cloud_disk_service.h"
#include "ui/base/base_view_model.h"

#include <QList>

#include <optional>
#include <stdexcept>

class QWidget;

namespace qv {

// The service refused the stream grant of a file (its message was toasted already).
class VideoPathError : public std::runtime_error
{
public:
    VideoPathError() : std::runtime_error("cloudfile paramter is error") { }
};

class PlayerViewModel : public BaseViewModel<CloudDiskService>
{
public:
    using BaseViewModel::BaseViewModel;

    QCoro::Task<QString> getVideoPath(QWidget *context, CloudFileRef file);
    // The file's URL, else the download folder joined with the title as one path component.
    QString getFilePath(const CloudFile &file) const;
    // The transfer table's row under the file id, else under its hash (older clients).
    std::optional<CloudFileData> getLocalCloudFile(const CloudFile &file) const;
    // One play-list page; empty unless code 200. A request without reply throws.
    QCoro::Task<QList<CloudFileData>> loadVideoChilds(qint64 fileId, bool isCloudDownload, qint64 page);

    // Handed to the history manager, not waited for.
    void addVideoOpenLog(OpenLog record);
    void updateOpenLog(qint64 position, qint64 length, OpenLog record);
    // The record stored for the file: records are kept under the compatible id (ovid).
    std::optional<OpenLog> findVideoHistoryLog(const CloudFile &file) const;

    QCoro::Task<void> enterPlayerModel();
    QCoro::Task<void> exitFullPlayer();

    // The selection header's play: the videos among files, in order, from the first.
    QCoro::Task<void> playCloudFile(QWidget *context, QList<CloudFileRef> files);
    // The play list of playCloudFile: the videos among files.
    static QList<PlayInfo> videoPlayInfos(const QList<CloudFileRef> &files);
};

extern const Provider<std::shared_ptr<PlayerViewModel>> playerViewModelProvider;

} // namespace qv
