// Account endpoints: log-in, registration with e-mail codes, token log-in, forgotten password,
// e-mail binding, account deletion, account operations, the per-user configuration, activities
// and link reports.
#include "dev_files.h"
#include "dev_state.h"
#include "routes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qv::dev {
namespace {

// Ten minutes, 600,000 ms.
constexpr std::int64_t kCodeLifetimeMs = 10 * 60 * 1000;

void requirePassword(const std::string &password)
{
    if (password.size() < 6 || password.size() > 64)
        refuse(codes::kBadInput, "密码长度应为6到64个字符");
}

void requireEmail(const std::string &email)
{
    if (!looksLikeEmail(email))
        refuse(codes::kBadInput, "邮箱格式不正确");
}

// Makes addresses compare without regard to case. The lambda takes unsigned char because tolower
// is undefined for negative values, which bytes above 127 can have as plain char.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Takes a code sent to the address for this purpose; a code serves once.
void consumeVerifyCode(QSqlDatabase &db, const std::string &email, int type, const std::string &code)
{
    // The address is lowered just as verifyCodeSend stored it, and the type must be the one the
    // code was requested for: 0 registration, 1 binding, 2 forgotten password.
    Sql q(db, "SELECT code, expires FROM dev_verify_codes WHERE email = ? AND type = ?");
    q.bind(lower(email)).bind(type).exec();
    // A missing, wrong or expired code gets one and the same answer. A wrong attempt leaves the
    // stored code in place; only a match goes on to delete it.
    if (!q.next() || code.empty() || q.s(0) != code || q.i(1) < nowMs())
        refuse(codes::kBadVerifyCode, "验证码错误或已过期");
    Sql(db, "DELETE FROM dev_verify_codes WHERE email = ? AND type = ?").bind(lower(email)).bind(type).exec();
}

// Stores the hash, never the password itself. Sessions are left alone here: forgetPassword and
// userOperation end them on their own terms.
void setPassword(QSqlDatabase &db, std::int64_t userId, const std::string &password)
{
    Sql(db, "UPDATE dev_users SET password_hash = ? WHERE id = ?").bind(hashPassword(password)).bind(userId).exec();
}

Json activityJson(Sql &q)
{
    // columns: code, title, subtitle, message, img, url
    Json url = q.s(5).empty() ? Json() : Json(q.s(5));
    return Json{{"title", q.s(1)}, {"subtitle", q.s(2)}, {"message", q.s(3)},
                {"img", q.s(4)},   {"code", q.s(0)},     {"url", url}};
}

// Checks the password and issues a new token. loginType 0 looks the user up by e-mail, 1 by
// account name.
Json login(Ctx &ctx)
{
    const std::string account = ctx.in.text("account");
    const std::int64_t loginType = ctx.in.integer("loginType");
    const std::string password = ctx.in.text("password");
    if (loginType != 0 && loginType != 1)
        refuse(codes::kBadInput, "参数 loginType 超出范围");
    auto user = userByLogin(ctx.db, account, loginType == 0);
    // An unknown account and a wrong password get the same reply, so it does not reveal which
    // accounts exist.
    if (!user || !checkPassword(password, user->passwordHash))
        refuse(codes::kLoginFailed, "账号或密码错误");
    return DevService::ok(userJson(ctx.db, *user, issueToken(ctx.service, user->id)), "登录成功");
}

// Type 0 registers an e-mail address and needs a code sent to it; type 1 registers an account name
// and needs none. Both end signed in, with a token in the reply.
Json registerAccount(Ctx &ctx)
{
    const std::string account = ctx.in.text("account");
    const std::int64_t registerType = ctx.in.integer("registerType");
    ctx.in.textOr("invitationCode", ""); // accepted and kept nowhere: invitations earn nothing here
    const std::string password = ctx.in.text("password");
    requirePassword(password);
    std::int64_t id = 0;
    if (registerType == 0) {
        requireEmail(account);
        const std::string code = ctx.in.text("verifyCode");
        // Asked before the code is consumed, so a taken address does not use it up.
        if (userByLogin(ctx.db, account, true))
            refuse(codes::kConflict, "该邮箱已注册");
        consumeVerifyCode(ctx.db, account, 0, code);
        // The address is stored in lower case; the part before the @ becomes the nickname and
        // keeps the case as typed.
        id = createAccount(ctx.db, lower(account), "", account.substr(0, account.find('@')), password);
    } else if (registerType == 1) {
        // The limits are inclusive, and isalnum works byte by byte, so in the default C locale
        // just ASCII letters and digits pass. An @ is refused, which keeps account names from
        // looking like addresses.
        if (account.size() < 3 || account.size() > 32
            || !std::all_of(account.begin(), account.end(),
                            [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; }))
            refuse(codes::kBadInput, "账号应为3到32个字母、数字、下划线或减号");
        ctx.in.textOr("userToken", "");
        if (userByLogin(ctx.db, account, false))
            refuse(codes::kConflict, "该账号已存在");
        id = createAccount(ctx.db, "", account, account, password);
    } else {
        refuse(codes::kBadInput, "参数 registerType 超出范围");
    }
    // The row was created just above, which is what makes the dereference valid.
    const UserRow user = *userById(ctx.db, id);
    addMessage(ctx.db, id, "欢迎", "欢迎使用云盘。", 0, 0);
    return DevService::ok(userJson(ctx.db, user, issueToken(ctx.service, id)), "注册成功");
}

// Returns the token the request came with and starts no new session.
Json tokenLogin(Ctx &ctx)
{
    const UserRow user = requireUser(ctx);
    return DevService::ok(userJson(ctx.db, user, ctx.req.token), "登录成功");
}

Json verifyCodeSend(Ctx &ctx)
{
    // GET: every value arrives as text.
    const std::string email = ctx.in.text("email");
    ctx.in.textOr("guid", "");
    // Left empty when the type is missing; the range check below tests that before it reads the
    // value.
    const auto type = ctx.in.optIntegerLike("type");
    requireEmail(email);
    if (!type || *type < 0 || *type > 2)
        refuse(codes::kBadInput, "参数 type 应为0、1或2");
    // Registration and binding need an address nobody uses yet, a password reset one that is
    // registered.
    const bool exists = userByLogin(ctx.db, email, true).has_value();
    if (*type == 2 && !exists)
        refuse(codes::kNotFound, "该邮箱未注册");
    if (*type != 2 && exists)
        refuse(codes::kConflict, "该邮箱已被使用");
    char code[8];
    // The remainder is below 1,000,000 and is padded with zeros, so 42 becomes "000042". Six
    // digits and the closing null fit into the 8 bytes.
    std::snprintf(code, sizeof code, "%06d", int(std::stoul(randomHex(4), nullptr, 16) % 1000000));
    // A new request replaces the earlier code for the same address and purpose, so the latest one
    // counts.
    Sql(ctx.db, "INSERT OR REPLACE INTO dev_verify_codes (email, type, code, expires) VALUES (?, ?, ?, ?)")
        .bind(lower(email))
        .bind(*type)
        .bind(std::string(code))
        .bind(nowMs() + kCodeLifetimeMs)
        .exec();
    // No mail leaves this machine: the code goes to devservice's own console.
    std::printf("devservice: verification code for %s (type %lld): %s\n", email.c_str(), static_cast<long long>(*type),
                code);
    // Output to a pipe or file is buffered; without the flush the code might not show up while
    // someone waits for it.
    std::fflush(stdout);
    return DevService::ok("验证码已发送", "验证码已发送");
}

// Works without a token: the code sent to the address is the proof. The password and address are
// checked first, so a mistake there does not use up the code.
Json forgetPassword(Ctx &ctx)
{
    const std::string password = ctx.in.text("data");
    const Input other = ctx.in.object("other");
    const std::string code = other.text("verifyCode");
    other.integerOr("findType", 0);
    const std::string email = other.text("email");
    requirePassword(password);
    auto user = userByLogin(ctx.db, email, true);
    if (!user)
        refuse(codes::kNotFound, "该邮箱未注册");
    consumeVerifyCode(ctx.db, email, 2, code);
    setPassword(ctx.db, user->id, password);
    // Ends every session of the user and issues no token, so the next step is a log-in with the
    // new password.
    Sql(ctx.db, "DELETE FROM dev_sessions WHERE user_id = ?").bind(user->id).exec();
    return DevService::ok("密码已重置", "密码已重置");
}

Json binding(Ctx &ctx)
{
    const std::string email = ctx.in.text("data");
    ctx.in.integerOr("type", 0);
    const std::string code = ctx.in.text("verifyCode");
    requireEmail(email);
    const UserRow user = requireUser(ctx);
    auto other = userByLogin(ctx.db, email, true);
    // Finding the caller's own account is no conflict; another user's is.
    if (other && other->id != user.id)
        refuse(codes::kConflict, "该邮箱已被使用");
    consumeVerifyCode(ctx.db, email, 1, code);
    Sql(ctx.db, "UPDATE dev_users SET email = ? WHERE id = ?").bind(lower(email)).bind(user.id).exec();
    return DevService::ok(lower(email), "绑定成功");
}

// Deletes the account once the user has typed its e-mail address or account name as confirmation.
Json clearUserInfo(Ctx &ctx)
{
    const std::string confirmation = ctx.in.text("email");
    const UserRow user = requireUser(ctx);
    // The address matches in any case, the account name must match exactly. The tests for empty
    // fields matter: an account without an e-mail would otherwise be confirmed by an empty text.
    const bool matches = (!user.email.empty() && lower(confirmation) == lower(user.email))
        || (!user.account.empty() && confirmation == user.account);
    if (!matches)
        refuse(codes::kBadInput, "输入的邮箱或账号与当前账号不符");
    deleteAccount(ctx.db, user.id);
    return DevService::ok("账号已注销", "账号已注销");
}

// One endpoint for several small actions, chosen by operationType; numbers without a case are
// refused at the end.
Json userOperation(Ctx &ctx)
{
    const std::int64_t type = ctx.in.integer("operationType");
    ctx.in.object("other");
    const UserRow user = requireUser(ctx);
    switch (type) {
    case 0: { // rename
        std::string name = ctx.in.text("data");
        // Trims spaces at both ends; a name of spaces alone becomes empty and is refused.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty() || name.size() > 48)
            refuse(codes::kBadInput, "昵称长度应为1到48个字符");
        Sql(ctx.db, "UPDATE dev_users SET nickname = ? WHERE id = ?").bind(name).bind(user.id).exec();
        return DevService::ok(name, "修改成功");
    }
    case 1: { // avatar
        const std::string link = ctx.in.text("data");
        if (link.size() > 2048)
            refuse(codes::kBadInput, "头像链接过长");
        Sql(ctx.db, "UPDATE dev_users SET avatar = ? WHERE id = ?").bind(link).bind(user.id).exec();
        return DevService::ok(link, "修改成功");
    }
    case 2:
        return DevService::ok(user.vipTime);
    case 3:
        return DevService::ok(usedBytes(ctx.db, user.id));
    case 4: { // password: other sessions end, this one stays until the client signs out
        const std::string password = ctx.in.text("data");
        requirePassword(password);
        setPassword(ctx.db, user.id, password);
        // This removes the caller's session too, and the next line puts it back under the same
        // token. In the other order the caller would be signed out with the rest.
        Sql(ctx.db, "DELETE FROM dev_sessions WHERE user_id = ?").bind(user.id).exec();
        ctx.service.addSession(ctx.req.token, user.id);
        return DevService::ok("密码已修改", "密码已修改");
    }
    case 6: {
        // The stored flag alone is not enough: isVip 1 with a vipTime in the past is reported as
        // 0.
        const bool member = user.isVip == 1 && user.vipTime > nowMs();
        return DevService::ok(
            Json{{"vipTime", user.vipTime}, {"isVip", member ? 1 : 0}, {"hasFileSize", usedBytes(ctx.db, user.id)}});
    }
    // Cases 8 and 9 clear the upload list, unfinished entries here and finished ones in the next
    // case; tasks of another kind stay.
    case 8:
        Sql(ctx.db, "DELETE FROM dev_tasks WHERE owner = ? AND kind = 'upload' AND is_finish = 0").bind(user.id).exec();
        return DevService::ok("已清空", "已清空");
    case 9:
        Sql(ctx.db, "DELETE FROM dev_tasks WHERE owner = ? AND kind = 'upload' AND is_finish = 1").bind(user.id).exec();
        return DevService::ok("已清空", "已清空");
    default:
        refuse(codes::kBadInput, "参数 operationType 超出范围");
    }
}

Json appUserConfig(Ctx &ctx)
{
    ctx.in.integerOr("os", 3);
    // Activities are the notices whose code begins with 1; the newest is the one announced.
    Sql q(ctx.db, "SELECT code, title FROM dev_notices WHERE code LIKE '1%' ORDER BY created DESC LIMIT 1");
    q.exec();
    // next() is called once and its result kept, because the columns may be read only when there
    // is a row. Without an activity the texts are empty.
    const bool activity = q.next();
    return DevService::ok(Json{{"marqueeText", activity ? q.s(1) + "进行中" : ""},
                               {"activityCode", activity ? q.s(0) : ""},
                               {"title", activity ? q.s(1) : ""},
                               {"message", ""},
                               {"openUserShare", true}});
}

// Selects by the same rule as appUserConfig but returns the whole notice. Having no activity is a
// success with null data.
Json firstEnterActivity(Ctx &ctx)
{
    ctx.in.textOr("guid", "");
    Sql q(ctx.db,
          "SELECT code, title, subtitle, message, img, url FROM dev_notices WHERE code LIKE '1%' "
          "ORDER BY created DESC LIMIT 1");
    q.exec();
    if (!q.next())
        return DevService::ok(nullptr);
    return DevService::ok(activityJson(q));
}

// Finds the text by the exact url that activityJson gave out; an unknown url is an error.
Json activityContent(Ctx &ctx)
{
    const std::string url = ctx.in.text("url");
    Sql q(ctx.db, "SELECT message FROM dev_notices WHERE url = ? LIMIT 1");
    q.bind(url).exec();
    if (!q.next())
        refuse(codes::kNotFound, "活动不存在");
    return DevService::ok(q.s(0));
}

Json fileBlackList(Ctx &ctx)
{
    const std::string because = ctx.in.text("because");
    const std::string link = ctx.in.text("link");
    static const char *const schemes[] = {"http:", "https:", "magnet:", "ftp:", "ed2k:"};
    // rfind with position 0 tests just the start of the link, so "magnet:" further inside does not
    // count. The comparison is case-sensitive.
    if (std::none_of(std::begin(schemes), std::end(schemes), [&](const char *s) { return link.rfind(s, 0) == 0; }))
        refuse(codes::kBadInput, "错误的链接");
    if (because.size() > 2000 || link.size() > 8192)
        refuse(codes::kBadInput, "内容过长");
    Sql(ctx.db, "INSERT INTO dev_reports (user_id, because, link, time) VALUES (?, ?, ?, ?)")
        .bind(ctx.uid)
        .bind(because)
        .bind(link)
        .bind(nowMs())
        .exec();
    return DevService::ok("举报已提交，感谢", "举报已提交，感谢");
}

} // namespace

// Log-in, registration, code sending and password reset are open because their callers have no
// token yet; both activity routes are open as well. The two routes added with routeGet take GET
// requests.
void registerUserRoutes(DevService &service)
{
    const RouteOptions open{.auth = false};
    route(service, "/user/login", login, open);
    route(service, "/user/register", registerAccount, open);
    route(service, "/user/tokenLogin", tokenLogin);
    routeGet(service, "/user/register/verifyCodeSend", verifyCodeSend, open);
    route(service, "/user/forgetPassword", forgetPassword, open);
    route(service, "/user/binding", binding);
    route(service, "/user/clearUserInfo", clearUserInfo);
    route(service, "/user/operation", userOperation);
    route(service, "/user/appUserConfig", appUserConfig);
    routeGet(service, "/user/faaActivity", firstEnterActivity, open);
    route(service, "/user/activity/content", activityContent, open);
    route(service, "/user/fileBlackList", fileBlackList);
}

} // namespace qv::dev
