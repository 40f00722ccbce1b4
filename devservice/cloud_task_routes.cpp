// Cloud download tasks: the service reads a link, the user picks files, and a task "fetches" them.
// Nothing is fetched: each refresh of a task moves it on by a quarter, and a task that reaches
// 100 % finishes by creating its file (or a folder with its files) in the target folder. A link
// whose text contains "fail" fails at its first refresh, so that retrying can be tried; a retried
// task then runs normally.
#include "dev_files.h"
#include "dev_state.h"
#include "dev_tasks.h"
#include "routes.h"

#include <algorithm>
#include <cctype>

namespace qv::dev {
namespace {

// Four refreshes finish a new task: 0, 25, 50, 75, then 100 with the files made.
constexpr double kStepPercent = 25.0;
// 4 << 20 is 4194304. The value is only displayed; progress depends on the number of refreshes and
// not on time.
constexpr std::int64_t kSimulatedSpeed = 4 << 20; // bytes per second shown while "downloading"

// CloudDownloadStatus indexes.
constexpr int kWait = 0;
constexpr int kDownload = 1;
// setProgress derives is_finish from this status, so reaching it is what finishes a task.
constexpr int kSuccess = 2;
// A failed task stays put, because advance skips it until a retry sets it back to waiting.
constexpr int kFail = 3;

// One row of dev_tasks, which holds three kinds: "cloud" downloads, "upload" records, and the
// "family" folder that a family's tasks are listed under. insertTask does not store id, fid,
// progress, finished, fileId, createTime or retried from here; it writes its own values or leaves
// them to the table.
struct TaskRow {
    std::int64_t id = 0;
    std::string kind;
    std::int64_t owner = 0;
    std::int64_t familyId = 0;
    // 0 for a task listed on its own, otherwise the id of the folder task or of the family's task
    // folder it belongs to.
    std::int64_t parentTask = 0;
    std::string fid;
    std::string title;
    std::int64_t length = 0;
    bool isFolder = false;
    // The number of child tasks, not a size in bytes.
    std::int64_t childLength = 0;
    double progress = 0;
    int status = 0;
    bool finished = false;
    // -1 until a file has been made, which is why the code tests for > 0 before using it.
    std::int64_t fileId = -1;
    // The folder the result goes into; 0 is the top level.
    std::int64_t folderId = 0;
    std::string parentPath;
    std::int64_t createTime = 0;
    std::string link;
    std::int64_t itemIndex = 0;
    // For a cloud task this holds the hash of the link, not of any content. finishFile derives the
    // files' hashes from it.
    std::string sha1;
    // Set by a retry. It switches off the simulated failure, so the same link does not fail again.
    bool retried = false;
};

// readTask fetches these columns by position, from id at 0 to retried at 20, so a change in the
// order or number must be made in both places. The FROM clause is part of the text, and a caller
// just adds its WHERE.
constexpr const char *kTaskColumns = "id, kind, owner, family_id, parent_task, fid, title, length, is_folder, "
                                     "child_length, progress, status, is_finish, file_id, folder_id, parent_path, "
                                     "create_time, link, item_index, sha1, retried FROM dev_tasks ";

// The query must already stand on a row, so next() has to have returned true.
TaskRow readTask(Sql &q)
{
    TaskRow t;
    t.id = q.i(0);
    t.kind = q.s(1);
    t.owner = q.i(2);
    t.familyId = q.i(3);
    t.parentTask = q.i(4);
    t.fid = q.s(5);
    t.title = q.s(6);
    t.length = q.i(7);
    t.isFolder = q.i(8) != 0;
    t.childLength = q.i(9);
    t.progress = q.d(10);
    t.status = int(q.i(11));
    t.finished = q.i(12) != 0;
    t.fileId = q.i(13);
    t.folderId = q.i(14);
    t.parentPath = q.s(15);
    t.createTime = q.i(16);
    t.link = q.s(17);
    t.itemIndex = q.i(18);
    t.sha1 = q.s(19);
    t.retried = q.i(20) != 0;
    return t;
}

// The where text goes into the statement as it is, so it must be fixed text with a placeholder for
// each value. The result is read completely before it is returned, which lets callers change or
// delete rows while they loop over it.
std::vector<TaskRow> tasks(QSqlDatabase &db, const std::string &where, std::initializer_list<std::int64_t> values,
                           const Paging *paging = nullptr, std::int64_t *total = nullptr)
{
    // The count uses the same condition without the limit, so it covers the whole result and not
    // just the page.
    if (total) {
        Sql count(db, ("SELECT COUNT(*) FROM dev_tasks WHERE " + where).c_str());
        for (auto v : values)
            count.bind(v);
        count.exec();
        *total = count.next() ? count.i(0) : 0;
    }
    // The id breaks ties between tasks made in the same millisecond. Without it rows could change
    // places between two pages.
    std::string sql = std::string("SELECT ") + kTaskColumns + "WHERE " + where + " ORDER BY create_time DESC, id DESC";
    if (paging)
        sql += " LIMIT ? OFFSET ?";
    Sql q(db, sql.c_str());
    for (auto v : values)
        q.bind(v);
    // The limit and offset placeholders come last in the statement, so they are bound after the
    // condition's values.
    if (paging)
        q.bind(paging->size).bind(paging->offset());
    q.exec();
    std::vector<TaskRow> out;
    while (q.next())
        out.push_back(readTask(q));
    return out;
}

// When the user is not a member, role is left untouched. roleOnTask relies on this and sets
// kNoRole beforehand.
bool familyMember(QSqlDatabase &db, std::int64_t familyId, std::int64_t userId, int *role = nullptr)
{
    Sql q(db, "SELECT role FROM dev_family_members WHERE family_id = ? AND user_id = ?");
    q.bind(familyId).bind(userId).exec();
    if (!q.next())
        return false;
    if (role)
        *role = int(q.i(0));
    return true;
}

// A family task goes by membership alone: whoever started it has no right to it after leaving the
// family. A private task gives its owner the administrator's role and anyone else none.
int roleOnTask(QSqlDatabase &db, std::int64_t userId, const TaskRow &t)
{
    int role = kNoRole;
    if (t.familyId != 0)
        familyMember(db, t.familyId, userId, &role);
    else if (t.owner == userId)
        role = kAdmin;
    return role;
}

Json taskJson(QSqlDatabase &db, const TaskRow &t, int role)
{
    const bool upload = t.kind == "upload";
    const bool familyFolder = t.kind == "family";
    int star = 0;
    // The star belongs to the file the task made, not to the task. Without a file, or when its row
    // is gone, it is 0.
    if (t.fileId > 0) {
        Sql q(db, "SELECT star FROM dev_files WHERE id = ?");
        q.bind(t.fileId).exec();
        star = q.next() ? int(q.i(0)) : 0;
    }
    // The meaning depends on the kind. A cloud task reports the bytes fetched so far: a length of
    // 1000 at 50 percent gives 500. An upload record gives 100 when finished and 0 before.
    std::int64_t has = 0;
    if (upload)
        has = t.finished ? 100 : 0;
    else if (familyFolder) // the family folder's row counts its running tasks here
        has = unfinishedFamilyTasks(db, t.familyId);
    else
        has = std::int64_t(double(t.length) * t.progress / 100.0);
    const int type = t.isFolder ? kFolderType : fileTypeOf(t.title);
    // Fields without a counterpart in the table are sent as empty or zero values. A role below 0
    // goes out as 0.
    return Json{{"title", t.title},
                {"sutitle", ""},
                {"url", upload ? "" : t.link},
                {"localPath", ""},
                {"type", type},
                {"length", t.length},
                {"has", has},
                {"progress", t.progress},
                {"sha1", t.sha1},
                {"psha1", ""},
                {"fileId", t.fileId},
                {"uploadFileId", ""},
                {"token", ""},
                {"folderId", t.folderId},
                // An upload record carries a FileStatus (upload, then normal); a cloud task its own state.
                {"status", upload ? (t.finished ? 2 : 0) : t.status},
                {"childLength", t.childLength},
                // An upload record belongs to no cloud download task.
                {"cloudDownloadId", upload ? -1 : t.id},
                {"operation", 0},
                {"isFolder", t.isFolder ? 1 : 0},
                {"statusString", ""},
                {"speed", !upload && t.status == kDownload ? kSimulatedSpeed : 0},
                // Child tasks carry their own id here too, so the client can delete them like uploads.
                {"uploadId", upload || t.parentTask != 0 ? t.id : 0},
                {"level", familyFolder ? level::kFamilyDisk : level::kUser},
                {"downloadId", 0},
                {"uid", ""},
                {"img", ""},
                {"fid", t.fid},
                {"createTime", t.createTime},
                {"retentionTime", 0},
                {"remark", ""},
                {"parentPath", t.parentPath},
                {"star", star},
                {"isFinish", t.finished ? 1 : 0},
                {"role", std::max(role, 0)},
                {"runtimeType", "cloudFileData"}};
}

// The role is looked up per row because one page can mix the user's own tasks with the family's
// task folder.
Json taskPage(QSqlDatabase &db, std::int64_t userId, const std::vector<TaskRow> &rows, std::int64_t total)
{
    Json items = Json::array();
    for (const auto &t : rows)
        items.push_back(taskJson(db, t, roleOnTask(db, userId, t)));
    return pageReply(std::move(items), total);
}

TaskRow requireTaskByFid(Ctx &ctx, const std::string &fid, int minRole)
{
    // The kind is part of the condition, so the fid of an upload record or of a family's task
    // folder is not found here.
    Sql q(ctx.db, (std::string("SELECT ") + kTaskColumns + "WHERE fid = ? AND kind = 'cloud'").c_str());
    q.bind(fid).exec();
    if (!q.next())
        refuse(codes::kNotFound, "任务不存在");
    TaskRow t = readTask(q);
    const int role = roleOnTask(ctx.db, ctx.uid, t);
    // Someone with no role gets the same answer as for an unknown fid, so the reply does not
    // reveal that the task exists. A member whose role is too low is told so below.
    if (role == kNoRole)
        refuse(codes::kNotFound, "任务不存在");
    if (role < minRole)
        refuse(codes::kForbidden, "没有权限");
    return t;
}

// ---- links ---------------------------------------------------------------------------------

std::string percentDecode(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A percent sign counts as an escape when two hex digits follow it, otherwise it stays as
        // it is: "a%20b" becomes "a b", while "100%" and "%4" are unchanged. The digits are
        // checked first because std::stoi throws on text that is not a number.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(char(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            out.push_back(s[i] == '+' ? ' ' : s[i]);
        }
    }
    return out;
}

