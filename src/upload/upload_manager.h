// Uploads of local files into a cloud folder through the engine. The service grants an upload
// identifier; the record is stored and queued; a 3-second pump hands the oldest queued record to
// the engine while fewer than four run; the 1-second poll passes the engine's reports in; a file
// the engine has uploaded is confirmed to the service and its record removed. Records are found by
// their local path (url), which is also the key of their engine task.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "data/upload_engine_item_info.h"
#include "databases/dao/cloud_file_dao.h"
#include "framework/clock.h"
#include "framework/state.h"
#include "services/cloud_disk_service.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QSet>

#include <deque>
#include <memory>
#include <optional>

namespace qv {

// Where the last upload the service confirmed landed: its cloud folder, and a count that tells
// one landing from the next (two files into one folder are two changes). A page that shows that
// folder loads it again, so the new file appears without leaving and entering.
struct UploadLanding {
    qint64 folderId = -1;
    quint64 count = 0;
    bool operator==(const UploadLanding &) const = default;
    QString toString() const
    {
        return QStringLiteral("UploadLanding(folderId: %1, count: %2)").arg(folderId).arg(count);
    }
};

inline const StateProvider<UploadLanding> uploadLandingProvider{QStringLiteral("uploadLandingProvider"),
                                                                [](Ref &) { return UploadLanding{}; }};

class UploadHelperMixin
{
protected:
    std::deque<std::shared_ptr<UploadCloudFile>> _uploadQueue;
};

class FileUpload : public UploadHelperMixin
{
public:
    static constexpr int kMaxRunning = 4;

    FileUpload(std::shared_ptr<CloudDiskService> service, std::shared_ptr<CloudFileDAO> dao, ProviderContainer &ref);

    int add(std::shared_ptr<UploadCloudFile> record);
    // Starts the 3-second pump (once, at creation).
    void active();
    void start(const UploadCloudFile &record);
    QCoro::Task<void> updateUpload(UploadCloudFile record);
    int updateHasAndSpeed(const UploadCloudFile &record, qint64 percent, qint64 speed);
    QCoro::Task<void> _success(UploadCloudFile record, UploadEngineItemInfo report);
    QCoro::Task<int> success(UploadCloudFile record);
    void error(const UploadCloudFile &record);
    void cancel(const CloudFile &record);
    void remove(const UploadCloudFile &record);
    int resume(const UploadCloudFile &record);
    void cancelAll();

    qint64 runerTaskNumber() const { return _runerTaskNumber; }
    qsizetype queueSize() const { return qsizetype(_uploadQueue.size()); }
    std::optional<qint64> taskOf(const QString &url) const;

private:
    void pump();
    // Each running upload holds one slot, taken when it starts and freed once when it ends.
    void takeSlot(const QString &url);
    void freeSlot(const QString &url);
    QString downloadToken() const;

    std::shared_ptr<CloudFileDAO> m_dao;
    std::shared_ptr<CloudDiskService> m_service;
    ProviderContainer *m_ref;
    QHash<QString, std::optional<qint64>> _taskMap;
    qint64 _runerTaskNumber = 0;
    QSet<QString> m_slots;
    QSet<QString> m_confirming; // uploads whose confirmation is on its way
    std::unique_ptr<TimerHandle> m_timer;
};

class UploadManager
{
public:
    explicit UploadManager(ProviderContainer &ref) : m_ref(&ref) { }

    // context: the calling screen (its toasts); none toasts through the root.
    QCoro::Task<void> createUploadTask(QObject *context, QString localPath, QString fileName, qint64 fileSize,
                                       qint64 folderId, bool isNeedToast = true,
                                       std::optional<QString> parentFolder = std::nullopt);
    QCoro::Task<void> updateTask(QList<UploadCloudFile> records);
    void cancelUpload(const UploadCloudFile &record);
    void deleteTask(const QList<UploadCloudFile> &records);
    int resetUploadTask(const UploadCloudFile &record);
    void cancelAllUpload();

    FileUpload &fileUpload();

private:
    ProviderContainer *m_ref;
    std::unique_ptr<FileUpload> _fileUpload;
    std::optional<CloudDiskService> _service;
};

inline const Provider<std::shared_ptr<UploadManager>> fileUploadManagerProvider{
    QStringLiteral("fileUploadManagerProvider"),
    [](Ref &ref) { return std::make_shared<UploadManager>(ref.container()); }};

} // namespace qv
