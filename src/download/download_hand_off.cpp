/*
 * Turns queued requests into download records. addAwiatDownloadTask fills the queue, tick takes
 * one entry off and spawns downloadToLocal, which turns away duplicates and reports the outcome in
 * a toast. In between, downloadCloudFile fetches the grant and picks one of three layouts: a whole
 * folder, a file under its parent folder, or a file directly in the download folder. Files then
 * pass through _addDownload and folders through _addDownloadFolder, both ending in the download
 * manager. Hand-offs can overlap, because a tick does not wait for the previous one; m_inFlight
 * keeps two of the same id apart.
 */
#include "download/download_hand_off.h"

#include "components/transfer_hooks.h"
#include "data/cloud_file_wrappers.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "download/download_manager.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "http/http_client_provider.h"
#include "i18n/localization.h"
#include "services/cloud_disk_service.h"
#include "utils/cloud_file_utils.h"
#include "utils/path_safety.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace qv {

namespace {

// The record inside a cloud file, whether the file is the record itself or wraps one; null for
// other kinds, so callers test it or know the kind beforehand. The pointer is borrowed from file
// and must not outlive it.
const CloudFileData *recordOf(const CloudFile &file)
{
    if (auto *d = dynamic_cast<const CloudFileData *>(&file))
        return d;
    if (auto *w = dynamic_cast<const CloudFileWrapper *>(&file))
        return &w->record();
    return nullptr;
}

ResponseResult refused(const QString &message)
{
    ResponseResult r;
    r.success = false;
    r.message = message;
    return r;
}

ResponseResult succeeded(const QString &message)
{
    ResponseResult r;
    r.success = true;
    r.message = message;
    return r;
}

// Shows nothing when no toast function is set in the seam.
void globalToast(ProviderContainer &c, const QString &text)
{
    if (const auto toast = c.read(transferGlobalToastSeam))
        toast(c, text);
}

} // namespace

void AwaitCreateDownloadTask::add(CloudFileRef file)
{
    for (const auto &f : state())
        if (f->getFileId() == file->getFileId())
            return;
    auto next = state();
    next.append(std::move(file));
    setState(std::move(next));
}

// Compares the shared pointers, not the file ids as add does, so pass the very reference taken
// from the queue.
void AwaitCreateDownloadTask::remove(const CloudFileRef &file)
{
    auto next = state();
    next.removeOne(file);
    setState(std::move(next));
}

// The container is kept as a plain pointer and must outlive this object. The timer callback
// captures this, so the handle is a member and goes when the object does.
DownloadHandOff::DownloadHandOff(ProviderContainer &container) : m_container(&container)
{
    m_timer = Platform<Clock>::get().periodic(std::chrono::seconds(1), [this] { tick(); });
}

// Defined here because the header only declares TimerHandle, and unique_ptr needs the complete
// type to delete it.
DownloadHandOff::~DownloadHandOff() = default;

bool DownloadHandOff::addAwiatDownloadTask(CloudFileRef file, CloudFileRef parent)
{
    if (!file || Settings::defaultFileSavePath().isEmpty() || !CloudFileUtils::isCanDownloadCloudFile(*file))
        return false;
    // Stored before the add, which moves file away. Asking again for a queued file adds no second
    // entry but does replace its parent, so the last folder chosen counts, and the call still
    // returns true.
    m_parents.insert(file->getFileId(), std::move(parent));
    m_container->notifier(awaitCreateDownloadTaskProvider).add(std::move(file));
    return true;
}

void DownloadHandOff::tick()
{
    // An idle tick reads one list and returns.
    const auto &queue = m_container->read(awaitCreateDownloadTaskProvider);
    if (queue.isEmpty())
        return;
    // A copy, since remove publishes a new list. The entry leaves the queue before the hand-off
    // starts, so the next tick cannot take it again.
    CloudFileRef file = queue.first();
    m_container->notifier(awaitCreateDownloadTaskProvider).remove(file);
    const CloudFileRef parent = m_parents.value(file->getFileId());
    spawn(downloadToLocal(std::move(file), parent));
}

