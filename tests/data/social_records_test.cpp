// Messages, feedback, share links, albums and the family disk.
#include "data/album_data.h"
#include "data/family_disk_data.h"
#include "data/feedback.h"
#include "data/message.h"
#include "data/share_cloud_file.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {
// A complete message in which each key has a legal value. The tests below start from this text and
// change or drop one thing at a time, so a failure points at that change and not at some other
// gap.
const char *kMessage = R"({"msg":"body","time":1,"messageId":5,"title":"hi","messageType":0,"taskType":0,
    "messageResult":0,"isRead":false,"resultOk":false})";

// Builds a message from the full text with some keys replaced. It goes through fromJson instead of
// setting members, so a value of the wrong kind throws ReadError out of this helper, which the
// strict boolean check below relies on.
Message message(std::initializer_list<std::pair<const char *, Json>> changes)
{
    Json j = Json::parse(kMessage);
    // Assigning through the key overwrites the base value. A key missing from the base text would
    // be added instead and leave the intended field at its base value, so spell keys here exactly
    // as in kMessage.
    for (const auto &[k, v] : changes)
        j[k] = v;
    return Message::fromJson(j);
}
} // namespace

TEST(Message, RowAndAnswerRules)
{
    // In these rows type 0 shows its body and type 3 does not. Answers need a taskType other than
    // 0 and also depend on the result: with taskType 1, result 0 still offers them while 1 and 2
    // do not, and taskType 2 with result 3 offers them again.
    struct Case {
        qint64 messageType, taskType, messageResult;
        bool showsBody, offersAnswers;
    } cases[] = {
        {0, 0, 0, true, false}, {3, 0, 0, false, false}, {0, 1, 0, true, true},
        {0, 1, 1, true, false}, {0, 1, 2, true, false},  {0, 2, 3, true, true},
    };
    for (const auto &c : cases) {
        const Message m =
            message({{"messageType", c.messageType}, {"taskType", c.taskType}, {"messageResult", c.messageResult}});
        EXPECT_EQ(m.showsBodyInList(), c.showsBody) << c.messageType;
        EXPECT_EQ(m.offersAnswers(), c.offersAnswers) << c.taskType << ' ' << c.messageResult;
    }
}

TEST(Message, EveryKeyRequiredAndBooleansStrict)
{
    // The object needs a name because items() refers to it without owning it. Calling items() on
    // the temporary from parse() inside the for header would leave the loop walking a destroyed
    // object.
    const Json full = Json::parse(kMessage);
    for (const auto &[key, value] : full.items()) {
        // A fresh copy for each round, so exactly one key is missing each time and the keys
        // dropped earlier are back.
        Json j = Json::parse(kMessage);
        j.erase(key);
        EXPECT_THROW(Message::fromJson(j), rec::ReadError) << key;
    }
    EXPECT_THROW(message({{"isRead", 0}}), rec::ReadError);
    // Writing back what was read gives the input again, so the record neither drops a key nor adds
    // one of its own.
    EXPECT_EQ(Message::fromJson(Json::parse(kMessage)).toJson(), Json::parse(kMessage));
}

