// The disk view model: single calls of screens and sheets to the disk service (operations on
// files, new folders, searches). The download hand-off queue joins it with the transfer side.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/state.h"
#include "http/base_resp.h"
#include "services/cloud_disk_service.h"
#include "ui/base/base_view_model.h"

#include <QList>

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
    QCoro::Task<QList<CloudFileData>> searchCloudFile(FileType type, qint64 page, qint64 size, Json other = Json::object(),
                                                      int searchType = int(SearchType::normal));
};

inline const Provider<std::shared_ptr<CloudDiskViewModel>> cloudDiskViewModelProvider{
    QStringLiteral("cloudDiskViewModelProvider"),
    [](Ref &ref) { return std::make_shared<CloudDiskViewModel>(ref); }};

} // namespace qv
