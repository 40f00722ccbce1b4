/*
 * Reads a file row's type, title, level, status and operation to answer what the list screens ask
 * about it, and hands a finished download to the desktop. No state is kept between calls: the
 * transfer table is reached only through the DAO passed in, and the desktop only through the
 * platform's opener. Neither coroutine here awaits anything, so the table look-ups run on the
 * caller's thread before the task is handed back.
 */
#include "utils/cloud_file_utils.h"

#include "databases/dao/cloud_file_dao.h"
#include "file_helper/file_format_util.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "platform/local_file_opener.h"

#include <QUrl>

namespace qv {

QString CloudFileUtils::defaultImageAsset(FileType type, const QString &title, bool forList)
{
    switch (type) {
    case FileType::image:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-tupianwenjian.png");
    case FileType::video:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-shipinwenjian.png");
    case FileType::music:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-shengyinwenjian.png");
    case FileType::pdf:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-PDFwendang.png");
    case FileType::doc:
        return QStringLiteral("assets/imagesa/wenjianleixing-biaozhuntu-Wordwendang.png");
    case FileType::txt:
    case FileType::xml:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-jishiben.png");
    case FileType::book:
    case FileType::folder:
    case FileType::homeDisk:
        return QStringLiteral("assets/svg/File_1.svg");
    // Only a list icon looks at the title: in a list "Setup.EXE" gets the exe asset and "tool.msi"
    // falls to the last return, while outside a list both show the exe asset.
    case FileType::application:
        if (!forList)
            return QStringLiteral("assets/images/exe.png");
        // Asked on every paint of the row: the name's end is compared, never a copy of the name.
        if (title.endsWith(QLatin1String("apk"), Qt::CaseInsensitive))
            return QStringLiteral("assets/images/apk.png");
        if (title.endsWith(QLatin1String("exe"), Qt::CaseInsensitive))
            return QStringLiteral("assets/images/exe.png");
        break;
    case FileType::other:
        break;
    }
    // Also reached by a type without a case above, so a new FileType shows this asset until it
    // gets its own.
    return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-weizhiwenjian.png");
}

bool CloudFileUtils::isCanDownloadCloudFile(const CloudFile &file)
{
    // A folder with status cloudDownload is not accepted here; it only goes on to the tests below.
    if (file.fileType() == FileType::folder && file.getFileStatus() != FileStatus::cloudDownload)
        return false;
    // The wrapper's own finish state decides before the operation is looked at, so for these two
    // types the last test never runs. A plain row has no finish state and is judged by its
    // operation alone.
    if (const auto *task = dynamic_cast<const CloudDownloadFile *>(&file))
        return task->record().isFinish == 1;
    if (const auto *upload = dynamic_cast<const UploadCloudFile *>(&file))
        return upload->isFinish();
    return file.getOperation() == FileOperation::normal;
}

QCoro::Task<bool> CloudFileUtils::isExistDownloading(std::shared_ptr<CloudFileDAO> dao, qint64 fileId)
{
    // No cloud file yet (a local upload's -1): it would find the upload's own record.
    if (fileId < 1)
        co_return false;
    const auto record = dao->findByCloudFileId(fileId);
    if (!record)
        co_return false;
    // The children are found by the record's own file id, not by the cloud file id the caller
    // passed.
    if (record->fileType() == FileType::folder) {
        const QList<CloudFileData> children = dao->findAllFolderChild(record->getFileId());
        const bool allNormal = std::all_of(children.begin(), children.end(), [](const CloudFileData &c) {
            return c.getOperation() == FileOperation::normal;
        });
        // all_of holds for an empty list, so a folder record without children is not busy. With
        // one child in another operation, the folder's own operation still has to differ from
        // normal below.
        if (allNormal)
            co_return false;
    }
    co_return record->getOperation() != FileOperation::normal;
}

QCoro::Task<void> CloudFileUtils::otherOpenFile(DownloadCloudFile record)
{
    if (record.getOperation() != FileOperation::normal || record.getFileStatus() != FileStatus::download)
        co_return;
    const QString path = record.getFileUrl();
    // The runnable test has to come before the URL is opened, because the desktop's handler could
    // start such a file.
    if (path.isEmpty() || LocalFileOpener::isRunnableLocalFile(path))
        co_return;
    // fromLocalFile keeps characters such as "#" or "?" in a file name as part of the path instead
    // of reading them as URL syntax.
    Platform<UrlOpener>::get().openUrl(QUrl::fromLocalFile(path));
}

QString CloudFileUtils::mainFolderI18n(const CloudFile &file)
{
    // The level is tested before the title, so these two folders show the translated name whatever
    // title the row carries.
    if (file.getFileLevel() == qint64(FileLevel::mainCloudDownloadFolder))
        return Localization::i18n(QStringLiteral("MyCloudDownload"));
    if (file.getFileLevel() == qint64(FileLevel::mainUploadFolder))
        return Localization::i18n(QStringLiteral("MyUpload"));
    if (file.getFileTitle() == QStringLiteral("我的转存"))
        return Localization::i18n(QStringLiteral("我的转存"));
    return file.getFileTitle();
}

qint64 CloudFileUtils::compatible1Below07VersionGetFileId(const CloudFile &file)
{
    QString remark = file.getRemark();
    // The remark "originally_value123" leaves "123" and gives 123. When what is left is empty or
    // no number, toLongLong clears ok and the row's own file id is used.
    if (remark.contains(QStringLiteral("originally_value"))) {
        remark.remove(QStringLiteral("originally_value"));
        bool ok = false;
        const qint64 id = remark.toLongLong(&ok);
        if (ok)
            return id;
    }
    return file.getFileId();
}

bool CloudFileUtils::isVideoName(const QString &title)
{
    return FileFormatUtil::isVideoFormat(title);
}

} // namespace qv
