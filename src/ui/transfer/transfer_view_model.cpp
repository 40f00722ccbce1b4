/*
 * Connects the stored transfer rows, the upload and download engines, the service and the state
 * shown by the transfer screens. After a start, initDownload and initUpload settle rows left over
 * from the last run. From then on TransferTick fires once a second and spawns a download pass and
 * an upload pass, which read the signed-in user's rows through m_dao, derive lists and totals and
 * publish them with setState. User actions go the other way, to the managers or as JSON bodies to
 * the service, whose replies come back as ResponseResult.
 */
#include "ui/transfer/transfer_view_model.h"

#include "ui/transfer/all_task_provider.h"

#include "components/cloud_file_provider.h"
#include "components/file_download_components.h"
#include "components/transfer_hooks.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "download/download_manager.h"
#include "framework/async.h"
#include "i18n/localization.h"
#include "platform/connectivity.h"
#include "upload/upload_manager.h"
#include "utils/player_manager.h"
#include "utils/wakelock_utils.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QSet>

#include <functional>

namespace qv {

namespace {

bool isFolder(const CloudFileData &r)
{
    return r.type == qint64(FileType::folder);
}

bool isOperation(const CloudFileData &r, FileOperation op)
{
    return r.operation == qint64(op);
}

// Keep-awake during transfers is ours only while the preference is stored as false and no
// player holds it.
bool keepAwakeIsOurs()
{
    return !PlayerManager::instance().isPlayerActive && !Settings::wakelockEnabled();
}

// Success rests on the code in the reply body being 200. The message is kept either way, so a
// caller can show the service's words on a refusal; the reply's data is dropped.
ResponseResult resultOf(const BaseResp<QString> &reply)
{
    ResponseResult r;
    r.success = reply.code == 200;
    r.message = reply.msg;
    return r;
}

} // namespace

TransferViewModel::TransferViewModel(Ref &ref) : BaseViewModel(ref), m_dao(ref.read(cloudFileDaoProvider)) { }

// Looked up in the user table on each call, not cached, so a change of account is seen at once.
// Callers treat none as nothing to do.
std::optional<QString> TransferViewModel::signedInUid() const
{
    const std::optional<User> user = ref().read(userDaoProvider)->findByUser();
    return user ? std::optional<QString>(user->uid) : std::nullopt;
}

// ---- after a start ----

void TransferViewModel::initDownload()
{
    const std::optional<QString> uid = signedInUid();
    if (!uid)
        return;
    QList<CloudFileData> records = m_dao->findAllStatusCloudFile(FileStatus::download, *uid);
    // Only rows that were running or queued are taken up; paused, failed and finished ones keep
    // their state across a start.
    records.removeIf([](const CloudFileData &record) {
        return !isOperation(record, FileOperation::download) && !isOperation(record, FileOperation::queue);
    });
    // Only downloads to take up again need the kind of connection (its check loads the system's
    // network information, which start-up otherwise leaves until after the first frame).
    if (records.isEmpty())
        return;
    const QList<ConnectivityResult> connection = Platform<Connectivity>::get().checkConnectivity();
    const bool wifi = connection.contains(ConnectivityResult::wifi);
    const bool blockedMobile = connection.contains(ConnectivityResult::mobile) && !Settings::allowMobileNetwork();
    // With no connection at all a download cannot run either: it waits, paused and remembered
    // like one held back on a mobile network, and the network policy takes it up again when a
    // connection comes (left as it was, its row would say it runs, with the speed it last had).
    const bool offline = !Connectivity::anyConnection(connection);
    auto manager = ref().read(downloadManagerProvder);
    for (const CloudFileData &record : records) {
        // Wifi is tested first: when the system reports wifi and mobile together, the download
        // resumes even without the stored mobile consent.
        if (wifi) {
            manager->resumeDownloadEntity({DownloadCloudFile(record)});
        } else if (blockedMobile || offline) {
            m_dao->updateFileIdOperation(record.fileId, FileOperation::pause);
            // The stored list is read, extended and written back for each record, so ids
            // remembered earlier, also by a previous turn of this loop, are kept.
            QStringList remembered = Settings::unexpectedStopDownloadCloudFile();
            remembered.append(QString::number(record.fileId));
            Settings::unexpectedStopDownloadCloudFile(remembered);
        }
    }
}

// Uploads are not resumed after a start as downloads are: a row still marked running, paused or
// queued becomes failed, and the user has to retry it. Finished rows are left alone.
void TransferViewModel::initUpload()
{
    const std::optional<QString> uid = signedInUid();
    if (!uid)
        return;
    const QList<CloudFileData> records = m_dao->findAllStatusCloudFile(FileStatus::upload, *uid);
    qDebug() << "init upload " << records.size();
    for (const CloudFileData &record : records)
        if (isOperation(record, FileOperation::upload) || isOperation(record, FileOperation::pause)
            || isOperation(record, FileOperation::queue))
            m_dao->updateFileOperation(FileOperation::fail, record.url);
}

// ---- the 1-second refresh ----

QCoro::Task<void> TransferViewModel::uplateDownload(User user)
{
    // The pass is skipped only when there are no rows and the last pass counted none either. When
    // the last row disappears, the count is still above 0, so one more pass runs to publish the
    // empty lists and the zero and to let go of the wakelock; the pass after that returns here.
    if (m_dao->findAllStatusCloudFile(FileStatus::download, user.uid).isEmpty() && _lastDownloadCount == 0)
        co_return;
    const QList<CloudFileData> records = m_dao->findAllStatusCloudFile(FileStatus::download, user.uid);
    ProviderContainer &container = ref();

    qint64 downloading = 0;
    QList<CloudFileData> top;
    for (const CloudFileData &r : records) {
        // Counts files at any depth but not the folder rows, which also carry the download state
        // while a child runs. A folder with 3 running files adds 3, not 4.
        if (isOperation(r, FileOperation::download) && !isFolder(r))
            ++downloading;
        // A folderId of -1 marks a top-level row. Files inside a folder are not listed on their
        // own; their folder's row stands for them.
        if (r.folderId == -1)
            top.append(r);
    }
    container.notifier(downloadingNumberStateProvider).setState(downloading);

    if (keepAwakeIsOurs()) {
        if (!top.isEmpty())
            co_await WakelockUtils::instance().enable();
        else
            co_await WakelockUtils::instance().disable();
    }

    QList<DownloadCloudFile> shown;
    QList<DownloadCloudFile> finished;
    QList<DownloadCloudFile> running;
    QList<DownloadCloudFile> unfinished;
    // Unfinished rows come first and finished ones after them, each group in the order read. With
    // A finished, B paused and C running, shown is B, C, A, running is C, and unfinished is B, C.
    for (const CloudFileData &r : top) {
        if (isOperation(r, FileOperation::normal)) {
            finished.append(DownloadCloudFile(r));
        } else {
            shown.append(DownloadCloudFile(r));
            unfinished.append(DownloadCloudFile(r));
        }
        if (isOperation(r, FileOperation::download))
            running.append(DownloadCloudFile(r));
    }
    shown.append(finished);
    container.notifier(downloadCloudFileListStateNotifierProvider).setState(shown);
    _lastDownloadCount = top.size();

    container.read(downloadManagerProvder)->updateEngineDownloadInfo(running);
    // Finished folders must stay out of this call: with no child running or queued, they would be
    // written back as paused.
    _updateCloudFileFolderParameter(unfinished);
}

// Adds up the children of each folder row, writes the folder's own state from them and publishes
// one total per folder. Plain files in the list are skipped.
void TransferViewModel::_updateCloudFileFolderParameter(const QList<DownloadCloudFile> &records)
{
    QList<std::optional<CloudFileFolderStatusParameter>> totals;
    for (const DownloadCloudFile &record : records) {
        if (record.fileType() != FileType::folder)
            continue;
        const QList<CloudFileData> children = m_dao->findAllFolderChild(record.getFileId());
        CloudFileFolderStatusParameter p;
        p.folderId = record.getFileId();
        p.childCount = children.size();
        for (const CloudFileData &child : children) {
            p.totalLength += child.length;
            p.totalHas += child.has;
            // Speed is summed from running children only, since another row may still hold the
            // last speed it had. Children in other states, such as paused or failed, count in
            // childCount and the byte sums but have no counter of their own.
            switch (FileOperation(child.operation)) {
            case FileOperation::download:
                ++p.downloadingCount;
                p.totalSpeed += child.speed;
                break;
            case FileOperation::normal:
                ++p.finishedCount;
                break;
            case FileOperation::queue:
                ++p.queueCount;
                break;
            default:
                break;
            }
        }
        // A folder's state follows its children by priority: one running child makes it running,
        // else one queued child makes it queued, else it is paused. With children paused, queued
        // and finished, queueCount is 1 and the folder becomes queued. A folder without children
        // keeps its state.
        if (p.downloadingCount > 0) {
            // One write stands for the one per downloading child: they all set the same value.
            m_dao->updateFileIdOperation(p.folderId, FileOperation::download);
            // The row is read after the state was written, so the copy starts from the new state.
            // Its progress becomes the children's sum, for example 40 and 60 give 100; its speed
            // is stored as 0, as the live figure is published in totalSpeed.
            if (const std::optional<CloudFileData> row = m_dao->findByCloudFileId(p.folderId))
                m_dao->updateDownload(row->copyWith([&](CloudFileData &c) {
                    c.has = p.totalHas;
                    c.speed = 0;
                }));
        } else if (p.childCount > 0) {
            m_dao->updateFileIdOperation(p.folderId, p.queueCount > 0 ? FileOperation::queue : FileOperation::pause);
        }
        totals.append(p);
    }
    // Replaces the whole list, so folders that are gone or finished drop out of it.
    ref().notifier(cloudFileFolderStateParameter).setState(totals);
}

QCoro::Task<void> TransferViewModel::updateUpload(User user)
{
    if (transferPageVisible) {
        // Once running, this fires on every 11th pass with the page visible, about every 11
        // seconds: the firing pass resets the counter and leaves it at 1, and ten more passes
        // bring it to 11. The counter is reset even when an active player suppresses the request,
        // which then waits for the next round. Hidden pages do not advance it.
        if (_cloudDownloadTick > 10) {
            _cloudDownloadTick = 0;
            if (!PlayerManager::instance().isPlayerActive)
                _updateCloudDownload();
        }
        ++_cloudDownloadTick;
    }
    // These locals share ownership, so the dao and the manager stay alive while the pass is
    // suspended at the co_awaits below.
    std::shared_ptr<CloudFileDAO> dao = m_dao;
    std::shared_ptr<UploadManager> uploads = ref().read(fileUploadManagerProvider);
    const QList<CloudFileData> records = dao->findAllStatusCloudFile(FileStatus::upload, user.uid);
    for (const CloudFileData &r : records) {
        if (!isOperation(r, FileOperation::upload) && !isOperation(r, FileOperation::queue))
            continue;
        QList<UploadCloudFile> one{UploadCloudFile(r)};
        // Awaited row by row, so the next row is handled only after this one is done. The list is
        // a named local to keep it alive during the call.
        co_await uploads->updateTask(one);
    }
    if (keepAwakeIsOurs()) {
        if (!records.isEmpty())
            co_await WakelockUtils::instance().enable();
        else
            co_await WakelockUtils::instance().disable();
    }
    QList<CloudFileData> running;
    // Read again because rows can have changed while the updates above were awaited; records still
    // holds the earlier state.
    for (const CloudFileData &r : dao->findAllStatusCloudFile(FileStatus::upload, user.uid))
        if (!isOperation(r, FileOperation::normal))
            running.append(r);
    ref().notifier(runingUploadTaskListStateNotifierProvider).setState(running);
}

// Asks the service about the unfinished cloud tasks without waiting for the answer. Does nothing
// while the seam that supplies the tasks is unwired.
void TransferViewModel::_updateCloudDownload()
{
    qDebug("_updateCloudDownload");
    const auto serverTasks = ref().read(serverCloudDownloadTasksSeam);
    if (!serverTasks)
        return;
    QStringList fids;
    QSet<QString> seen;
    for (const CloudDownloadFile &task : serverTasks(ref())) {
        const QString fid = task.record().fid;
        // Finished tasks, empty fids and repeats are left out. The set answers the repeat check,
        // while the list keeps the tasks' order.
        if (task.isFinish() || fid.isEmpty() || seen.contains(fid))
            continue;
        seen.insert(fid);
        fids.append(fid);
    }
    if (!fids.isEmpty())
        spawn(cloudDownloadOperation(fids, 0));
}

// ---- downloads ----

void TransferViewModel::pauseDownloadEntity(const QList<DownloadCloudFile> &records)
{
    ref().read(downloadManagerProvder)->pauseDownloadEntity(records);
}

void TransferViewModel::resumeDownloadEntity(const QList<DownloadCloudFile> &records)
{
    ref().read(downloadManagerProvder)->resumeDownloadEntity(records);
}

void TransferViewModel::deleteDownloadEntity(const QList<DownloadCloudFile> &records, bool deleteLocalFile)
{
    ref().read(downloadManagerProvder)->deleteDownloadEntity(records, deleteLocalFile);
}

namespace {
// Runs work after a turn of the loop: a coroutine runs from its creation, before the overlay it is
// handed to shows, and the overlay should be up (and painted) while the work holds the loop.
QCoro::Task<void> afterATurn(std::function<void()> work)
{
    QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    work();
}

// With all set, every download row of every account is deleted. Otherwise only the signed-in
// user's rows that are running, queued or failed go, and without a signed-in user no row does. The
// engine's tasks are cleared in both cases.
void clearDownloads(ProviderContainer *container, CloudFileDAO &dao, const std::optional<QString> &uid,
                    bool deleteLocalFile, bool all)
{
    // Read before anything is cleared or deleted, so the loop walks a fixed copy while rows
    // disappear from the table.
    const QList<CloudFileData> rows = dao.findAllCloudFile();
    container->read(fileDownloadProvider)->clearAllDownloadTask();
    auto manager = container->read(downloadManagerProvder);
    for (const CloudFileData &row : rows) {
        if (row.status != qint64(FileStatus::download))
            continue;
        if (!all) {
            // The rows the download tab shows: the signed-in user's.
            if (!uid || row.uid != *uid)
                continue;
            if (!isOperation(row, FileOperation::download) && !isOperation(row, FileOperation::queue)
                && !isOperation(row, FileOperation::fail))
                continue;
        }
        manager->deleteDownloadEntity({DownloadCloudFile(row)}, deleteLocalFile);
    }
}
} // namespace

QCoro::Task<void> TransferViewModel::deleteDownloadEntityLoading(QList<DownloadCloudFile> records,
                                                                 bool deleteLocalFile)
{
    // The manager and the records are captured by value, since the work runs a turn later and must
    // not depend on this call's arguments.
    QCoro::Task<void> deleting = afterATurn(
        [manager = ref().read(downloadManagerProvder), records = std::move(records), deleteLocalFile] {
            manager->deleteDownloadEntity(records, deleteLocalFile);
        });
    co_await request(std::move(deleting), Localization::i18n(QStringLiteral("deleteing")));
}

QCoro::Task<void> TransferViewModel::clearAllDownloadTask(bool deleteLocalFile, bool all)
{
    // The uid is read now, not after the turn, so the clearing applies to the account signed in
    // when it was asked for.
    QCoro::Task<void> clearing =
        afterATurn([container = &ref(), dao = m_dao, uid = signedInUid(), deleteLocalFile, all] {
            clearDownloads(container, *dao, uid, deleteLocalFile, all);
        });
    co_await request(std::move(clearing), Localization::i18n(QStringLiteral("清空中")));
}

// ---- uploads ----

void TransferViewModel::clearUploadTask()
{
    const std::optional<QString> uid = signedInUid();
    if (!uid)
        return;
    auto uploads = ref().read(fileUploadManagerProvider);
    // Rows in every state are removed, finished ones included; only a running one has an engine
    // upload to end first.
    for (const CloudFileData &row : m_dao->findAllStatusCloudFile(FileStatus::upload, *uid)) {
        const UploadCloudFile record(row);
        if (isOperation(row, FileOperation::upload)) {
            // remove stops and cancels the engine upload and frees its slot before the row goes.
            uploads->deleteTask({record});
            uploads->cancelUpload(record);
        }
        m_dao->deleteFileUrl(row.url);
    }
}

void TransferViewModel::deleteUploadEntity(const CloudFile &record)
{
    const std::optional<CloudFileData> row = m_dao->findByUrl(record.getFileUrl());
    // Refusals are thrown, not returned, so callers must catch TransferError. The state is checked
    // before the missing row: a finished record reports its state even if its row is gone.
    if (record.getOperation() == FileOperation::normal)
        throw TransferError("upload entity is normal status");
    if (!row)
        throw TransferError(" entity not cant is null");
    // Passes the stored row, not the caller's record, which may be older than the table.
    ref().read(fileUploadManagerProvider)->deleteTask({UploadCloudFile(*row)});
}

void TransferViewModel::resetUpload(const CloudFileData &record)
{
    ref().read(fileUploadManagerProvider)->resetUploadTask(UploadCloudFile(record));
}

// ---- service-side records ----

QCoro::Task<ResponseResult> TransferViewModel::deleteUploadTasks(QStringList uploadIds, Json other)
{
    Json ids = Json::array();
    for (const QString &id : uploadIds)
        ids.push_back(id.toStdString());
    Json body = Json::object();
    body["uploadIds"] = ids;
    body["sha1"] = "";
    body["data"] = "";
    body["condition"] = 9;
    body["other"] = std::move(other);
    const BaseResp<QString> reply =
        co_await request(service().cloudFileOperate(std::move(body)), Localization::i18n(QStringLiteral("deleteing")));
    co_return resultOf(reply);
}

// Shows no loading overlay, so the periodic refresh can run it unnoticed; clearCloudDownloadFile
// wraps it in request to show one.
QCoro::Task<ResponseResult> TransferViewModel::cloudDownloadOperation(QStringList fids, int operation, Json fileIds,
                                                                      Json other)
{
    Json list = Json::array();
    for (const QString &fid : fids)
        list.push_back(fid.toStdString());
    Json body = Json::object();
    body["operation"] = operation;
    body["fids"] = list;
    body["other"] = std::move(other);
    body["fileIds"] = std::move(fileIds);
    const BaseResp<QString> reply = co_await service().cloudDownloadFileOperation(std::move(body));
    co_return resultOf(reply);
}

namespace {
// Turns a task with a result into one without, for callers that only wait for the end; the
// service's verdict is not passed on.
QCoro::Task<void> discard(QCoro::Task<ResponseResult> task)
{
    co_await std::move(task);
}
} // namespace

QCoro::Task<void> TransferViewModel::clearCloudDownloadFile(QList<CloudDownloadFile> tasks, Json other)
{
    QStringList fids;
    // Tasks can share a fid, and each is sent once: a, b, a becomes a, b.
    for (const CloudDownloadFile &task : tasks)
        if (!fids.contains(task.record().fid))
            fids.append(task.record().fid);
    co_await request(discard(cloudDownloadOperation(fids, 1, Json::array(), std::move(other))),
                     Localization::i18n(QStringLiteral("清空中")));
}

QCoro::Task<void> TransferViewModel::setLoadClodDownload()
{
    const auto reload = ref().read(reloadServerTasksSeam);
    if (reload)
        co_await reload(ref());
}

// Here data is an array of item ids, while folderId, password and url travel inside other.
// getShareCloudFileChilds sends the link itself as data.
QCoro::Task<ResponseResult> TransferViewModel::saveShareFileChilds(qint64 folderId, ShareCloudFile share,
                                                                   QList<qint64> items)
{
    Json data = Json::array();
    for (qint64 id : items)
        data.push_back(id);
    Json other = Json::object();
    other["password"] = share.password.toStdString();
    other["url"] = share.url.toStdString();
    other["folderId"] = folderId;
    Json body = Json::object();
    body["operationType"] = 5;
    body["data"] = data;
    body["other"] = other;
    const BaseResp<QString> reply =
        co_await request(service().saveShareCloudFile(std::move(body)), Localization::i18n(QStringLiteral("保存中")));
    co_return resultOf(reply);
}

// An exception and a code other than 200 both end in an empty list, so the caller cannot tell a
// failure from a share with no items. Only the exception is logged.
QCoro::Task<QList<CloudFileData>> TransferViewModel::getShareCloudFileChilds(QString link, Json other)
{
    Json body = Json::object();
    body["operationType"] = 4;
    body["data"] = link.toStdString();
    body["other"] = std::move(other);
    try {
        const BaseRespList<CloudFileData> reply = co_await service().getShareCloudFileChilds(std::move(body));
        if (reply.code == 200)
            co_return reply.data;
    } catch (const std::exception &e) {
        qDebug() << "getShareCloudFileChilds ->" << e.what();
    }
    co_return QList<CloudFileData>();
}

// Works on the managers alone: uploads are cancelled, then downloads are stopped before their
// tasks are cleared.
void TransferViewModel::exitAccount()
{
    ref().read(fileUploadManagerProvider)->cancelAllUpload();
    auto downloads = ref().read(fileDownloadProvider);
    downloads->stopAllTask();
    downloads->clearAllDownloadTask();
}

// ---- the rail's tick ----

TransferTick::TransferTick(ProviderContainer &ref) : m_ref(&ref)
{
    // The tabs' own flags unless the maker gives others.
    downloadPageIsMultipleSelection = [this] { return m_ref->read(qv::downloadPageIsMultipleSelection); };
    // The qv:: is needed: inside the constructor the bare name means the member being assigned,
    // not the provider.
    uploadPageIsMultipleSelection = [this] { return m_ref->read(qv::uploadPageIsMultipleSelection); };
    // The callback and the two flags above hold a bare this, so the object must not be copied or
    // moved and must outlive the timer. The first tick comes a second after construction.
    m_timer = Platform<Clock>::get().periodic(std::chrono::seconds(1), [this] { tick(); });
}

// A tab in multiple selection skips its whole pass, so its list does not change under the user's
// selection; an unset flag function counts as not selecting. The passes are spawned, not awaited,
// so code in them must allow for a later tick starting while one is suspended.
void TransferTick::tick()
{
    const std::optional<User> user = transferUser(*m_ref);
    if (!user)
        return;
    auto vm = m_ref->read(transferViewModelProvider);
    if (!(downloadPageIsMultipleSelection && downloadPageIsMultipleSelection()))
        spawn(vm->uplateDownload(*user));
    if (!(uploadPageIsMultipleSelection && uploadPageIsMultipleSelection()))
        spawn(vm->updateUpload(*user));
}

} // namespace qv
