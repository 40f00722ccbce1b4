// The payloads of devservice carry the client's record keys exactly, in the client's spelling
// ("nikename", "isread", ...), so the strict record readers of the client accept them.
#include "api_client.h"
#include "dev_state.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qv::dev::test {
namespace {

// Lists the keys in the order the object yields them. The comparisons below need a Json that keeps
// insertion order: a sorted one would put "code" first in a notice, where "title" is expected.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Gives each test its own service on an empty temporary folder and a client already signed in to
// the demo account.
class DevServiceShapes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        service = std::make_unique<DevService>(m_dir.path().toStdString());
        // Must precede the client, whose constructor reads the port of the service.
        ASSERT_TRUE(service->start(0));
        client = std::make_unique<ApiClient>(*service);
        auto demo = demoLogin(*service);
        ASSERT_TRUE(demo);
        // Signs in by email with loginType 0; the junk test takes the other way, by account with
        // loginType 1.
        const Json reply = client->post(
            "/user/login", {{"account", demo->email}, {"loginType", 0}, {"password", demo->password}, {"os", 3}});
        ASSERT_EQ(reply.value("code", 0), 200);
        client->token = reply["data"]["token"];
    }

    // Posts and returns the whole reply, not just "data". A reply without a code counts as 0 and
    // fails, but the failure does not stop the test, so the caller still gets the reply.
    Json ok(const std::string &path, Json body = Json::object())
    {
        const Json reply = client->post(path, std::move(body));
        EXPECT_EQ(reply.value("code", 0), 200) << path << " " << reply.dump();
        return reply;
    }

    // Members are destroyed in reverse order: the client, then the service, and last the folder
    // the service was given.
    QTemporaryDir m_dir;
    std::unique_ptr<DevService> service;
    std::unique_ptr<ApiClient> client;
};

using Keys = std::vector<std::string>;

