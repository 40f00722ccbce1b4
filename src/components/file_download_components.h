// The download driver: the queue of records waiting for the engine, the 2-second pump that starts
// them (last queued first, one a tick, at most Settings::simultaneousMaxDownload counted as
// running), the engine calls, and the handling of one record's progress report. Which engine task
// belongs to which record (taskIds, by fileId), the queue and the running count live in memory
// only; after a start TransferViewModel::initDownload queues unfinished records again and the
// engine resumes their partial files from its own index.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "databases/dao/cloud_file_dao.h"
#include "databases/dao/dao_providers.h"
#include "framework/clock.h"
#include "framework/state.h"

#include <QHash>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace qv {

class DownloadAssistMixin
{
};

class FileDownloadComponents : public DownloadAssistMixin
{
public:
    FileDownloadComponents(ProviderContainer &ref, std::shared_ptr<CloudFileDAO> dao);

    // Starts the 2-second pump.
    void initialization();
    // Queues the record (a finished one is ignored); a record in download operation keeps it.
    void addDownload(std::shared_ptr<DownloadCloudFile> record);
    // Starts the record on the engine (or marks a folder downloading). False when the binding or
    // the engine could not start it: the record has failed with the engine's reason (its start
    // refused, failureReason()) or startFailedReason(), and the engine keeps no task for it.
    bool _resume(const CloudFile &record);
    // Takes the record out of the queue, pauses it and stops its engine task.
    void stopTask(const CloudFile &record);
    void clean(const CloudFile &record);
    void deleteQuqueTask(const CloudFile &record);
    // Deletes the record's row, and its engine task (and local file when asked) for a file.
    bool deleteRecord(const CloudFile &record, bool deleteLocalFile);
    void engineDownloadInfoUpdate(const CloudFile &record);
    void success(const CloudFile &record);
    // Pauses every downloading record of the table, whoever it belongs to.
    void stopAllTask();
    // Empties the queue; rows keep their state.
    void clearAllDownloadTask();
    void ondispose();

    // The text a failed download row shows after "失败" for the engine's error code (untranslated;
    // empty when the code says nothing the user can act on). Stored in the row's statusString.
    static QString failureReason(qint64 errorCode);
    // Reasons the application finds itself: in the engine's reports,
    static QString incompleteReason(); // fewer bytes than the file has
    static QString wrongSizeReason(); // more bytes than the file has, or another size announced
    static QString wrongDigestReason(); // other bytes than the file has
    // and when the binding or the engine could not start the download.
    static QString startFailedReason();

    // fileId -> engine download task; an entry set to none counts as no task.
    static QHash<qint64, std::optional<qint64>> &taskIds();

    qsizetype queueSize() const { return qsizetype(_downloadQueue.size()); }
    qint64 runningTaskNumber() const { return _runningTaskNumber; }

private:
    void pump();
    // A finished file with a digest on its record is hashed on a worker before it counts as done.
    static QCoro::Task<> verifyThenFinish(std::shared_ptr<CloudFileDAO> dao, qint64 session, CloudFileData row,
                                          qint64 fsize);
    std::optional<qint64> taskOf(qint64 fileId) const;

    ProviderContainer *m_ref;
    std::shared_ptr<CloudFileDAO> m_dao;
    std::unique_ptr<TimerHandle> _timer;
    // Insertion order; membership by object, so one record may wait twice through two wrappers.
    std::vector<std::shared_ptr<DownloadCloudFile>> _downloadQueue;
    qint64 _runningTaskNumber = 0;
};

// Made at its first read with its pump running; the pump runs until the process ends.
inline const Provider<std::shared_ptr<FileDownloadComponents>> fileDownloadProvider{
    QStringLiteral("fileDownloadProvider"), [](Ref &ref) {
        auto components = std::make_shared<FileDownloadComponents>(ref.container(), ref.read(cloudFileDaoProvider));
        components->initialization();
        std::weak_ptr<FileDownloadComponents> weak = components;
        ref.onDispose([weak] {
            if (auto c = weak.lock())
                c->ondispose();
        });
        return components;
    }};

} // namespace qv