// A name from a link, made safe as one path component.
std::string safeName(std::string name, const std::string &fallback)
{
    // Characters are compared as plain char, which can be signed. The c >= 0 test keeps the bytes
    // of UTF-8 letters from being taken for control characters.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || (c >= 0 && c < 0x20); }, '_');
    // Tested after the replacement: ".." falls back, while "../x" has already become ".._x" and is
    // kept.
    if (name.empty() || name == "." || name == "..")
        return fallback;
    // The cut counts bytes, not characters.
    return name.substr(0, 200);
}

// Returns the decoded value of the first pair with this key: from "?xt=abc&dn=My%20File" the key
// "dn" gives "My File". A missing key and an empty value both give an empty string. The pair is
// split before decoding, so an encoded "&" or "=" stays part of the value.
std::string queryValue(const std::string &link, const std::string &key)
{
    const auto q = link.find('?');
    if (q == std::string::npos)
        return {};
    std::size_t pos = q + 1;
    while (pos < link.size()) {
        const auto amp = link.find('&', pos);
        const std::string pair = link.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        const auto eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == key)
            return percentDecode(pair.substr(eq + 1));
        if (amp == std::string::npos)
            break;
        pos = amp + 1;
    }
    return {};
}

// Size made up from the link, so the same link always lists the same content.
std::int64_t madeUpSize(const std::string &seed, std::int64_t min, std::int64_t span)
{
    // Twelve hex digits are 48 bits, which fit the 64-bit result of stoull. The remainder puts the
    // size between min and min + span - 1: a min of 1 MiB with a span of 100 MiB stays just under
    // 101 MiB.
    return min + std::int64_t(std::stoull(sha1Hex(seed).substr(0, 12), nullptr, 16) % std::uint64_t(span));
}

