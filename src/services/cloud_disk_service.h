// CloudDiskService: the file endpoints under "cloudFile/": listings and searches, file
// operations, download grants, upload registration, cloud download tasks, share links and the
// play history. Several operations share one path and differ in the code in the body and in the
// envelope that reads the reply.
#pragma once

#include "data/cloud_file_entity.h"
#include "data/download_must_parameter.h"
#include "data/open_log.h"
#include "data/share_cloud_file.h"
#include "data/upload/upload_success_parameter.h"
#include "framework/state.h"
#include "services/base_service.h"

#include <memory>

namespace qv {

class CloudDiskService : public BaseService
{
public:
    using BaseService::BaseService;

    // Folders and searches.
    QCoro::Task<BaseRespPage<CloudFileData>> getFolderCloudFileChild(Json body) const;
    QCoro::Task<BaseRespPage<CloudFileData>> searchCloudFile(Json body) const;

    // File operations, downloads and uploads.
    QCoro::Task<BaseResp<CloudFileData>> createCloudFile(Json body) const;
    QCoro::Task<BaseResp<QString>> cloudFileOperate(Json body) const;
    QCoro::Task<BaseResp<DownloadMustParameter>> downloadCloudFile(Json body) const;
    // The payload is the new upload's identifier.
    QCoro::Task<BaseResp<qint64>> uploadCloudFileRequest(Json body) const;
    QCoro::Task<BaseResp<QString>> uploadCloudFileSuccess(UploadSuccessParameter parameter) const;

    // Cloud download tasks. getCloudDownloadInfo answers with the JSON text of a
    // CloudDownloadFileInfo, or a plain message; the caller decodes it.
    QCoro::Task<BaseResp<QString>> getCloudDownloadInfo(Json body) const;
    QCoro::Task<BaseResp<QString>> cloudDownload(Json body) const;
    QCoro::Task<BaseResp<QString>> cloudDownloadFileOperation(Json body) const;
    QCoro::Task<BaseRespPage<CloudFileData>> getAllCloudDownload(Json body) const;

    // Share links.
    QCoro::Task<BaseResp<ShareCloudFile>> shareCloudFile(Json body) const;
    QCoro::Task<BaseResp<ShareCloudFile>> shareCloudFileOperation(Json body) const;
    QCoro::Task<BaseRespList<CloudFileData>> getShareCloudFileChilds(Json body) const;
    QCoro::Task<BaseResp<QString>> saveShareCloudFile(Json body) const;
    QCoro::Task<BaseRespPage<ShareCloudFile>> searchShareCloudFile(Json body) const;

    // Play history.
    QCoro::Task<BaseResp<QString>> openLogOperation(Json body) const;
    // The payload object as it comes.
    QCoro::Task<BaseResp<JsonMap>> playOpenLog(Json body) const;
    QCoro::Task<BaseRespList<OpenLog>> getOpenLogList(Json body) const;
};

} // namespace qv

namespace qv {

// One service kept for the whole process over the shared client, for the holders that call the
// disk outside any view model (the application view model, the upload manager).
extern const Provider<std::shared_ptr<CloudDiskService>> cloudDiskServiceProvider;

} // namespace qv