// One long run over a single service, in which later steps read what earlier ones wrote: the
// search, the feedback, the shared file and the history entry. Moving a step can change what the
// following ones find.
TEST_F(DevServiceShapes, PayloadsCarryTheRecordKeysInOrder)
{
    // These lists are compared as whole vectors, so an extra key, a missing key or a changed order
    // fails the test.
    const Keys activity{"title", "subtitle", "message", "img", "code", "url"};
    const Keys album{"id",         "title", "description",  "img",         "length",   "fileSize",
                     "createTime", "cfId",  "recommendNum", "downloadNum", "nikename", "avatar"};
    const Keys share{"cloudFileId", "url",       "subtitle", "title",    "sha1",   "password", "img",
                     "userId",      "shareTime", "fileType", "nickname", "avatar", "fileSize"};
    const Keys message{"msg",      "time",          "messageId", "title",   "messageType",
                       "taskType", "messageResult", "isRead",    "resultOk"};
    const Keys feedback{"feedbackId", "isread", "level", "messages", "title", "createTime"};
    const Keys openLog{"openLogId", "title", "createTime", "position", "length",    "fileId",
                       "fileType",  "ovid",  "img",        "userUid",  "updateTime"};

    const Json home = ok("/home/appConfig", {{"appName", "Quorvane"}, {"version", "0.9.0"}})["data"];
    EXPECT_EQ(keysOf(home), (Keys{"config", "version"}));
    EXPECT_TRUE(home["config"]["isOpen"].is_boolean());
    EXPECT_TRUE(home["config"]["openShare"].is_boolean());
    EXPECT_EQ(
        keysOf(home["version"]),
        (Keys{"isForceUpdate", "isNeedUpdate", "title", "subtitle", "message", "packSize", "downloadUrl", "hash"}));
    EXPECT_EQ(home["version"]["isNeedUpdate"], true) << "an older client is offered the current version";
    // The other side of the version check: 0.9.0 above was offered an update, while a client at
    // 999.0.0 is ahead of the service and must not be.
    EXPECT_EQ(ok("/home/appConfig", {{"version", "999.0.0"}})["data"]["version"]["isNeedUpdate"], false);

    const Json search = ok("/home/search_config", {{"appName", "Quorvane"}})["data"];
    EXPECT_EQ(keysOf(search), (Keys{"httpData", "hotSearchTitle"}));
    EXPECT_EQ(keysOf(search["httpData"][0]), (Keys{"url", "title", "img", "message"}));
    // The search has to come before the next read of the configuration, which expects its title in
    // first place among the hot terms.
    ok("/cloudFile/searchCloudFile/searchTitle", {{"page", 0}, {"size", 30}, {"title", "holiday"}, {"condition", 0}});
    EXPECT_EQ(ok("/home/search_config")["data"]["hotSearchTitle"][0], Json({{"title", "holiday"}}))
        << "what users search becomes a hot term";

    const Json notice = ok("/home/notice")["data"];
    EXPECT_EQ(keysOf(notice), activity);
    ok("/home/notice/cancel", {{"code", notice["code"]}});
    // Either outcome is right: no notice left gives null, otherwise a notice with another code.
    const Json next = ok("/home/notice")["data"];
    EXPECT_TRUE(next.is_null() || next["code"] != notice["code"]) << "a dismissed notice is not shown again";
    // Only the first key of this payload is pinned, not the full list.
    EXPECT_EQ(keysOf(ok("/home/payInfo")["data"]).front(), "userMaxHaveSize");
    EXPECT_EQ(keysOf(ok("/user/appUserConfig", {{"os", 3}})["data"]),
              (Keys{"marqueeText", "activityCode", "title", "message", "openUserShare"}));
    EXPECT_EQ(keysOf(client->get("/user/faaActivity", {{"guid", ""}})["data"]), activity);

    EXPECT_EQ(keysOf(ok("/user/message")["data"][0]), message);
    ok("/user/feedback", {{"title", ""}, {"message", "the list is slow"}});
    // Page and size travel inside "other" and as text here, unlike the numbers used for the other
    // lists.
    const Json threads =
        ok("/user/feedback/operation", {{"operation", 1}, {"other", {{"page", "0"}, {"size", "100"}}}});
    ASSERT_EQ(threads["pagination"]["data"].size(), 2u) << "the entry and the administrators' reply";
    EXPECT_EQ(keysOf(threads["pagination"]["data"][0]), feedback);
    // The reply carries the creation time of the entry it answers, not a time of its own.
    EXPECT_EQ(threads["pagination"]["data"][0]["createTime"], threads["pagination"]["data"][1]["createTime"]);

    const Json albums = ok("/user/cloudFileAlbum/list", {{"page", 0}, {"size", 30}, {"type", 0}})["pagination"]["data"];
    ASSERT_FALSE(albums.empty());
    EXPECT_EQ(keysOf(albums[0]), album);
    const Json inAlbum =
        ok("/user/cloudFileAlbum/childs", {{"page", 0}, {"size", 30}, {"type", 0}, {"album_id", albums[0]["id"]}});
    // The album's "length" must be its real number of files. The check compares it with one page
    // of 30, so it holds only while the first album has no more than that.
    EXPECT_EQ(inAlbum["pagination"]["data"].size(), std::size_t(albums[0]["length"].get<int>()));

    const Json top = ok("/cloudFile/searchCloudFile", {{"searchType", 2}, {"page", 0}, {"size", 30}, {"condition", 0}});
    // The last item of the listing serves for the rest of the test: it is shared, put into the
    // history and looked up again by its fileId.
    const Json file = top["pagination"]["data"].back();
    const Json shared = ok("/cloudFile/shareCloudFile",
                           {{"cloudFileIds", {file["fileId"]}},
                            {"shareTime", 0},
                            {"password", ""},
                            {"subTitle", ""},
                            {"title", "t"},
                            {"img", nullptr}})["data"];
    EXPECT_EQ(keysOf(shared), share);

    // The entry goes out with openLogId 0 and the service assigns the real one. Its ovid, 77, is
    // what the position updates below use to address it.
    const Json entry{{"openLogId", 0}, {"title", "clip.mp4"}, {"createTime", 1},
                     {"position", 95}, {"length", 600000},    {"fileId", file["fileId"]},
                     {"fileType", 1},  {"ovid", 77},          {"img", ""},
                     {"userUid", ""},  {"updateTime", 0}};
    // Operation 1 takes a single entry as JSON text inside "data", hence the dump.
    const Json added = ok("/cloudFile/openLogOperation", {{"data", entry.dump()}, {"operation", 1}});
    // Stops the test if it fails, since the text is extracted further down and another kind would
    // throw there.
    ASSERT_TRUE(added["data"].is_string()) << "the new entry's identifier in decimal";
    ok("/cloudFile/openLogOperation",
       {{"operation", 3}, {"data", 77}, {"other", {{"position", 120}, {"length", 600000}}}});
    const Json history = ok("/cloudFile/openLogOperation", {{"operation", 0}})["data"];
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(keysOf(history[0]), openLog);
    // The entry was added at 95, so 120 shows that the update by ovid reached it.
    EXPECT_EQ(history[0]["position"], 120);
    // The identifier is a number in the history but text in the reply to the insert, so it is
    // converted before the two are compared.
    EXPECT_EQ(std::to_string(history[0]["openLogId"].get<std::int64_t>()), added["data"].get<std::string>());
    EXPECT_EQ(ok("/cloudFile/openLogOperation", {{"data", file["fileId"]}, {"operation", 5}})["data"]["fileId"],
              file["fileId"]);
    // A file that is gone: refused, with status "2" so that the client drops the entry.
    const Json gone = client->post("/cloudFile/openLogOperation", {{"data", 987654321}, {"operation", 5}});
    // The default of 200 makes a reply without any code fail as well. The helper ok() cannot be
    // used here, as it expects success.
    EXPECT_NE(gone.value("code", 200), 200);
    EXPECT_EQ(gone["data"], (Json{{"status", "2"}}));
    // A short finished video is kept 20 seconds before its end: below 0, by update and by sync.
    ok("/cloudFile/openLogOperation",
       {{"operation", 3}, {"data", 77}, {"other", {{"position", -12}, {"length", 8000}}}});
    // Position counts seconds and length milliseconds: 8000 is 8 seconds, and 8 - 20 gives -12.
    // The service must store the value as it is, not raise it to 0.
    EXPECT_EQ(ok("/cloudFile/openLogOperation", {{"operation", 0}})["data"][0]["position"], -12);
    // The same file and ovid are sent again with another position, this time as a list of one, the
    // form operation 4 takes. The first history entry must then show -17.
    Json synced = entry;
    synced["position"] = -17;
    ok("/cloudFile/openLogOperation", {{"data", Json::array({synced}).dump()}, {"operation", 4}});
    EXPECT_EQ(ok("/cloudFile/openLogOperation", {{"operation", 0}})["data"][0]["position"], -17);

    // Operation 0 has to run before the disk is read: the checks below need a disk with at least
    // one member.
    ok("/user/familyDisk/operation", {{"operation", 0}, {"data", nullptr}, {"other", nullptr}});
    const Json disk = ok("/user/familyDisk/myFamilyDisk")["data"];
    EXPECT_EQ(keysOf(disk), (Keys{"name", "members", "author", "icon", "size", "createTime", "cloudDownloadNumber"}));
    EXPECT_EQ(keysOf(disk["members"][0]), (Keys{"memberId", "memberName", "avatar", "joinTime", "role"}));
}

} // namespace
} // namespace qv::dev::test
