#include "components/file_download_components.h"

#include "components/cloud_file_provider.h"
#include "data/download_engine_item_info.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "hash/file_hash.h"
#include "platform/connectivity.h"
#include "tessik/nativee_global.h"

#include <QDebug>

#include <algorithm>

namespace qv {

namespace {

bool isFolderRow(const CloudFileData &row)
{
    return row.type == qint64(FileType::folder);
}

bool onUnallowedMobile()
{
    return Platform<Connectivity>::get().checkConnectivity().contains(ConnectivityResult::mobile)
        && !Settings::allowMobileNetwork();
}

qint64 session()
{
    return Settings::downloadEngineSession();
}

// The engine's error codes (the MORVEX_ERR_* values of its header).
enum EngineError : qint64 {
    errFile = 1,
    errNetwork = 2,
    errRefused = 3,
    errPath = 7,
    errDiskFull = 8,
    errStalled = 9,
    errShort = 10,
    errTooLong = 11,
    errBadSize = 12,
    errBusy = 13,
};

// Fails the row; it shows the reason until it is tried again.
void markFailed(CloudFileDAO &dao, const CloudFileData &row, const QString &reason)
{
    dao.updateStatusString(row.url, reason);
    dao.useFidUpdateFileOperation(row.fileId, FileOperation::fail);
}

// Fails a download whose bytes cannot be right. The engine forgets the task with its partial file
// and any file it finished there meanwhile (only its own: never a file it did not write), so a
// retry starts clean instead of resuming past wrong bytes.
void discardAndFail(CloudFileDAO &dao, qint64 session, const CloudFileData &row, const QString &reason)
{
    qDebug() << "download failed ->" << row.fileId << reason;
    NativeeGlobal::zeltSessionDeleteTask(row.fid, true, session);
    dao.updateDownload(row.copyWith([&](CloudFileData &c) {
        c.has = 0;
        c.speed = 0;
    }));
    markFailed(dao, row, reason);
}

// A finished file's size; a row listed without one learns it.
void writeFinished(CloudFileDAO &dao, const CloudFileData &row, qint64 fsize)
{
    dao.updateDownload(row.copyWith([&](CloudFileData &c) { c.has = fsize; }));
    if (row.length != fsize)
        dao.updateDownloadLength(row.fileId, fsize);
}

// What starting a row on the engine gave: its running task, or why there is none.
struct EngineStart {
    std::optional<qint64> task;
    QString reason;
};

EngineStart startOnEngine(const CloudFileData &row)
{
    qint64 task = 0;
    QString reason = FileDownloadComponents::startFailedReason();
    try {
        // The listing's size bounds what the engine writes (0: it knows none).
        task = NativeeGlobal::zeltSessionCreateTask(row.url, row.fid, session(), row.token,
                                                    std::max<qint64>(0, row.length));
        if (task == 0) {
            // No such file, a path it will not write: nothing would ever report on it.
            qDebug() << "download create task refused ->" << row.fileId;
            return {std::nullopt, reason};
        }
        const int started = NativeeGlobal::zeltSessionStartTask(session(), task);
        if (started == 0)
            return {task, {}};
        qDebug() << "download start refused ->" << row.fileId << started;
        // The engine says why as a negated error code; -1 (it knows no such task) says nothing
        // more, though it reads as the file error's code.
        if (const QString why = FileDownloadComponents::failureReason(-qint64(started)); started < -1 && !why.isEmpty())
            reason = why;
    } catch (const std::exception &e) {
        qDebug() << "download start failed ->" << row.fileId << e.what();
    }
    if (task != 0) {
        // A task that will never run is forgotten there too, not kept for the session's life.
        try {
            NativeeGlobal::zeltSessionDeleteTask(row.fid, false, session());
        } catch (const std::exception &e) {
            qDebug() << "download task not forgotten ->" << row.fileId << e.what();
        }
    }
    return {std::nullopt, reason};
}

} // namespace

QString FileDownloadComponents::failureReason(qint64 errorCode)
{
    switch (errorCode) {
    case errFile:
        return QStringLiteral("无法写入文件");
    case errNetwork:
        return QStringLiteral("网络异常");
    case errRefused:
        return QStringLiteral("服务器拒绝下载");
    case errPath:
        return QStringLiteral("保存位置无效");
    case errDiskFull:
        return QStringLiteral("磁盘空间不足");
    case errStalled:
        return QStringLiteral("下载超时");
    case errShort:
        return incompleteReason();
    case errTooLong:
        return wrongSizeReason();
    case errBadSize:
        return QStringLiteral("服务器返回异常");
    case errBusy:
        return QStringLiteral("同名文件正在下载");
    default:
        return {};
    }
}

QString FileDownloadComponents::incompleteReason()
{
    return QStringLiteral("文件不完整");
}

QString FileDownloadComponents::wrongSizeReason()
{
    return QStringLiteral("文件大小不符");
}

QString FileDownloadComponents::wrongDigestReason()
{
    return QStringLiteral("文件校验失败");
}

QString FileDownloadComponents::startFailedReason()
{
    return QStringLiteral("无法开始下载");
}

QHash<qint64, std::optional<qint64>> &FileDownloadComponents::taskIds()
{
    static QHash<qint64, std::optional<qint64>> ids;
    return ids;
}

FileDownloadComponents::FileDownloadComponents(ProviderContainer &ref, std::shared_ptr<CloudFileDAO> dao)
    : m_ref(&ref), m_dao(std::move(dao))
{
}

std::optional<qint64> FileDownloadComponents::taskOf(qint64 fileId) const
{
    const auto it = taskIds().constFind(fileId);
    return it == taskIds().constEnd() ? std::nullopt : *it;
}

void FileDownloadComponents::initialization()
{
    _timer = Platform<Clock>::get().periodic(std::chrono::seconds(2), [this] {
        // A timer callback has no caller to hand an error to.
        try {
            pump();
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    });
}

void FileDownloadComponents::pump()
{
    const qint64 limit = Settings::simultaneousMaxDownload();
    if (_runningTaskNumber < limit) {
        if (_downloadQueue.empty())
            return;
        std::shared_ptr<DownloadCloudFile> last = _downloadQueue.back();
        _downloadQueue.pop_back();
        // One the engine could not start has failed already and holds no slot.
        if (_resume(*last))
            ++_runningTaskNumber;
        return;
    }
    // Finished, failed, paused and deleted downloads free their slot only here, through the count
    // the poll publishes every second.
    const qint64 downloading = m_ref->read(downloadingNumberStateProvider);
    if (downloading < _runningTaskNumber)
        _runningTaskNumber = downloading;
}

void FileDownloadComponents::addDownload(std::shared_ptr<DownloadCloudFile> record)
{
    if (!record || record->getOperation() == FileOperation::normal)
        return;
    if (record->getOperation() != FileOperation::download)
        m_dao->updateFileIdOperation(record->getFileId(), FileOperation::queue);
    for (const auto &queued : _downloadQueue)
        if (queued == record)
            return;
    _downloadQueue.push_back(std::move(record));
}

bool FileDownloadComponents::_resume(const CloudFile &record)
{
    const qint64 fileId = record.getFileId();
    const std::optional<CloudFileData> row = m_dao->findByCloudFileId(fileId);
    if (!row || row->operation == qint64(FileOperation::normal))
        return true;
    if (isFolderRow(*row)) {
        m_dao->updateFileIdOperation(fileId, FileOperation::download);
        return true;
    }
    if (onUnallowedMobile()) {
        m_dao->useFidUpdateFileOperation(fileId, FileOperation::pause);
        return true;
    }
    if (!taskOf(fileId)) {
        // A new try: the reason of the last failure no longer holds.
        if (!row->statusString.isEmpty())
            m_dao->updateStatusString(row->url, QString());
        const EngineStart started = startOnEngine(*row);
        if (!started.task) {
            // Failed, not queued or "downloading" for ever: a restart leaves it as it is.
            markFailed(*m_dao, *row, started.reason);
            return false;
        }
        taskIds().insert(fileId, *started.task);
    }
    m_dao->updateFileIdOperation(fileId, FileOperation::download);
    return true;
}

void FileDownloadComponents::stopTask(const CloudFile &record)
{
    const std::optional<qint64> task = taskOf(record.getFileId());
    deleteQuqueTask(record);
    m_dao->useFidUpdateFileOperation(record.getFileId(), FileOperation::pause);
    if (task) {
        qDebug() << "stop download task id ->" << *task;
        NativeeGlobal::zeltSessionStopTask(session(), *task);
        clean(record);
    }
}

void FileDownloadComponents::clean(const CloudFile &record)
{
    taskIds().insert(record.getFileId(), std::nullopt);
}

void FileDownloadComponents::deleteQuqueTask(const CloudFile &record)
{
    const qint64 fileId = record.getFileId();
    std::erase_if(_downloadQueue, [fileId](const auto &q) { return q->getFileId() == fileId; });
}

bool FileDownloadComponents::deleteRecord(const CloudFile &record, bool deleteLocalFile)
{
    deleteQuqueTask(record);
    if (record.getOperation() == FileOperation::queue) {
        stopTask(record);
    } else if (record.fileType() != FileType::folder) {
        if (record.getOperation() == FileOperation::download)
            stopTask(record);
        const auto *download = dynamic_cast<const DownloadCloudFile *>(&record);
        const QString fid = download ? download->record().fid : record.getRemark();
        NativeeGlobal::zeltSessionDeleteTask(fid, deleteLocalFile, session());
    }
    m_dao->deleteFileId(record.getFileId());
    return true;
}

void FileDownloadComponents::engineDownloadInfoUpdate(const CloudFile &record)
{
    const qint64 fileId = record.getFileId();
    const std::optional<CloudFileData> row = m_dao->findByCloudFileId(fileId);
    if (!row)
        return;
    const std::optional<qint64> task = taskOf(fileId);
    if (row->operation != qint64(FileOperation::download)) {
        if (task) {
            NativeeGlobal::zeltSessionStopTask(session(), *task);
            clean(record);
        }
        return;
    }
    if (record.getOperation() != FileOperation::download || !task)
        return;
    DownloadEngineItemInfo info;
    try {
        info = DownloadEngineItemInfo::fromJson(
            Json::parse(NativeeGlobal::zeltSessionGetTaskinfo(session(), *task).toStdString()));
    } catch (const std::exception &e) {
        qDebug() << "download task info unreadable ->" << e.what();
        return;
    }
    // The record knows the file's size: the engine's answer is checked against it, so a body cut
    // short, one without end or one announced at another size is never taken for the file. A row
    // listed without a size learns it from the report.
    const qint64 length = row->length;
    switch (info.status) {
    case 2:
        if (length > 0 && (info.down > length || (info.fsize > 0 && info.fsize != length))) {
            NativeeGlobal::zeltSessionStopTask(session(), *task);
            clean(record);
            discardAndFail(*m_dao, session(), *row, wrongSizeReason());
            break;
        }
        m_dao->updateFileIdOperation(fileId, FileOperation::download);
        m_dao->updateDownload(row->copyWith([&](CloudFileData &c) {
            c.has = info.down;
            c.speed = info.speed;
        }));
        if (info.fsize > 0 && info.fsize != length)
            m_dao->updateDownloadLength(fileId, info.fsize);
        break;
    case 4:
        NativeeGlobal::zeltSessionStopTask(session(), *task);
        clean(record);
        if (length > 0 && info.fsize != length) {
            discardAndFail(*m_dao, session(), *row, info.fsize < length ? incompleteReason() : wrongSizeReason());
            break;
        }
        if (!row->sha1.isEmpty()) {
            // Stays "downloading" (without a task) until the digest is known.
            spawn(verifyThenFinish(m_dao, session(), *row, info.fsize));
            break;
        }
        writeFinished(*m_dao, *row, info.fsize);
        success(record);
        break;
    case 5:
        NativeeGlobal::zeltSessionStopTask(session(), *task);
        clean(record);
        // Bytes past the file's end, or an answer whose size cannot be right: what the partial
        // file holds is not the file's, and resuming after it would keep it.
        if (info.errorCode == errTooLong || info.errorCode == errBadSize)
            discardAndFail(*m_dao, session(), *row, failureReason(info.errorCode));
        else
            markFailed(*m_dao, *row, failureReason(info.errorCode));
        break;
    default:
        break;
    }
}

QCoro::Task<> FileDownloadComponents::verifyThenFinish(std::shared_ptr<CloudFileDAO> dao, qint64 session,
                                                       CloudFileData row, qint64 fsize)
{
    const std::optional<QString> digest = co_await FileHash::hashFile(row.url);
    // Paused, deleted or started again meanwhile: that path decides.
    const std::optional<CloudFileData> now = dao->findByCloudFileId(row.fileId);
    if (!now || now->operation != qint64(FileOperation::download) || now->url != row.url || taskIds().value(row.fileId))
        co_return;
    if (!digest || digest->compare(row.sha1, Qt::CaseInsensitive) != 0) {
        discardAndFail(*dao, session, *now, wrongDigestReason());
        co_return;
    }
    writeFinished(*dao, *now, fsize);
    dao->updateFileOperation(FileOperation::normal, row.url);
}

void FileDownloadComponents::success(const CloudFile &record)
{
    m_dao->updateFileOperation(FileOperation::normal, record.getFileUrl());
}

void FileDownloadComponents::stopAllTask()
{
    for (const CloudFileData &row : m_dao->findAllCloudFile())
        if (row.status == qint64(FileStatus::download) && row.operation == qint64(FileOperation::download))
            stopTask(row);
}

void FileDownloadComponents::clearAllDownloadTask()
{
    _downloadQueue.clear();
}

void FileDownloadComponents::ondispose()
{
    if (_timer)
        _timer->cancel();
}

} // namespace qv
