// The play history: one entry per video file and user, with the position where playback stopped.
// A position may be below 0: a finished video is stored 20 seconds before its end, which for a
// shorter video is a negative number. Lengths are never negative.
#include "dev_files.h"
#include "dev_state.h"
#include "routes.h"

namespace qv::dev {
namespace {

Json openLogJson(Sql &q, const std::string &userUid)
{
    // columns: id, title, create_time, position, length, file_id, file_type, ovid, img, update_time
    return Json{{"openLogId", q.i(0)}, {"title", q.s(1)},    {"createTime", q.i(2)}, {"position", q.i(3)},
                {"length", q.i(4)},    {"fileId", q.i(5)},   {"fileType", q.i(6)},   {"ovid", q.i(7)},
                {"img", q.s(8)},       {"userUid", userUid}, {"updateTime", q.i(9)}};
}

// One history entry as the client writes it: the first eight keys are required.
struct Entry {
    std::string title;
    std::int64_t createTime, position, length, fileId, fileType, ovid, updateTime;
    std::string img;
};

Entry readEntry(const Json &object)
{
    if (!object.is_object())
        refuse(codes::kBadInput, "播放记录应为对象");
    const Input in(object);
    in.integer("openLogId");
    Entry e{in.text("title"),     in.integer("createTime"),      in.integer("position"),
            in.integer("length"), in.integer("fileId"),          in.integer("fileType"),
            in.integer("ovid"),   in.integerOr("updateTime", 0), in.textOr("img", "")};
    if (e.length < 0)
        refuse(codes::kBadInput, "播放位置不合法");
    return e;
}

Json parseText(const Input &in)
{
    const Json parsed = Json::parse(in.text("data"), nullptr, false);
    if (parsed.is_discarded())
        refuse(codes::kBadInput, "参数 data 不是 JSON 文本");
    return parsed;
}

// One entry per file: a new record of the same file replaces the old one.
std::int64_t upsert(Ctx &ctx, const Entry &e)
{
    Sql find(ctx.db, "SELECT id FROM dev_open_logs WHERE user_id = ? AND file_id = ?");
    find.bind(ctx.uid).bind(e.fileId).exec();
    const std::int64_t updated = e.updateTime > 0 ? e.updateTime : nowMs();
    if (find.next()) {
        const std::int64_t id = find.i(0);
        Sql(ctx.db,
            "UPDATE dev_open_logs SET title = ?, position = ?, length = ?, file_type = ?, ovid = ?, img = ?, "
            "update_time = ? WHERE id = ?")
            .bind(e.title)
            .bind(e.position)
            .bind(e.length)
            .bind(e.fileType)
            .bind(e.ovid)
            .bind(e.img)
            .bind(updated)
            .bind(id)
            .exec();
        return id;
    }
    Sql q(ctx.db,
          "INSERT INTO dev_open_logs (user_id, file_id, title, create_time, position, length, file_type, ovid, "
          "img, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.bind(ctx.uid)
        .bind(e.fileId)
        .bind(e.title)
        .bind(e.createTime)
        .bind(e.position)
        .bind(e.length)
        .bind(e.fileType)
        .bind(e.ovid)
        .bind(e.img)
        .bind(updated)
        .exec();
    return q.lastId();
}

Json openLogOperation(Ctx &ctx)
{
    const std::int64_t operation = ctx.in.integer("operation");
    switch (operation) {
    case 0: {
        const UserRow user = requireUser(ctx);
        Sql q(ctx.db,
              "SELECT id, title, create_time, position, length, file_id, file_type, ovid, img, update_time "
              "FROM dev_open_logs WHERE user_id = ? ORDER BY update_time DESC, id DESC");
        q.bind(ctx.uid).exec();
        Json list = Json::array();
        while (q.next())
            list.push_back(openLogJson(q, user.uid));
        return DevService::ok(std::move(list));
    }
    case 1:
        return DevService::ok(std::to_string(upsert(ctx, readEntry(parseText(ctx.in)))));
    case 2: {
        const std::int64_t id = ctx.in.integerLike("data");
        Sql(ctx.db, "DELETE FROM dev_open_logs WHERE user_id = ? AND (file_id = ? OR ovid = ?)")
            .bind(ctx.uid)
            .bind(id)
            .bind(id)
            .exec();
        return DevService::ok("已删除");
    }
    case 3: {
        const std::int64_t ovid = ctx.in.integerLike("data");
        const Input other = ctx.in.object("other");
        const std::int64_t position = other.integer("position");
        const std::int64_t length = other.integer("length");
        if (length < 0)
            refuse(codes::kBadInput, "播放位置不合法");
        Sql(ctx.db, "UPDATE dev_open_logs SET position = ?, length = ?, update_time = ? WHERE user_id = ? AND ovid = ?")
            .bind(position)
            .bind(length)
            .bind(nowMs())
            .bind(ctx.uid)
            .bind(ovid)
            .exec();
        return DevService::ok("已更新");
    }
    case 4: {
        const Json list = parseText(ctx.in);
        if (!list.is_array())
            refuse(codes::kBadInput, "参数 data 应为列表");
        std::vector<Entry> entries;
        for (const auto &e : list)
            entries.push_back(readEntry(e));
        for (const auto &e : entries)
            upsert(ctx, e);
        return DevService::ok("同步成功");
    }
    case 5: { // the file of an entry, to play it
        const std::int64_t id = ctx.in.integerLike("data");
        try {
            const FileRow f = requireFile(ctx, id, kRead);
            return DevService::ok(fileJson(ctx.db, f, roleOn(ctx.db, ctx.uid, f)));
        } catch (const Refusal &e) {
            if (e.code != codes::kNotFound)
                throw;
            // A file that is gone: status "2" tells the client to drop the entry for good.
            Json reply = DevService::fail(e.code, e.what());
            reply["data"] = Json{{"status", "2"}};
            return reply;
        }
    }
    case 6:
        Sql(ctx.db, "DELETE FROM dev_open_logs WHERE user_id = ?").bind(ctx.uid).exec();
        return DevService::ok("已清空");
    default:
        refuse(codes::kBadInput, "参数 operation 超出范围");
    }
}

} // namespace

void registerHistoryRoutes(DevService &service)
{
    route(service, "/cloudFile/openLogOperation", openLogOperation);
}

} // namespace qv::dev
