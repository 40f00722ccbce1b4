#include "ui/file/cloud_disk_view_model.h"

#include "framework/async.h"
#include "i18n/localization.h"
#include "ui/file/file_view_model.h"
#include "ui/file/paged_list_state.h"

namespace qv {

QCoro::Task<ResponseResult> CloudDiskViewModel::cloudFileOperate(Condition condition, Json data, QList<qint64> fileIds,
                                                                 QString sha1)
{
    Json ids = Json::array();
    for (const qint64 id : std::as_const(fileIds))
        ids.push_back(id);
    Json body{{"fileId", std::move(ids)}, {"sha1", sha1.toStdString()}, {"data", std::move(data)},
              {"condition", int(condition)}, {"other", Json::object()}};
    const CloudDiskService disk = service();
    const QString text = Localization::i18n(FileViewModel::progressText(int(condition)));
    auto reply = co_await request(disk.cloudFileOperate(std::move(body)), text);
    ResponseResult result;
    result.success = reply.isSuccess();
    result.message = reply.msg;
    co_return result;
}

QCoro::Task<ResponseResult> CloudDiskViewModel::createCloudFile(qint64 fileType, qint64 folderId, QString parentFolder,
                                                                QString title)
{
    Json body{{"title", title.toStdString()}, {"fileType", fileType}, {"parentFolder", parentFolder.toStdString()},
              {"folderId", folderId}};
    const CloudDiskService disk = service();
    // The text is shown as it is, without translation.
    auto reply = co_await request(disk.createCloudFile(std::move(body)), QStringLiteral("createing"));
    ResponseResult result;
    result.success = reply.isSuccess();
    result.message = reply.msg;
    if (result.success) {
        auto root = ref().notifierPtr(mianFolderCloudFileProvider);
        spawn(root->refresh());
    }
    co_return result;
}

QCoro::Task<QList<CloudFileData>> CloudDiskViewModel::searchCloudFile(FileType type, qint64 page, qint64 size, Json other,
                                                                     int searchType)
{
    Json body{{"fileType", int(type)}, {"page", page}, {"size", size}, {"condition", 0}, {"searchType", searchType},
              {"other", std::move(other)}};
    const CloudDiskService disk = service();
    auto reply = co_await disk.searchCloudFile(std::move(body));
    if (!reply.isSuccess())
        co_return QList<CloudFileData>();
    co_return reply.pagination.data;
}

} // namespace qv
