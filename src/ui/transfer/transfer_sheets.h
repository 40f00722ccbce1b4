// The bottom sheets of the transfer screens: the add-task sheet ("+"), the operation sheet of a
// transfer-tab row, the sheets of a local download and of a cloud download task, and the sheet of
// a recycle-bin entry.
//
//   const auto deleted = co_await showBottomUploadTaskEntityOperationDialog(this, row, {UploadTaskOperation::delete_},
//   {}); if (deleted && *deleted) ...
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/seam.h"
#include "framework/guarded_task.h"
#include "framework/ui/bottom_sheet.h"
#include "http/base_resp.h"

#include <QList>

#include <functional>
#include <optional>

class QPushButton;

namespace qv {

// A task delete that did not go says so, from a sheet or a task page alike: the network toast
// without a reply (nullopt), else the service's words or, when it gave none, the generic failure.
void toastDeleteFailure(QWidget *context, const std::optional<ResponseResult> &refusal);

class _BottomAddTaskDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    _BottomAddTaskDialog(CloudFileRow folder, bool isShowCreateFolder);

    QCoro::Task<> localUpload();
    GuardedTask<> cloudDownload();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    CloudFileRow m_folder;
    bool m_isShowCreateFolder;
};

// newFolder, or none.
QCoro::Task<std::optional<AddTaskDialogAction>> showBottomAddTaskDialog(QWidget *context, CloudFileRow folder,
                                                                        bool isShowCreateFolder = false);

// Opens the sheet with no folder and no new-folder entry, not waiting for it (the "+" buttons).
void openBottomAddTaskDialog(QWidget *context);

// The main upload or cloud-download folder; when none is known yet the root folders are loaded
// first. None (and a toast in context) when there is still none.
QCoro::Task<FolderHandle> requireMainFolder(QWidget *context, bool upload);

// The centred question before a delete: none when cancelled, else the switch's state (without a
// switch label: defaultOn).
QCoro::Task<std::optional<bool>> askDelete(QWidget *context, QString switchLabel, QString title, bool defaultOn);

// Whether an upload or download may start on this connection: on a mobile link without the
// stored consent the question is asked (OK stores it).
QCoro::Task<bool> askMobileNetwork(QWidget *context);

// The share sheet of an upload task's "分享" (the share area serves it); unwired, the sheet shows no
// share entry.
inline const Seam<void(QWidget *context, CloudFileRow row)> uploadTaskShareSheetSeam{
    QStringLiteral("uploadTaskShareSheetSeam")};

class _ShowBottomUploadTaskEntityOperationDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    _ShowBottomUploadTaskEntityOperationDialog(CloudFileRow row, QList<UploadTaskOperation> operations,
                                               CloudFileRow parent, bool isNeedShare);

    // The entries shown, in order (object names: share, download, retry, star, delete).
    QStringList entries() const;
    // The number of sheet rows the height counts (before the 80 of the header).
    int estimatedRows() const;

    void share();
    void download();
    QCoro::Task<> retry();
    QCoro::Task<> star();
    QCoro::Task<> deleteRow();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    bool showsShare() const;
    bool isCloudTask() const;

    CloudFileRow m_row;
    QList<UploadTaskOperation> m_operations;
    CloudFileRow m_parent;
    bool m_isNeedShare;
};

// True when a deletion the user confirmed succeeded on the service; false after a download, a
// star change or a refused deletion; none otherwise.
QCoro::Task<std::optional<bool>> showBottomUploadTaskEntityOperationDialog(QWidget *context, CloudFileRow row,
                                                                           QList<UploadTaskOperation> operations,
                                                                           CloudFileRow parent,
                                                                           bool isNeedShare = true);

class _ShowBottomDownloadOperationDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomDownloadOperationDialog(DownloadCloudFile file);

    QCoro::Task<> toggle();
    QCoro::Task<> deleteRecord();
    void openFolder();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    DownloadCloudFile m_file;
};

QCoro::Task<> showBottomDownloadOperationDialog(QWidget *context, DownloadCloudFile file);

class _ShowBottomCloudDownloadyOperationDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomCloudDownloadyOperationDialog(CloudDownloadFile file);

    QCoro::Task<> retry();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    CloudDownloadFile m_file;
};

// True when "delete" was chosen (the opener deletes), false after a retry, none when dismissed.
QCoro::Task<std::optional<bool>> showBottomCloudDownloadOperationDialog(QWidget *context, CloudDownloadFile file);

class _ShowBottomDirtyTaskEntityOperationDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomDirtyTaskEntityOperationDialog(CloudFileRow file);

    // Restore or delete at once (no question); a refused or unanswered request leaves the sheet
    // open without a message.
    QCoro::Task<> restore();
    QCoro::Task<> deleteEntry();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    CloudFileRow m_file;
};

// True after a restore or a delete succeeded, none otherwise.
QCoro::Task<std::optional<bool>> showBottomDirtyTaskEntityOperationDialog(QWidget *context, CloudFileRow file);

} // namespace qv
