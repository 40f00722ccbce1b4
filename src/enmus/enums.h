// The application's enumerations. Every value has a fixed index; wherever a value is stored or
// sent, its index is written, never its name. Records hold the index as an integer: an index
// without a named value is still a valid number and is converted with the `...Of` helpers,
// which never produce an undefined value.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace qv {

enum class FileType : int { image = 0, video, music, pdf, doc, txt, xml, book, folder, application, other, homeDisk };
enum class FileStatus : int { upload = 0, download, normal, share, copy, cloudDownload };
enum class FileOperation : int { normal = 0, upload, download, pause, fail, queue, drity, compute };
enum class FileLevel : int { root = 0, system, user, mainCloudDownloadFolder, mainUploadFolder, familyDisk, myZC };
enum class FileSort : int { time = 0, name, length };
// Other search types are sent as plain numbers: 1 recycle bin, 2 root of the file tab, 3 starred,
// 6 the user's root folders, 7 the player's video list, 8 task list, 9 search inside a folder.
enum class SearchType : int { normal = 0, folder = 5 };
enum class CloudDownloadStatus : int { wait = 0, download, success, fail };
// Operation types 1 (avatar), 2 (membership expiry) and 6 (account status refresh) have no name.
enum class UserOperation : int {
    rename = 0,
    hasFileSize = 3,
    password = 4,
    clearAllUploadingTask = 8,
    clearAllUploadHistory = 9
};
// The deletion of upload records sends the plain number 9 in place of a condition.
enum class Condition : int {
    move = 0,
    delete_ = 1,
    rename = 3,
    star = 4,
    copy = 5,
    resume = 6,
    cleanDirty = 7,
    mustDelete = 8
};
enum class FamilyDiskRole : int { read = 0, write, admin };
// The invitation of a member sends 2 and the family's task list 9 as plain numbers.
enum class FamilyDiskOperation : int {
    create = 0,
    delete_ = 1,
    title = 3,
    icon = 4,
    deleteMember = 5,
    roleMember = 6,
    exit = 8
};

// Choices of menus and sheets, in memory only.
enum class CloudFileOperationAction : int {
    rename = 0,
    delete_,
    copy,
    move,
    star,
    error,
    download,
    share,
    shareSquare
};
enum class SelectionOperation : int {
    share = 0,
    move = 1,
    delete_ = 2,
    star = 3,
    play = 4,
    resume = 5,
    download = 6,
    pause = 8
};
enum class UploadTaskOperation : int { retry = 0, download, star, share, delete_ };
enum class SelectFolderAction : int { load = 0, canel, ok };
enum class CloudFileMenuAction : int { multipleSelection = 0, sort, search };
enum class AddTaskDialogAction : int { newFolder = 0 };

template <class E> struct EnumInfo;

#define QV_ENUM_INFO(E, ...)                                                                                           \
    template <> struct EnumInfo<E> {                                                                                   \
        static constexpr std::string_view name = #E;                                                                   \
        static constexpr std::array<std::pair<int, std::string_view>,                                                  \
                                    std::initializer_list<std::pair<int, std::string_view>>{__VA_ARGS__}.size()>       \
            values{{__VA_ARGS__}};                                                                                     \
    };

QV_ENUM_INFO(FileType, {0, "image"}, {1, "video"}, {2, "music"}, {3, "pdf"}, {4, "doc"}, {5, "txt"}, {6, "xml"},
             {7, "book"}, {8, "folder"}, {9, "application"}, {10, "other"}, {11, "homeDisk"})
QV_ENUM_INFO(FileStatus, {0, "upload"}, {1, "download"}, {2, "normal"}, {3, "share"}, {4, "copy"}, {5, "cloudDownload"})
QV_ENUM_INFO(FileOperation, {0, "normal"}, {1, "upload"}, {2, "download"}, {3, "pause"}, {4, "fail"}, {5, "queue"},
             {6, "drity"}, {7, "compute"})
QV_ENUM_INFO(FileLevel, {0, "root"}, {1, "system"}, {2, "user"}, {3, "mainCloudDownloadFolder"},
             {4, "mainUploadFolder"}, {5, "familyDisk"}, {6, "myZC"})
QV_ENUM_INFO(FileSort, {0, "time"}, {1, "name"}, {2, "length"})
QV_ENUM_INFO(SearchType, {0, "normal"}, {5, "folder"})
QV_ENUM_INFO(CloudDownloadStatus, {0, "wait"}, {1, "download"}, {2, "success"}, {3, "fail"})
QV_ENUM_INFO(UserOperation, {0, "rename"}, {3, "hasFileSize"}, {4, "password"}, {8, "clearAllUploadingTask"},
             {9, "clearAllUploadHistory"})
QV_ENUM_INFO(Condition, {0, "move"}, {1, "delete"}, {3, "rename"}, {4, "star"}, {5, "copy"}, {6, "resume"},
             {7, "cleanDirty"}, {8, "mustDelete"})
QV_ENUM_INFO(FamilyDiskRole, {0, "read"}, {1, "write"}, {2, "admin"})
QV_ENUM_INFO(FamilyDiskOperation, {0, "create"}, {1, "delete"}, {3, "title"}, {4, "icon"}, {5, "deleteMember"},
             {6, "roleMember"}, {8, "exit"})
QV_ENUM_INFO(CloudFileOperationAction, {0, "rename"}, {1, "delete"}, {2, "copy"}, {3, "move"}, {4, "star"},
             {5, "error"}, {6, "download"}, {7, "share"}, {8, "shareSquare"})
QV_ENUM_INFO(SelectionOperation, {0, "share"}, {1, "move"}, {2, "delete"}, {3, "star"}, {4, "play"}, {5, "resume"},
             {6, "download"}, {8, "pause"})
QV_ENUM_INFO(UploadTaskOperation, {0, "retry"}, {1, "download"}, {2, "star"}, {3, "share"}, {4, "delete"})
QV_ENUM_INFO(SelectFolderAction, {0, "load"}, {1, "canel"}, {2, "ok"})
QV_ENUM_INFO(CloudFileMenuAction, {0, "multipleSelection"}, {1, "sort"}, {2, "search"})
QV_ENUM_INFO(AddTaskDialogAction, {0, "newFolder"})
#undef QV_ENUM_INFO

template <class E> constexpr int indexOf(E e)
{
    return static_cast<int>(e);
}

// The named value at an index, or none when the index has no name.
template <class E> constexpr std::optional<E> enumAt(long long index)
{
    for (const auto &[i, n] : EnumInfo<E>::values)
        if (i == index)
            return static_cast<E>(i);
    return std::nullopt;
}

// "FileType.video"; an index without a name prints as "FileType.<index>".
template <class E> QString enumText(E e)
{
    const int idx = static_cast<int>(e);
    QString out = QString::fromLatin1(EnumInfo<E>::name.data(), qsizetype(EnumInfo<E>::name.size())) + u'.';
    for (const auto &[i, n] : EnumInfo<E>::values)
        if (i == idx)
            return out + QString::fromLatin1(n.data(), qsizetype(n.size()));
    return out + QString::number(idx);
}

// Status text of a transfer row; some texts pass through the translation lookup.
struct OperationName {
    static QString toTitle(FileOperation operation);
};

} // namespace qv
