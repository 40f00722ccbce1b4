// Share links: a code "QV_..." with an optional password that gives access to chosen files until
// an expiry time. A received share is opened, listed and saved by its code.
#include "dev_files.h"
#include "dev_state.h"
#include "routes.h"

#include <algorithm>

namespace qv::dev {
namespace {

// Seven days, 604,800,000 ms; the LL makes the product 64-bit.
constexpr std::int64_t kDefaultValidityMs = 7LL * 24 * 3600 * 1000;

// readShare fills this by position, so a field moved or inserted here must be moved there too. An
// empty password means that the share opens without one.
struct ShareRow {
    std::int64_t id = 0;
    std::string code;
    std::int64_t owner = 0;
    std::string password;
    std::string title;
    std::vector<std::int64_t> fileIds;
    // The moment the share expires, in milliseconds, not the moment it was made; that is the
    // create_time column.
    std::int64_t shareTime = 0;
};

// The text between SELECT and WHERE, for use with readShare, which relies on this column order. It
// ends in a space because the condition follows directly.
constexpr const char *kShareColumns = "id, code, owner, password, title, file_ids, share_time FROM dev_shares ";

ShareRow readShare(Sql &q)
{
    // Column 5 holds the ids as JSON text such as [12,15], as shareCloudFile stored them; the {}
    // leaves fileIds empty until the loop below fills it.
    ShareRow s{q.i(0), q.s(1), q.i(2), q.s(3), q.s(4), {}, q.i(6)};
    for (const auto &id : Json::parse(q.s(5)))
        s.fileIds.push_back(id.get<std::int64_t>());
    return s;
}

// A share is named by its code or by its link, whose last path segment is the code.
std::string codeOf(const std::string &text)
{
    // A link ending in /s/QV_abc gives QV_abc, and a bare code has no slash and is returned
    // unchanged. A link ending in a slash gives "", which finds no share.
    const auto slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Looks at neither expiry nor password; openShare does that. The owner can therefore still cancel
// an expired share.
std::optional<ShareRow> shareByCode(QSqlDatabase &db, const std::string &text)
{
    const std::string code = codeOf(text);
    Sql q(db, (std::string("SELECT ") + kShareColumns + "WHERE code = ?").c_str());
    q.bind(code).exec();
    if (!q.next())
        return std::nullopt;
    return readShare(q);
}

// The shared files that still exist with dirty at 0, in the order they were shared. Files may go
// after the share was made, so this can be shorter than fileIds, or empty.
std::vector<FileRow> liveFiles(QSqlDatabase &db, const ShareRow &s)
{
    std::vector<FileRow> out;
    for (std::int64_t id : s.fileIds)
        if (auto f = fileById(db, id); f && f->dirty == 0)
            out.push_back(*f);
    return out;
}

// The share as its owner or a receiver sees it; the password is the one the caller knows.
Json shareJson(QSqlDatabase &db, const ShareRow &s, const std::string &password)
{
    // The ids below come from the share as it was stored, but size, picture, hash and type come
    // from the files still there, the latter three from the first of them.
    const auto files = liveFiles(db, s);
    std::string ids;
    // Joins the ids with commas, 12 and 15 becoming "12,15".
    for (std::int64_t id : s.fileIds)
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    std::int64_t size = 0;
    for (const auto &f : files) {
        size += f.length;
        // A folder adds the lengths of everything below it, so fileSize is what the share holds in
        // total.
        if (f.isFolder)
            for (const auto &d : descendants(db, f.id))
                size += d.length;
    }
    // The owner's account may no longer be found; name and avatar are then sent empty.
    const auto owner = userById(db, s.owner);
    return Json{{"cloudFileId", ids},
                {"url", s.code},
                {"subtitle", ""},
                {"title", s.title},
                {"sha1", files.empty() ? "" : files.front().sha1},
                {"password", password},
                {"img", files.empty() ? "" : files.front().img},
                {"userId", s.owner},
                {"shareTime", s.shareTime},
                {"fileType", files.empty() ? 10 : files.front().type},
                {"nickname", owner ? owner->nickname : ""},
                {"avatar", owner ? owner->avatar : ""},
                {"fileSize", size}};
}

// A share that a receiver may open: it exists, has not expired and the password matches.
ShareRow openShare(Ctx &ctx, const std::string &code, const std::string &password)
{
    // The code is checked before the password. Unknown, expired and emptied shares get the same
    // answer, so a receiver cannot tell which it was.
    auto s = shareByCode(ctx.db, code);
    if (!s || s->shareTime < nowMs() || liveFiles(ctx.db, *s).empty())
        refuse(codes::kShareGone, "分享不存在或已过期");
    // The owner is never asked for the password. An empty attempt gets the request to enter one, a
    // wrong attempt the message that it is wrong.
    if (s->owner != ctx.uid && !s->password.empty() && s->password != password)
        refuse(codes::kSharePassword, password.empty() ? "请输入分享密码" : "分享密码错误");
    // From now on the receiver may fetch the shared files' bytes, while the share lasts.
    if (s->owner != ctx.uid)
        Sql(ctx.db, "INSERT OR IGNORE INTO dev_share_opens (share_id, user_id) VALUES (?, ?)")
            .bind(s->id)
            .bind(ctx.uid)
            .exec();
    return *s;
}

// True when the entry belongs to the tree of at least one shared file or folder. It keeps the ids
// a receiver sends from reaching the owner's other files.
bool withinShare(QSqlDatabase &db, const ShareRow &s, std::int64_t id)
{
    return std::any_of(s.fileIds.begin(), s.fileIds.end(), [&](std::int64_t root) { return isInside(db, id, root); });
}

// Creates a share of 1 to 500 files. The three optional fields other than the password are not all
// kept: the subtitle and picture sent by the client are dropped.
Json shareCloudFile(Ctx &ctx)
{
    const auto ids = ctx.in.integers("cloudFileIds");
    std::int64_t shareTime = ctx.in.integer("shareTime");
    const std::string password = ctx.in.textOr("password", "");
    ctx.in.textOr("subTitle", "");
    std::string title = ctx.in.text("title");
    ctx.in.textOr("img", "");
    if (ids.empty() || ids.size() > 500)
        refuse(codes::kBadInput, "请选择1到500个文件");
    if (password.size() > 16 || title.size() > 255)
        refuse(codes::kBadInput, "密码或标题过长");
    Json stored = Json::array();
    for (std::int64_t id : ids) {
        // Each id must be readable by the caller; a single refusal ends the request before
        // anything is stored.
        const FileRow f = requireFile(ctx, id, kRead);
        // Without a title the share takes that of its first file; from then on title is set unless
        // that one is empty too.
        if (title.empty())
            title = f.title;
        stored.push_back(f.id);
    }
    // The client sends one fixed, long past time; an expiry that is not ahead gets the default validity.
    const std::int64_t now = nowMs();
    if (shareTime <= now)
        shareTime = now + kDefaultValidityMs;
    std::string code;
    // Draws again while the code is taken. Expired shares still hold their codes, since
    // shareByCode ignores the expiry.
    do
        code = "QV_" + randomCode(8);
    while (shareByCode(ctx.db, code));
    Sql q(ctx.db,
          "INSERT INTO dev_shares (code, owner, password, title, file_ids, share_time, create_time) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)");
    q.bind(code).bind(ctx.uid).bind(password).bind(title).bind(stored.dump()).bind(shareTime).bind(nowMs()).exec();
    // Reads the share back, so the reply is built from the stored row; the dereference relies on
    // the insert just above.
    return DevService::ok(shareJson(ctx.db, *shareByCode(ctx.db, code), password), "分享成功");
}

// The number picks the action, and cases 3 to 5 go through openShare first, so expiry and password
// are checked on each call and not just on the first.
Json shareOperation(Ctx &ctx)
{
    const std::int64_t operation = ctx.in.integer("operationType");
    const Input other = ctx.in.object("other");
    switch (operation) {
    case 1: { // cancel one's own share
        auto s = shareByCode(ctx.db, ctx.in.text("data"));
        // Someone else's share is answered like a missing one.
        if (!s || s->owner != ctx.uid)
            refuse(codes::kNotFound, "分享不存在");
        Sql(ctx.db, "DELETE FROM dev_shares WHERE id = ?").bind(s->id).exec();
        // Drops the record of who opened the share along with the share itself.
        Sql(ctx.db, "DELETE FROM dev_share_opens WHERE share_id = ?").bind(s->id).exec();
        return DevService::ok(nullptr, "已取消分享");
    }
    case 3: { // open a received share
        const std::string password = other.textOr("password", "");
        const ShareRow s = openShare(ctx, ctx.in.text("data"), password);
        // The owner sees the stored password; a receiver gets back the one just sent, so a wrong
        // guess passed for an open share never reveals another.
        return DevService::ok(shareJson(ctx.db, s, s.owner == ctx.uid ? s.password : password));
    }
    case 4: { // its entries, or those of a folder inside it
        const ShareRow s = openShare(ctx, ctx.in.text("data"), other.textOr("password", ""));
        std::vector<FileRow> files;
        // A missing, zero or negative folderId means the top level of the share.
        if (auto folderId = other.optIntegerLike("folderId"); folderId && *folderId > 0) {
            auto folder = fileById(ctx.db, *folderId);
            // The folder id comes from the client, so it must lie within this share; otherwise any
            // folder could be listed by its number.
            if (!folder || !folder->isFolder || folder->dirty != 0 || !withinShare(ctx.db, s, *folderId))
                refuse(codes::kNotFound, "文件夹不存在");
            files = queryFiles(ctx.db, "parent = ? AND dirty = 0", {qlonglong(*folderId)},
                               "is_folder DESC, title COLLATE NOCASE", nullptr, nullptr);
        } else {
            files = liveFiles(ctx.db, s);
        }
        return DevService::ok(filesJson(ctx.db, ctx.uid, files));
    }
    case 5: { // save chosen entries into a folder of one's own
        const auto ids = ctx.in.integers("data");
        const ShareRow s = openShare(ctx, other.text("url"), other.textOr("password", ""));
        const FolderRef target = requireFolder(ctx, other.integerLike("folderId"), kWrite);
        if (ids.empty())
            refuse(codes::kBadInput, "请选择要保存的文件");
        // Checks and adds up all the entries before copying the first, so a bad id or a lack of
        // space leaves nothing half saved.
        std::vector<FileRow> chosen;
        std::int64_t bytes = 0;
        for (std::int64_t id : ids) {
            auto f = fileById(ctx.db, id);
            if (!f || f->dirty != 0 || !withinShare(ctx.db, s, id))
                refuse(codes::kNotFound, "文件不在该分享中");
            bytes += f->length;
            if (f->isFolder)
                for (const auto &d : descendants(ctx.db, f->id))
                    bytes += d.length;
            chosen.push_back(*f);
        }
        // Saved bytes count against the receiver's quota. Filling it exactly is allowed: with a
        // quota of 100 and 60 used, 40 more bytes pass and 41 are refused.
        const UserRow user = requireUser(ctx);
        if (usedBytes(ctx.db, ctx.uid) + bytes > quotaOf(user))
            refuse(codes::kNoSpace, "云盘空间不足");
        for (const auto &f : chosen)
            copyInto(ctx.db, f, target);
        return DevService::ok("保存成功", "保存成功");
    }
    default:
        refuse(codes::kBadInput, "参数 operationType 超出范围");
    }
}

// Lists the caller's own shares, newest first and expired ones included, with their stored
// passwords.
Json searchShares(Ctx &ctx)
{
    ctx.in.integerOr("searchType", 0);
    ctx.in.integerOr("condition", 0);
    const Paging p = paging(ctx.in);
    Sql count(ctx.db, "SELECT COUNT(*) FROM dev_shares WHERE owner = ?");
    count.bind(ctx.uid).exec();
    const std::int64_t total = count.next() ? count.i(0) : 0;
    Sql q(ctx.db,
          (std::string("SELECT ") + kShareColumns
           + "WHERE owner = ? ORDER BY create_time DESC, id DESC "
             "LIMIT ? OFFSET ?")
              .c_str());
    q.bind(ctx.uid).bind(p.size).bind(p.offset()).exec();
    Json items = Json::array();
    while (q.next()) {
        const ShareRow s = readShare(q);
        items.push_back(shareJson(ctx.db, s, s.password));
    }
    return pageReply(std::move(items), total);
}

} // namespace

// These routes need a signed-in user, receivers included: openShare records the opening under
// ctx.uid.
void registerShareRoutes(DevService &service)
{
    route(service, "/cloudFile/shareCloudFile", shareCloudFile);
    route(service, "/cloudFile/shareCloudFile/operation", shareOperation);
    route(service, "/cloudFile/searchShareCloudFile", searchShares);
}

} // namespace qv::dev
