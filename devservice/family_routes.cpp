// The family disk: one per user, a top-level folder of level 5 shared with members who each hold
// a role (0 read, 1 write, 2 admin; the creator is the admin). Every successful operation answers
// a text payload, which is how the client tells success from failure here.
#include "dev_files.h"
#include "dev_state.h"
#include "dev_tasks.h"
#include "routes.h"

namespace qv::dev {

// Serves two routes: one reports the caller's family disk, the other picks an operation by the
// number in the body. Membership rows decide everything: familyOf finds a disk through them, and
// requireFamily builds on it to check the caller's role before every operation except creation.
// Handlers run inside one transaction and signal failure by throwing through refuse, so a refusal
// halfway undoes the statements before it. joinFamily sits outside the anonymous namespace because
// other areas may call it; inviting someone here only sends a message.
struct FamilyRow {
    std::int64_t id = 0;
    std::int64_t owner = 0;
    std::string name;
    std::string icon;
    std::int64_t rootId = 0;
    std::int64_t taskFolderId = 0;
    std::int64_t createTime = 0;
    int role = kNoRole; // the asking user's role
};

// Searches by membership rather than ownership, so it serves the owner and the other members
// alike. It reads one row without an ORDER BY, which relies on a user having at most one
// membership; create and joinFamily both check that before inserting.
static std::optional<FamilyRow> familyOf(QSqlDatabase &db, std::int64_t userId)
{
    Sql q(db,
          "SELECT f.id, f.owner, f.name, f.icon, f.root_id, f.task_folder_id, f.create_time, m.role "
          "FROM dev_families f JOIN dev_family_members m ON m.family_id = f.id WHERE m.user_id = ?");
    q.bind(userId).exec();
    if (!q.next())
        return std::nullopt;
    // Filled by position: the SELECT's column order must match the field order of FamilyRow.
    return FamilyRow{q.i(0), q.i(1), q.s(2), q.s(3), q.i(4), q.i(5), q.i(6), int(q.i(7))};
}

void joinFamily(QSqlDatabase &db, std::int64_t familyId, std::int64_t userId)
{
    if (familyOf(db, userId))
        refuse(codes::kConflict, "您已加入其他家庭盘");
    // The family may have been dissolved since the user learned its id, and a membership row for
    // it would then point at nothing.
    Sql exists(db, "SELECT COUNT(*) FROM dev_families WHERE id = ?");
    exists.bind(familyId).exec();
    if (!exists.next() || exists.i(0) == 0)
        refuse(codes::kNotFound, "家庭盘已解散");
    // New members start with role 0; operation 6 can raise them to 1 afterwards.
    Sql(db, "INSERT INTO dev_family_members (family_id, user_id, role, join_time) VALUES (?, ?, 0, ?)")
        .bind(familyId)
        .bind(userId)
        .bind(nowMs())
        .exec();
}

namespace {

Json familyJson(QSqlDatabase &db, const FamilyRow &f)
{
    Json members = Json::array();
    // The admin (2) comes first, then writers (1), then readers (0), each group by earliest
    // joining. The user id settles equal times so the order stays stable.
    Sql q(db,
          "SELECT u.id, u.nickname, u.avatar, m.join_time, m.role FROM dev_family_members m "
          "JOIN dev_users u ON u.id = m.user_id WHERE m.family_id = ? ORDER BY m.role DESC, m.join_time, u.id");
    q.bind(f.id).exec();
    while (q.next())
        members.push_back(Json{
            {"memberId", q.i(0)}, {"memberName", q.s(1)}, {"avatar", q.s(2)}, {"joinTime", q.i(3)}, {"role", q.i(4)}});
    // SUM over no rows gives NULL, which COALESCE turns into 0 for an empty disk.
    Sql size(db, "SELECT COALESCE(SUM(length), 0) FROM dev_files WHERE family_id = ? AND is_folder = 0");
    size.bind(f.id).exec();
    const auto author = userById(db, f.owner);
    return Json{{"name", f.name},
                {"members", std::move(members)},
                {"author", author ? author->nickname : ""},
                {"icon", f.icon},
                {"size", size.next() ? size.i(0) : 0},
                {"createTime", f.createTime},
                {"cloudDownloadNumber", unfinishedFamilyTasks(db, f.id)}};
}

// Roles compare as ordered numbers: kRead admits every member, while kAdmin turns away a writer
// because 1 < 2.
FamilyRow requireFamily(Ctx &ctx, int minRole)
{
    auto f = familyOf(ctx.db, ctx.uid);
    if (!f)
        refuse(codes::kNotFound, "您还没有家庭盘");
    if (f->role < minRole)
        refuse(codes::kForbidden, "只有管理员可以操作");
    return *f;
}

// Hands the name back unchanged so the check can wrap the input. The same text becomes the title
// of the root folder, hence no slash.
std::string requireName(const std::string &name)
{
    if (name.empty() || name.size() > 64 || name.find('/') != std::string::npos)
        refuse(codes::kBadInput, "名称长度应为1到64个字符，且不含 /");
    return name;
}

// Shared by removal and role change. The target must belong to the caller's own family, and the
// owner is refused, so the family keeps its admin.
std::int64_t memberToChange(Ctx &ctx, const FamilyRow &f, std::int64_t memberId)
{
    Sql q(ctx.db, "SELECT role FROM dev_family_members WHERE family_id = ? AND user_id = ?");
    q.bind(f.id).bind(memberId).exec();
    if (!q.next())
        refuse(codes::kNotFound, "成员不存在");
    if (memberId == f.owner)
        refuse(codes::kForbidden, "不能更改管理员");
    return memberId;
}

// Having no disk is a normal answer here, sent through ok() with null data, whereas requireFamily
// refuses.
Json myFamilyDisk(Ctx &ctx)
{
    auto f = familyOf(ctx.db, ctx.uid);
    if (!f)
        return DevService::ok(nullptr, "您还没有家庭盘");
    return DevService::ok(familyJson(ctx.db, *f));
}

Json create(Ctx &ctx, const UserRow &user)
{
    // Also stops someone who is merely a member of another user's family.
    if (familyOf(ctx.db, ctx.uid))
        refuse(codes::kConflict, "您已有家庭盘");
    const std::string name = requireName(ctx.in.has("data") ? ctx.in.text("data") : user.nickname + "的家庭盘");
    const std::int64_t now = nowMs();
    // The root and task folders need the family's id, and the family row needs theirs. It is
    // therefore inserted with zeros and completed by the UPDATE below.
    Sql fam(ctx.db,
            "INSERT INTO dev_families (owner, name, icon, root_id, task_folder_id, create_time) "
            "VALUES (?, ?, '', 0, 0, ?)");
    fam.bind(ctx.uid).bind(name).bind(now).exec();
    const std::int64_t familyId = fam.lastId();
    FileRow root;
    root.owner = ctx.uid;
    root.familyId = familyId;
    root.title = name;
    root.type = kFolderType;
    root.isFolder = true;
    root.level = level::kFamilyDisk;
    root.createTime = now;
    const std::int64_t rootId = insertFile(ctx.db, root);
    const std::int64_t taskFolder = createFamilyTaskFolder(ctx.db, familyId, ctx.uid, name);
    Sql(ctx.db, "UPDATE dev_families SET root_id = ?, task_folder_id = ? WHERE id = ?")
        .bind(rootId)
        .bind(taskFolder)
        .bind(familyId)
        .exec();
    // Without this row familyOf would not find the new disk, even for its owner.
    Sql(ctx.db, "INSERT INTO dev_family_members (family_id, user_id, role, join_time) VALUES (?, ?, 2, ?)")
        .bind(familyId)
        .bind(ctx.uid)
        .bind(now)
        .exec();
    return DevService::ok("创建成功", "创建成功");
}

// The meaning of "data" depends on the operation: a name for 0 and 3, an icon for 4, a member id
// for 5, a role for 6. Number 7 has no case and is refused like any unknown one.
Json familyOperation(Ctx &ctx)
{
    const std::int64_t operation = ctx.in.integer("operation");
    const UserRow user = requireUser(ctx);
    switch (operation) {
    case 0:
        return create(ctx, user);
    case 1: { // dissolve: the disk's files go with it
        const FamilyRow f = requireFamily(ctx, kAdmin);
        if (f.owner != ctx.uid)
            refuse(codes::kForbidden, "只有创建者可以解散家庭盘");
        // The root row may be missing; the DELETE by family_id below runs either way.
        if (auto root = fileById(ctx.db, f.rootId))
            purge(ctx.db, *root);
        Sql(ctx.db, "DELETE FROM dev_files WHERE family_id = ?").bind(f.id).exec();
        Sql(ctx.db, "DELETE FROM dev_tasks WHERE family_id = ?").bind(f.id).exec();
        Sql(ctx.db, "DELETE FROM dev_family_members WHERE family_id = ?").bind(f.id).exec();
        Sql(ctx.db, "DELETE FROM dev_families WHERE id = ?").bind(f.id).exec();
        return DevService::ok("家庭盘已解散", "家庭盘已解散");
    }
    case 2: { // invitation: a message the invited user answers
        const FamilyRow f = requireFamily(ctx, kAdmin);
        const std::string account = ctx.in.object("other").text("account");
        // The field asks for the identifier the account page shows; names and e-mails still do.
        auto invited = userByUid(ctx.db, account);
        // Tried only when no identifier matches; the shape of the text selects the e-mail or the
        // account name lookup.
        if (!invited)
            invited = userByLogin(ctx.db, account, looksLikeEmail(account));
        if (!invited)
            refuse(codes::kNotFound, "用户不存在");
        if (invited->id == ctx.uid || familyOf(ctx.db, invited->id))
            refuse(codes::kConflict, "该用户已加入家庭盘");
        // No membership is written yet. The payload carries the family's id, so family 7 gives
        // {"familyId":7}.
        addMessage(ctx.db, invited->id, "家庭盘邀请", user.nickname + "邀请你加入家庭盘「" + f.name + "」", 1, 1,
                   Json{{"familyId", f.id}}.dump());
        return DevService::ok("邀请已发送", "邀请已发送");
    }
    case 3: {
        const FamilyRow f = requireFamily(ctx, kAdmin);
        const std::string name = requireName(ctx.in.text("data"));
        // The name is stored in three places, which must change together: the family row, the root
        // folder's title and, with a suffix, the task folder's title.
        Sql(ctx.db, "UPDATE dev_families SET name = ? WHERE id = ?").bind(name).bind(f.id).exec();
        Sql(ctx.db, "UPDATE dev_files SET title = ? WHERE id = ?").bind(name).bind(f.rootId).exec();
        Sql(ctx.db, "UPDATE dev_tasks SET title = ? WHERE id = ?").bind(name + "的云下载").bind(f.taskFolderId).exec();
        return DevService::ok(name, "修改成功");
    }
    case 4: { // without a link the icon goes back to the default
        const FamilyRow f = requireFamily(ctx, kAdmin);
        const std::string icon = ctx.in.textOr("data", "");
        Sql(ctx.db, "UPDATE dev_families SET icon = ? WHERE id = ?").bind(icon).bind(f.id).exec();
        // An empty icon is answered with a sentence, so the payload is never an empty text.
        return DevService::ok(icon.empty() ? "已恢复默认图标" : icon, "修改成功");
    }
    case 5: {
        const FamilyRow f = requireFamily(ctx, kAdmin);
        const std::int64_t member = memberToChange(ctx, f, ctx.in.integerLike("data"));
        // Only the membership goes; files in the family disk stay.
        Sql(ctx.db, "DELETE FROM dev_family_members WHERE family_id = ? AND user_id = ?")
            .bind(f.id)
            .bind(member)
            .exec();
        return DevService::ok("已移除成员", "已移除成员");
    }
    case 6: {
        const FamilyRow f = requireFamily(ctx, kAdmin);
        const std::int64_t role = ctx.in.integerLike("data");
        // Admin cannot be granted here, which keeps that role with the creator.
        if (role != kRead && role != kWrite)
            refuse(codes::kBadInput, "参数 data 应为0或1");
        const std::int64_t member = memberToChange(ctx, f, ctx.in.object("other").integerLike("memberId"));
        Sql(ctx.db, "UPDATE dev_family_members SET role = ? WHERE family_id = ? AND user_id = ?")
            .bind(role)
            .bind(f.id)
            .bind(member)
            .exec();
        return DevService::ok("修改成功", "修改成功");
    }
    case 8: {
        const FamilyRow f = requireFamily(ctx, kRead);
        // If the creator left, nobody could pass the owner check of operation 1 and the disk could
        // not be dissolved.
        if (f.owner == ctx.uid)
            refuse(codes::kForbidden, "创建者不能退出，请解散家庭盘");
        Sql(ctx.db, "DELETE FROM dev_family_members WHERE family_id = ? AND user_id = ?")
            .bind(f.id)
            .bind(ctx.uid)
            .exec();
        return DevService::ok("已退出家庭盘", "已退出家庭盘");
    }
    case 9: {
        const FamilyRow f = requireFamily(ctx, kRead);
        // A missing "other" reads as an empty map, so the paging defaults apply.
        return familyTaskPage(ctx, f.id, paging(ctx.in.object("other")));
    }
    default:
        // refuse never returns, so no return is needed after the switch.
        refuse(codes::kBadInput, "参数 operation 超出范围");
    }
}

} // namespace

// A new operation needs a case in familyOperation, not another route.
void registerFamilyRoutes(DevService &service)
{
    route(service, "/user/familyDisk/myFamilyDisk", myFamilyDisk);
    route(service, "/user/familyDisk/operation", familyOperation);
}

} // namespace qv::dev
