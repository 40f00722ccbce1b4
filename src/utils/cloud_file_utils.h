// Look-ups and decisions over file rows: list icons, download eligibility, the busy test of a
// local transfer, opening finished downloads and video lists, main-folder names.
#pragma once

#include "data/cloud_file.h"
#include "data/cloud_file_wrappers.h"
#include "utils/open_cloud_file.h"
#include "utils/sort_util.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>

class QWidget;

namespace qv {

class CloudFileDAO;

namespace detail {
template <class T> const CloudFile &derefRow(const T &row)
{
    if constexpr (std::is_base_of_v<CloudFile, T>)
        return row;
    else
        return *row;
}
} // namespace detail

struct CloudFileIndex {
    // Position of the first row whose file id equals that of file, or -1. Rows may be held by
    // value or through (smart) pointers, and may be of any CloudFile type.
    template <class List> static qsizetype selectIndex(const List &rows, const CloudFile &file)
    {
        const qint64 id = file.getFileId();
        qsizetype i = 0;
        for (const auto &row : rows) {
            if (detail::derefRow(row).getFileId() == id)
                return i;
            ++i;
        }
        return -1;
    }
};

class CloudFileUtils
{
public:
    // The asset a kind shows (and, for a list icon, the row's title); the widgets that show it
    // are CloudFileImage::getImage and ::getDefaultImage.
    static QString defaultImageAsset(FileType type, const QString &title = {}, bool forList = false);

    // Folders (except cloud download tasks), unfinished cloud download tasks and uploads, and
    // rows in any operation but normal cannot be downloaded.
    static bool isCanDownloadCloudFile(const CloudFile &file);

    // Whether the local transfer table holds a busy record for the cloud file id. A folder
    // record counts as busy only while one of its children is in another operation than normal.
    static QCoro::Task<bool> isExistDownloading(std::shared_ptr<CloudFileDAO> dao, qint64 fileId);

    // Opens a finished download with the desktop's default application. A file the desktop
    // would run rather than open (executable bit, script, binary, desktop entry) is not handed
    // over: nothing opens.
    static QCoro::Task<void> otherOpenFile(DownloadCloudFile record);

    // The video player over the videos of rows (by title), starting at file.
    template <class List>
    static QCoro::Task<bool> openListVideo(OpenCloudFile &opener, QWidget *context, const List &rows,
                                           const CloudFile &file)
    {
        QList<CloudFileRef> videos;
        for (const auto &row : rows)
            if (isVideoName(detail::derefRow(row).getFileTitle()))
                videos.append(toRef(row));
        SortUtil::sortName(videos);
        const int index = int(CloudFileIndex::selectIndex(videos, file));
        return opener.openVideos(context, std::move(videos), index);
    }

    // The display name of a main folder: the cloud download and upload folders and "我的转存"
    // are translated, every other file shows its title.
    static QString mainFolderI18n(const CloudFile &file);

    // The first row of level familyDisk, or null.
    template <class List> static const CloudFile *getFamilyDiskCloudDownloadFolder(const List &rows)
    {
        for (const auto &row : rows)
            if (detail::derefRow(row).getFileLevel() == qint64(FileLevel::familyDisk))
                return &detail::derefRow(row);
        return nullptr;
    }

    static qint64 getDownloadFileId(const CloudFile &file, std::optional<qint64> fileId = std::nullopt)
    {
        return fileId ? *fileId : file.getFileId();
    }

    // Rows written by clients before 1.0.7 kept the cloud file id in the remark, after the
    // marker "originally_value".
    static qint64 compatible1Below07VersionGetFileId(const CloudFile &file);

private:
    static bool isVideoName(const QString &title);
    template <class T> static CloudFileRef toRef(const T &row)
    {
        if constexpr (std::is_base_of_v<CloudFile, T>)
            return std::make_shared<const T>(row);
        else
            return CloudFileRef(row);
    }
};

} // namespace qv
