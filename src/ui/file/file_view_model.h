// The folder view model: folder pages, the files tab's root entries, the user's two main folders
// and batch operations (move, delete, star, copy...) on a list of files.
//
//   auto vm = ref.read(fileViewModelProvider);
//   const QList<CloudFileRow> rows = co_await vm->loadFolderChild(Settings::fileSort(), folderId, 0, 30);
//   const ResponseResult r = co_await vm->cloudFileOperate(Condition::move, ids, Json{{"folderId", target}});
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

class FileViewModel : public BaseViewModel<CloudDiskService>
{
public:
    using BaseViewModel::BaseViewModel;

    // One page of a folder's children in the server's order for condition (a FileSort index);
    // empty on a code other than 200. No overlay; a request without reply throws.
    QCoro::Task<QList<CloudFileRow>> loadFolderChild(qint64 condition, qint64 folderId, qint64 page, qint64 size);
    // The files tab's root entries (page 0 of 30); empty on a code other than 200.
    QCoro::Task<QList<CloudFileData>> loadMainFolderCloudFile();
    // Finds the main cloud-download and upload folders once (nothing while the first is known).
    QCoro::Task<> loadUserRootFolder();
    // A batch operation under the loading overlay. Deletes first drop the files busy in local
    // transfers. other travels unchanged ("folderId" for move and copy).
    QCoro::Task<ResponseResult> cloudFileOperate(Condition condition, QList<qint64> fileIds, Json other);

    // The overlay text of a condition (before translation).
    static QString progressText(int conditionIndex);
};

inline const Provider<std::shared_ptr<FileViewModel>> fileViewModelProvider{
    QStringLiteral("fileViewModelProvider"), [](Ref &ref) { return std::make_shared<FileViewModel>(ref); }};

} // namespace qv
