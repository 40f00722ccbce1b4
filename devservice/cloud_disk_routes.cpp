// File endpoints: folder listings and searches, new folders, file operations (move, delete,
// rename, star, copy, restore, empty the bin, delete for good), download grants and uploads.
#include "dev_content.h"
#include "dev_files.h"
#include "dev_state.h"
#include "dev_tasks.h"
#include "routes.h"

#include <algorithm>
#include <cctype>

namespace qv::dev {
namespace {

// is_folder DESC puts folders ahead of files, the newest first within each group. The id settles
// equal create times, so the order stays the same from one call to the next.
constexpr const char *kLiveOrder = "is_folder DESC, create_time DESC, id DESC";
// Entries of the account and of its family disk.
constexpr const char *kVisible = "dirty = 0 AND ((owner = ? AND family_id = 0) OR family_id IN "
                                 "(SELECT family_id FROM dev_family_members WHERE user_id = ?))";

// Returns the title unchanged or refuses it. The limit counts bytes, not characters: 85 three-byte
// characters make 255 bytes and pass, 86 make 258 and are refused. The control character test
// takes an unsigned char because a UTF-8 byte of 0x80 or more could be negative as a plain char
// and would then count as below 0x20.
std::string requireTitle(const std::string &title)
{
    if (title.empty() || title.size() > 255 || title == "." || title == ".."
        || title.find_first_of("/\\") != std::string::npos
        || std::any_of(title.begin(), title.end(), [](unsigned char c) { return c < 0x20; }))
        refuse(codes::kBadInput, "名称不合法");
    return title;
}

// "%" and "_" in what the user typed match themselves.
std::string likePattern(const std::string &words)
{
    // The typed words go between two wildcards, so they match anywhere in a title: "50%_a" becomes
    // "%50\%\_a%". Empty words give "%%", which matches any title.
    std::string out = "%";
    for (char c : words) {
        // The backslash is escaped as well because it is the escape character itself. The query
        // that uses the pattern must therefore say ESCAPE '\'.
        if (c == '%' || c == '_' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "%";
}

// The total is the size of the whole result, not of the rows passed in, so a client can tell
// whether more pages follow.
Json page(Ctx &ctx, const std::vector<FileRow> &files, std::int64_t total)
{
    return pageReply(filesJson(ctx.db, ctx.uid, files), total);
}

Json folderChild(Ctx &ctx)
{
    const Paging p = paging(ctx.in);
    const std::int64_t folderId = ctx.in.integer("folderId");
    const std::int64_t sort = ctx.in.integerOr("condition", 0);
    // The folder is resolved with the read role before anything is listed; listFolder then works
    // on the checked reference.
    const FolderRef folder = requireFolder(ctx, folderId, kRead);
    std::int64_t total = 0;
    auto files = listFolder(ctx.db, ctx.uid, folder, int(sort), p, &total);
    return page(ctx, files, total);
}

Json searchCloudFile(Ctx &ctx)
{
    const std::int64_t searchType = ctx.in.integer("searchType");
    const Input other = ctx.in.object("other");
    // The user id stands here twice because kVisible has two placeholders, the owner and the
    // family member. Values for conditions added after kVisible must be appended behind these two,
    // as binding goes by position.
    const std::vector<QVariant> me{qlonglong(ctx.uid), qlonglong(ctx.uid)};
    std::int64_t total = 0;
    switch (searchType) {
    case 0: { // one kind of file (photo and video views)
        const Paging p = paging(ctx.in);
        const std::int64_t type = ctx.in.integer("fileType");
        auto values = me;
        values.emplace_back(qlonglong(type));
        auto files = queryFiles(ctx.db, std::string(kVisible) + " AND is_folder = 0 AND type = ?", values,
                                "create_time DESC, id DESC", &p, &total);
        return page(ctx, files, total);
    }
    case 1: { // the recycle bin
        const Paging p = paging(ctx.in);
        // The test is for dirty = 1 exactly. Live rows have 0, so a row with some other value
        // shows up neither here nor in the live listings.
        auto files =
            queryFiles(ctx.db, "owner = ? AND dirty = 1", {qlonglong(ctx.uid)}, "dirty_time DESC, id DESC", &p, &total);
        return page(ctx, files, total);
    }
    case 2: { // the top level of the file tab
        const Paging p = paging(ctx.in);
        // Id 0 with family 0 is the user's own top level. It has no row of its own, so the
        // reference is built by hand.
        auto files =
            listFolder(ctx.db, ctx.uid, FolderRef{0, 0, ctx.uid, ""}, int(ctx.in.integerOr("condition", 0)), p, &total);
        return page(ctx, files, total);
    }
    case 3: { // starred
        const Paging p = paging(ctx.in);
        auto files = queryFiles(ctx.db, std::string(kVisible) + " AND star = 1", me, kLiveOrder, &p, &total);
        return page(ctx, files, total);
    }
    case 5: { // folders of one folder (the folder picker)
        const Paging p = paging(ctx.in, 100);
        // A missing folderId means 0, the top level, which needs a query of its own below: there
        // the parent alone does not tell whose folder it is.
        const FolderRef folder = requireFolder(ctx, other.integerOr("folderId", 0), kRead);
        // At the top level the family disk is let in by level 5 and membership. "level = 2 ASC"
        // sorts on a comparison that yields 0 or 1, so the level 2 folder comes last and the
        // others go by name before it.
        auto files = folder.id == 0
            ? queryFiles(ctx.db,
                         "parent = 0 AND is_folder = 1 AND dirty = 0 AND ((owner = ? AND family_id = 0) "
                         "OR (level = 5 AND family_id IN (SELECT family_id FROM dev_family_members "
                         "WHERE user_id = ?)))",
                         me, "level = 2 ASC, title COLLATE NOCASE", &p, &total)
            : queryFiles(ctx.db, "parent = ? AND is_folder = 1 AND dirty = 0", {qlonglong(folder.id)},
                         "title COLLATE NOCASE", &p, &total);
        return page(ctx, files, total);
    }
    case 6: { // the user's root folders: system folders and the family disk among them
        // The returned ids are dropped. The calls are made so that both system folders exist by
        // the time the query below lists them.
        systemFolder(ctx.db, ctx.uid, level::kMainUpload);
        systemFolder(ctx.db, ctx.uid, level::kMainCloudDownload);
        // No paging is passed, so the query returns the complete set and its size serves as the
        // total.
        auto files = queryFiles(ctx.db,
                                "parent = 0 AND is_folder = 1 AND dirty = 0 AND ((owner = ? AND family_id = 0) OR "
                                "(level = 5 AND family_id IN (SELECT family_id FROM dev_family_members "
                                "WHERE user_id = ?)))",
                                me, "level = 2 ASC, " + std::string(kLiveOrder), nullptr, nullptr);
        return page(ctx, files, std::int64_t(files.size()));
    }
    case 7: { // the videos beside a playing video
        const Paging p = paging(ctx.in);
        const FileRow video = requireFile(ctx, other.integerLike("fileId"), kRead);
        other.booleanOr("isCloudDownload", false);
        // Inside a family folder the videos of any owner match; outside one the owner must be the
        // same as the playing video's. Without that test a video at the top level, parent 0, would
        // bring in the top-level videos of other accounts.
        auto files = queryFiles(ctx.db,
                                "parent = ? AND dirty = 0 AND is_folder = 0 AND type = 1 AND "
                                "(family_id = ? AND (family_id != 0 OR owner = ?))",
                                {qlonglong(video.parent), qlonglong(video.familyId), qlonglong(video.owner)},
                                "title COLLATE NOCASE, id", &p, &total);
        return page(ctx, files, total);
    }
    case 8: // the server task list
        return taskListPage(ctx, paging(ctx.in));
    case 9: { // search inside a folder
        const Paging p = paging(ctx.in);
        const FolderRef folder = requireFolder(ctx, other.integerLike("folderId"), kRead);
        const std::string words = other.text("title");
        std::vector<FileRow> found;
        // Folder 0 searches whatever the user can see, at any depth, and not just the top level.
        // Another folder is searched through its descendants, here in memory.
        if (folder.id == 0) {
            auto values = me;
            values.emplace_back(QString::fromStdString(likePattern(words)));
            found = queryFiles(ctx.db, std::string(kVisible) + " AND title LIKE ? ESCAPE '\\'", values, kLiveOrder,
                               nullptr, nullptr);
        } else {
            for (auto &f : descendants(ctx.db, folder.id))
                if (f.title.find(words) != std::string::npos)
                    found.push_back(std::move(f));
        }
        // The total is taken before the slice. With 45 hits, an offset of 40 and a size of 20,
        // begin is 40 and end is min(45, 60) = 45, which leaves 5 rows. An offset of 60 is clamped
        // to 45, so a page past the end comes out empty instead of running beyond the vector.
        total = std::int64_t(found.size());
        const auto begin = std::min<std::size_t>(found.size(), std::size_t(p.offset()));
        const auto end = std::min<std::size_t>(found.size(), begin + std::size_t(p.size));
        return page(ctx, std::vector<FileRow>(found.begin() + begin, found.begin() + end), total);
    }
    default:
        refuse(codes::kBadInput, "参数 searchType 超出范围");
    }
}

Json createCloudFile(Ctx &ctx)
{
    const std::string title = requireTitle(ctx.in.text("title"));
    const std::int64_t fileType = ctx.in.integer("fileType");
    ctx.in.textOr("parentFolder", "");
    const std::int64_t folderId = ctx.in.integer("folderId");
    if (fileType != kFolderType)
        refuse(codes::kBadInput, "只能新建文件夹");
    const FolderRef parent = requireFolder(ctx, folderId, kWrite);
    // freeTitle gives the title back unchanged when no sibling has it, so a different result means
    // the name is taken. A new folder is refused then, whereas uploadSuccess accepts the altered
    // name.
    if (freeTitle(ctx.db, parent, title) != title)
        refuse(codes::kConflict, "同名文件或文件夹已存在");
    // newFile builds the row of a file. The lines below turn it into a folder, with no length and
    // no content hash, before it is stored.
    FileRow folder = newFile(ctx.uid, parent, title, 0);
    folder.isFolder = true;
    folder.type = kFolderType;
    folder.sha1.clear();
    folder.id = insertFile(ctx.db, folder);
    return DevService::ok(fileJson(ctx.db, folder, roleOn(ctx.db, ctx.uid, folder)), "创建成功");
}

// Entries the operation acts on: live ones, or (restore and delete for good) those in the bin.
std::vector<FileRow> operands(Ctx &ctx, int minRole, bool fromBin)
{
    // The whole list is resolved before the caller changes anything, so a bad id stops the
    // operation at this point. Order and duplicates are kept: an id sent twice is acted on twice.
    const auto ids = ctx.in.integers("fileId");
    if (ids.empty() || ids.size() > 1000)
        refuse(codes::kBadInput, "请选择1到1000个文件");
    std::vector<FileRow> out;
    for (std::int64_t id : ids)
        out.push_back(requireFile(ctx, id, minRole, fromBin));
    return out;
}

// A level other than kUser marks a folder the service keeps for itself. Moving, renaming and
// deleting call this; copying, starring and restoring do not.
void refuseSystem(const FileRow &f)
{
    if (f.level != level::kUser)
        refuse(codes::kForbidden, "系统文件夹不能修改");
}

// A file counts its own length and a folder the sum of what lies below it. Subfolders made here
// have length 0, so a folder with files of 300 and 700 bytes and one subfolder gives 1000.
std::int64_t treeBytes(QSqlDatabase &db, const FileRow &f)
{
    if (!f.isFolder)
        return f.length;
    std::int64_t sum = 0;
    for (const auto &d : descendants(db, f.id))
        sum += d.length;
    return sum;
}

// The target of a move or copy: "folderId" in "other", or the folder id in "data".
FolderRef operationTarget(Ctx &ctx)
{
    const Input other = ctx.in.object("other");
    // The id is optional rather than defaulting to 0, because 0 is a valid target: the top level.
    std::optional<std::int64_t> id = other.optIntegerLike("folderId");
    if (!id)
        id = ctx.in.optIntegerLike("data");
    if (!id)
        refuse(codes::kBadInput, "缺少参数 folderId");
    return requireFolder(ctx, *id, kWrite);
}

// Whether starring sets or clears: a boolean, 0/1, or nothing (toggle).
std::optional<bool> starWanted(const Input &in)
{
    // The raw value is looked at first so that a real boolean is told apart from a number: true
    // sets, false clears, 1 sets and 0 clears.
    const Json &v = in.raw("data");
    if (v.is_boolean())
        return v.get<bool>();
    if (auto n = in.optIntegerLike("data"))
        return *n != 0;
    // Null and the empty string both count as nothing sent, and the caller then toggles.
    if (v.is_null() || (v.is_string() && v.get<std::string>().empty()))
        return std::nullopt;
    refuse(codes::kBadInput, "参数 data 应为布尔值");
}

Json cloudFileOperate(Ctx &ctx)
{
    const std::int64_t condition = ctx.in.integer("condition");
    ctx.in.textOr("sha1", "");
    ctx.in.object("other");
    switch (condition) {
    case 0: // move
    case 5: { // copy
        // The target is resolved with the write role before the files are looked at, so a bad
        // target refuses the request whatever the file list holds.
        const FolderRef target = operationTarget(ctx);
        // A move takes the entry away from where it is and so needs the write role on it; a copy
        // leaves it alone and needs read.
        const auto files = operands(ctx, condition == 0 ? kWrite : kRead, false);
        std::int64_t bytes = 0;
        for (const auto &f : files) {
            if (condition == 0)
                refuseSystem(f);
            // Moving a folder into its own subtree would make it its own ancestor and cut it off
            // from the top level. Target 0 needs no test because the top level lies inside
            // nothing.
            if (target.id != 0 && isInside(ctx.db, target.id, f.id))
                refuse(codes::kBadInput, "不能移动或复制到自身或其子文件夹");
            bytes += treeBytes(ctx.db, f);
        }
        // A copy adds bytes to the target owner's account. A move within one owner's files adds
        // none, so the quota is not looked at for it.
        if (condition == 5 || target.owner != files.front().owner) {
            auto owner = userById(ctx.db, target.owner);
            // The space is charged to the owner of the target folder, who may not be the caller.
            // Filling the quota exactly is allowed: 900 used plus 100 passes a quota of 1000, and
            // 101 does not.
            if (owner && usedBytes(ctx.db, owner->id) + bytes > quotaOf(*owner))
                refuse(codes::kNoSpace, "云盘空间不足");
        }
        // The changes start in a second loop, after the system folder, subtree and quota checks
        // have passed for the whole selection. In one loop a refusal could come after some entries
        // had already moved.
        for (const auto &f : files) {
            if (condition == 0)
                moveInto(ctx.db, f, target);
            else
                copyInto(ctx.db, f, target);
        }
        return DevService::ok("操作成功");
    }
    case 1: { // into the bin; what is already there goes for good
        for (const auto &f : operands(ctx, kWrite, true)) {
            refuseSystem(f);
            if (f.dirty)
                purge(ctx.db, f);
            else
                moveToBin(ctx.db, f);
        }
        return DevService::ok("删除成功");
    }
    case 3: { // rename
        const auto files = operands(ctx, kWrite, false);
        // "data" carries a single title, which could not fit several siblings.
        if (files.size() != 1)
            refuse(codes::kBadInput, "一次只能重命名一个文件");
        const FileRow &f = files.front();
        refuseSystem(f);
        const std::string title = requireTitle(ctx.in.text("data"));
        const FolderRef parent{f.parent, f.familyId, f.owner, ""};
        // The entry's own id is passed along so that its present name does not count as a clash
        // with itself.
        if (freeTitle(ctx.db, parent, title, f.id) != title)
            refuse(codes::kConflict, "同名文件或文件夹已存在");
        // A file's type is worked out again from the new title, since a different ending can make
        // it another kind. A folder keeps its type.
        Sql(ctx.db, "UPDATE dev_files SET title = ?, type = CASE WHEN is_folder = 1 THEN type ELSE ? END WHERE id = ?")
            .bind(title)
            .bind(fileTypeOf(title))
            .bind(f.id)
            .exec();
        return DevService::ok(title, "重命名成功");
    }
    case 4: { // star
        const auto wanted = starWanted(ctx.in);
        // Without a wanted value each file flips by itself: stars 0 and 1 become 1 and 0. The rows
        // were read before the loop, so an id sent twice is written twice with the same value and
        // does not flip back. The star sits on the file's row, so members of a family see the same
        // one.
        for (const auto &f : operands(ctx, kRead, false))
            Sql(ctx.db, "UPDATE dev_files SET star = ? WHERE id = ?")
                .bind(wanted ? int(*wanted) : 1 - f.star)
                .bind(f.id)
                .exec();
        return DevService::ok("操作成功");
    }
    case 6: { // restore
        for (const auto &f : operands(ctx, kWrite, true)) {
            // operands also lets live entries through when asked for those in the bin, as case 1
            // uses, so the state has to be tested here.
            if (f.dirty != 1)
                refuse(codes::kBadInput, "文件不在回收站中");
            restoreFromBin(ctx.db, f);
        }
        return DevService::ok("恢复成功");
    }
    case 7: { // empty the bin
        // queryFiles returns a finished list, so purging rows inside the loop does not disturb the
        // query. The bin is chosen by owner alone, as in the listing of searchType 1.
        for (const auto &f :
             queryFiles(ctx.db, "owner = ? AND dirty = 1", {qlonglong(ctx.uid)}, "id", nullptr, nullptr))
            purge(ctx.db, f);
        return DevService::ok("回收站已清空");
    }
    case 8: { // delete for good
        // The state is not tested, so a live entry is purged as well, without passing through the
        // bin.
        for (const auto &f : operands(ctx, kWrite, true)) {
            refuseSystem(f);
            purge(ctx.db, f);
        }
        return DevService::ok("删除成功");
    }
    case 9: { // upload records (and the files of cloud tasks) by identifier
        const auto ids = ctx.in.texts("uploadIds");
        if (ids.empty())
            refuse(codes::kBadInput, "请选择要删除的记录");
        // The files stay unless isDeleteCloudFile is sent as true; by default only the records go.
        deleteTaskRecords(ctx, ids, ctx.in.object("other").booleanOr("isDeleteCloudFile", false));
        return DevService::ok("删除成功");
    }
    default:
        refuse(codes::kBadInput, "参数 condition 超出范围");
    }
}

// The file's bytes are offered to the engine first: a first grant may set the record's hashes.
FileRow offered(Ctx &ctx, const FileRow &f, const std::string &token)
{
    offerContent(ctx.service, ctx.db, f, token);
    // f was read before the offer and would still hold the old hashes, so the row is fetched
    // again. Should it no longer be there, f is used as it was.
    return fileById(ctx.db, f.id).value_or(f);
}

Json grant(Ctx &ctx, const FileRow &f, const std::string &token)
{
    // The role is worked out once for the entry asked for and reused for the files inside it,
    // which saves a lookup per file.
    const int role = roleOn(ctx.db, ctx.uid, f);
    // A folder has no content id and is named by its row id with a prefix: 42 becomes "folder_42".
    // "childs" stays null for a file, while an empty folder gets an empty array.
    Json out{{"cloudFileId", f.isFolder ? "folder_" + std::to_string(f.id) : f.cloudId},
             {"token", token},
             {"isFolder", f.isFolder},
             {"childs", nullptr},
             {"data", fileJson(ctx.db, f, role)}};
    if (f.isFolder) {
        // A folder's grant lists every file below it, at any depth.
        Json childs = Json::array();
        for (const auto &inside : descendants(ctx.db, f.id)) {
            // Subfolders get no entry of their own. Their files are still in the list, because
            // descendants goes through all depths.
            if (inside.isFolder)
                continue;
            const FileRow child = offered(ctx, inside, token);
            childs.push_back(Json{{"cloudFileId", child.cloudId},
                                  {"token", token},
                                  {"isFolder", false},
                                  {"childs", nullptr},
                                  {"data", fileJson(ctx.db, child, role)}});
        }
        out["childs"] = std::move(childs);
    }
    return out;
}

Json downloadCloudFile(Ctx &ctx)
{
    requireUser(ctx);
    ctx.in.object("other");
    const bool isUpload = ctx.in.booleanOr("isUploadFile", false);
    ctx.in.booleanOr("isCloudDownloadFile", false);
    std::int64_t fileId = 0;
    if (isUpload) {
        // The owner is part of the condition, so another user's upload record gives the same
        // answer as one that does not exist.
        Sql q(ctx.db, "SELECT file_id, is_finish FROM dev_tasks WHERE id = ? AND owner = ? AND kind = 'upload'");
        q.bind(ctx.in.integerLike("uploadId")).bind(ctx.uid).exec();
        if (!q.next())
            refuse(codes::kNotFound, "上传记录不存在");
        // uploadSuccess fills in file_id when it finishes the record, so there is no file to grant
        // before that.
        if (!q.i(1))
            refuse(codes::kBadInput, "文件尚未上传完成");
        fileId = q.i(0);
    } else {
        fileId = ctx.in.integer("fileId");
    }
    const std::string downloadToken = DevService::downloadTokenFor(ctx.req.token);
    // An upload's file passes requireFile like any other, so a finished record gives no access by
    // itself. The bytes are offered before the grant is built because the offer may change the
    // hashes it reports.
    return DevService::ok(grant(ctx, offered(ctx, requireFile(ctx, fileId, kRead), downloadToken), downloadToken));
}

// Stores just a record of the coming upload. The file's row is made by uploadSuccess, so an upload
// that is never confirmed leaves nothing in the folder.
Json uploadRequest(Ctx &ctx)
{
    const std::string title = requireTitle(ctx.in.text("filename"));
    const std::int64_t size = ctx.in.integer("filesize");
    const std::int64_t folderId = ctx.in.integer("folderId");
    const std::string parentFolder = ctx.in.textOr("parentFolder", "");
    if (size < 0)
        refuse(codes::kBadInput, "参数 filesize 超出范围");
    const FolderRef folder = requireFolder(ctx, folderId, kWrite);
    const UserRow user = requireUser(ctx);
    // The declared size is held against the quota of the folder's owner, who in a family folder
    // may be someone other than the uploader.
    if (auto owner = userById(ctx.db, folder.owner); owner && usedBytes(ctx.db, owner->id) + size > quotaOf(*owner))
        refuse(codes::kNoSpace, "云盘空间不足");
    Sql q(ctx.db,
          "INSERT INTO dev_tasks (kind, owner, family_id, fid, title, length, folder_id, parent_path, "
          "create_time) VALUES ('upload', ?, ?, ?, ?, ?, ?, ?, ?)");
    // The values follow the column order of the statement, with the kind written there as a
    // literal. The folder's own path wins over the one the client sent, which is used when the
    // folder has none.
    q.bind(user.id)
        .bind(folder.familyId)
        .bind("up_" + randomHex(8))
        .bind(title)
        .bind(size)
        .bind(folder.id)
        .bind(folder.path.empty() ? parentFolder : folder.path)
        .bind(nowMs())
        .exec();
    // The reply is the record's id, which the client sends back as uploadId when it reports
    // success.
    return DevService::ok(q.lastId(), "success");
}

bool equalsHex(const std::string &a, const std::string &b)
{
    // The sizes are compared first because std::equal reads b for as long as a lasts. Case is
    // ignored: "AB12" equals "ab12".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

Json uploadSuccess(Ctx &ctx)
{
    const std::string sha1 = ctx.in.text("sha1");
    const std::string psha1 = ctx.in.textOr("psha1", "");
    const std::string cloudFileId = ctx.in.text("cloudFileId");
    const std::int64_t uploadId = ctx.in.integer("uploadId");
    if (cloudFileId.empty() || cloudFileId.size() > 256)
        refuse(codes::kBadInput, "参数 cloudFileId 不合法");
    Sql q(ctx.db,
          "SELECT title, length, folder_id, is_finish, file_id FROM dev_tasks WHERE id = ? AND owner = ? "
          "AND kind = 'upload'");
    q.bind(uploadId).bind(ctx.uid).exec();
    if (!q.next())
        refuse(codes::kNotFound, "上传记录不存在");
    // A repeated report with the same cloudFileId succeeds without making a second file, so a
    // client that missed the reply can send it again. Another id, or a file that is gone by now,
    // is a conflict.
    if (q.i(3)) { // reported twice: the first report made the file
        auto made = fileById(ctx.db, q.i(4));
        if (made && made->cloudId == cloudFileId)
            return DevService::ok("上传成功");
        refuse(codes::kConflict, "上传已完成");
    }
    const std::string title = q.s(0);
    std::int64_t length = q.i(1);
    // These start as what the client reported and the record declared. With a content server
    // running they are replaced by what the server stored.
    std::string sha1Kept = sha1, psha1Kept = psha1;
    if (ctx.service.contentServer()) {
        // The engine's fid must name bytes this account uploaded, with the hash it reports.
        const auto uploaded = uploadedBy(ctx.db, cloudFileId, ctx.uid);
        if (!uploaded)
            refuse(codes::kNotFound, "文件尚未上传");
        if (!equalsHex(uploaded->sha1, sha1))
            refuse(codes::kConflict, "文件校验失败");
        // From here the stored size and hashes count, not the declared ones, so the new row
        // describes the bytes that arrived.
        length = uploaded->size;
        sha1Kept = uploaded->sha1;
        psha1Kept = uploaded->psha1;
    }
    // The target folder may have gone meanwhile; the file then lands in the main upload folder.
    FolderRef folder{0, 0, ctx.uid, ""};
    // The role is checked again because it may have changed since the upload was requested.
    if (auto f = fileById(ctx.db, q.i(2)); f && f->isFolder && f->dirty == 0 && roleOn(ctx.db, ctx.uid, *f) >= kWrite)
        folder = FolderRef{f->id, f->familyId, f->owner, ""};
    else
        folder.id = systemFolder(ctx.db, ctx.uid, level::kMainUpload);
    // A name clash yields another free name instead of a refusal: the bytes are already there, and
    // refusing would lose the upload.
    FileRow file = newFile(ctx.uid, folder, freeTitle(ctx.db, folder, title), length, sha1Kept);
    file.psha1 = psha1Kept;
    file.cloudId = cloudFileId;
    const std::int64_t id = insertFile(ctx.db, file);
    // The record is finished after the file is inserted because it needs the file's id. Setting
    // is_finish sends later reports down the repeat path above.
    Sql(ctx.db, "UPDATE dev_tasks SET is_finish = 1, progress = 100, status = 2, file_id = ?, sha1 = ? WHERE id = ?")
        .bind(id)
        .bind(sha1Kept)
        .bind(uploadId)
        .exec();
    return DevService::ok("上传成功");
}

} // namespace

// The handlers are local to this source file, so they are reached through these registrations. A
// new handler has to be added here as well.
void registerCloudDiskRoutes(DevService &service)
{
    route(service, "/cloudFile/cloudFileFolder/getFolderCloudFileChild", folderChild);
    route(service, "/cloudFile/searchCloudFile", searchCloudFile);
    route(service, "/cloudFile/createCloudFile", createCloudFile);
    route(service, "/cloudFile/cloudFileOperate", cloudFileOperate);
    route(service, "/cloudFile/downloadCloudFile", downloadCloudFile);
    route(service, "/cloudFile/uploadCloudFile/uploadCloudFileRequest", uploadRequest);
    route(service, "/cloudFile/uploadCloudFile/uploadCloudFileSuccess", uploadSuccess);
}

} // namespace qv::dev
