/*
 * Builds one JSON body per disk operation, awaits the service and cuts the reply down to what a
 * caller needs: a ResponseResult, a list of rows or an optional text. Calls made through request()
 * carry a progress text, while the list fetches await the service directly and show none. A
 * refused list fetch comes back as an empty list, so its caller can't tell a refusal from a page
 * without rows. Only the two link calls catch exceptions, and they let a cancellation through to
 * the caller; elsewhere an exception leaves the coroutine as it is.
 */
#include "ui/file/cloud_disk_view_model.h"

#include "download/download_hand_off.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/request_handle.h"
#include "framework/ui/app_utils.h"

#include <QPointer>
#include <QWidget>
#include "i18n/localization.h"
#include "ui/file/file_view_model.h"
#include "ui/file/paged_list_state.h"
#include "ui/permission_utils.h"

namespace qv {

// The integer value of condition serves twice: the service gets it as the operation, and
// FileViewModel::progressText() picks the text shown meanwhile by it.
QCoro::Task<ResponseResult> CloudDiskViewModel::cloudFileOperate(Condition condition, Json data, QList<qint64> fileIds,
                                                                 QString sha1)
{
    Json ids = Json::array();
    for (const qint64 id : std::as_const(fileIds))
        ids.push_back(id);
    Json body{{"fileId", std::move(ids)},
              {"sha1", sha1.toStdString()},
              {"data", std::move(data)},
              {"condition", int(condition)},
              {"other", Json::object()}};
    // The local sits in the coroutine frame, so the service object lives until the reply has
    // arrived.
    const CloudDiskService disk = service();
    const QString text = Localization::i18n(FileViewModel::progressText(int(condition)));
    auto reply = co_await request(disk.cloudFileOperate(std::move(body)), text);
    ResponseResult result;
    // The message is copied for a success as well as for a refusal, so a caller has to go by
    // success and not by whether there is a text.
    result.success = reply.isSuccess();
    result.message = reply.msg;
    co_return result;
}

QCoro::Task<ResponseResult> CloudDiskViewModel::createCloudFile(qint64 fileType, qint64 folderId, QString parentFolder,
                                                                QString title)
{
    Json body{{"title", title.toStdString()},
              {"fileType", fileType},
              {"parentFolder", parentFolder.toStdString()},
              {"folderId", folderId}};
    const CloudDiskService disk = service();
    // The text is shown as it is, without translation.
    auto reply = co_await request(disk.createCloudFile(std::move(body)), QStringLiteral("createing"));
    ResponseResult result;
    result.success = reply.isSuccess();
    result.message = reply.msg;
    // After a refusal the root list stays as it is. The reload is spawned and not awaited, so the
    // caller gets its result without waiting for the list.
    if (result.success) {
        auto root = ref().notifierPtr(mianFolderCloudFileProvider);
        spawn(root->refresh());
    }
    co_return result;
}

QCoro::Task<QList<CloudFileData>> CloudDiskViewModel::searchCloudFile(FileType type, qint64 page, qint64 size,
                                                                      Json other, int searchType)
{
    Json body{{"fileType", int(type)},    {"page", page}, {"size", size}, {"condition", 0}, {"searchType", searchType},
              {"other", std::move(other)}};
    const CloudDiskService disk = service();
    // Awaited without request(), so no progress text is involved; an exception from here reaches
    // the caller, unlike a refusal.
    auto reply = co_await disk.searchCloudFile(std::move(body));
    if (!reply.isSuccess())
        co_return QList<CloudFileData>();
    co_return reply.pagination.data;
}

QCoro::Task<QList<CloudFileData>> CloudDiskViewModel::searchTypeCloudFile(qint64 page)
{
    // This body and that of searchStarCloudFile() differ only in searchType, 8 here and 3 there.
    Json body{{"page", page}, {"size", 30}, {"condition", 0}, {"searchType", 8}};
    const CloudDiskService disk = service();
    auto reply = co_await disk.searchCloudFile(std::move(body));
    co_return reply.isSuccess() ? reply.pagination.data : QList<CloudFileData>();
}

QCoro::Task<QList<CloudFileData>> CloudDiskViewModel::searchStarCloudFile(qint64 page)
{
    Json body{{"searchType", 3}, {"page", page}, {"size", 30}, {"condition", 0}};
    const CloudDiskService disk = service();
    auto reply = co_await disk.searchCloudFile(std::move(body));
    co_return reply.isSuccess() ? reply.pagination.data : QList<CloudFileData>();
}

// Same paging as the two searches above, but through another service call, since the rows are
// ShareCloudFile and not CloudFileData.
QCoro::Task<QList<ShareCloudFile>> CloudDiskViewModel::searchShareCloudFile(qint64 page)
{
    Json body{{"searchType", 0}, {"page", page}, {"size", 30}, {"condition", 0}};
    const CloudDiskService disk = service();
    auto reply = co_await disk.searchShareCloudFile(std::move(body));
    co_return reply.isSuccess() ? reply.pagination.data : QList<ShareCloudFile>();
}

QCoro::Task<ResponseResult> CloudDiskViewModel::getCloudFileCloudFileId(qint64 fileId)
{
    Json body{{"fileId", fileId}, {"other", Json::object()}};
    const CloudDiskService disk = service();
    auto reply =
        co_await request(disk.downloadCloudFile(std::move(body)), Localization::i18n(QStringLiteral("loading")));
    ResponseResult result;
    result.success = reply.isSuccess();
    result.message = reply.msg;
    // Data is taken over whenever the reply has some, whatever success says, and a success without
    // data leaves result.data at its default. Check both before using the grant.
    if (reply.data)
        result.data = *reply.data;
    co_return result;
}

QCoro::Task<std::optional<QString>> CloudDiskViewModel::getCloudDownloadFileInfo(QWidget *context, QString url,
                                                                                 qint64 folderId)
{
    // The widget may be destroyed while the request is under way. The QPointer turns null then,
    // and the toast is skipped instead of reaching a dead widget.
    QPointer<QWidget> screen(context);
    Json body{{"url", url.toStdString()}, {"folderId", folderId}};
    const CloudDiskService disk = service();
    try {
        auto reply = co_await request(disk.getCloudDownloadInfo(std::move(body)),
                                      Localization::i18n(QStringLiteral("createing")));
        LoadingHelper::print(QStringLiteral("getCloudDownloadFileInfo -> ") + reply.msg);
        // On success the reply's data goes out as it is, so the result can be empty here too. A
        // refusal is toasted and then falls through to the nullopt at the end.
        if (reply.isSuccess())
            co_return reply.data;
        if (screen)
            AppUtils::toast(screen, reply.msg);
    } catch (const RequestCancelled &) {
        // Cancellation has its own handler ahead of the general one, so it goes on to the caller
        // and doesn't end as an ordinary empty result.
        throw;
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

// Fills message from one of three sources: the data text after a success, the service's msg after
// a refusal, the exception's text after a failure.
QCoro::Task<ResponseResult> CloudDiskViewModel::cloudDownload(QList<qint64> indexs, qint64 folderId, QString hash,
                                                              QString parentPath)
{
    Json list = Json::array();
    for (const qint64 i : std::as_const(indexs))
        list.push_back(i);
    Json body{{"indexs", std::move(list)},
              {"folderId", folderId},
              {"parentPath", parentPath.toStdString()},
              {"hash", hash.toStdString()}};
    const CloudDiskService disk = service();
    ResponseResult result;
    try {
        auto reply =
            co_await request(disk.cloudDownload(std::move(body)), Localization::i18n(QStringLiteral("createing")));
        result.success = reply.isSuccess();
        if (result.success) {
            // A success without data leaves message empty, so an empty message is no sign of
            // failure.
            if (reply.data)
                result.message = *reply.data;
        } else {
            result.message = reply.msg;
        }
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        // Set again because the exception may come after success was already taken from the reply.
        result.success = false;
        result.message = QString::fromUtf8(e.what());
    }
    co_return result;
}

QCoro::Task<QList<std::shared_ptr<CloudDownloadFile>>>
CloudDiskViewModel::getCloudDownloadFileFolderChilds(qint64 page, qint64 folderId)
{
    // The page, its size and the folder go inside "other" for this call, not at the top level as
    // in the searches above.
    Json body{{"other", Json{{"page", page}, {"size", 30}, {"folderId", folderId}}}, {"operation", 4}};
    const CloudDiskService disk = service();
    auto reply = co_await disk.getAllCloudDownload(std::move(body));
    QList<std::shared_ptr<CloudDownloadFile>> rows;
    if (!reply.isSuccess()) {
        // A refusal is an empty page; its message goes to the log as the other lists' do.
        LoadingHelper::print(
            QStringLiteral("getCloudDownloadFileFolderChilds -> %1 %2").arg(reply.code).arg(reply.msg));
        co_return rows;
    }
    // Each row becomes its own shared CloudDownloadFile, in the order the service sent them.
    for (const CloudFileData &d : std::as_const(reply.pagination.data))
        rows.push_back(std::make_shared<CloudDownloadFile>(d));
    co_return rows;
}

QCoro::Task<> CloudDiskViewModel::addAwiatDownloadTask(QWidget *context, CloudFileRef file, CloudFileRef parent)
{
    // The hand-off outlives screens: only the question needs one.
    const bool stored = co_await PermissionUtils::reqeustStorge(context);
    // Without a folder nothing is queued, and the caller isn't told, as the task has no result.
    if (!stored)
        co_return;
    // From here on context isn't used, so the screen may have closed while the question was open.
    ref().read(downloadHandOffProvider)->addAwiatDownloadTask(std::move(file), std::move(parent));
}

} // namespace qv