TEST(Feedback, EmptyObjectDefaultsAndTheLowerCaseReadKey)
{
    // With no key present every field takes its default, and comparing the dumped text instead of
    // the parsed value also fixes the order in which the keys are written.
    const auto f = Feedback::fromJson(Json::object());
    EXPECT_EQ(f.toJson().dump(),
              R"({"feedbackId":0,"isread":false,"level":0,"messages":"","title":"","createTime":0})");
    // "isRead" belongs to messages, not to feedback
    EXPECT_FALSE(Feedback::fromJson(Json::parse(R"({"isRead":true})")).isread);
    EXPECT_TRUE(Feedback::fromJson(Json::parse(R"({"isread":true})")).isread);
    EXPECT_THROW(Feedback::fromJson(Json::parse(R"({"isread":1})")), rec::ReadError);

    // The two texts differ in key order, and the second has a null level. Null at a key with a
    // default counts as absent, so level is 0 in both and the records and their hashes must agree.
    const auto a = Feedback::fromJson(Json::parse(R"({"feedbackId":3,"messages":"m","createTime":9})"));
    const auto b = Feedback::fromJson(Json::parse(R"({"createTime":9,"messages":"m","feedbackId":3,"level":null})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, Feedback::fromJson(Json::parse(R"({"feedbackId":3,"messages":"m","createTime":9,"isread":true})")));
}

TEST(ShareCloudFile, OnlyTheIdentifierIsRequiredAndThePasswordStaysOutOfTheText)
{
    // The identifier is text, and one value may hold several numbers, as "1,2" does here. That is
    // why the bare number 1 is refused further down instead of being converted.
    const auto s = ShareCloudFile::fromJson(Json::parse(R"({"cloudFileId":"1,2"})"));
    EXPECT_EQ(s.toJson().dump(),
              R"({"cloudFileId":"1,2","url":"","subtitle":"","title":"","sha1":"","password":"","img":"",)"
              R"("userId":0,"shareTime":0,"fileType":0,"nickname":"","avatar":"","fileSize":0})");
    EXPECT_FALSE(s.hasPassword());
    EXPECT_THROW(ShareCloudFile::fromJson(Json::parse(R"({"url":"code"})")), rec::ReadError);
    EXPECT_THROW(ShareCloudFile::fromJson(Json::parse(R"({"cloudFileId":1})")), rec::ReadError);

    const auto withPassword = ShareCloudFile::fromJson(Json::parse(R"({"cloudFileId":"1","password":"pw-secret"})"));
    EXPECT_TRUE(withPassword.hasPassword());
    const QString text = withPassword.toString();
    EXPECT_FALSE(text.contains(QStringLiteral("pw-secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("password")));
    // The record has thirteen fields and the text leaves out one, the password, which gives twelve
    // "name: value" pairs. The exact count also catches a change that hides some other field. It
    // works because no value in this record contains a colon and a space itself.
    EXPECT_EQ(text.count(QStringLiteral(": ")), 12);
}

namespace {
// The img value is itself JSON text inside a string, hence the escaped quotes. It is not a JSON
// array at this level, so the record reads it as plain text and cover() has to parse it later.
const char *kAlbum = R"({"id":4,"title":"t","description":"d","img":"[\"http://a/1.jpg\",\"http://a/2.jpg\"]",
    "length":2,"fileSize":10,"createTime":1,"cfId":0,"recommendNum":4,"downloadNum":1,"nikename":"pub",
    "avatar":"av"})";
}

TEST(AlbumData, CoverIsTheFirstLinkOfTheImageList)
{
    // A cover exists when the text parses to a list whose first element is a string. An empty
    // list, text that does not parse, an object and a list starting with a number each give no
    // cover, and none of them makes the read of the album fail.
    struct Case {
        Json img;
        std::optional<QString> cover;
    } cases[] = {
        {R"(["http://a/1.jpg","http://a/2.jpg"])", QStringLiteral("http://a/1.jpg")},
        {"[]", std::nullopt},
        {"not json", std::nullopt},
        {"{\"a\":1}", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto &c : cases) {
        Json j = Json::parse(kAlbum);
        j["img"] = c.img;
        const auto a = AlbumData::fromJson(j); // the text is held as it comes, parsed or not
        EXPECT_EQ(a.img.toStdString(), c.img.get<std::string>());
        EXPECT_EQ(a.cover(), c.cover) << c.img;
    }
}

TEST(AlbumData, LikeCopyAndStrictKeys)
{
    const auto a = AlbumData::fromJson(Json::parse(kAlbum));
    // copyWith hands the function a copy to change, so recommendNum goes from 4 to 5 in the result
    // while the source album still holds 4. The inequality below depends on that.
    const auto liked = a.copyWith([](AlbumData &c) { ++c.recommendNum; });
    EXPECT_EQ(liked.recommendNum, 5);
    EXPECT_EQ(liked.id, a.id);
    EXPECT_NE(liked, a);

    // The reader looks for the key exactly as spelled in kAlbum. Under the spelling "nickname" the
    // value is not found, the required key counts as absent and the read fails.
    Json renamed = Json::parse(kAlbum);
    renamed.erase("nikename");
    renamed["nickname"] = "pub";
    EXPECT_THROW(AlbumData::fromJson(renamed), rec::ReadError);
    const Json full = Json::parse(kAlbum);
    for (const auto &[key, value] : full.items()) {
        Json j = Json::parse(kAlbum);
        // The key stays but holds null, which a required field treats like a missing key. No field
        // of the album may therefore fall back to a default.
        j[key] = nullptr;
        EXPECT_THROW(AlbumData::fromJson(j), rec::ReadError) << key;
    }
}

namespace {
// The role is taken as Json and not as an integer so that a test can pass a wrong kind such as
// 2.0. The join time has a default because it matters only where two members must differ in that
// field alone.
Json member(qint64 id, const char *name, Json role, qint64 joinTime = 1)
{
    // Each inner pair starts with a string, which is what makes this braced list an object and not
    // an array of arrays.
    return Json{{"memberId", id}, {"memberName", name}, {"avatar", ""}, {"joinTime", joinTime}, {"role", role}};
}
// Takes any JSON value as the member list, null included, so the failure cases can use it too. It
// leaves out cloudDownloadNumber, which lets the first test see that count's default.
Json disk(Json members)
{
    return Json{{"name", "home"}, {"members", std::move(members)},
                {"author", "me"}, {"icon", "http://i"},
                {"size", 100},    {"createTime", 5}};
}
} // namespace

TEST(FamilyDiskData, ReadsWithDefaultCountAndFailsOnBadMembers)
{
    const auto d = FamilyDiskData::fromJson(disk(Json::array({member(1, "a", 2)})));
    EXPECT_EQ(d.cloudDownloadNumber, 0);
    EXPECT_TRUE(FamilyDiskData::fromJson(disk(Json::array())).members.isEmpty());
    EXPECT_TRUE(d.toString().startsWith(QStringLiteral("FamilyDiskData(name: home, members: [FamilyDiskMember(")));

    // This member follows a good one in the list below, which shows that one incomplete element
    // fails the whole disk and is not skipped.
    Json incomplete = member(2, "b", 0);
    incomplete.erase("avatar");
    // Four faults in turn: a null member list, a member without its avatar, a role written as a
    // real and a disk without its icon. The last is built in a lambda that is called on the spot,
    // since erasing a key takes a statement.
    for (const Json &bad : {disk(nullptr), disk(Json::array({member(1, "a", 2), incomplete})),
                            disk(Json::array({member(1, "a", 2.0)})), [] {
                                Json j = disk(Json::array());
                                j.erase("icon");
                                return j;
                            }()})
        EXPECT_THROW(FamilyDiskData::fromJson(bad), rec::ReadError) << bad.dump();
}

TEST(FamilyDiskData, RemovingAMemberKeepsTheOthersInOrder)
{
    const auto d =
        FamilyDiskData::fromJson(disk(Json::array({member(1, "a", 2), member(2, "b", 1), member(3, "c", 0)})));
    // The member to remove is built apart from the list, so withoutMember has to find it by its
    // values and not by its place in memory.
    const auto removed = FamilyDiskMember::fromJson(member(2, "b", 1));
    const auto after = d.withoutMember(removed);
    ASSERT_EQ(after.members.size(), 2);
    EXPECT_EQ(after.members[0].memberId, 1);
    EXPECT_EQ(after.members[1].memberId, 3);
    EXPECT_NE(after, d);
    // The call returned a new disk with two members; the source still has its three.
    EXPECT_EQ(d.members.size(), 3);
    // a member equal in id but not in every field is not removed
    EXPECT_EQ(d.withoutMember(FamilyDiskMember::fromJson(member(2, "b", 1, 99))), d);

    const auto reset = d.copyWith([](FamilyDiskData &c) { c.icon.clear(); });
    EXPECT_TRUE(reset.icon.isEmpty());
    EXPECT_EQ(reset.name, d.name);
}

TEST(FamilyDiskMember, AdminRoleAndFullEquality)
{
    // Of the roles 0, 1 and 2, the last alone makes an administrator.
    for (auto [role, admin] : {std::pair<qint64, bool>{0, false}, {1, false}, {2, true}})
        EXPECT_EQ(FamilyDiskMember::fromJson(member(1, "a", role)).isAdmin(), admin) << role;
    // The two differ in joinTime alone, 1 against 2, so equality takes in more than the id.
    // Removal by value depends on the same rule.
    EXPECT_NE(FamilyDiskMember::fromJson(member(1, "a", 0, 1)), FamilyDiskMember::fromJson(member(1, "a", 0, 2)));
}
