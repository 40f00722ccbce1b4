/*
 * Sends every cloud disk request as a JSON POST and names, as the template argument of post, the
 * envelope its reply is read into. The methods are plain functions, not coroutines: each passes
 * its body to post and hands back that task, so nothing here waits or catches, and errors surface
 * where the caller awaits. No body is inspected, so on a path shared by several methods the caller
 * must set an operation that matches the envelope.
 */
#include "services/cloud_disk_service.h"

#include "http/app_http.h"
#include "http/http_client_provider.h"

namespace qv {

// Passes no token, so calls made through this shared instance do not end when a view model cancels
// its own.
const Provider<std::shared_ptr<CloudDiskService>> cloudDiskServiceProvider{
    QStringLiteral("cloudDiskServiceProvider"),
    [](Ref &ref) { return std::make_shared<CloudDiskService>(ref.read(httpClientProvider)); }};

namespace {
QString p(const char *path)
{
    // Each byte becomes one character, so paths must stay within Latin-1; a two-byte UTF-8 letter
    // would come out as two characters.
    return QString::fromLatin1(path);
}
} // namespace

QCoro::Task<BaseRespPage<CloudFileData>> CloudDiskService::getFolderCloudFileChild(Json body) const
{
    return post<BaseRespPage<CloudFileData>>(p("cloudFile/cloudFileFolder/getFolderCloudFileChild"), std::move(body));
}

QCoro::Task<BaseRespPage<CloudFileData>> CloudDiskService::searchCloudFile(Json body) const
{
    return post<BaseRespPage<CloudFileData>>(p("cloudFile/searchCloudFile"), std::move(body));
}

QCoro::Task<BaseResp<CloudFileData>> CloudDiskService::createCloudFile(Json body) const
{
    return post<BaseResp<CloudFileData>>(p("cloudFile/createCloudFile"), std::move(body));
}

QCoro::Task<BaseResp<QString>> CloudDiskService::cloudFileOperate(Json body) const
{
    return post<BaseResp<QString>>(p("cloudFile/cloudFileOperate"), std::move(body));
}

QCoro::Task<BaseResp<DownloadMustParameter>> CloudDiskService::downloadCloudFile(Json body) const
{
    return post<BaseResp<DownloadMustParameter>>(p("cloudFile/downloadCloudFile"), std::move(body));
}

QCoro::Task<BaseResp<qint64>> CloudDiskService::uploadCloudFileRequest(Json body) const
{
    return post<BaseResp<qint64>>(p("cloudFile/uploadCloudFile/uploadCloudFileRequest"), std::move(body));
}

QCoro::Task<BaseResp<QString>> CloudDiskService::uploadCloudFileSuccess(UploadSuccessParameter parameter) const
{
    // The parameter is turned into JSON before post is called, so the running request does not
    // need it any more.
    return post<BaseResp<QString>>(p("cloudFile/uploadCloudFile/uploadCloudFileSuccess"), parameter.toJson());
}

QCoro::Task<BaseResp<QString>> CloudDiskService::getCloudDownloadInfo(Json body) const
{
    return post<BaseResp<QString>>(p("cloudFile/cloudDownload/getFileInfo"), std::move(body));
}

QCoro::Task<BaseResp<QString>> CloudDiskService::cloudDownload(Json body) const
{
    return post<BaseResp<QString>>(p("cloudFile/cloudDownload"), std::move(body));
}

QCoro::Task<BaseResp<QString>> CloudDiskService::cloudDownloadFileOperation(Json body) const
{
    return post<BaseResp<QString>>(p("cloudFile/cloudDownload/operation"), std::move(body));
}

QCoro::Task<BaseRespPage<CloudFileData>> CloudDiskService::getAllCloudDownload(Json body) const
{
    // Shares its path with cloudDownloadFileOperation but expects a page; a text payload would end
    // in EnvelopeError after the service has already handled the request.
    return post<BaseRespPage<CloudFileData>>(p("cloudFile/cloudDownload/operation"), std::move(body));
}

QCoro::Task<BaseResp<ShareCloudFile>> CloudDiskService::shareCloudFile(Json body) const
{
    return post<BaseResp<ShareCloudFile>>(p("cloudFile/shareCloudFile"), std::move(body));
}

QCoro::Task<BaseResp<ShareCloudFile>> CloudDiskService::shareCloudFileOperation(Json body) const
{
    return post<BaseResp<ShareCloudFile>>(p("cloudFile/shareCloudFile/operation"), std::move(body));
}

QCoro::Task<BaseRespList<CloudFileData>> CloudDiskService::getShareCloudFileChilds(Json body) const
{
    // Same path as shareCloudFileOperation and saveShareCloudFile, which read one ShareCloudFile
    // and a text; here the payload must be a list.
    return post<BaseRespList<CloudFileData>>(p("cloudFile/shareCloudFile/operation"), std::move(body));
}

QCoro::Task<BaseResp<QString>> CloudDiskService::saveShareCloudFile(Json body) const
{
    return post<BaseResp<QString>>(p("cloudFile/shareCloudFile/operation"), std::move(body));
}

QCoro::Task<BaseRespPage<ShareCloudFile>> CloudDiskService::searchShareCloudFile(Json body) const
{
    return post<BaseRespPage<ShareCloudFile>>(p("cloudFile/searchShareCloudFile"), std::move(body));
}

QCoro::Task<BaseResp<QString>> CloudDiskService::openLogOperation(Json body) const
{
    return post<BaseResp<QString>>(p("cloudFile/openLogOperation"), std::move(body));
}

QCoro::Task<BaseResp<JsonMap>> CloudDiskService::playOpenLog(Json body) const
{
    return post<BaseResp<JsonMap>>(p("cloudFile/openLogOperation"), std::move(body));
}

QCoro::Task<BaseRespList<OpenLog>> CloudDiskService::getOpenLogList(Json body) const
{
    // The list reader of this path: OpenLogManager sends operation 0 here, while its operations 1
    // to 4 go through openLogOperation, which reads a text.
    return post<BaseRespList<OpenLog>>(p("cloudFile/openLogOperation"), std::move(body));
}

} // namespace qv
