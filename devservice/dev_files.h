// The folder tree of devservice: files and folders of the accounts and of family disks, the
// recycle bin, and the JSON of the cloud-file record that every listing answers.
//
// Layout: an account's top level is folder id 0 (the entries there have parent 0 and family 0).
// A family disk is one folder of level 5 at the top (parent 0) whose whole subtree carries the
// family's id; members reach it by their role. In the recycle bin an entry deleted by the user has
// dirty = 1, the entries below a deleted folder dirty = 2 (hidden with it, back with it).
#pragma once

#include "dev_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::dev {

// FileLevel indexes.
namespace level {
inline constexpr int kRoot = 0;
inline constexpr int kSystem = 1;
inline constexpr int kUser = 2;
inline constexpr int kMainCloudDownload = 3;
inline constexpr int kMainUpload = 4;
inline constexpr int kFamilyDisk = 5;
} // namespace level

struct FileRow {
    std::int64_t id = 0;
    std::int64_t owner = 0;
    std::int64_t familyId = 0;
    std::int64_t parent = 0;
    std::string title;
    int type = 10;
    bool isFolder = false;
    std::int64_t length = 0;
    std::string sha1;
    std::string psha1;
    std::string cloudId; // the identifier the transfer engine is given
    int level = level::kUser;
    int star = 0;
    int dirty = 0;
    std::int64_t createTime = 0;
    std::string img;
    std::int64_t taskId = -1; // the cloud download task that made it
    std::string sutitle; // the message of a system entry
};

// Roles on an entry: none, read, write, admin (an account's own entries count as admin).
inline constexpr int kNoRole = -1;
inline constexpr int kRead = 0;
inline constexpr int kWrite = 1;
inline constexpr int kAdmin = 2;

std::optional<FileRow> fileById(QSqlDatabase &db, std::int64_t id);
int roleOn(QSqlDatabase &db, std::int64_t userId, const FileRow &file);
// The entry, when the user may act on it with at least minRole; refuses 404 or 403 otherwise.
FileRow requireFile(Ctx &ctx, std::int64_t id, int minRole, bool allowDirty = false);
// A folder as the parent of new entries: 0 is the account's top level.
struct FolderRef {
    std::int64_t id = 0;
    std::int64_t familyId = 0;
    std::int64_t owner = 0;
    std::string path; // "/a/b", "" at the top
};
FolderRef requireFolder(Ctx &ctx, std::int64_t folderId, int minRole);

std::string parentPathOf(QSqlDatabase &db, const FileRow &file);
Json fileJson(QSqlDatabase &db, const FileRow &file, int role);
Json filesJson(QSqlDatabase &db, std::int64_t userId, const std::vector<FileRow> &files);

// Listing of one folder (0 = the account's top level with its family disk), folders first.
// sort: 0 newest first, 1 by title, 2 largest first.
std::vector<FileRow> listFolder(QSqlDatabase &db, std::int64_t userId, const FolderRef &folder, int sort,
                                const Paging &paging, std::int64_t *total);
// Every entry of a subtree (not the root itself), live ones only.
std::vector<FileRow> descendants(QSqlDatabase &db, std::int64_t folderId);
bool isInside(QSqlDatabase &db, std::int64_t id, std::int64_t ancestorId);

// Generic query over the live entries an account sees: extra SQL condition with bound values.
std::vector<FileRow> queryFiles(QSqlDatabase &db, const std::string &where, const std::vector<QVariant> &values,
                                const std::string &orderBy, const Paging *paging, std::int64_t *total);

// A title that does not clash with a live sibling: "a.txt", "a(1).txt", ...
std::string freeTitle(QSqlDatabase &db, const FolderRef &folder, const std::string &title, std::int64_t ignoreId = 0);
std::int64_t insertFile(QSqlDatabase &db, FileRow row);
// A deep copy of an entry into a folder, owned by the folder's owner; returns the new id.
std::int64_t copyInto(QSqlDatabase &db, const FileRow &source, const FolderRef &target);
void moveInto(QSqlDatabase &db, const FileRow &file, const FolderRef &target);
void moveToBin(QSqlDatabase &db, const FileRow &file);
void restoreFromBin(QSqlDatabase &db, const FileRow &file);
void purge(QSqlDatabase &db, const FileRow &file);
// The two system folders of an account (created when missing).
std::int64_t systemFolder(QSqlDatabase &db, std::int64_t userId, int folderLevel);
// A new file with a fresh engine identifier; the SHA-1 is made up from the title when none is known.
FileRow newFile(std::int64_t owner, const FolderRef &folder, const std::string &title, std::int64_t length,
                const std::string &sha1 = {});

// For the content routes of the transfer engine: the file that an engine identifier names, when
// the download token's account may read it (its own files, its family disk's, the files of a
// share it opened with the share's password while the share lasts, or a published file).
struct ContentGrant {
    std::int64_t fileId = 0;
    std::int64_t owner = 0;
    std::string title;
    std::int64_t length = 0;
    std::string sha1;
};
std::optional<ContentGrant> grantedContent(DevService &service, const std::string &cloudFileId,
                                           const std::string &downloadToken);
// The account of a download token (uploads carry it too).
std::optional<std::int64_t> userForDownloadToken(DevService &service, const std::string &downloadToken);

} // namespace qv::dev
