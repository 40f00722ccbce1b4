// The account and application records: required/default/nullable keys, the user row form that
// never holds a credential, nested records and their failures.
#include "data/activity.h"
#include "data/app_user_config.h"
#include "data/home_data.h"
#include "data/search_config_data.h"
#include "data/user.h"
#include "data/vip_config.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Returns the keys in the order the object iterates. The expected lists follow the written order,
// which is not alphabetical, so the comparison relies on Json keeping insertion order.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> keys;
    for (const auto &[k, v] : j.items())
        keys.push_back(k);
    return keys;
}

// Both credentials contain the word "secret" and no other value does, so one text search finds a
// leak of either.
const char *kFullUser = R"({"uid":"u1","token":"sess-secret","coin":3,"vipTime":1700000000000,"nickname":"nick",
    "downloadToken":"dl-secret","avatar":"http://a/b.png","hasCloudFileSize":1024,"isVip":1,"email":"e@x",
    "account":"acc","phone":"123"})";

} // namespace

// The short object holds the seven required keys. The other five fall back to zero or to empty
// text.
TEST(User, OptionalKeysTakeDefaultsRequiredOnesAndKindsFail)
{
    const User u = User::fromJson(Json::parse(R"({"uid":"u","token":"t","coin":0,"vipTime":0,"nickname":"n",
        "downloadToken":"d","avatar":"a"})"));
    EXPECT_EQ(u.hasCloudFileSize, 0);
    EXPECT_EQ(u.isVip, 0);
    EXPECT_TRUE(u.email.isEmpty() && u.account.isEmpty() && u.phone.isEmpty());

    Json full = Json::parse(kFullUser);
    // Kinds are not converted: 1.0 is no integer, "1" is no number and true does not stand for 1.
    // An optional key such as email may be left out, but once present it must have the right kind.
    struct Case {
        const char *key;
        Json value; // null means: remove the key
    } bad[] = {
        {"avatar", nullptr}, {"uid", nullptr}, {"token", nullptr}, {"coin", 1.0},
        {"vipTime", "1"},    {"isVip", true},  {"email", 5},       {"nickname", Json::array()},
    };
    for (const auto &c : bad) {
        // Each case spoils a fresh copy of the full record, so exactly one key is at fault when
        // the read throws.
        Json j = full;
        if (c.value.is_null())
            j.erase(c.key);
        else
            j[c.key] = c.value;
        EXPECT_THROW(User::fromJson(j), rec::ReadError) << c.key;
    }
}

// isVip is read as a number, not as a truth value, so 2 and -1 do not make a member.
TEST(User, MembershipIsOnlyOne)
{
    for (auto [isVip, member] : {std::pair{0, false}, {1, true}, {2, false}, {-1, false}}) {
        Json j = Json::parse(kFullUser);
        j["isVip"] = isVip;
        EXPECT_EQ(User::fromJson(j).isMember(), member) << isVip;
    }
}

TEST(User, RowFormHoldsNoCredentialAndReadsBack)
{
    const User u = User::fromJson(Json::parse(kFullUser));
    const Json row = u.toRowJson();
    // The row keeps all twelve keys in this order. The credentials are blanked rather than left
    // out because fromJson requires both keys and would throw on a row without them.
    EXPECT_EQ(keysOf(row),
              (std::vector<std::string>{"uid", "token", "coin", "vipTime", "nickname", "downloadToken", "avatar",
                                        "hasCloudFileSize", "isVip", "email", "account", "phone"}));
    EXPECT_EQ(row["token"], "");
    EXPECT_EQ(row["downloadToken"], "");
    // Searching the whole dump also catches a credential that ended up under some other key.
    EXPECT_EQ(row.dump().find("secret"), std::string::npos);
    // the JSON form itself keeps them: the session needs them after a log-in
    EXPECT_EQ(u.toJson()["token"], "sess-secret");

    Json stored = row;
    stored["id"] = 1; // the table's own column
    const User back = User::fromJson(stored);
    // Equality takes the credentials into account, so the record read back differs from its
    // source. Clearing those two fields in a copy of the source makes them equal, which shows that
    // nothing else was lost on the way.
    EXPECT_NE(back, u);
    EXPECT_EQ(back, u.copyWith([](User &c) {
        c.token.clear();
        c.downloadToken.clear();
    }));
}