// The content of a link as a CloudDownloadFileInfo, or none when the link cannot be read.
std::optional<Json> readLink(const std::string &link)
{
    // The index is what the client sends back in "indexs" to choose this item, so it has to be
    // unique within one link.
    auto item = [](const std::string &name, std::int64_t size, int index) {
        return Json{{"fname", name}, {"fsize", size}, {"index", index}};
    };
    // The total is added up from the items, so the two cannot disagree. The hash is the key under
    // which getFileInfo stores the reply and cloudDownload finds it again.
    auto body = [](const std::string &name, Json items, const std::string &hash, bool multi) {
        std::int64_t total = 0;
        for (const auto &i : items)
            total += i["fsize"].get<std::int64_t>();
        return Json{{"fname", name}, {"fsize", total}, {"items", std::move(items)}, {"hash", hash}, {"multi", multi}};
    };
    if (link.rfind("magnet:?", 0) == 0) {
        std::string xt = queryValue(link, "xt");
        const std::string prefix = "urn:btih:";
        if (xt.rfind(prefix, 0) != 0)
            return std::nullopt;
        // The hash is put in lower case, so the same magnet link written in capitals leads to the
        // same key and the same made-up sizes.
        std::string hash = xt.substr(prefix.size());
        std::transform(hash.begin(), hash.end(), hash.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const bool hex = hash.size() == 40
            && std::all_of(hash.begin(), hash.end(), [](unsigned char c) { return std::isxdigit(c); });
        const bool base32 =
            hash.size() == 32 && std::all_of(hash.begin(), hash.end(), [](unsigned char c) { return std::isalnum(c); });
        if (!hex && !base32)
            return std::nullopt;
        // Without a usable "dn" the name comes from the first eight characters of the hash.
        const std::string name = safeName(queryValue(link, "dn"), "magnet-" + hash.substr(0, 8));
        // The video gets from 300 MiB to just under 1324 MiB and the subtitle file from 20 KiB to
        // just under 100 KiB. The added "s" gives the subtitle a seed of its own, so the two sizes
        // do not come from the same digest.
        Json items = Json::array({item(name + ".mkv", madeUpSize(hash, 300 << 20, 1 << 30), 0),
                                  item(name + ".srt", madeUpSize(hash + "s", 20 << 10, 80 << 10), 1),
                                  item("readme.txt", 1024, 2)});
        return Json{{"code", 0}, {"message", "success"}, {"body", body(name, std::move(items), hash, true)}};
    }
    if (link.rfind("ed2k://|file|", 0) == 0) {
        // ed2k://|file|name|size|hash|/
        std::vector<std::string> parts;
        std::size_t pos = 7;
        while (pos <= link.size()) {
            const auto bar = link.find('|', pos);
            parts.push_back(link.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
            if (bar == std::string::npos)
                break;
            pos = bar + 1;
        }
        if (parts.size() < 4 || parts[1].empty() || parts[2].empty() || parts[2].size() > 15
            || !std::all_of(parts[2].begin(), parts[2].end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        const std::string name = safeName(percentDecode(parts[1]), "ed2k-file");
        const std::string hash = parts[3].empty() ? sha1Hex(link) : parts[3];
        return Json{{"code", 0},
                    {"message", "success"},
                    {"body", body(name, Json::array({item(name, std::stoll(parts[2]), 0)}), hash, false)}};
    }
    for (const char *scheme : {"http://", "https://", "ftp://"}) {
        if (link.rfind(scheme, 0) != 0)
            continue;
        std::string path = link.substr(std::string(scheme).size());
        // The query and fragment are cut off before the last slash is looked for, since they may
        // contain slashes themselves.
        path = path.substr(0, path.find_first_of("?#"));
        const auto slash = path.find('/');
        // An empty path, or one that starts with a slash, has no host, so the link cannot be read.
        if (slash == 0 || path.empty())
            return std::nullopt;
        // With no slash after the host, or with a slash at the very end, the last part is empty
        // and the name becomes "download".
        const std::string last = slash == std::string::npos ? std::string() : path.substr(path.rfind('/') + 1);
        // Decoding comes before safeName, so an encoded slash is caught too: "a%2Fb" becomes "a/b"
        // and then "a_b".
        const std::string name = safeName(percentDecode(last), "download");
        return Json{
            {"code", 0},
            {"message", "success"},
            {"body",
             body(name, Json::array({item(name, madeUpSize(link, 1 << 20, 100 << 20), 0)}), sha1Hex(link), false)}};
    }
    return std::nullopt;
}

// An http, https or ftp link whose path ends in a file name: the service fetches it at once.
bool namesOneFile(const std::string &link)
{
    // Readable links that fail this test, such as one with just a host, are stored and offered for
    // choosing instead.
    for (const char *scheme : {"http://", "https://", "ftp://"}) {
        if (link.rfind(scheme, 0) != 0)
            continue;
        std::string path = link.substr(std::string(scheme).size());
        path = path.substr(0, path.find_first_of("?#"));
        const auto slash = path.find('/');
        // A slash must be there, not in first place, and the path must not end in one. Finding a
        // slash also means the path is not empty, so back() is valid.
        return slash != std::string::npos && slash != 0 && path.back() != '/';
    }
    return false;
}

std::int64_t insertTask(QSqlDatabase &db, const TaskRow &t);

// A waiting task of link whose files go into folder; one that leads into a family disk is listed
// in the family's task folder.
CloudTaskSeed linkTask(QSqlDatabase &db, std::int64_t owner, const FolderRef &folder, const std::string &link,
                       const std::string &hash)
{
    // Fills in what depends on the link and its target. Title, length and item index are left to
    // the caller, since they depend on the chosen files.
    CloudTaskSeed task;
    task.owner = owner;
    task.familyId = folder.familyId;
    task.folderId = folder.id;
    task.parentPath = folder.path;
    task.link = link;
    task.hash = hash;
    if (folder.familyId != 0) {
        // The parent is the family's task folder, through which familyTaskPage and
        // unfinishedFamilyTasks find the task. If the family has no row, the parent is 0.
        Sql tile(db, "SELECT task_folder_id FROM dev_families WHERE id = ?");
        tile.bind(folder.familyId).exec();
        task.parentTask = tile.next() ? tile.i(0) : 0;
    }
    return task;
}

Json getFileInfo(Ctx &ctx)
{
    const std::string link = ctx.in.text("url");
    const FolderRef target = requireFolder(ctx, ctx.in.integer("folderId"), kWrite);
    // The limit is in bytes and is applied before the link is taken apart.
    if (link.size() > 8192)
        refuse(codes::kBadInput, "链接过长");
    auto info = readLink(link);
    // An unreadable link is a successful reply whose text holds code -1, not a refusal. As in the
    // normal case, the data is JSON sent as a string.
    if (!info)
        return DevService::ok(Json{{"code", -1}, {"message", "无法解析该链接"}}.dump());
    const std::string hash = (*info)["body"]["hash"].get<std::string>();
    // Such a link has a single item and leaves nothing to choose, so the task is made here and no
    // link info is stored. cloudDownload is not needed for it.
    if (namesOneFile(link)) {
        const Json &item = (*info)["body"]["items"][0];
        CloudTaskSeed task = linkTask(ctx.db, ctx.uid, target, link, hash);
        task.title = item["fname"].get<std::string>();
        task.length = item["fsize"].get<std::int64_t>();
        seedCloudTask(ctx.db, task);
        return DevService::ok("任务已创建");
    }
    // Stored per user and hash, the pair cloudDownload looks up. Reading a link again replaces the
    // entry.
    Sql(ctx.db, "INSERT OR REPLACE INTO dev_link_info (owner, hash, link, info) VALUES (?, ?, ?, ?)")
        .bind(ctx.uid)
        .bind(hash)
        .bind(link)
        .bind(info->dump())
        .exec();
    return DevService::ok(info->dump());
}

// A new row starts with progress 0, not finished and with file -1, whatever t says. seedCloudTask
// sets those values in a second step. The fid is made here from random digits, and the create time
// is the present.
std::int64_t insertTask(QSqlDatabase &db, const TaskRow &t)
{
    Sql q(db,
          "INSERT INTO dev_tasks (kind, owner, family_id, parent_task, fid, title, length, is_folder, child_length, "
          "progress, status, is_finish, file_id, folder_id, parent_path, create_time, link, item_index, sha1) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, -1, ?, ?, ?, ?, ?, ?)");
    q.bind(t.kind)
        .bind(t.owner)
        .bind(t.familyId)
        .bind(t.parentTask)
        .bind("cd_" + randomHex(10))
        .bind(t.title)
        .bind(t.length)
        .bind(t.isFolder ? 1 : 0)
        .bind(t.childLength)
        .bind(t.status)
        .bind(t.folderId)
        .bind(t.parentPath)
        .bind(nowMs())
        .bind(t.link)
        .bind(t.itemIndex)
        .bind(t.sha1)
        .exec();
    return q.lastId();
}

Json cloudDownload(Ctx &ctx)
{
    const auto indexes = ctx.in.integers("indexs");
    const FolderRef folder = requireFolder(ctx, ctx.in.integer("folderId"), kWrite);
    ctx.in.textOr("parentPath", "");
    const std::string hash = ctx.in.text("hash");
    // The lookup includes the owner, so a user can start only links read under the same account.
    Sql q(ctx.db, "SELECT link, info FROM dev_link_info WHERE owner = ? AND hash = ?");
    q.bind(ctx.uid).bind(hash).exec();
    if (!q.next())
        refuse(codes::kNotFound, "请先解析链接");
    const std::string link = q.s(0);
    const Json body = Json::parse(q.s(1))["body"];
    std::vector<Json> chosen;
    // No indexes means the whole link. The items keep the order of the link, not of the request,
    // and indexes the link does not have are ignored.
    for (const auto &item : body["items"])
        if (indexes.empty()
            || std::find(indexes.begin(), indexes.end(), item["index"].get<std::int64_t>()) != indexes.end())
            chosen.push_back(item);
    // Reached when none of the indexes sent belong to this link, or when it has no items.
    if (chosen.empty())
        refuse(codes::kBadInput, "请选择要下载的文件");

    CloudTaskSeed top = linkTask(ctx.db, ctx.uid, folder, link, hash);
    // One chosen file becomes a plain task without a folder around it, even if the link holds
    // several.
    if (chosen.size() == 1) {
        top.title = safeName(chosen[0]["fname"].get<std::string>(), "download");
        top.length = chosen[0]["fsize"].get<std::int64_t>();
        top.itemIndex = chosen[0]["index"].get<std::int64_t>();
        seedCloudTask(ctx.db, top);
    } else {
        top.title = safeName(body["fname"].get<std::string>(), "download");
        top.isFolder = true;
        // With three files chosen this is 3, while the length is the sum of their sizes.
        top.childLength = std::int64_t(chosen.size());
        for (const auto &item : chosen)
            top.length += item["fsize"].get<std::int64_t>();
        // The folder task is stored first because the children need its id.
        const std::int64_t topId = seedCloudTask(ctx.db, top);
        for (const auto &item : chosen) {
            // The copy carries over the owner, family, target folder, link and hash. What
            // describes the folder itself is overwritten below.
            CloudTaskSeed child = top;
            child.parentTask = topId;
            child.isFolder = false;
            child.childLength = 0;
            child.title = safeName(item["fname"].get<std::string>(), "file");
            child.length = item["fsize"].get<std::int64_t>();
            child.itemIndex = item["index"].get<std::int64_t>();
            // The path shown for a child includes the folder that will be made. It is built from
            // the task's title, so it does not follow if that folder later gets another name to
            // avoid a clash.
            child.parentPath = folder.path + "/" + top.title;
            seedCloudTask(ctx.db, child);
        }
    }
    return DevService::ok("任务已创建", "任务已创建");
}

// The target folder of a finished task, or the owner's main cloud-download folder when it is gone.
FolderRef finishFolder(QSqlDatabase &db, const TaskRow &t)
{
    // The folder is looked up when the task finishes, because it may have been deleted or put in
    // the bin since the task was made.
    if (t.folderId != 0)
        if (auto f = fileById(db, t.folderId); f && f->isFolder && f->dirty == 0)
            return FolderRef{f->id, f->familyId, f->owner, ""};
    // No folder and no family means the task was meant for the owner's top level, which cannot be
    // gone.
    if (t.folderId == 0 && t.familyId == 0)
        return FolderRef{0, 0, t.owner, ""};
    // The fallback is a private folder with family 0, so the result of a family task whose folder
    // is gone lands with the task's owner.
    return FolderRef{systemFolder(db, t.owner, level::kMainCloudDownload), 0, t.owner, ""};
}

std::int64_t finishFile(QSqlDatabase &db, const TaskRow &t, const FolderRef &folder)
{
    // The hash is made from the link's hash and the item's index, such as "abc:0" and "abc:1".
    // Files of one link therefore differ, and the same item gives the same hash each time.
    FileRow f = newFile(t.owner, folder, freeTitle(db, folder, t.title), t.length,
                        sha1Hex(t.sha1 + ":" + std::to_string(t.itemIndex)));
    f.taskId = t.id;
    return insertFile(db, f);
}

// is_finish follows from the status alone: progress 100 without kSuccess would not finish a task.
// The file id is overwritten on each call, so a caller without a file passes -1.
void setProgress(QSqlDatabase &db, const TaskRow &t, double progress, int status, std::int64_t fileId)
{
    Sql(db, "UPDATE dev_tasks SET progress = ?, status = ?, is_finish = ?, file_id = ? WHERE id = ?")
        .bind(progress)
        .bind(status)
        .bind(status == kSuccess ? 1 : 0)
        .bind(fileId)
        .bind(t.id)
        .exec();
}

// One refresh: a waiting or running task moves on by a step; at 100 % it makes its files.
void advance(QSqlDatabase &db, const TaskRow &t)
{
    // Upload records, family folders, finished tasks and failed ones stay as they are. This also
    // keeps a finished task from making its files a second time.
    if (t.kind != "cloud" || t.finished || t.status == kFail)
        return;
    const double progress = std::min(100.0, t.progress + kStepPercent);
    // The children are read before any change and then follow their parent, so a folder task and
    // its files show the same progress.
    auto children = tasks(db, "parent_task = ? AND kind = 'cloud'", {t.id});
    // The progress stays where it was when the task fails. The children are marked without looking
    // at their own links, which are copies of the parent's.
    if (!t.retried && t.link.find("fail") != std::string::npos) {
        setProgress(db, t, t.progress, kFail, -1);
        for (const auto &c : children)
            setProgress(db, c, c.progress, kFail, -1);
        return;
    }
    // Three of the four steps end here: 25, 50 and 75. The next one gives 100 and goes on to make
    // the files.
    if (progress < 100.0) {
        setProgress(db, t, progress, kDownload, -1);
        for (const auto &c : children)
            setProgress(db, c, progress, kDownload, -1);
        return;
    }
    const FolderRef target = finishFolder(db, t);
    if (!t.isFolder) {
        setProgress(db, t, 100.0, kSuccess, finishFile(db, t, target));
        return;
    }
    // The folder is stored before its files because they need its id as their parent. freeTitle
    // gives it another name if the title is already taken in the target.
    FileRow folder = newFile(t.owner, target, freeTitle(db, target, t.title), 0);
    folder.isFolder = true;
    folder.type = kFolderType;
    folder.sha1.clear();
    folder.taskId = t.id;
    const std::int64_t folderId = insertFile(db, folder);
    // The new folder takes its family from the target, so the files inside belong to the same disk
    // as the folder.
    const FolderRef inner{folderId, target.familyId, folder.owner, ""};
    for (const auto &c : children)
        setProgress(db, c, 100.0, kSuccess, finishFile(db, c, inner));
    // The parent is finished last, after its files exist.
    setProgress(db, t, 100.0, kSuccess, folderId);
}

void deleteTask(QSqlDatabase &db, const TaskRow &t, bool deleteFiles)
{
    // A file that is already in the bin or gone is left alone.
    if (deleteFiles && t.fileId > 0)
        if (auto f = fileById(db, t.fileId); f && f->dirty == 0)
            moveToBin(db, *f);
    // When t is a folder, its made folder has gone into the bin above and the files with it, so
    // the children lose only their records. Binning the files one by one as well would make them
    // separate entries there.
    for (const auto &c : tasks(db, "parent_task = ? AND kind = 'cloud'", {t.id}))
        deleteTask(db, c, deleteFiles && !t.isFolder);
    Sql(db, "DELETE FROM dev_tasks WHERE id = ?").bind(t.id).exec();
}

Json taskOperation(Ctx &ctx)
{
    const std::int64_t operation = ctx.in.integer("operation");
    const Input other = ctx.in.object("other");
    switch (operation) {
    case 0: { // refresh: the named tasks, or every unfinished task of the user when none is named
        const auto fids = ctx.in.has("fids") ? ctx.in.texts("fids") : std::vector<std::string>{};
        // The query leaves out children with parent_task = 0, since advance moves them along with
        // their parent; listed here too, they would take two steps in one refresh. Failed tasks
        // are returned by the query but skipped by advance.
        if (fids.empty()) {
            for (const auto &t :
                 tasks(ctx.db, "owner = ? AND kind = 'cloud' AND parent_task = 0 AND is_finish = 0", {ctx.uid}))
                advance(ctx.db, t);
        }
        for (const auto &fid : fids)
            advance(ctx.db, requireTaskByFid(ctx, fid, kRead));
        return DevService::ok("刷新成功");
    }
    case 1: { // delete, with the files made when "isDeleteCloudFile" says so
        const bool deleteFiles = other.booleanOr("isDeleteCloudFile", false);
        // Deleting needs the administrator's role. The owner of a private task has it through
        // roleOnTask; in a family it depends on the membership.
        for (const auto &fid : ctx.in.texts("fids"))
            deleteTask(ctx.db, requireTaskByFid(ctx, fid, kAdmin), deleteFiles);
        return DevService::ok("删除成功");
    }
    case 3: { // star the files that tasks made
        const auto ids = ctx.in.has("fileIds") ? ctx.in.integers("fileIds") : std::vector<std::int64_t>{};
        if (ids.empty())
            refuse(codes::kBadInput, "缺少参数 fileIds");
        for (std::int64_t id : ids) {
            // The ids are those of files, not tasks, so they are checked with the file rules. Each
            // star is flipped by itself.
            const FileRow f = requireFile(ctx, id, kRead);
            Sql(ctx.db, "UPDATE dev_files SET star = ? WHERE id = ?").bind(1 - f.star).bind(f.id).exec();
        }
        return DevService::ok("操作成功");
    }
    case 4: { // the children of a folder task (or of the family's task folder)
        // The paging values are read from "other" here, next to the folder id, and not from the
        // top level of the request.
        const Paging p = paging(other);
        const std::int64_t folderId = other.integerLike("folderId");
        // The task is looked up by id, which is the form a folder id takes in this request. The
        // kind is left open because a family's task folder is accepted too.
        Sql q(ctx.db, (std::string("SELECT ") + kTaskColumns + "WHERE id = ?").c_str());
        q.bind(folderId).exec();
        if (!q.next())
            refuse(codes::kNotFound, "任务不存在");
        const TaskRow folder = readTask(q);
        // Having no role and not being a folder are answered like a missing task.
        if (roleOnTask(ctx.db, ctx.uid, folder) == kNoRole || !folder.isFolder)
            refuse(codes::kNotFound, "任务不存在");
        if (folder.kind == "family")
            return familyTaskPage(ctx, folder.familyId, p);
        std::int64_t total = 0;
        auto rows = tasks(ctx.db, "parent_task = ?", {folder.id}, &p, &total);
        return taskPage(ctx.db, ctx.uid, rows, total);
    }
    case 5: { // retry a failed task from the start
        for (const auto &fid : ctx.in.texts("fids")) {
            const TaskRow t = requireTaskByFid(ctx, fid, kWrite);
            // Tasks that have not failed are passed over without an error, so a mixed selection
            // can be retried as a whole.
            if (t.status == kFail) {
                setProgress(ctx.db, t, 0, kWait, -1);
                // setProgress does not touch this flag. Without it the next refresh would find
                // "fail" in the link again. The children do not need it, because advance decides
                // by the parent.
                Sql(ctx.db, "UPDATE dev_tasks SET retried = 1 WHERE id = ?").bind(t.id).exec();
                for (const auto &c : tasks(ctx.db, "parent_task = ?", {t.id}))
                    setProgress(ctx.db, c, 0, kWait, -1);
            }
        }
        return DevService::ok("已重试");
    }
    default:
        refuse(codes::kBadInput, "参数 operation 超出范围");
    }
}

} // namespace

// Makes the row that a family's cloud tasks hang under. Its kind keeps it away from advance and
// requireTaskByFid, so it can be neither refreshed nor deleted by fid.
std::int64_t createFamilyTaskFolder(QSqlDatabase &db, std::int64_t familyId, std::int64_t owner,
                                    const std::string &name)
{
    TaskRow t;
    t.kind = "family";
    t.owner = owner;
    t.familyId = familyId;
    t.title = name + "的云下载";
    t.isFolder = true;
    t.status = kSuccess;
    return insertTask(db, t);
}

// Works in two steps because insertTask writes fixed starting values: the row is made first, then
// setProgress puts in the seed's progress, status and file. A seed with the success status is
// thereby stored as finished at once.
std::int64_t seedCloudTask(QSqlDatabase &db, const CloudTaskSeed &seed)
{
    TaskRow t;
    t.kind = "cloud";
    t.owner = seed.owner;
    t.familyId = seed.familyId;
    t.parentTask = seed.parentTask;
    t.title = seed.title;
    t.length = seed.length;
    t.isFolder = seed.isFolder;
    t.childLength = seed.childLength;
    t.status = seed.status;
    t.folderId = seed.folderId;
    t.parentPath = seed.parentPath;
    t.link = seed.link;
    t.sha1 = seed.hash;
    t.itemIndex = seed.itemIndex;
    // The id has to be set before setProgress, which finds the row by it.
    t.id = insertTask(db, t);
    setProgress(db, t, seed.progress, seed.status, seed.fileId);
    return t.id;
}

std::int64_t unfinishedFamilyTasks(QSqlDatabase &db, std::int64_t familyId)
{
    // Only tasks directly under the family's folder count, so a folder task with five files adds 1
    // and not 6.
    Sql q(db,
          "SELECT COUNT(*) FROM dev_tasks WHERE family_id = ? AND kind = 'cloud' AND is_finish = 0 "
          "AND parent_task IN (SELECT task_folder_id FROM dev_families WHERE id = ?)");
    q.bind(familyId).bind(familyId).exec();
    return q.next() ? q.i(0) : 0;
}

// Membership is not checked here; taskOperation does so before it calls. The user id is used just
// for the role shown in each row.
Json familyTaskPage(Ctx &ctx, std::int64_t familyId, const Paging &paging)
{
    std::int64_t total = 0;
    auto rows = tasks(ctx.db,
                      "family_id = ? AND kind = 'cloud' AND parent_task IN "
                      "(SELECT task_folder_id FROM dev_families WHERE id = ?)",
                      {familyId, familyId}, &paging, &total);
    return taskPage(ctx.db, ctx.uid, rows, total);
}

Json taskListPage(Ctx &ctx, const Paging &paging)
{
    std::int64_t total = 0;
    // A running upload is the client's own row until it is confirmed; only finished ones are listed.
    auto rows = tasks(
        ctx.db,
        "owner = ? AND parent_task = 0 AND family_id = 0 AND (kind = 'cloud' OR (kind = 'upload' AND is_finish = 1))",
        {ctx.uid}, &paging, &total);
    // The family's task folder heads the first page.
    Sql fam(ctx.db,
            "SELECT f.task_folder_id FROM dev_families f JOIN dev_family_members m ON m.family_id = f.id "
            "WHERE m.user_id = ?");
    fam.bind(ctx.uid).exec();
    if (fam.next()) {
        // The task folder counts in the total on whichever page is asked for, though its row is
        // added only to page 0. With 30 tasks of the user's own, each page reports 31.
        ++total;
        if (paging.page == 0) {
            auto tile = tasks(ctx.db, "id = ?", {fam.i(0)});
            if (!tile.empty()) {
                TaskRow t = tile.front();
                t.childLength = 0;
                // The children are counted afresh for the reply, because the stored child_length
                // of this row is not raised when tasks are added.
                Sql n(ctx.db, "SELECT COUNT(*) FROM dev_tasks WHERE parent_task = ?");
                n.bind(t.id).exec();
                t.childLength = n.next() ? n.i(0) : 0;
                rows.insert(rows.begin(), t);
            }
        }
    }
    return taskPage(ctx.db, ctx.uid, rows, total);
}

void deleteTaskRecords(Ctx &ctx, const std::vector<std::string> &ids, bool deleteFiles)
{
    for (const auto &text : ids) {
        // The text is wrapped in an Input so that integerLike does the conversion and the
        // checking, as for other parameters: "12" becomes 12.
        Input one(Json{{"id", text}});
        const std::int64_t id = one.integerLike("id");
        // The kinds are named so that the id of a family's task folder is not found and the folder
        // cannot be deleted as a record.
        auto rows = tasks(ctx.db, "id = ? AND kind IN ('upload', 'cloud')", {id});
        // A family's cloud tasks are the administrator's to delete, as with the task operation;
        // an upload record stays its uploader's.
        const int role = rows.empty() ? kNoRole : roleOnTask(ctx.db, ctx.uid, rows.front());
        if (role == kNoRole)
            refuse(codes::kNotFound, "记录不存在");
        // A member below administrator may still delete a record of their own upload into the
        // family disk, but not a cloud task there, even one they started.
        if (role < kAdmin && !(rows.front().kind == "upload" && rows.front().owner == ctx.uid))
            refuse(codes::kForbidden, "没有权限");
        deleteTask(ctx.db, rows.front(), deleteFiles);
    }
}

// Connects the three handlers to their paths. The task list and the deletion of records are not
// registered here; they are reached through the functions above, which the file endpoints call.
void registerCloudTaskRoutes(DevService &service)
{
    route(service, "/cloudFile/cloudDownload/getFileInfo", getFileInfo);
    route(service, "/cloudFile/cloudDownload", cloudDownload);
    route(service, "/cloudFile/cloudDownload/operation", taskOperation);
}

} // namespace qv::dev