QCoro::Task<void> DownloadHandOff::downloadToLocal(CloudFileRef file, CloudFileRef parent)
{
    const qint64 id = file->getFileId();
    const QString title = file->getFileTitle();
    auto dao = m_container->read(cloudFileDaoProvider);
    ResponseResult result;
    // A hand-off of the same file still running counts as asked for: overlapping ticks would
    // otherwise both pass the table check.
    if (m_inFlight.contains(id)) {
        result = refused(Localization::i18n(QStringLiteral("重复下载")));
    } else if (file->fileType() == FileType::folder && file->getFileStatus() == FileStatus::cloudDownload) {
        // A cloud download folder is a duplicate only when all its children have records. With
        // childLength 3 and two children recorded it goes on, and the missing one can still be
        // added.
        const qint64 childLength = recordOf(*file) ? recordOf(*file)->childLength : 0;
        const auto children = dao->findAllFolderChild(id);
        if (!children.isEmpty() && children.size() == childLength)
            result = refused(Localization::i18n(QStringLiteral("重复下载")));
    } else if (dao->findByCloudFileId(id)) {
        result = refused(Localization::i18n(QStringLiteral("重复下载")));
    }
    // A null message means that no check above has refused the file.
    if (result.message.isNull()) {
        m_inFlight.insert(id);
        try {
            result = co_await downloadCloudFile(file, parent);
        } catch (...) {
            // The id must be released on failure too, or later requests for this file would be
            // refused as duplicates for as long as this object lives.
            m_inFlight.remove(id);
            throw;
        }
        m_inFlight.remove(id);
    }
    if (result.success)
        globalToast(*m_container,
                    Localization::fill(Localization::i18n(QStringLiteral("云文件【%s】添加成功")), {title}));
    else
        globalToast(
            *m_container,
            Localization::fill(Localization::i18n(QStringLiteral("云文件【%s】%s")), {title, result.messageText()}));
}

std::optional<QString> DownloadHandOff::childPath(const QString &folder, const QString &title)
{
    const QString name = PathSafety::component(title);
    if (name.isEmpty())
        return std::nullopt;
    // The path is checked against folder and then against the download folder itself, because
    // folder may come from a stored record. With no download folder set, nothing passes.
    const auto path = PathSafety::joinInside(folder, name);
    const QString root = Settings::defaultFileSavePath();
    if (!path || root.isEmpty() || !PathSafety::isInside(root, *path))
        return std::nullopt;
    return path;
}

QCoro::Task<ResponseResult> DownloadHandOff::downloadCloudFile(CloudFileRef file, CloudFileRef parent)
{
    const CloudFileData *record = recordOf(*file);
    // A plain record counts as an upload when it has a nonzero uploadId; the service is then asked
    // by that id instead of the file id. The cast before record->uploadId also ensures that record
    // is not null.
    const bool isUpload = dynamic_cast<const UploadCloudFile *>(file.get())
        || (dynamic_cast<const CloudFileData *>(file.get()) && record->uploadId != 0);
    const bool isCloudDownload = dynamic_cast<const CloudDownloadFile *>(file.get()) != nullptr;
    Json body = Json::object();
    if (isUpload)
        body["uploadId"] = record ? record->uploadId : 0;
    else
        body["fileId"] = file->getFileId();
    body["isUploadFile"] = isUpload;
    body["isCloudDownloadFile"] = isCloudDownload;
    CloudDiskService service(m_container->read(httpClientProvider));
    const BaseResp<DownloadMustParameter> reply = co_await service.downloadCloudFile(std::move(body));
    if (!reply.isSuccess() || !reply.data)
        co_return refused(reply.msg);
    const DownloadMustParameter &grant = *reply.data;

    const auto user = m_container->read(userDaoProvider)->findByUser();
    const QString uid = user ? user->uid : QString();
    const QString root = Settings::defaultFileSavePath();
    if (!QFileInfo(root).isDir())
        QDir().mkpath(root);
    const QString unusable = Localization::i18n(QStringLiteral("文件名不可用"));

    if (grant.isFolder) {
        // The folder's record comes before its children's: the download manager makes no file
        // record while the parent's is missing.
        const auto folderPath = _addDownloadFolder(*file, uid);
        if (!folderPath)
            co_return refused(unusable);
        QList<DownloadMustParameter> childs = grant.childs.value_or(QList<DownloadMustParameter>());
        auto titleOf = [](const DownloadMustParameter &g) { return g.data ? g.data->title : QString(); };
        // Queued in descending title order, since the pump takes the last one first: c, b, a are
        // queued and a starts first. Entries without data sort as empty titles, at the end, and
        // are skipped below.
        std::stable_sort(childs.begin(), childs.end(),
                         [&](const auto &a, const auto &b) { return titleOf(a) > titleOf(b); });
        const qint64 parentId = grant.data ? grant.data->fileId : file->getFileId();
        const QString duplicate = Localization::i18n(QStringLiteral("重复下载"));
        for (const auto &child : childs) {
            if (!child.data)
                continue;
            // A file of the folder that gets no record is named in a toast of its own, so the
            // folder's success never hides it; one already in the table landed before.
            const QString childTitle = child.data->title;
            const auto path = childPath(*folderPath, childTitle);
            if (!path) {
                globalToast(
                    *m_container,
                    Localization::fill(Localization::i18n(QStringLiteral("云文件【%s】%s")), {childTitle, unusable}));
                continue;
            }
            CloudFileRef childFile = isCloudDownload ? CloudFileRef(std::make_shared<CloudDownloadFile>(*child.data))
                                                     : CloudFileRef(std::make_shared<CloudFileData>(*child.data));
            // Each child is awaited before the next, which keeps the sorted order and lets a later
            // same-named file see the names already taken. The token is the folder's, while the
            // file id and hash are the child's own.
            const ResponseResult added =
                co_await _addDownload(childFile, child.cloudFileId, *path, parentId, grant.token, uid, child.data->sha1);
            // A duplicate is recognised by its message text, so _addDownload must use the same
            // localization key as the string above.
            if (!added.success && added.messageText() != duplicate)
                globalToast(*m_container,
                            Localization::fill(Localization::i18n(QStringLiteral("云文件【%s】%s")),
                                               {childTitle, added.messageText()}));
        }
        co_return succeeded(reply.msg);
    }

    // The grant's record is the file's own; a listed cloud download task's hash names its link, not
    // the bytes.
    const QString digest = grant.data ? grant.data->sha1 : isCloudDownload ? QString() : file->getShaHash();
    // A file chosen inside a cloud download folder is placed under that folder, whose record is
    // found or made first.
    if (file->getFileStatus() == FileStatus::cloudDownload && parent) {
        qDebug() << "disk viewmodel parent folder -> " << parent->getFileId();
        const auto parentPath = _addDownloadFolder(*parent, uid);
        if (!parentPath)
            co_return refused(unusable);
        if (!QFileInfo(*parentPath).isDir())
            QDir().mkpath(*parentPath);
        const auto path = childPath(*parentPath, file->getFileTitle());
        if (!path)
            co_return refused(unusable);
        co_return co_await _addDownload(file, grant.cloudFileId, *path, parent->getFileId(), grant.token, uid,
                                        digest);
    }
    const auto path = childPath(root, file->getFileTitle());
    if (!path)
        co_return refused(unusable);
    // Parent -1 stands for no folder, and the download manager then skips its parent check.
    co_return co_await _addDownload(file, grant.cloudFileId, *path, -1, grant.token, uid, digest);
}

