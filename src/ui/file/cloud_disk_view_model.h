// The disk view model: single calls of screens and sheets to the disk service (operations on
// files, new folders, searches). The download hand-off queue joins it with the transfer side.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/state.h"
#include "http/base_resp.h"
#include "services/cloud_disk_service.h"
#include "ui/base/base_view_model.h"
#include "utils/open_cloud_file.h"

#include <QList>

#include <optional>

class QWidget;

#include <memory>

namespace qv {

class CloudDiskViewModel : public BaseViewModel<CloudDiskService>
{
public:
    using BaseViewModel::BaseViewModel;

    // One operation under the overlay; success is code 200, message the service's msg.
    QCoro::Task<ResponseResult> cloudFileOperate(Condition condition, Json data, QList<qint64> fileIds, QString sha1);
    // A new folder (fileType 8); on success the files tab's root list reloads.
    QCoro::Task<ResponseResult> createCloudFile(qint64 fileType, qint64 folderId, QString parentFolder, QString title);
    // One page of a search; empty unless code 200.
    QCoro::Task<QList<CloudFileData>> searchCloudFile(FileType type, qint64 page, qint64 size,
                                                      Json other = Json::object(),
                                                      int searchType = int(SearchType::normal));
    // The server task list, the starred files and the user's share links, 30 a page.
    QCoro::Task<QList<CloudFileData>> searchTypeCloudFile(qint64 page);
    QCoro::Task<QList<CloudFileData>> searchStarCloudFile(qint64 page);
    QCoro::Task<QList<ShareCloudFile>> searchShareCloudFile(qint64 page);
    // The download grant of a file (data: DownloadMustParameter) under the overlay.
    QCoro::Task<ResponseResult> getCloudFileCloudFileId(qint64 fileId);
    // The data text describing a link, or none; a refusal is toasted in context.
    QCoro::Task<std::optional<QString>> getCloudDownloadFileInfo(QWidget *context, QString url, qint64 folderId);
    // Starts a cloud download of the chosen entries; message: the reply's data text (may be absent).
    QCoro::Task<ResponseResult> cloudDownload(QList<qint64> indexs, qint64 folderId, QString hash, QString parentPath);
    // One page of a cloud-download folder's children.
    QCoro::Task<QList<std::shared_ptr<CloudDownloadFile>>> getCloudDownloadFileFolderChilds(qint64 page,
                                                                                            qint64 folderId);
    // Makes sure of a download folder (asking in context when none is stored), then queues file
    // for the download hand-off with the folder it was chosen in (none for root lists).
    QCoro::Task<> addAwiatDownloadTask(QWidget *context, CloudFileRef file, CloudFileRef parent);
};

inline const Provider<std::shared_ptr<CloudDiskViewModel>> cloudDiskViewModelProvider{
    QStringLiteral("cloudDiskViewModelProvider"), [](Ref &ref) { return std::make_shared<CloudDiskViewModel>(ref); }};

} // namespace qv
