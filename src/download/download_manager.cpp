#include "download/download_manager.h"

#include "databases/settings.h"
#include "framework/clock.h"
#include "utils/path_safety.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

#include <algorithm>

namespace qv {

namespace {

bool isFolder(const CloudFile &f)
{
    return f.fileType() == FileType::folder;
}

QList<DownloadCloudFile> wrap(const QList<CloudFileData> &rows)
{
    return ToCloudFileEntityS::toDownloadEntity(rows);
}

// A SHA-1 as the service writes it; anything but 40 hexadecimal digits is no digest (a check
// against it could never pass).
QString contentDigest(const QString &digest)
{
    static const QRegularExpression sha1(QStringLiteral("^[0-9a-fA-F]{40}$"));
    return sha1.match(digest).hasMatch() ? digest.toLower() : QString();
}

} // namespace

FileDownloadComponents &DownloadManager::components() const
{
    return *m_ref->read(fileDownloadProvider);
}

std::shared_ptr<CloudFileDAO> DownloadManager::dao() const
{
    return m_ref->read(cloudFileDaoProvider);
}

std::optional<QString> DownloadManager::freePath(const QString &real, qint64 fileId, bool folder,
                                                 const QString &uid) const
{
    auto store = dao();
    const std::optional<CloudFileData> own = store->findByCloudFileId(fileId);
    const auto isOwn = [&](const QString &path) { return own && own->url == path && own->uid == uid; };
    // This file's record keeps its path as it stands, also one made before names were cut.
    if (isOwn(real))
        return real;
    const qsizetype slash = real.lastIndexOf(QLatin1Char('/'));
    const QString folderPath = real.left(slash);
    const int maxBytes = folder ? PathSafety::kMaxNameBytes : kMaxFileNameBytes;
    const QString name = PathSafety::component(real.mid(slash + 1), maxBytes);
    if (name.isEmpty())
        return std::nullopt;
    const auto taken = [&](const QString &path) {
        if (isOwn(path))
            return false;
        if (store->findByUrl(path))
            return true; // another download (or upload) holds it, finished or not, on disk yet or not
        struct stat st;
        const QByteArray native = QFile::encodeName(path);
        if (::lstat(native.constData(), &st) == 0)
            return !(folder && S_ISDIR(st.st_mode));
        return !folder && ::lstat(QByteArray(native + NativeeGlobal::kPartialSuffix).constData(), &st) == 0;
    };
    for (int n = 0; n <= kMaxNumberedNames; ++n) {
        const QString path = folderPath + QLatin1Char('/') + (n == 0 ? name : PathSafety::numbered(name, n, maxBytes));
        if (!taken(path))
            return path;
    }
    return std::nullopt;
}

DownloadManager::CreateResult DownloadManager::createSingleDownloadEntity(const QString &localPath,
                                                                          const CloudFile &cloudFile,
                                                                          const QString &fid, qint64 parentFolderId,
                                                                          const QString &token, const QString &uid,
                                                                          QString *recordPath,
                                                                          const std::optional<QString> &digest)
{
    qDebug() << "create download createSingleDownloadEntity " << int(cloudFile.fileType());
    // Titles come from the service: whatever the caller built, nothing is written outside the
    // download folder.
    const QString saveFolder = Settings::defaultFileSavePath();
    if (saveFolder.isEmpty() || !PathSafety::isInside(saveFolder, localPath))
        return CreateResult::outsideDownloadFolder;
    // The engine writes only link-free paths: a download folder reached through a link (a linked
    // ~/Downloads) is recorded by its real path.
    const std::optional<QString> realPath = PathSafety::realPath(localPath);
    if (!realPath)
        return CreateResult::outsideDownloadFolder;

    const bool folder = isFolder(cloudFile);
    auto store = dao();
    if (!folder && parentFolderId != -1 && !store->findByCloudFileId(parentFolderId))
        return CreateResult::noParent;
    // The engine writes over whatever holds its path when it finishes: the user's own file of
    // that name, or another download's.
    const std::optional<QString> path = freePath(*realPath, cloudFile.getFileId(), folder, uid);
    if (!path)
        return CreateResult::noFreeName;
    if (!PathSafety::isInside(saveFolder, *path))
        return CreateResult::outsideDownloadFolder;
    if (recordPath)
        *recordPath = *path;

    CloudFileData r;
    r.url = *path;
    r.title = cloudFile.getFileTitle();
    r.fileId = cloudFile.getFileId();
    r.downloadId = cloudFile.getFileId();
    r.length = cloudFile.getFileLength();
    r.has = 0;
    r.progress = 0.0;
    r.fid = folder ? QString() : fid;
    r.sha1 = folder ? QString() : contentDigest(digest.value_or(cloudFile.getShaHash()));
    r.folderId = folder ? -1 : parentFolderId;
    r.parentPath = cloudFile.getParentPath();
    r.token = folder ? QString() : token;
    r.operation = qint64(FileOperation::queue);
    r.remark = QString::number(cloudFile.getFileId());
    r.uid = uid;
    r.createTime = Platform<Clock>::get().nowMs();
    r.type = qint64(cloudFile.fileType());
    r.img = cloudFile.getImg();
    r.status = qint64(FileStatus::download);

    const auto record = std::make_shared<DownloadCloudFile>(r);
    qDebug() << "download add cloudFile -> " << r.url;
    const int inserted = store->insertDownload(*record);
    qDebug() << "download add inset -> " << inserted;
    if (inserted == 1) {
        if (!folder)
            components().addDownload(record);
        return CreateResult::created;
    }
    // A record of this path and user exists. Only the row of this very file is queued again; a
    // wrapper that no row answers would take a pump slot for nothing.
    const std::optional<CloudFileData> stored = store->findByCloudFileId(r.fileId);
    if (!folder && stored && stored->url == r.url && stored->uid == uid)
        components().addDownload(std::make_shared<DownloadCloudFile>(*stored));
    return CreateResult::listed;
}

void DownloadManager::pauseDownloadEntity(const QList<DownloadCloudFile> &records)
{
    for (const DownloadCloudFile &record : records) {
        if (isFolder(record)) {
            const auto children = wrap(dao()->findAllFolderChild(record.getFileId()));
            components().stopTask(record);
            pauseDownloadEntity(children);
        } else if (record.getOperation() != FileOperation::normal) {
            components().stopTask(record);
        }
    }
}

void DownloadManager::resumeDownloadEntity(const QList<DownloadCloudFile> &records)
{
    for (const DownloadCloudFile &record : records) {
        if (isFolder(record)) {
            QList<CloudFileData> children = dao()->findAllFolderChild(record.getFileId());
            // Queued in descending title order, so the last-in-first-out pump starts them ascending.
            std::stable_sort(children.begin(), children.end(),
                             [](const CloudFileData &a, const CloudFileData &b) { return a.title > b.title; });
            resumeDownloadEntity(wrap(children));
        }
        components().addDownload(std::make_shared<DownloadCloudFile>(record));
    }
}

void DownloadManager::deleteDownloadEntity(const QList<DownloadCloudFile> &records, bool deleteLocalFile)
{
    for (const DownloadCloudFile &record : records) {
        if (isFolder(record))
            deleteDownloadEntity(wrap(dao()->findAllFolderChild(record.getFileId())), deleteLocalFile);
        components().deleteRecord(record, deleteLocalFile);
    }
}

void DownloadManager::updateEngineDownloadInfo(const QList<DownloadCloudFile> &records)
{
    for (const DownloadCloudFile &record : records) {
        if (isFolder(record))
            updateEngineDownloadInfo(wrap(dao()->findAllFolderChild(record.getFileId())));
        else
            components().engineDownloadInfoUpdate(record);
    }
}

} // namespace qv
