// Public endpoints: the application configuration with its update offer, the search page's
// configuration (hot terms come from what users search), notices and activities, the quota
// configuration, and the title search.
#include "dev_files.h"
#include "dev_state.h"
#include "routes.h"

#include "build_config.h"

#include <sstream>

namespace qv::dev {

// The offered version; "" means the client's own version, so no update is offered by default.
void setVersionOffer(DevService &service, const std::string &version, bool force, const std::string &message,
                     const std::string &downloadUrl, const std::string &sha1Upper, std::int64_t size)
{
    // Stores the offer as six text values in dev_meta, which appConfig reads back through meta().
    // The number and the flag are turned into text here and back there: a size of 2048 is kept as
    // "2048", force as "1" or "0".
    service.withDb([&](QSqlDatabase &db) {
        const std::pair<const char *, std::string> values[] = {
            {"offer_version", version}, {"offer_force", force ? "1" : "0"}, {"offer_message", message},
            {"offer_url", downloadUrl}, {"offer_hash", sha1Upper},          {"offer_size", std::to_string(size)}};
        // Every key is written on each call, empty values included, so nothing of an earlier offer
        // stays behind next to the new version.
        for (const auto &[key, value] : values)
            Sql(db, "INSERT OR REPLACE INTO dev_meta (key, value) VALUES (?, ?)").bind(key).bind(value).exec();
    });
}

namespace {

// The fallback stands in for a missing key, not for an empty value: a key stored as "" comes back
// as "". appConfig has to handle an empty offer_version itself for that reason.
std::string meta(QSqlDatabase &db, const char *key, const std::string &fallback = {})
{
    Sql q(db, "SELECT value FROM dev_meta WHERE key = ?");
    q.bind(key).exec();
    return q.next() ? q.s(0) : fallback;
}

// "1.2.10" > "1.2.9"; missing parts count as 0, anything after a non-digit is ignored.
int compareVersions(const std::string &a, const std::string &b)
{
    // Compares part by part as numbers and stops at the first difference: -1 when a is older, 1
    // when it is newer, 0 when equal. "1.2" equals "1.2.0", and "1.2.3-beta" equals "1.2.3", as
    // atoll stops at the minus sign.
    std::istringstream sa(a), sb(b);
    // Eight parts at most are compared; whatever follows the eighth has no effect. When a string
    // runs out, getline fails and its part keeps the 0 set here.
    for (int i = 0; i < 8; ++i) {
        long long x = 0, y = 0;
        std::string pa, pb;
        if (std::getline(sa, pa, '.'))
            x = std::atoll(pa.c_str());
        if (std::getline(sb, pb, '.'))
            y = std::atoll(pb.c_str());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Host and path are joined with nothing between them, so path must begin with a slash.
std::string webLink(const std::string &path)
{
    return std::string("https://") + qv::build::kWebHost + path;
}

// Answers with the fixed links and, if the client names its version, with the update offer for it.
Json appConfig(Ctx &ctx)
{
    const std::string clientVersion = ctx.in.textOr("version", "");
    Json config{{"isOpen", true},
                {"serverAgreement", webLink("/agreement/service")},
                {"privacyAgreement", webLink("/agreement/privacy")},
                {"userAgreement", webLink("/agreement/user")},
                {"banquanAgreement", webLink("/agreement/copyright")},
                {"invitationCodeUrl", webLink("/invited/")},
                {"faqUrl", webLink("/faq")},
                {"qunLink", webLink("/group")},
                {"serviceLink", webLink("/service")},
                {"serviceContent", "本地开发服务，无人工客服。"},
                {"openShare", true},
                {"shareHost", webLink("/s/")},
                {"minVersion", "1.0.0"}};
    // Stays JSON null when the client sends no version, since there is then nothing to compare the
    // offer with.
    Json version;
    // Two cases lead to the built-in version: no stored key, through the fallback here, and a
    // stored "", through the offered.empty() tests below.
    const std::string offered = meta(ctx.db, "offer_version", qv::build::kAppVersion);
    if (!clientVersion.empty()) {
        // Client 1.2.9 against an offer of 1.2.10 compares as -1, so an update is offered. The
        // same version gives 0 and an older offer gives 1, and neither offers anything.
        const bool newer = compareVersions(clientVersion, offered.empty() ? qv::build::kAppVersion : offered) < 0;
        const std::string name = "Quorvane-" + (offered.empty() ? std::string(qv::build::kAppVersion) : offered);
        // The force flag counts only together with newer; without that, a stored "1" would force
        // an update on clients that already have the version.
        version = Json{{"isForceUpdate", newer && meta(ctx.db, "offer_force") == "1"},
                       {"isNeedUpdate", newer},
                       {"title", name},
                       {"subtitle", ""},
                       {"message", meta(ctx.db, "offer_message", "修复已知问题")},
                       {"packSize", std::atoll(meta(ctx.db, "offer_size", "0").c_str())},
                       {"downloadUrl", meta(ctx.db, "offer_url")},
                       {"hash", meta(ctx.db, "offer_hash")}};
    }
    return DevService::ok(Json{{"config", std::move(config)}, {"version", std::move(version)}});
}

Json searchConfig(Ctx &ctx)
{
    Json http = Json::array({Json{{"url", webLink("/help")}, {"title", "帮助中心"}, {"img", ""}, {"message", ""}},
                             Json{{"url", webLink("/plaza")}, {"title", "分享广场"}, {"img", ""}, {"message", ""}}});
    Json hot = Json::array();
    // The term as second sort key keeps the order steady between terms searched equally often.
    Sql q(ctx.db, "SELECT term FROM dev_searches ORDER BY count DESC, term LIMIT 8");
    q.exec();
    while (q.next())
        hot.push_back(Json{{"title", q.s(0)}});
    // Fills the list up to three: with one recorded term the first two of these are added, with
    // three or more none is.
    for (const char *fallback : {"纪录片", "教程", "音乐"})
        if (hot.size() < 3)
            hot.push_back(Json{{"title", fallback}});
    return DevService::ok(Json{{"httpData", std::move(http)}, {"hotSearchTitle", std::move(hot)}});
}

// Expects the columns code, title, subtitle, message, img, url, in the order notice selects them.
// An empty url is sent as null, so the client can tell that there is no link.
Json activityJson(Sql &q)
{
    Json url = q.s(5).empty() ? Json() : Json(q.s(5));
    return Json{{"title", q.s(1)}, {"subtitle", q.s(2)}, {"message", q.s(3)},
                {"img", q.s(4)},   {"code", q.s(0)},     {"url", url}};
}

// With a code it returns that very notice, even one already dismissed; without a code it picks the
// newest one not yet dismissed. Finding nothing is a success with null data, not an error.
Json notice(Ctx &ctx)
{
    // The trailing space matters, as the conditions are appended directly. COALESCE turns a NULL
    // url into "", which activityJson then sends as null.
    constexpr const char *columns = "SELECT code, title, subtitle, message, img, COALESCE(url, '') FROM dev_notices ";
    if (ctx.in.has("code")) {
        const std::string code = ctx.in.text("code");
        ctx.in.textOr("userToken", "");
        Sql q(ctx.db, (std::string(columns) + "WHERE code = ?").c_str());
        q.bind(code).exec();
        if (!q.next())
            return DevService::ok(nullptr, "没有公告");
        return DevService::ok(activityJson(q));
    }
    // The newest notice this user has not had yet; nobody signed in: the newest.
    Sql q(ctx.db,
          (std::string(columns)
           + "WHERE code NOT IN (SELECT code FROM dev_notice_seen WHERE user_id = ?) "
             "ORDER BY created DESC LIMIT 1")
              .c_str());
    // With nobody signed in uid is 0. noticeCancel stores no rows for 0, so the NOT IN excludes
    // nothing.
    q.bind(ctx.uid).exec();
    if (!q.next())
        return DevService::ok(nullptr, "没有公告");
    return DevService::ok(activityJson(q));
}

Json noticeCancel(Ctx &ctx)
{
    const std::string code = ctx.in.text("code");
    // Dismissing is what marks a notice as seen; notice itself records nothing and would return
    // the same one again. OR IGNORE makes a repeated dismissal harmless, and without a user there
    // is nobody to remember it for, though the reply is the same.
    if (ctx.uid != 0)
        Sql(ctx.db, "INSERT OR IGNORE INTO dev_notice_seen (user_id, code) VALUES (?, ?)")
            .bind(ctx.uid)
            .bind(code)
            .exec();
    return DevService::ok("ok");
}

Json payInfo(Ctx &)
{
    // A made-up member that is in no table. Asking quotaOf for it and for a default UserRow keeps
    // the advertised sizes in step with the quota that saving a share checks.
    UserRow member;
    member.isVip = 1;
    member.vipTime = nowMs() + 1;
    return DevService::ok(Json{{"userMaxHaveSize", quotaOf(member)},
                               {"userMinHaveSize", quotaOf(UserRow{})},
                               {"vipPrice", 1800},
                               {"vipDays", 30}});
}

// Searches titles for the given words and also feeds the hot terms that searchConfig shows.
Json searchTitle(Ctx &ctx)
{
    const Paging p = paging(ctx.in);
    std::string words = ctx.in.text("title");
    ctx.in.integerOr("condition", 0);
    // Trims spaces at both ends. For a text of spaces alone the first erase gets npos and empties
    // it; the second then computes npos + 1, which is 0, and erases nothing, so the check below
    // refuses it.
    words.erase(0, words.find_first_not_of(' '));
    words.erase(words.find_last_not_of(' ') + 1);
    if (words.empty() || words.size() > 200)
        refuse(codes::kBadInput, "请输入搜索内容");
    // Pages count from 0. Counting the first page alone keeps a user who leafs through the results
    // from raising the term once per page.
    if (p.page == 0)
        Sql(ctx.db,
            "INSERT INTO dev_searches (term, count) VALUES (?, 1) ON CONFLICT(term) DO UPDATE SET count = count + 1")
            .bind(words)
            .exec();
    std::string pattern = "%";
    // Escapes LIKE's wildcards and the escape character itself, so they match literally: 50%
    // becomes %50\%%, and a_b becomes %a\_b%. This has to agree with the ESCAPE clause in the
    // query below.
    for (char c : words) {
        if (c == '%' || c == '_' || c == '\\')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    pattern += "%";
    std::int64_t total = 0;
    // The search covers the user's own files outside any family disk, and the files of families
    // the user belongs to, whoever owns them. The values are bound in the order of the question
    // marks: pattern, owner, member.
    auto files = queryFiles(ctx.db,
                            "dirty = 0 AND title LIKE ? ESCAPE '\\' AND ((owner = ? AND family_id = 0) OR family_id IN "
                            "(SELECT family_id FROM dev_family_members WHERE user_id = ?))",
                            {QString::fromStdString(pattern), qlonglong(ctx.uid), qlonglong(ctx.uid)},
                            "is_folder DESC, create_time DESC, id DESC", &p, &total);
    return pageReply(filesJson(ctx.db, ctx.uid, files), total);
}

} // namespace

// The open routes must cope with a uid of 0, as notice and noticeCancel do. The title search is
// not open because its query depends on the user.
void registerPublicRoutes(DevService &service)
{
    const RouteOptions open{.auth = false};
    route(service, "/home/appConfig", appConfig, open);
    route(service, "/home/search_config", searchConfig, open);
    route(service, "/home/notice", notice, open);
    route(service, "/home/notice/cancel", noticeCancel, open);
    route(service, "/home/payInfo", payInfo, open);
    route(service, "/cloudFile/searchCloudFile/searchTitle", searchTitle);
}

} // namespace qv::dev
