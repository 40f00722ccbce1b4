/*
 * Carries a local file from the service's grant to its confirmed place in a cloud folder, keeping
 * the database row in step with the engine. UploadManager checks the path, asks the service and
 * stores the row, then hands the record to FileUpload, which queues it, starts it from a timer and
 * acts on the engine's reports. The row's operation decides what may happen next: the pump starts
 * queued rows, the poll follows uploading ones, and a retry takes paused or failed ones. The task
 * map and the slot set live only in memory, under the same local path as the row.
 */
#include "upload/upload_manager.h"

#include "components/transfer_hooks.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "http/http_client_provider.h"
#include "i18n/localization.h"
#include "tessik/nativee_global.h"

#include <QDebug>
#include <QPointer>

#include <cmath>

namespace qv {

namespace {

// Read anew for each engine call, so no session value is kept here that could grow old.
qint64 session()
{
    return Settings::downloadEngineSession();
}

QString taskText(const std::optional<qint64> &task)
{
    return task ? QString::number(*task) : QStringLiteral("null");
}

} // namespace

// ---- FileUpload ----

FileUpload::FileUpload(std::shared_ptr<CloudDiskService> service, std::shared_ptr<CloudFileDAO> dao,
                       ProviderContainer &ref)
    : m_dao(std::move(dao)), m_service(std::move(service)), m_ref(&ref)
{
    active();
}

// A path never started and a path whose task was stopped both give none; the stopped one stays in
// the map with an empty value. Callers can therefore read none as "the engine needs a new task".
std::optional<qint64> FileUpload::taskOf(const QString &url) const
{
    const auto it = _taskMap.constFind(url);
    return it == _taskMap.constEnd() ? std::nullopt : *it;
}

QString FileUpload::downloadToken() const
{
    const std::optional<User> user = transferUser(*m_ref);
    return user ? user->downloadToken : QString();
}

// The set makes this idempotent: a second call for the same path adds nothing, so the counter
// stays equal to the size of m_slots. freeSlot relies on the same rule, which lets cancel and
// remove call it for a file that never left the queue.
void FileUpload::takeSlot(const QString &url)
{
    if (!m_slots.contains(url)) {
        m_slots.insert(url);
        ++_runerTaskNumber;
    }
}

void FileUpload::freeSlot(const QString &url)
{
    if (m_slots.remove(url))
        --_runerTaskNumber;
}

int FileUpload::add(std::shared_ptr<UploadCloudFile> record)
{
    // The row must read queue before the pump sees the entry: createUploadTask stores it as
    // upload, and pump drops entries whose row says anything but queue.
    m_dao->updateFileOperation(FileOperation::queue, record->getFileUrl());
    _uploadQueue.push_back(std::move(record));
    return 1;
}

void FileUpload::active()
{
    m_timer = Platform<Clock>::get().periodic(std::chrono::seconds(3), [this] {
        // A database or engine error thrown in one tick is reported here and does not leave the
        // timer callback.
        try {
            pump();
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    });
}

// Starts at most one upload per tick, so four files queued together need four ticks to be all
// running. Retries take slots without asking for room: with five held, two must end before the
// count falls to three and the queue moves again.
void FileUpload::pump()
{
    qDebug() << "file upload active -> _runerTaskNumber = " << _runerTaskNumber;
    if (_runerTaskNumber >= kMaxRunning)
        return;
    while (!_uploadQueue.empty()) {
        // The shared pointer is copied before the pop, which would otherwise release the record
        // while it is still needed below.
        std::shared_ptr<UploadCloudFile> first = _uploadQueue.front();
        _uploadQueue.pop_front();
        // An entry whose row was removed, cancelled or already started would run unpolled and
        // keep its slot for ever: it is dropped without taking this tick's start.
        const std::optional<CloudFileData> row = m_dao->findByUrl(first->getFileUrl());
        if (!row || row->operation != qint64(FileOperation::queue) || row->status != qint64(FileStatus::upload))
            continue;
        takeSlot(first->getFileUrl());
        start(*first);
        return;
    }
}

// Asks the engine for a task only when the path has none; a known task just gets its row marked as
// uploading. Either way the row leaves the queue operation, which brings it under updateUpload.
void FileUpload::start(const UploadCloudFile &record)
{
    const QString url = record.getFileUrl();
    const std::optional<qint64> task = taskOf(url);
    qDebug() << "start taskId 1-> " << taskText(task);
    if (!task) {
        const qint64 id =
            NativeeGlobal::zeltSessionAddAndStartUploadTask(record.getFileTitle(), url, session(), downloadToken());
        qDebug() << "start task -> " << id;
        m_dao->updateFileOperation(FileOperation::upload, url);
        _taskMap.insert(url, id);
    } else {
        m_dao->updateFileOperation(FileOperation::upload, url);
    }
}

// Applies one engine report to one record: 1 and 2 write progress, 3 confirms the upload to the
// service, 4 marks it failed, and other values change nothing. The record is taken by value
// because the coroutine can suspend in the confirmation and still needs it afterwards.
QCoro::Task<void> FileUpload::updateUpload(UploadCloudFile record)
{
    const QString url = record.getFileUrl();
    const std::optional<qint64> task = taskOf(url);
    qDebug() << "updateUpload taskMap-> " << _taskMap.size() << "entries";
    if (record.getOperation() != FileOperation::upload || !task)
        co_return;
    UploadEngineItemInfo info;
    try {
        info = UploadEngineItemInfo::fromJson(
            Json::parse(NativeeGlobal::zeltSessionGetUploadTaskInfo(session(), *task).toStdString()));
    } catch (const std::exception &e) {
        qDebug() << "upload task info unreadable ->" << e.what();
        // An unreadable report changes neither row nor slot; the next poll asks again.
        co_return;
    }
    // Percent done, cut towards zero.
    const auto percent = qint64(std::trunc(info.progress * 100.0));
    switch (info.status) {
    case 1:
        m_dao->updateStatusString(url, QStringLiteral("预处理中"));
        updateHasAndSpeed(record, percent, 0);
        break;
    case 2:
        // Clears the preparation text that status 1 or createUploadTask left in the row.
        m_dao->updateStatusString(url, QString());
        updateHasAndSpeed(record, percent, info.speed);
        break;
    case 3:
        // The next tick sees the same report while the confirmation is on its way.
        if (m_confirming.contains(url))
            break;
        // Marked before the await, since a poll can come in while this coroutine is suspended and
        // would send the confirmation a second time.
        m_confirming.insert(url);
        try {
            co_await _success(record, info);
        } catch (...) {
            // A confirmation that never arrived is sent again at the next report.
            m_confirming.remove(url);
            // Passed on to the caller after the mark is gone. The row, the engine task and the
            // slot are untouched at this point if the request itself failed, so the retry finds
            // everything in place.
            throw;
        }
        m_confirming.remove(url);
        break;
    case 4:
        // error() does not touch the slot, so it is freed separately here.
        error(record);
        freeSlot(url);
        break;
    default:
        break;
    }
}

int FileUpload::updateHasAndSpeed(const UploadCloudFile &record, qint64 percent, qint64 speed)
{
    // Reads the row anew instead of writing the caller's record back: updateUpload has just
    // changed the status text, and the older copy would undo that. A row deleted meanwhile gives 0
    // and is not created again.
    const std::optional<CloudFileData> row = m_dao->findByUrl(record.getFileUrl());
    if (!row)
        return 0;
    return m_dao->update(row->copyWith([&](CloudFileData &c) {
        c.has = percent;
        c.speed = speed;
    }));
}

// Sends the engine's hashes and file id together with the upload identifier granted at creation.
// Code 200 finishes the upload, any other code marks it failed. The slot is freed only after a
// reply, and before the branch, because both outcomes end the upload.
QCoro::Task<void> FileUpload::_success(UploadCloudFile record, UploadEngineItemInfo report)
{
    UploadSuccessParameter body;
    body.sha1 = report.sha1;
    body.psha1 = report.psha1;
    body.cloudFileId = report.fid;
    body.uploadId = record.record().uploadId;
    // The local copy keeps the service alive while the request is suspended.
    std::shared_ptr<CloudDiskService> service = m_service;
    const BaseResp<QString> reply = co_await service->uploadCloudFileSuccess(body);
    freeSlot(record.getFileUrl());
    if (reply.code == 200)
        co_await success(record);
    else
        error(record);
}

QCoro::Task<int> FileUpload::success(UploadCloudFile record)
{
    const QString url = record.getFileUrl();
    m_dao->deleteFileUrl(url);
    if (const std::optional<qint64> task = taskOf(url)) {
        NativeeGlobal::zeltSessionStopUploadTask(session(), *task);
        // Emptying the entry lets a later upload of the same path get a fresh engine task; with
        // the old number left in, start would only mark the row.
        _taskMap.insert(url, std::nullopt);
    }
    // The folder it landed in shows it now, not at its next visit.
    auto &landing = m_ref->notifier(uploadLandingProvider);
    landing.setState(UploadLanding{record.record().folderId, landing.state().count + 1});
    // The reload hook may be unset; the landing is published before it either way.
    if (const auto reload = m_ref->read(reloadServerTasksSeam)) {
        ProviderContainer *ref = m_ref;
        co_await reload(*ref);
    }
    co_return 1;
}

// Stops the engine task and leaves the row as failed, the state resetUploadTask accepts for a
// retry. Because the task entry is emptied, that retry asks the engine for a new task.
void FileUpload::error(const UploadCloudFile &record)
{
    const QString url = record.getFileUrl();
    if (!m_dao->findByUrl(url))
        return;
    if (const std::optional<qint64> task = taskOf(url)) {
        NativeeGlobal::zeltSessionStopUploadTask(session(), *task);
        _taskMap.insert(url, std::nullopt);
    }
    m_dao->updateFileOperation(FileOperation::fail, url);
}

// Works for running and queued uploads alike. A queued one keeps its entry in _uploadQueue, but
// its row now says fail, so the pump discards the entry when it reaches it.
void FileUpload::cancel(const CloudFile &record)
{
    const QString url = record.getFileUrl();
    if (const std::optional<qint64> task = taskOf(url)) {
        NativeeGlobal::zeltSessionStopUploadTask(session(), *task);
        _taskMap.insert(url, std::nullopt);
    }
    freeSlot(url);
    m_dao->updateFileOperation(FileOperation::fail, url);
}

// Only an uploading record with a task is stopped and cancelled in the engine. For a queued one
// deleting the row is enough, as the pump skips entries without a row.
void FileUpload::remove(const UploadCloudFile &record)
{
    const QString url = record.getFileUrl();
    const std::optional<qint64> task = taskOf(url);
    if (record.getOperation() == FileOperation::upload && task) {
        NativeeGlobal::zeltSessionStopUploadTask(session(), *task);
        _taskMap.insert(url, std::nullopt);
        NativeeGlobal::zeltSessionCancelUploadTask(url, session(), downloadToken());
    }
    freeSlot(url);
    m_dao->deleteFileUrl(url);
}

// Returns 1 when the upload is running again and 0 when its row is gone. The title comes from the
// stored row, not from the caller's record.
int FileUpload::resume(const UploadCloudFile &record)
{
    const QString url = record.getFileUrl();
    if (taskOf(url)) {
        m_dao->updateFileOperation(FileOperation::upload, url);
        return 1;
    }
    const std::optional<CloudFileData> row = m_dao->findByUrl(url);
    if (!row)
        return 0;
    const qint64 id = NativeeGlobal::zeltSessionAddAndStartUploadTask(row->title, url, session(), downloadToken());
    _taskMap.insert(url, id);
    m_dao->updateFileOperation(FileOperation::upload, url);
    // A retry starts at once, beside the four, but holds a slot like any running upload.
    takeSlot(url);
    return 1;
}

void FileUpload::cancelAll()
{
    for (const CloudFileData &row : m_dao->findAllCloudFile()) {
        // Upload records only: a download waiting in the queue is no upload to cancel.
        if (row.status != qint64(FileStatus::upload))
            continue;
        if (row.operation == qint64(FileOperation::upload) || row.operation == qint64(FileOperation::queue))
            cancel(row);
    }
    // Also drops slots whose rows the loop did not cancel. Set and counter are reset together, or
    // later takes and frees would count from a wrong base.
    m_slots.clear();
    _runerTaskNumber = 0;
}

// ---- UploadManager ----

FileUpload &UploadManager::fileUpload()
{
    // Built at first use, which also starts the pump's timer; later calls return the same object
    // with its queue and slots.
    if (!_fileUpload)
        _fileUpload = std::make_unique<FileUpload>(m_ref->read(cloudDiskServiceProvider),
                                                   m_ref->read(cloudFileDaoProvider), *m_ref);
    return *_fileUpload;
}

// The order matters: the path check and the user come before the request, so a duplicate or a
// signed-out session asks for no identifier, and the row is stored only after the service agrees.
// A refusal shows the service's message and leaves no row.
QCoro::Task<void> UploadManager::createUploadTask(QObject *context, QString localPath, QString fileName,
                                                  qint64 fileSize, qint64 folderId, bool isNeedToast,
                                                  std::optional<QString> parentFolder)
{
    // Turns null when the screen is destroyed. The raw context is only compared with null, to tell
    // "no screen given" from "screen closed".
    QPointer<QObject> screen(context);
    auto toast = [show = m_ref->read(transferToastSeam), screen, context](const QString &text) {
        // The screen may have closed while the request ran; its toast then has nowhere to go.
        if (show && (screen || !context))
            show(screen.data(), text);
    };
    ProviderContainer *ref = m_ref;
    std::shared_ptr<CloudFileDAO> dao = ref->read(cloudFileDaoProvider);
    // A path already in the table would get a second upload identifier that no row keeps, and
    // its queue entry would start the same engine upload twice.
    if (dao->findByUrl(localPath)) {
        toast(QStringLiteral("该文件已在传输列表中"));
        co_return;
    }
    const std::optional<User> user = transferUser(*ref);
    if (!user)
        co_return;
    if (!_service)
        _service.emplace(ref->read(httpClientProvider));
    Json body{{"filename", fileName.toStdString()},
              {"filesize", fileSize},
              {"folderId", folderId},
              {"parentFolder", parentFolder ? Json(parentFolder->toStdString()) : Json(nullptr)}};
    const BaseResp<qint64> reply = co_await _service->uploadCloudFileRequest(std::move(body));
    if (reply.code != 200) {
        toast(reply.msg);
        co_return;
    }
    CloudFileData r;
    r.title = fileName;
    r.url = localPath;
    r.type = qint64(FileUtils::getFileType(fileName));
    r.createTime = Platform<Clock>::get().nowMs();
    r.length = fileSize;
    r.has = 0;
    // Kept in the row because _success must send it back once the engine has finished.
    r.uploadId = reply.data.value_or(0);
    r.operation = qint64(FileOperation::upload);
    r.folderId = folderId;
    r.status = qint64(FileStatus::upload);
    r.statusString = QStringLiteral("预处理中");
    r.uid = user->uid;
    r.speed = 0;
    if (dao->insertUrl(r) != 1) {
        // Listed meanwhile (two drops of one file crossing): the first keeps the row.
        co_return;
    }
    fileUpload().add(std::make_shared<UploadCloudFile>(r));
    if (const auto globalToast = ref->read(transferGlobalToastSeam); isNeedToast && globalToast)
        globalToast(*ref, Localization::plural(QStringLiteral("成功创建%d个上传任务"), 1));
}

QCoro::Task<void> UploadManager::updateTask(QList<UploadCloudFile> records)
{
    // One record at a time: a confirmation in progress holds back the records after it in this
    // call.
    for (const UploadCloudFile &record : records)
        co_await fileUpload().updateUpload(record);
}

void UploadManager::cancelUpload(const UploadCloudFile &record)
{
    // A queued record is left alone here; only cancelAll cancels those.
    if (record.getOperation() == FileOperation::upload)
        fileUpload().cancel(record);
}

void UploadManager::deleteTask(const QList<UploadCloudFile> &records)
{
    for (const UploadCloudFile &record : records)
        fileUpload().remove(record);
}

// Returns 0 without touching anything for a record that is neither paused nor failed, so a running
// or queued upload is not started twice.
int UploadManager::resetUploadTask(const UploadCloudFile &record)
{
    if (record.getOperation() == FileOperation::pause || record.getOperation() == FileOperation::fail)
        return fileUpload().resume(record);
    return 0;
}

void UploadManager::cancelAllUpload()
{
    fileUpload().cancelAll();
}

} // namespace qv