TEST(User, TextFormNamesTenFieldsAndNoCredential)
{
    const QString text = User::fromJson(Json::parse(kFullUser)).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("User(uid: u1, coin: 3, ")));
    // Counts the separators between name and value: twelve fields less the two credentials leave
    // ten. It works because no value in kFullUser has a colon followed by a blank; the one in the
    // avatar address is followed by a slash.
    EXPECT_EQ(text.count(QStringLiteral(": ")), 10);
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    // The search is case-sensitive, so both spellings are needed: the first finds a field named
    // token, the second finds downloadToken.
    EXPECT_FALSE(text.contains(QStringLiteral("token")));
    EXPECT_FALSE(text.contains(QStringLiteral("Token")));
}

// copyWith hands the lambda a copy, so the source keeps its nickname and the fields the lambda
// leaves alone carry over, credentials too.
TEST(User, CopyWithChangesOnlyWhatItSetsCredentialsIncluded)
{
    const User u = User::fromJson(Json::parse(kFullUser));
    const User renamed = u.copyWith([](User &c) { c.nickname = QStringLiteral("new"); });
    EXPECT_EQ(renamed.nickname, QStringLiteral("new"));
    EXPECT_EQ(renamed.token, u.token);
    EXPECT_EQ(renamed.downloadToken, u.downloadToken);
    EXPECT_EQ(u.nickname, QStringLiteral("nick"));
    EXPECT_EQ(renamed, u.copyWith([](User &c) { c.nickname = QStringLiteral("new"); }));
    // Copies built separately must agree in hash as well as in equality, or hashed containers
    // would treat equal users as different.
    EXPECT_EQ(qHash(renamed), qHash(u.copyWith([](User &c) { c.nickname = QStringLiteral("new"); })));
}

TEST(AppUserConfig, EmptyObjectIsAllDefaultsAndOneIsNotABoolean)
{
    const auto c = AppUserConfig::fromJson(Json::object());
    EXPECT_EQ(c, AppUserConfig());
    // Comparing the dump pins the order of the keys along with their values.
    EXPECT_EQ(c.toJson().dump(),
              R"({"marqueeText":"","activityCode":"","title":"","message":"","openUserShare":false})");
    EXPECT_THROW(AppUserConfig::fromJson(Json::parse(R"({"openUserShare":1})")), rec::ReadError);
}

TEST(VipConfig, ReadsTheTwoQuotasIgnoresTheRestAndPicksByMembership)
{
    // price and plans are not part of the record: they are skipped whatever their kind and do not
    // come back in toJson.
    const auto v =
        VipConfig::fromJson(Json::parse(R"({"price":9.9,"userMaxHaveSize":2000,"plans":[1,2],"userMinHaveSize":100})"));
    EXPECT_EQ(v.toJson().dump(), R"({"userMaxHaveSize":2000,"userMinHaveSize":100})");
    EXPECT_EQ(VipConfig().userMaxHaveSize + VipConfig().userMinHaveSize, 0);
    EXPECT_THROW(VipConfig::fromJson(Json::parse(R"({"userMaxHaveSize":2000})")), rec::ReadError);

    // The quota follows the same rule as membership: 1 gets userMaxHaveSize, here 2000, while 0
    // and also 2 get userMinHaveSize, here 100.
    for (auto [isVip, quota] : {std::pair<qint64, qint64>{1, 2000}, {0, 100}, {2, 100}}) {
        User u;
        u.isVip = isVip;
        EXPECT_EQ(v.quotaFor(u), quota) << isVip;
    }
}

namespace {
const char *kVersion = R"({"isForceUpdate":false,"isNeedUpdate":true,"title":"1.2.0","subtitle":"s","message":"notes",
    "packSize":1000,"downloadUrl":"http://d/p","hash":"ABCDEF"})";
}

