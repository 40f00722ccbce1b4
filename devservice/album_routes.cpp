// Albums of the share plaza: a user publishes some of their files; everybody can list an album,
// open its folders, like it and save a copy of it into their own disk.
#include "dev_files.h"
#include "dev_state.h"
#include "routes.h"

namespace qv::dev {
namespace {

// Shared SELECT list and FROM clause for album pages. albumJson reads the result by position, 0
// for a.id up to 11 for the smallest file id, so a column added or moved here must be changed
// there too. Each COALESCE turns the NULL of an album without matching files into 0. The text ends
// with a space because albumPage appends the WHERE or ORDER BY straight after it.
constexpr const char *kAlbumColumns =
    "a.id, a.title, a.description, a.img, a.create_time, a.recommend_num, a.download_num, u.nickname, u.avatar, "
    "(SELECT COUNT(*) FROM dev_album_files af JOIN dev_files f ON f.id = af.file_id WHERE af.album_id = a.id "
    "AND f.dirty = 0), "
    "(SELECT COALESCE(SUM(f.length), 0) FROM dev_album_files af JOIN dev_files f ON f.id = af.file_id "
    "WHERE af.album_id = a.id AND f.dirty = 0), "
    "(SELECT COALESCE(MIN(af.file_id), 0) FROM dev_album_files af WHERE af.album_id = a.id) "
    "FROM dev_albums a JOIN dev_users u ON u.id = a.owner ";

// Turns the current row of a kAlbumColumns query into the reply object. The indexes follow the SQL
// order, not the order of the keys: length is the file count (column 9), fileSize the byte sum
// (column 10).
Json albumJson(Sql &q)
{
    return Json{{"id", q.i(0)},           {"title", q.s(1)},       {"description", q.s(2)}, {"img", q.s(3)},
                {"length", q.i(9)},       {"fileSize", q.i(10)},   {"createTime", q.i(4)},  {"cfId", q.i(11)},
                {"recommendNum", q.i(5)}, {"downloadNum", q.i(6)}, {"nikename", q.s(7)},    {"avatar", q.s(8)}};
}

// Runs two statements over the same filter, one for the total and one for the requested page. The
// where and order strings are pasted into the SQL, so callers must pass fixed text and never
// request input. The owner must be given exactly when where holds its one placeholder.
Json albumPage(Ctx &ctx, const std::string &where, std::optional<std::int64_t> owner, const std::string &order)
{
    const Paging p = paging(ctx.in);
    Sql count(ctx.db, ("SELECT COUNT(*) FROM dev_albums a " + where).c_str());
    if (owner)
        count.bind(*owner);
    count.exec();
    const std::int64_t total = count.next() ? count.i(0) : 0;
    Sql q(ctx.db,
          ("SELECT " + std::string(kAlbumColumns) + where + " ORDER BY " + order + " LIMIT ? OFFSET ?").c_str());
    // Placeholders fill from left to right: the owner in WHERE comes before LIMIT and OFFSET.
    if (owner)
        q.bind(*owner);
    q.bind(p.size).bind(p.offset()).exec();
    Json items = Json::array();
    while (q.next())
        items.push_back(albumJson(q));
    return pageReply(std::move(items), total);
}

// Reads album_id from the request and refuses the request when no such album exists, so callers
// can use the returned id without checking again. The owner is written only for an album that was
// found.
std::int64_t requireAlbum(Ctx &ctx, std::int64_t *owner = nullptr)
{
    const std::int64_t id = ctx.in.integer("album_id");
    Sql q(ctx.db, "SELECT owner FROM dev_albums WHERE id = ?");
    q.bind(id).exec();
    if (!q.next())
        refuse(codes::kNotFound, "专辑不存在");
    if (owner)
        *owner = q.i(0);
    return id;
}

// The live files and folders directly listed in an album, folders first and without paging.
// Contents of a listed folder are not expanded here; save walks them itself.
std::vector<FileRow> albumFiles(QSqlDatabase &db, std::int64_t albumId)
{
    return queryFiles(db, "dirty = 0 AND id IN (SELECT file_id FROM dev_album_files WHERE album_id = ?)",
                      {qlonglong(albumId)}, "is_folder DESC, create_time DESC, id DESC", nullptr, nullptr);
}

Json list(Ctx &ctx)
{
    // The sort is picked from fixed strings, so the request never reaches the SQL text. Any value
    // other than 1 or 2, say 7, sorts by likes. The id at the end breaks ties, so that equal
    // albums don't swap places between pages.
    const std::int64_t type = ctx.in.integer("type");
    // 0 most liked, 1 newest, 2 most downloaded.
    const std::string order = type == 1 ? "a.create_time DESC, a.id DESC"
        : type == 2                     ? "a.download_num DESC, a.id DESC"
                                        : "a.recommend_num DESC, a.id DESC";
    return albumPage(ctx, "", std::nullopt, order);
}

Json myList(Ctx &ctx)
{
    return albumPage(ctx, "WHERE a.owner = ?", ctx.uid, "a.create_time DESC, a.id DESC");
}

Json childs(Ctx &ctx)
{
    const Paging p = paging(ctx.in);
    ctx.in.integerOr("type", 0);
    const std::int64_t album = requireAlbum(ctx);
    std::int64_t total = 0;
    // The same filter and order as albumFiles, but with a page and a total, since an album may
    // hold more than one page.
    auto files = queryFiles(ctx.db, "dirty = 0 AND id IN (SELECT file_id FROM dev_album_files WHERE album_id = ?)",
                            {qlonglong(album)}, "is_folder DESC, create_time DESC, id DESC", &p, &total);
    return pageReply(filesJson(ctx.db, ctx.uid, files), total);
}

Json childInChild(Ctx &ctx)
{
    const Paging p = paging(ctx.in);
    const std::int64_t folderId = ctx.in.integer("folder_id");
    // Only folders that some album publishes are open to everybody; a folder inside a share is
    // open to whoever opened that share, while it lasts.
    Sql q(ctx.db, "SELECT file_id FROM dev_album_files");
    q.exec();
    bool published = false;
    while (!published && q.next())
        published = isInside(ctx.db, folderId, q.i(0));
    if (!published) {
        // Consulted only when no album covers the folder. The first branch takes shares this user
        // opened whose share_time has not passed, the second the user's own shares. The three
        // values are bound in the order the placeholders stand: user, now, user.
        Sql shares(ctx.db,
                   "SELECT s.file_ids FROM dev_shares s JOIN dev_share_opens o ON o.share_id = s.id "
                   "WHERE o.user_id = ? AND s.share_time >= ? UNION ALL "
                   "SELECT file_ids FROM dev_shares WHERE owner = ?");
        shares.bind(ctx.uid).bind(nowMs()).bind(ctx.uid).exec();
        while (!published && shares.next())
            for (const auto &root : Json::parse(shares.s(0)))
                published = published || isInside(ctx.db, folderId, root.get<std::int64_t>());
    }
    auto folder = fileById(ctx.db, folderId);
    // A folder that is unpublished, missing, deleted or really a file gets the same answer, so the
    // reply does not tell which case it was.
    if (!published || !folder || !folder->isFolder || folder->dirty != 0)
        refuse(codes::kNotFound, "文件夹不存在");
    std::int64_t total = 0;
    auto files = queryFiles(ctx.db, "parent = ? AND dirty = 0", {qlonglong(folderId)},
                            "is_folder DESC, create_time DESC, id DESC", &p, &total);
    return pageReply(filesJson(ctx.db, ctx.uid, files), total);
}

Json create(Ctx &ctx)
{
    const std::string title = ctx.in.text("title");
    const std::vector<std::int64_t> ids = ctx.in.integers("fids");
    const std::string description = ctx.in.text("description");
    if (title.empty() || title.size() > 100 || description.size() > 2000)
        refuse(codes::kBadInput, "标题长度应为1到100个字符");
    if (ids.empty() || ids.size() > 500)
        refuse(codes::kBadInput, "请选择1到500个文件");
    Json pictures = Json::array();
    // Every file is checked before the first insert, so a refused id leaves no album behind. Read
    // access is enough to publish.
    for (std::int64_t id : ids) {
        const FileRow f = requireFile(ctx, id, kRead);
        if (!f.img.empty())
            pictures.push_back(f.img);
    }
    Sql album(ctx.db,
              "INSERT INTO dev_albums (owner, title, description, img, create_time, recommend_num, download_num) "
              "VALUES (?, ?, ?, ?, ?, 0, 0)");
    // The img column stores the pictures as JSON array text, "[]" when none of the files has one.
    album.bind(ctx.uid).bind(title).bind(description).bind(pictures.dump()).bind(nowMs()).exec();
    const std::int64_t albumId = album.lastId();
    // OR IGNORE skips a row that would break a uniqueness constraint instead of failing the
    // statement.
    for (std::int64_t id : ids)
        Sql(ctx.db, "INSERT OR IGNORE INTO dev_album_files (album_id, file_id) VALUES (?, ?)")
            .bind(albumId)
            .bind(id)
            .exec();
    return DevService::ok("发布成功", "发布成功");
}

Json save(Ctx &ctx)
{
    const std::int64_t album = requireAlbum(ctx);
    Sql title(ctx.db, "SELECT title FROM dev_albums WHERE id = ?");
    title.bind(album).exec();
    title.next();
    const auto files = albumFiles(ctx.db, album);
    std::int64_t bytes = 0;
    // A listed folder adds nothing itself; the next loop adds the lengths of its descendants. A 3
    // MB file next to a folder holding 2 MB and 5 MB files gives 10 MB.
    for (const auto &f : files)
        bytes += f.isFolder ? 0 : f.length;
    for (const auto &f : files)
        if (f.isFolder)
            for (const auto &d : descendants(ctx.db, f.id))
                bytes += d.length;
    const UserRow user = requireUser(ctx);
    // Checked before anything is written, so a refused save creates neither folder nor copies.
    // Filling the quota exactly is allowed: 8 GB used plus 2 GB fits in 10 GB.
    if (usedBytes(ctx.db, ctx.uid) + bytes > quotaOf(user))
        refuse(codes::kNoSpace, "云盘空间不足");
    // The copy lands in the top-level "我的转存", made when missing.
    const FolderRef top{0, 0, ctx.uid, ""};
    const std::string name = "我的转存";
    auto existing =
        queryFiles(ctx.db, "owner = ? AND parent = 0 AND family_id = 0 AND is_folder = 1 AND dirty = 0 AND title = ?",
                   {qlonglong(ctx.uid), QString::fromStdString(name)}, "id", nullptr, nullptr);
    std::int64_t folderId = 0;
    // If several folders carry the name, the lowest id is used, because the query sorts by id.
    if (!existing.empty()) {
        folderId = existing.front().id;
    } else {
        FileRow folder = newFile(ctx.uid, top, name, 0);
        folder.isFolder = true;
        folder.type = kFolderType;
        folderId = insertFile(ctx.db, folder);
    }
    const FolderRef target{folderId, 0, ctx.uid, "/" + name};
    for (const auto &f : files)
        copyInto(ctx.db, f, target);
    // Counts one download per save, however many files were copied. Adding inside the UPDATE
    // avoids reading the old value first.
    Sql(ctx.db, "UPDATE dev_albums SET download_num = download_num + 1 WHERE id = ?").bind(album).exec();
    return DevService::ok("已保存到 " + target.path, "保存成功");
}

Json recommend(Ctx &ctx)
{
    const std::int64_t album = requireAlbum(ctx);
    Sql(ctx.db, "UPDATE dev_albums SET recommend_num = recommend_num + 1 WHERE id = ?").bind(album).exec();
    return DevService::ok("点赞成功", "点赞成功");
}

Json remove(Ctx &ctx)
{
    std::int64_t owner = 0;
    const std::int64_t album = requireAlbum(ctx, &owner);
    if (owner != ctx.uid)
        refuse(codes::kForbidden, "只能删除自己的专辑");
    // Removes the links first, then the album itself. The published files stay in dev_files, as an
    // album only refers to them.
    Sql(ctx.db, "DELETE FROM dev_album_files WHERE album_id = ?").bind(album).exec();
    Sql(ctx.db, "DELETE FROM dev_albums WHERE id = ?").bind(album).exec();
    return DevService::ok("已删除", "已删除");
}

} // namespace

// The handlers are local to this namespace, so these paths are the way to reach them. The delete
// path maps to remove because delete is a C++ keyword.
void registerAlbumRoutes(DevService &service)
{
    route(service, "/user/cloudFileAlbum/list", list);
    route(service, "/user/cloudFileAlbum/myList", myList);
    route(service, "/user/cloudFileAlbum/childs", childs);
    route(service, "/user/cloudFileAlbum/childInChild", childInChild);
    route(service, "/user/cloudFileAlbum/create", create);
    route(service, "/user/cloudFileAlbum/save", save);
    route(service, "/user/cloudFileAlbum/recommend", recommend);
    route(service, "/user/cloudFileAlbum/delete", remove);
}

} // namespace qv::dev
