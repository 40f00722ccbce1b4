/*
 * Keeps the folder tree in the single table dev_files, where a row points to its folder through
 * parent and its state in the recycle bin is the number in dirty. Requests first pass requireFile
 * or requireFolder, which turn an id into a checked FileRow or FolderRef; the functions that list,
 * copy, move, bin and purge take those and check no roles themselves. Reads of whole rows go
 * through queryFiles and runFiles, and changes to a folder reach its contents through subtreeIds.
 * The content side enters at grantedContent, which maps a download token and an engine identifier
 * to a readable file.
 */
#include "dev_files.h"

#include <QSqlError>

#include <algorithm>

namespace qv::dev {

// The order matters: readFile picks the values by position, so a column added or moved here has to
// change there too.
static constexpr const char *kFileColumns = "id, owner, family_id, parent, title, type, is_folder, length, sha1, "
                                            "psha1, cloud_id, level, star, dirty, create_time, img, task_id, sutitle";

static FileRow readFile(const QSqlQuery &q)
{
    FileRow f;
    f.id = q.value(0).toLongLong();
    f.owner = q.value(1).toLongLong();
    f.familyId = q.value(2).toLongLong();
    f.parent = q.value(3).toLongLong();
    f.title = q.value(4).toString().toStdString();
    f.type = q.value(5).toInt();
    f.isFolder = q.value(6).toInt() != 0;
    f.length = q.value(7).toLongLong();
    f.sha1 = q.value(8).toString().toStdString();
    f.psha1 = q.value(9).toString().toStdString();
    f.cloudId = q.value(10).toString().toStdString();
    f.level = q.value(11).toInt();
    f.star = q.value(12).toInt();
    f.dirty = q.value(13).toInt();
    f.createTime = q.value(14).toLongLong();
    f.img = q.value(15).toString().toStdString();
    f.taskId = q.value(16).toLongLong();
    f.sutitle = q.value(17).toString().toStdString();
    return f;
}

// Binds the values to the question marks in order and reads the whole result into memory. A
// failing prepare or exec throws std::runtime_error with the database's message, so an empty
// vector means that no row matched.
static std::vector<FileRow> runFiles(QSqlDatabase &db, const std::string &sql, const std::vector<QVariant> &values)
{
    QSqlQuery q(db);
    if (!q.prepare(QString::fromStdString(sql)))
        throw std::runtime_error("devservice SQL: " + q.lastError().text().toStdString());
    for (const auto &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error("devservice SQL: " + q.lastError().text().toStdString());
    std::vector<FileRow> out;
    while (q.next())
        out.push_back(readFile(q));
    return out;
}

// Finds entries in the recycle bin as well; callers look at dirty themselves.
std::optional<FileRow> fileById(QSqlDatabase &db, std::int64_t id)
{
    auto rows = runFiles(db, std::string("SELECT ") + kFileColumns + " FROM dev_files WHERE id = ?", {qlonglong(id)});
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

// Family id 0 marks a private entry, which only its owner reaches, as admin. On a family disk the
// owner column does not count: the role comes from the membership row, and without one even the
// entry's owner gets kNoRole.
int roleOn(QSqlDatabase &db, std::int64_t userId, const FileRow &file)
{
    if (file.familyId == 0)
        return file.owner == userId ? kAdmin : kNoRole;
    Sql q(db, "SELECT role FROM dev_family_members WHERE family_id = ? AND user_id = ?");
    q.bind(file.familyId).bind(userId).exec();
    return q.next() ? int(q.i(0)) : kNoRole;
}

// An entry the user has no role on is answered like a missing one, so the reply does not reveal
// that it exists; only a user with too low a role sees the permission error. allowDirty admits
// entries with dirty 1, but dirty 2 is refused regardless, since such an entry comes back only
// with the folder it was deleted with. The code relies on refuse not returning, as f is
// dereferenced right after it.
FileRow requireFile(Ctx &ctx, std::int64_t id, int minRole, bool allowDirty)
{
    auto f = fileById(ctx.db, id);
    if (!f || (f->dirty != 0 && !allowDirty) || f->dirty == 2)
        refuse(codes::kNotFound, "文件不存在");
    const int role = roleOn(ctx.db, ctx.uid, *f);
    if (role == kNoRole)
        refuse(codes::kNotFound, "文件不存在");
    if (role < minRole)
        refuse(codes::kForbidden, "没有权限");
    return *f;
}

FolderRef requireFolder(Ctx &ctx, std::int64_t folderId, int minRole)
{
    // Both 0 and -1 mean the caller's own top level, which has no row and needs no role check.
    if (folderId == 0 || folderId == -1)
        return FolderRef{0, 0, ctx.uid, ""};
    const FileRow f = requireFile(ctx, folderId, minRole);
    if (!f.isFolder)
        refuse(codes::kBadInput, "目标不是文件夹");
    // Owner and family come from the folder, not the caller, so what is put into it belongs to the
    // folder's owner. The path includes the folder itself: parent path "/a" and title "b" give
    // "/a/b".
    return FolderRef{f.id, f.familyId, f.owner, parentPathOf(ctx.db, f) + "/" + f.title};
}

// Climbs from the parent upwards and puts each title in front: for a file in b, which lies in a,
// path grows from "/b" to "/a/b". The entry's own title is not included, and a top-level entry
// gives an empty path. A missing parent row ends the climb with what was collected, and the limit
// of 256 steps ends it should the parents form a loop.
std::string parentPathOf(QSqlDatabase &db, const FileRow &file)
{
    std::string path;
    std::int64_t parent = file.parent;
    for (int depth = 0; parent != 0 && depth < 256; ++depth) {
        Sql q(db, "SELECT title, parent FROM dev_files WHERE id = ?");
        q.bind(parent).exec();
        if (!q.next())
            break;
        path = "/" + q.s(0) + path;
        parent = q.i(1);
    }
    return path;
}

// Counts direct children only, leaving out those in the recycle bin.
static std::int64_t childCount(QSqlDatabase &db, std::int64_t folderId)
{
    Sql q(db, "SELECT COUNT(*) FROM dev_files WHERE parent = ? AND dirty = 0");
    q.bind(folderId).exec();
    return q.next() ? q.i(0) : 0;
}

// Runs further queries for the row: one per ancestor for parentPath, and a count of children for a
// folder. A taskId of -1, meaning no task, gives status 2, and kNoRole is raised to 0 so the
// record holds no negative role.
Json fileJson(QSqlDatabase &db, const FileRow &f, int role)
{
    return Json{{"title", f.title},
                {"sutitle", f.sutitle},
                {"url", ""},
                {"localPath", ""},
                {"type", f.type},
                {"length", f.length},
                {"has", f.length},
                {"progress", 0.0},
                {"sha1", f.sha1},
                {"psha1", f.psha1},
                {"fileId", f.id},
                {"uploadFileId", ""},
                {"token", ""},
                {"folderId", f.parent},
                // Entries a cloud download task made are told apart by their status.
                {"status", f.taskId > 0 ? 5 : 2},
                {"childLength", f.isFolder ? childCount(db, f.id) : 0},
                {"cloudDownloadId", f.taskId},
                {"operation", 0},
                {"isFolder", f.isFolder ? 1 : 0},
                {"statusString", ""},
                {"speed", 0},
                {"uploadId", 0},
                {"level", f.level},
                {"downloadId", 0},
                {"uid", ""},
                {"img", f.img},
                {"fid", f.cloudId},
                {"createTime", f.createTime},
                {"retentionTime", 0},
                {"remark", ""},
                {"parentPath", parentPathOf(db, f)},
                {"star", f.star},
                {"isFinish", 0},
                {"role", std::max(role, 0)},
                {"runtimeType", "cloudFileData"}};
}

Json filesJson(QSqlDatabase &db, std::int64_t userId, const std::vector<FileRow> &files)
{
    Json out = Json::array();
    // Only entries of a family disk need the membership query; the others are reported with kRead.
    // The number is for display, as requireFile asks roleOn itself.
    for (const auto &f : files)
        out.push_back(fileJson(db, f, f.familyId == 0 ? kRead : roleOn(db, userId, f)));
    return out;
}

// The texts of where and orderBy go into the SQL as they are, so outside data belongs in values,
// one per question mark. The total is counted with the same condition but without LIMIT, so it
// covers the other pages too; the paging values are bound last because their placeholders stand at
// the end. Without paging, the whole result is returned.
std::vector<FileRow> queryFiles(QSqlDatabase &db, const std::string &where, const std::vector<QVariant> &values,
                                const std::string &orderBy, const Paging *paging, std::int64_t *total)
{
    if (total) {
        QSqlQuery q(db);
        q.prepare(QString::fromStdString("SELECT COUNT(*) FROM dev_files WHERE " + where));
        for (const auto &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            throw std::runtime_error("devservice SQL: " + q.lastError().text().toStdString());
        *total = q.value(0).toLongLong();
    }
    std::string sql = std::string("SELECT ") + kFileColumns + " FROM dev_files WHERE " + where + " ORDER BY " + orderBy;
    std::vector<QVariant> bound = values;
    if (paging) {
        sql += " LIMIT ? OFFSET ?";
        bound.emplace_back(qlonglong(paging->size));
        bound.emplace_back(qlonglong(paging->offset()));
    }
    return runFiles(db, sql, bound);
}

// Each order ends with id, so entries with equal titles, sizes or times keep a fixed order and do
// not jump between pages. An unknown sort number falls back to newest first.
static std::string orderFor(int sort)
{
    switch (sort) {
    case 1:
        return "is_folder DESC, title COLLATE NOCASE ASC, id ASC";
    case 2:
        return "is_folder DESC, length DESC, id DESC";
    default:
        return "is_folder DESC, create_time DESC, id DESC";
    }
}

// The top level needs its own condition because parent 0 is shared by the accounts. It joins the
// user's private entries with the level 5 folders of the families the user belongs to. The extra
// sort key "level = 2 ASC" is 0 for system folders and family disks and 1 for ordinary entries, so
// the former come first, even before the user's own folders.
std::vector<FileRow> listFolder(QSqlDatabase &db, std::int64_t userId, const FolderRef &folder, int sort,
                                const Paging &paging, std::int64_t *total)
{
    if (folder.id != 0)
        return queryFiles(db, "parent = ? AND dirty = 0", {qlonglong(folder.id)}, orderFor(sort), &paging, total);
    // The top level: the account's own entries and the root of its family disk.
    return queryFiles(db,
                      "parent = 0 AND dirty = 0 AND ((owner = ? AND family_id = 0) OR (level = 5 AND family_id IN "
                      "(SELECT family_id FROM dev_family_members WHERE user_id = ?)))",
                      {qlonglong(userId), qlonglong(userId)}, "level = 2 ASC, " + orderFor(sort), &paging, total);
}

// Walks with a stack instead of recursion. A folder is added to the result before its contents,
// and a folder in the recycle bin is not entered.
std::vector<FileRow> descendants(QSqlDatabase &db, std::int64_t folderId)
{
    std::vector<FileRow> out;
    std::vector<std::int64_t> queue{folderId};
    while (!queue.empty()) {
        const std::int64_t id = queue.back();
        queue.pop_back();
        for (auto &child : queryFiles(db, "parent = ? AND dirty = 0", {qlonglong(id)}, "id", nullptr, nullptr)) {
            if (child.isFolder)
                queue.push_back(child.id);
            out.push_back(std::move(child));
        }
    }
    return out;
}

// An entry counts as inside itself, so a share that names a file directly matches as well as one
// that names a folder above it. The climb ends at the top level, at a missing row or after 256
// steps, each of which answers false.
bool isInside(QSqlDatabase &db, std::int64_t id, std::int64_t ancestorId)
{
    for (int depth = 0; id != 0 && depth < 256; ++depth) {
        if (id == ancestorId)
            return true;
        Sql q(db, "SELECT parent FROM dev_files WHERE id = ?");
        q.bind(id).exec();
        if (!q.next())
            return false;
        id = q.i(0);
    }
    return false;
}

// At the top level the owner and family 0 have to be part of the condition, or titles of other
// accounts would clash. ignoreId leaves out the entry being moved or restored, so it does not
// collide with itself.
static bool titleTaken(QSqlDatabase &db, const FolderRef &folder, const std::string &title, std::int64_t ignoreId)
{
    Sql q(db,
          folder.id == 0 ? "SELECT COUNT(*) FROM dev_files WHERE parent = 0 AND owner = ? AND family_id = 0 "
                           "AND dirty = 0 AND title = ? AND id != ?"
                         : "SELECT COUNT(*) FROM dev_files WHERE parent = ? AND dirty = 0 AND title = ? AND id != ?");
    q.bind(folder.id == 0 ? folder.owner : folder.id).bind(title).bind(ignoreId).exec();
    return q.next() && q.i(0) > 0;
}

// The number goes before the last dot: "a.tar.gz" becomes "a.tar(1).gz", then "a.tar(2).gz". A
// title whose only dot is the first character, such as ".profile", counts as having no extension
// and becomes ".profile(1)".
std::string freeTitle(QSqlDatabase &db, const FolderRef &folder, const std::string &title, std::int64_t ignoreId)
{
    if (!titleTaken(db, folder, title, ignoreId))
        return title;
    const auto dot = title.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? title : title.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : title.substr(dot);
    for (int n = 1;; ++n) {
        const std::string candidate = stem + "(" + std::to_string(n) + ")" + ext;
        if (!titleTaken(db, folder, candidate, ignoreId))
            return candidate;
    }
}

// The id in the row is ignored; the database assigns one, which is returned. The binds follow the
// column list in the SQL, so both have to change together.
std::int64_t insertFile(QSqlDatabase &db, FileRow f)
{
    Sql q(db,
          "INSERT INTO dev_files (owner, family_id, parent, title, type, is_folder, length, sha1, psha1, cloud_id, "
          "level, star, dirty, create_time, img, task_id, sutitle) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
          "?, ?, ?)");
    q.bind(f.owner)
        .bind(f.familyId)
        .bind(f.parent)
        .bind(f.title)
        .bind(f.type)
        .bind(f.isFolder ? 1 : 0)
        .bind(f.length)
        .bind(f.sha1)
        .bind(f.psha1)
        .bind(f.cloudId)
        .bind(f.level)
        .bind(f.star)
        .bind(f.dirty)
        .bind(f.createTime)
        .bind(f.img)
        .bind(f.taskId)
        .bind(f.sutitle)
        .exec();
    return q.lastId();
}

// Only fills in a row; nothing is stored until insertFile. The owner argument counts at the top
// level only, as inside a folder the folder's owner is taken. Without a known SHA-1 the hash
// covers title and length, for example "a.txt:5", so equal pairs get equal hashes.
FileRow newFile(std::int64_t owner, const FolderRef &folder, const std::string &title, std::int64_t length,
                const std::string &sha1)
{
    FileRow f;
    f.owner = folder.id == 0 ? owner : folder.owner;
    f.familyId = folder.familyId;
    f.parent = folder.id;
    f.title = title;
    f.type = fileTypeOf(title);
    f.length = length;
    f.sha1 = sha1.empty() ? sha1Hex(title + ":" + std::to_string(length)) : sha1;
    f.cloudId = "cf_" + randomHex(12);
    f.createTime = nowMs();
    return f;
}

// The copy keeps cloudId and SHA-1, so several rows can name the same content, which
// grantedContent allows for. Level and task are reset, so a copied system folder becomes an
// ordinary one. The target must lie outside the source folder: the new row is inserted before the
// source's children are read, and would otherwise be found among them and copied again.
std::int64_t copyInto(QSqlDatabase &db, const FileRow &source, const FolderRef &target)
{
    FileRow copy = source;
    copy.owner = target.owner;
    copy.familyId = target.familyId;
    copy.parent = target.id;
    copy.title = freeTitle(db, target, source.title);
    copy.level = level::kUser;
    copy.star = 0;
    copy.dirty = 0;
    copy.createTime = nowMs();
    copy.taskId = -1;
    const std::int64_t id = insertFile(db, copy);
    if (source.isFolder) {
        // The children go below the new row, under the title it really got, which may carry a
        // number.
        const FolderRef inner{id, target.familyId, target.owner, target.path + "/" + copy.title};
        for (const auto &child :
             queryFiles(db, "parent = ? AND dirty = 0", {qlonglong(source.id)}, "id", nullptr, nullptr))
            copyInto(db, child, inner);
    }
    return id;
}

// Ids of every file and folder below folderId, at any depth.
static std::vector<std::int64_t> subtreeIds(QSqlDatabase &db, std::int64_t folderId)
{
    std::vector<std::int64_t> ids;
    std::vector<std::int64_t> queue{folderId};
    while (!queue.empty()) {
        const std::int64_t id = queue.back();
        queue.pop_back();
        // Has no condition on dirty, unlike descendants, so entries in the recycle bin are found
        // too and purging or changing the family reaches them.
        Sql children(db, "SELECT id, is_folder FROM dev_files WHERE parent = ?");
        children.bind(id).exec();
        while (children.next()) {
            if (children.i(1))
                queue.push_back(children.i(0));
            ids.push_back(children.i(0));
        }
    }
    return ids;
}

// The statement has to take the value as its first placeholder and the id as its second. The ids
// are collected before the first update, so the changes cannot disturb the walk.
static void setSubtree(QSqlDatabase &db, std::int64_t folderId, const char *sql, std::int64_t value)
{
    for (std::int64_t id : subtreeIds(db, folderId))
        Sql(db, sql).bind(value).bind(id).exec();
}

void moveInto(QSqlDatabase &db, const FileRow &file, const FolderRef &target)
{
    const std::string title = freeTitle(db, target, file.title, file.id);
    Sql(db, "UPDATE dev_files SET parent = ?, title = ?, family_id = ?, owner = ? WHERE id = ?")
        .bind(target.id)
        .bind(title)
        .bind(target.familyId)
        .bind(target.owner)
        .bind(file.id)
        .exec();
    // Within one family the contents follow through parent alone. When the family changes, the
    // rows below need the new family id and owner as well, because roleOn judges each row by its
    // own columns.
    if (file.isFolder && file.familyId != target.familyId) {
        setSubtree(db, file.id, "UPDATE dev_files SET family_id = ? WHERE id = ?", target.familyId);
        setSubtree(db, file.id, "UPDATE dev_files SET owner = ? WHERE id = ?", target.owner);
    }
}

void moveToBin(QSqlDatabase &db, const FileRow &file)
{
    Sql(db, "UPDATE dev_files SET dirty = 1, dirty_time = ?, star = 0 WHERE id = ?").bind(nowMs()).bind(file.id).exec();
    // Only live entries get 2. One that the user had deleted earlier keeps its 1 and so stays an
    // entry of its own in the recycle bin.
    if (file.isFolder)
        setSubtree(db, file.id, "UPDATE dev_files SET dirty = ? WHERE id = ? AND dirty = 0", 2);
}

void restoreFromBin(QSqlDatabase &db, const FileRow &file)
{
    // Back into its folder when that still lives, else to the owner's top level.
    std::int64_t parent = file.parent;
    std::int64_t family = file.familyId;
    if (parent != 0) {
        auto p = fileById(db, parent);
        if (!p || p->dirty != 0) {
            parent = 0;
            family = 0;
        }
    }
    // The title is checked in the place where the entry ends up, as a sibling may have taken its
    // name meanwhile; it then returns as "a(1).txt", for instance.
    const FolderRef target{parent, family, file.owner, ""};
    const std::string title = freeTitle(db, target, file.title, file.id);
    Sql(db, "UPDATE dev_files SET dirty = 0, dirty_time = 0, parent = ?, family_id = ?, title = ? WHERE id = ?")
        .bind(parent)
        .bind(family)
        .bind(title)
        .bind(file.id)
        .exec();
    // The bound 2 is the value compared with: entries hidden with the folder go from 2 to 0, while
    // those deleted on their own keep their 1.
    if (file.isFolder)
        setSubtree(db, file.id, "UPDATE dev_files SET dirty = CASE WHEN dirty = ? THEN 0 ELSE dirty END WHERE id = ?",
                   2);
    // Applies when a folder of a family disk falls back to the top level: its contents have to
    // lose the family id too, or roleOn would still judge them by membership.
    if (family != file.familyId && file.isFolder)
        setSubtree(db, file.id, "UPDATE dev_files SET family_id = ? WHERE id = ?", family);
}

void purge(QSqlDatabase &db, const FileRow &file)
{
    if (file.isFolder) {
        // The ids are gathered before the first delete, because the walk needs the parent rows to
        // find deeper entries.
        for (std::int64_t id : subtreeIds(db, file.id))
            Sql(db, "DELETE FROM dev_files WHERE id = ?").bind(id).exec();
    }
    Sql(db, "DELETE FROM dev_files WHERE id = ?").bind(file.id).exec();
}

// Looks the folder up by level, not by title, so a renamed one is still found. A folder in the
// recycle bin does not match, and a new one is then created.
std::int64_t systemFolder(QSqlDatabase &db, std::int64_t userId, int folderLevel)
{
    Sql q(db, "SELECT id FROM dev_files WHERE owner = ? AND family_id = 0 AND parent = 0 AND level = ? AND dirty = 0");
    q.bind(userId).bind(folderLevel).exec();
    if (q.next())
        return q.i(0);
    FileRow f;
    f.owner = userId;
    f.title = folderLevel == level::kMainUpload ? "我的上传" : "云下载";
    f.type = kFolderType;
    f.isFolder = true;
    f.level = folderLevel;
    f.createTime = nowMs();
    return insertFile(db, f);
}

std::optional<std::int64_t> userForDownloadToken(DevService &service, const std::string &downloadToken)
{
    return service.userForDownloadToken(downloadToken);
}

// An unknown token or an empty identifier grants nothing. Copies share an identifier, so the
// matching live files are tried in id order and the first readable one is granted: if file 3
// belongs to another account and file 8 to the user, the answer describes file 8.
std::optional<ContentGrant> grantedContent(DevService &service, const std::string &cloudFileId,
                                           const std::string &downloadToken)
{
    const auto user = userForDownloadToken(service, downloadToken);
    std::optional<ContentGrant> out;
    if (!user || cloudFileId.empty())
        return out;
    service.withDb([&](QSqlDatabase &db) {
        auto files = queryFiles(db, "cloud_id = ? AND is_folder = 0 AND dirty = 0",
                                {QString::fromStdString(cloudFileId)}, "id", nullptr, nullptr);
        for (const auto &f : files) {
            bool readable = roleOn(db, *user, f) != kNoRole;
            if (!readable) {
                // Others read a shared file once they opened its share (with its password) and
                // while the share lasts; a published file, by anyone.
                Sql shares(db,
                           "SELECT s.file_ids FROM dev_shares s JOIN dev_share_opens o ON o.share_id = s.id "
                           "WHERE o.user_id = ? AND s.share_time >= ? UNION ALL "
                           "SELECT '[' || file_id || ']' FROM dev_album_files");
                // Both halves of the union give a JSON array of ids: a share its list, a published
                // file 7 the text "[7]". One loop thus handles both, and isInside lets a shared
                // folder cover the files below it.
                shares.bind(*user).bind(nowMs()).exec();
                while (!readable && shares.next())
                    for (const auto &root : Json::parse(shares.s(0)))
                        readable = readable || isInside(db, f.id, root.get<std::int64_t>());
            }
            if (readable) {
                out = ContentGrant{f.id, f.owner, f.title, f.length, f.sha1};
                return;
            }
        }
    });
    return out;
}

} // namespace qv::dev