TEST(HomeData, NestedConfigAndOptionalVersion)
{
    // A missing version and a null one read alike as no value, and both are written back as an
    // explicit null.
    for (const char *text : {R"({"config":{"isOpen":true}})", R"({"config":{"isOpen":true},"version":null})"}) {
        const auto h = HomeData::fromJson(Json::parse(text));
        EXPECT_TRUE(h.config.isOpen);
        EXPECT_FALSE(h.version.has_value()) << text;
        EXPECT_TRUE(h.toJson()["version"].is_null());
    }
    Json withVersion = Json::parse(R"({"config":{"isOpen":false,"faqUrl":"http://faq","extra1":1,"extra2":"x"}})");
    withVersion["version"] = Json::parse(kVersion);
    const auto h = HomeData::fromJson(withVersion);
    ASSERT_TRUE(h.version.has_value());
    EXPECT_EQ(h.version->packSize, 1000);
    EXPECT_EQ(h.config.faqUrl, QStringLiteral("http://faq"));
    EXPECT_EQ(HomeData::fromJson(h.toJson()), h);

    // a fault in either nested record fails the parent
    Json noIsOpen = withVersion;
    noIsOpen["config"].erase("isOpen");
    Json versionMissesHash = withVersion;
    versionMissesHash["version"].erase("hash");
    // The three cases are no config at all, a config without isOpen, and a version without hash.
    // The version as a whole may be absent, but one that is present must be complete.
    for (const Json &bad : {Json::parse(R"({"version":null})"), noIsOpen, versionMissesHash})
        EXPECT_THROW(HomeData::fromJson(bad), rec::ReadError) << bad.dump();
}

TEST(AppConfigData, OnlyIsOpenGivesTenEmptyTextsAndNoShare)
{
    // isOpen is enough for a valid record. The key "unlisted" is accepted on reading and then
    // dropped, as its absence from the dump shows.
    const auto c = AppConfigData::fromJson(Json::parse(R"({"isOpen":true,"unlisted":"x"})"));
    EXPECT_EQ(c.toJson().dump(),
              R"({"isOpen":true,"serverAgreement":"","privacyAgreement":"","userAgreement":"","banquanAgreement":"",)"
              R"("invitationCodeUrl":"","faqUrl":"","qunLink":"","serviceLink":"","serviceContent":"",)"
              R"("openShare":false})");
}

TEST(Activity, UrlIsNullableAndWrittenLast)
{
    const auto a =
        Activity::fromJson(Json::parse(R"({"title":"t","subtitle":"s","message":"m","img":"i","code":"1x"})"));
    // A missing url is held as no value rather than as empty text, and both output forms show it
    // as null.
    EXPECT_FALSE(a.url.has_value());
    EXPECT_EQ(a.toJson().dump(), R"({"title":"t","subtitle":"s","message":"m","img":"i","code":"1x","url":null})");
    EXPECT_EQ(a.toString(), QStringLiteral("Activity(title: t, subtitle: s, message: m, img: i, code: 1x, url: null)"));
    // Here code is missing, which is required, unlike url.
    EXPECT_THROW(Activity::fromJson(Json::parse(R"({"title":"t","subtitle":"s","message":"m","img":"i"})")),
                 rec::ReadError);
}

TEST(SearchConfigData, ListsAreRequiredAndEachElementIsStrict)
{
    const auto empty = SearchConfigData::fromJson(Json::parse(R"({"httpData":[],"hotSearchTitle":[]})"));
    EXPECT_TRUE(empty.httpData.isEmpty() && empty.hotSearchTitle.isEmpty());

    const auto full = SearchConfigData::fromJson(Json::parse(
        R"({"httpData":[{"url":"http://u","title":"T","img":"i","message":"m"}],
            "hotSearchTitle":[{"title":"a"},{"title":"b"}]})"));
    ASSERT_EQ(full.hotSearchTitle.size(), 2);
    EXPECT_EQ(full.hotSearchTitle[1].title, QStringLiteral("b"));
    EXPECT_NE(full, empty);

    // A null list is not taken for an empty one, and one faulty element fails the whole record
    // instead of being skipped: the second title object is empty, and the httpData entry lacks its
    // message.
    for (const char *bad :
         {R"({"httpData":null,"hotSearchTitle":[]})", R"({"httpData":[],"hotSearchTitle":[{"title":"a"},{}]})",
          R"({"httpData":[{"url":"u","title":"t","img":"i"}],"hotSearchTitle":[]})"})
        EXPECT_THROW(SearchConfigData::fromJson(Json::parse(bad)), rec::ReadError) << bad;
}