QCoro::Task<ResponseResult> DownloadHandOff::_addDownload(CloudFileRef file, QString fid, QString localPath,
                                                          qint64 parentId, QString token, QString uid, QString digest)
{
    try {
        if (!co_await FileUtils::storageAvailMemIsCanDownloadFile())
            co_return refused(Localization::i18n(QStringLiteral("当前设备可用储存不足")));
        // Checked again although downloadToLocal looked already: other hand-offs may have added
        // the record during the awaits, and for the children of a folder this is the first check
        // by id.
        if (m_container->read(cloudFileDaoProvider)->findByCloudFileId(file->getFileId()))
            co_return refused(Localization::i18n(QStringLiteral("重复下载")));
    } catch (const std::exception &e) {
        // A check that throws does not stop the download; it is logged and the record is attempted
        // anyway.
        qDebug() << "add download check" << e.what();
    }
    qDebug() << "filepath->" << localPath << "add folderId->" << parentId;
    // The digest is passed even when empty, so the download manager does not fall back to the
    // file's own hash, which for a cloud download task names the link.
    const auto created = m_container->read(downloadManagerProvder)
                             ->createSingleDownloadEntity(localPath, *file, fid, parentId, token, uid, nullptr, digest);
    if (created == DownloadManager::CreateResult::outsideDownloadFolder
        || created == DownloadManager::CreateResult::noFreeName)
        co_return refused(Localization::i18n(QStringLiteral("文件名不可用")));
    co_return succeeded(Localization::i18n(QStringLiteral("successful")));
}

std::optional<QString> DownloadHandOff::_addDownloadFolder(const CloudFile &folder, const QString &uid)
{
    const QString root = Settings::defaultFileSavePath();
    if (const auto existing = m_container->read(cloudFileDaoProvider)->findByCloudFileId(folder.getFileId())) {
        // A recorded folder is reused only while it lies inside the current download folder. If
        // the record says /a/x and the setting is now /b, there is no path and the caller refuses
        // the file.
        if (!root.isEmpty() && PathSafety::isInside(root, existing->url))
            return existing->url;
        return std::nullopt;
    }
    const auto path = childPath(root, folder.getFileTitle());
    if (!path)
        return std::nullopt;
    // The record may get another name than asked for (a numbered one when the name is taken).
    QString made;
    m_container->read(downloadManagerProvder)
        ->createSingleDownloadEntity(*path, folder, QString(), -1, QString(), uid, &made);
    // The download manager fills made for a new record as well as for one already listed; it stays
    // empty when the path was refused or no name was free.
    if (made.isEmpty())
        return std::nullopt;
    return made;
}

const Provider<std::shared_ptr<DownloadHandOff>> downloadHandOffProvider{
    QStringLiteral("downloadHandOffProvider"),
    [](Ref &ref) { return std::make_shared<DownloadHandOff>(ref.container()); }};

} // namespace qv
