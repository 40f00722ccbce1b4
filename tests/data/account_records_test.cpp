// The account and application records: required/default/nullable keys, the user row form that
// never holds a credential, nested records and their failures.
#include "data/user.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> keys;
    for (const auto &[k, v] : j.items())
        keys.push_back(k);
    return keys;
}

const char *kFullUser = R"({"uid":"u1","token":"sess-secret","coin":3,"vipTime":1700000000000,"nickname":"nick",
    "downloadToken":"dl-secret","avatar":"http://a/b.png","hasCloudFileSize":1024,"isVip":1,"email":"e@x",
    "account":"acc","phone":"123"})";

} // namespace

TEST(User, OptionalKeysTakeDefaultsRequiredOnesAndKindsFail)
{
    const User u = User::fromJson(Json::parse(R"({"uid":"u","token":"t","coin":0,"vipTime":0,"nickname":"n",
        "downloadToken":"d","avatar":"a"})"));
    EXPECT_EQ(u.hasCloudFileSize, 0);
    EXPECT_EQ(u.isVip, 0);
    EXPECT_TRUE(u.email.isEmpty() && u.account.isEmpty() && u.phone.isEmpty());

    Json full = Json::parse(kFullUser);
    struct Case {
        const char *key;
        Json value; // null means: remove the key
    } bad[] = {
        {"avatar", nullptr}, {"uid", nullptr},  {"token", nullptr},  {"coin", 1.0},
        {"vipTime", "1"},    {"isVip", true},   {"email", 5},        {"nickname", Json::array()},
    };
    for (const auto &c : bad) {
        Json j = full;
        if (c.value.is_null())
            j.erase(c.key);
        else
            j[c.key] = c.value;
        EXPECT_THROW(User::fromJson(j), rec::ReadError) << c.key;
    }
}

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
    EXPECT_EQ(keysOf(row), (std::vector<std::string>{"uid", "token", "coin", "vipTime", "nickname", "downloadToken", "avatar",
                                        "hasCloudFileSize", "isVip", "email", "account", "phone"}));
    EXPECT_EQ(row["token"], "");
    EXPECT_EQ(row["downloadToken"], "");
    EXPECT_EQ(row.dump().find("secret"), std::string::npos);
    // the JSON form itself keeps them: the session needs them after a log-in
    EXPECT_EQ(u.toJson()["token"], "sess-secret");

    Json stored = row;
    stored["id"] = 1; // the table's own column
    const User back = User::fromJson(stored);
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
    EXPECT_EQ(text.count(QStringLiteral(": ")), 10);
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("token")));
    EXPECT_FALSE(text.contains(QStringLiteral("Token")));
}

TEST(User, CopyWithChangesOnlyWhatItSetsCredentialsIncluded)
{
    const User u = User::fromJson(Json::parse(kFullUser));
    const User renamed = u.copyWith([](User &c) { c.nickname = QStringLiteral("new"); });
    EXPECT_EQ(renamed.nickname, QStringLiteral("new"));
    EXPECT_EQ(renamed.token, u.token);
    EXPECT_EQ(renamed.downloadToken, u.downloadToken);
    EXPECT_EQ(u.nickname, QStringLiteral("nick"));
    EXPECT_EQ(renamed, u.copyWith([](User &c) { c.nickname = QStringLiteral("new"); }));
    EXPECT_EQ(qHash(renamed), qHash(u.copyWith([](User &c) { c.nickname = QStringLiteral("new"); })));
}
