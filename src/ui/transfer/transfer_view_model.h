// The transfer view model: the one door through which transfer screens act on transfers, and the
// 1-second refresh of the transfer lists. It restores downloads and uploads after a start
// (initDownload, initUpload), publishes the lists and counts of cloud_file_provider, asks the
// engine for each running transfer's progress, keeps the machine awake while transfers exist
// (under the keep-awake setting) and, while the transfer tab is shown, asks the service every 11
// ticks to refresh unfinished cloud download tasks.
//
// The rail's 1-second timer drives the refresh through TransferTick below.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "data/share_cloud_file.h"
#include "data/user.h"
#include "databases/dao/cloud_file_dao.h"
#include "framework/clock.h"
#include "http/base_resp.h"
#include "services/cloud_disk_service.h"
#include "ui/base/base_view_model.h"

#include <QStringList>

#include <stdexcept>

namespace qv {

// A refusal of a transfer operation; its text is the reason as the callers match it.
class TransferError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TransferViewModel : public BaseViewModel<CloudDiskService>
{
public:
    explicit TransferViewModel(Ref &ref);

    // After a start: unfinished downloads are queued again on Wi-Fi, paused and remembered on a
    // mobile link that may not be used; unfinished uploads of the user are shown failed.
    void initDownload();
    void initUpload();

    // One tick of each side for the signed-in user.
    QCoro::Task<void> uplateDownload(User user);
    QCoro::Task<void> updateUpload(User user);
    void _updateCloudFileFolderParameter(const QList<DownloadCloudFile> &records);
    void _updateCloudDownload();

    // Downloads.
    void pauseDownloadEntity(const QList<DownloadCloudFile> &records);
    void resumeDownloadEntity(const QList<DownloadCloudFile> &records);
    void deleteDownloadEntity(const QList<DownloadCloudFile> &records, bool deleteLocalFile);
    // The same as a deletion the user watches: under the loading overlay with "deleteing".
    QCoro::Task<void> deleteDownloadEntityLoading(QList<DownloadCloudFile> records, bool deleteLocalFile);
    // all: every download record of the device ("清空当前设备所有下载任务"); otherwise the
    // signed-in user's queued, running and failed ones.
    QCoro::Task<void> clearAllDownloadTask(bool deleteLocalFile, bool all);

    // Uploads (the signed-in user's).
    void clearUploadTask();
    // Throws TransferError "upload entity is normal status" or " entity not cant is null".
    void deleteUploadEntity(const CloudFile &record);
    void resetUpload(const CloudFileData &record);

    // Service-side transfer records and cloud download tasks.
    QCoro::Task<ResponseResult> deleteUploadTasks(QStringList uploadIds, Json other = Json::object());
    QCoro::Task<ResponseResult> cloudDownloadOperation(QStringList fids, int operation, Json fileIds = Json::array(),
                                                       Json other = Json::object());
    QCoro::Task<void> clearCloudDownloadFile(QList<CloudDownloadFile> tasks, Json other);
    QCoro::Task<void> setLoadClodDownload();

    // Received shares.
    QCoro::Task<ResponseResult> saveShareFileChilds(qint64 folderId, ShareCloudFile share, QList<qint64> items);
    QCoro::Task<QList<CloudFileData>> getShareCloudFileChilds(QString link, Json other);

    // What log-out does to transfers: cancel the uploads, stop the downloads and empty the
    // download queue, so nothing of the signed-out account starts afterwards.
    void exitAccount();

    bool transferPageVisible = false;
    qint64 lastDownloadCount() const { return _lastDownloadCount; }

private:
    std::optional<QString> signedInUid() const;

    std::shared_ptr<CloudFileDAO> m_dao;
    qint64 _lastDownloadCount = 0;
    qint64 _cloudDownloadTick = 0;
};

inline const Provider<std::shared_ptr<TransferViewModel>> transferViewModelProvider{
    QStringLiteral("transferViewModelProvider"), [](Ref &ref) { return std::make_shared<TransferViewModel>(ref); }};

// The rail's 1-second timer of the transfers: while a user is signed in, each tick starts the
// download refresh unless the download tab is in multi-selection, then the upload refresh unless
// the transfer tab is, waiting for neither. The home rail makes one when it is first shown and
// keeps it while it lives.
class TransferTick
{
public:
    explicit TransferTick(ProviderContainer &ref);
    // One tick now (the timer's work).
    void tick();

    // The tabs' multi-selection flags (downloadPageIsMultipleSelection and
    // uploadPageIsMultipleSelection, declared with the tabs); none reads as false.
    std::function<bool()> downloadPageIsMultipleSelection;
    std::function<bool()> uploadPageIsMultipleSelection;

private:
    ProviderContainer *m_ref;
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace qv
