// How the services read what comes back: the envelope's rules on real replies, faults in a reply
// (a wrong kind anywhere) reaching the caller as one EnvelopeError, client failures as HttpError,
// and codes other than 200 returned unchanged.
#include "services_support.h"

#include "data/cloud/cloud_file_upload_info.h"
#include "data/cloud_download_file_info.h"
#include "http/http_client_provider.h"
#include "services/cloud_disk_service.h"
#include "services/public_service.h"
#include "services/user_service.h"

using namespace qv;
using namespace qv::test;

namespace {

// The canned reply set by answerEverything stays in force until the next one replaces it, so a
// test may make several calls on it. It goes out with HTTP 200, which leaves the envelope as the
// one source of failure in these tests.
class ServicesReplyTest : public ServiceTest
{
protected:
    // Runs the task to its end and hands back the EnvelopeError by value, so it outlives the
    // handler. Another exception, or no exception, is recorded as a failure here and comes back as
    // nullopt; callers then need no failure of their own, just a check before they dereference.
    template <class T> std::optional<EnvelopeError> envelopeError(QCoro::Task<T> &&task)
    {
        try {
            await(std::move(task));
        } catch (const EnvelopeError &e) {
            return e;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "another error: " << e.what();
            return std::nullopt;
        }
        ADD_FAILURE() << "the read did not fail";
        return std::nullopt;
    }
};

// Wraps a payload for the one-value and list envelopes, which read "data".
Json reply(Json data)
{
    return Json{{"code", 200}, {"msg", "ok"}, {"data", std::move(data)}};
}
// Pages carry their items under "pagination", with no top-level "data". Passing nullptr for total
// writes the key with a null value; it does not drop the key.
Json page(Json items, Json total = 1)
{
    return Json{
        {"code", 200}, {"msg", "ok"}, {"pagination", {{"data", std::move(items)}, {"total", std::move(total)}}}};
}
// Must decode as it stands: one test erases "avatar" from a copy to make the record fail, and then
// reads the full record as the counterpart.
const Json kUser = Json{{"uid", "u"},      {"token", "t"},         {"coin", 0},    {"vipTime", 0},
                        {"nickname", "n"}, {"downloadToken", "d"}, {"avatar", "a"}};
// A message that decodes. In the fault table it stands first in the list, so the fault there comes
// from the second item alone.
const Json kMessage =
    Json{{"msg", "m"},    {"time", 1},          {"messageId", 2},  {"title", "t"},     {"messageType", 0},
         {"taskType", 0}, {"messageResult", 0}, {"isRead", false}, {"resultOk", false}};

} // namespace

TEST_F(ServicesReplyTest, FaultsInAReplyFailTheReadWithOneErrorNamingThePath)
{
    Json badMessage = kMessage;
    // Zero in place of false: an integer is not taken for a boolean, and this one field fails the
    // whole list.
    badMessage["isRead"] = 0;
    struct Case {
        const char *name;
        Json reply;
        // The services return different envelopes. drop() throws the result away, so that all
        // calls fit this one type; the client is passed in because it belongs to the fixture.
        std::function<QCoro::Task<void>(AppHttp *)> call;
        // The start of the error text, compared with starts_with. It has no leading slash, unlike
        // the paths in the request log.
        const char *path;
    } cases[] = {
        {"page item of the wrong kind", page(Json::array({Json{{"title", "a"}}, Json{{"type", 1.0}}})),
         [](AppHttp *c) {
             return drop(CloudDiskService(c).searchCloudFile(Json{{"searchType", 6}}));
         },
         "cloudFile/searchCloudFile"},
        {"page without total", page(Json::array(), nullptr),
         [](AppHttp *c) {
             return drop(UserService(c).albumMyList(Json{{"page", 0}, {"size", 30}}));
         },
         "user/cloudFileAlbum/myList"},
        {"page with a text total", page(Json::array(), "1"),
         [](AppHttp *c) {
             // The total "1" has the right digits but is a text, and it is not converted. The
             // default total, the integer 1, passes in the paging test.
             return drop(UserService(c).getAllFeedback(Json{{"operation", 1}}));
         },
         "user/feedback/operation"},
        {"list with one bad message", reply(Json::array({kMessage, badMessage})),
         [](AppHttp *c) { return drop(UserService(c).message()); }, "user/message"},
        {"integer payload as text", reply("5"),
         [](AppHttp *c) {
             // The same operation accepts the integer 5 in RawPayloadsAsTheyCome; here the text
             // "5" must fail.
             return drop(CloudDiskService(c).uploadCloudFileRequest(Json{{"filename", "a"}}));
         },
         "cloudFile/uploadCloudFile/uploadCloudFileRequest"},
        {"map payload as text", reply("{\"url\": \"v\"}"),
         [](AppHttp *c) {
             // The text would parse as an object, yet a map payload is not decoded out of a text.
             return drop(CloudDiskService(c).playOpenLog(Json{{"data", 7}, {"operation", 5}}));
         },
         "cloudFile/openLogOperation"},
        {"map payload as a list", reply(Json::array({1, 2})),
         [](AppHttp *c) {
             return drop(CloudDiskService(c).playOpenLog(Json{{"data", 7}, {"operation", 5}}));
         },
         "cloudFile/openLogOperation"},
        {"null msg", Json{{"code", 200}, {"msg", nullptr}, {"data", "x"}},
         [](AppHttp *c) {
             // The payload "x" is a valid text, so the null msg is the one fault. The expected
             // error text has a double slash, while the request log shows /home/notice/cancel for
             // this operation.
             return drop(PublicService(c).noticeCancel(Json{{"code", "n"}}));
         },
         "home//notice/cancel"},
        {"code as text", Json{{"code", "200"}, {"msg", "ok"}, {"data", nullptr}},
         [](AppHttp *c) { return drop(UserService(c).tokenLogin()); }, "user/tokenLogin"},
        {"real code", Json{{"code", 200.0}, {"msg", "ok"}, {"data", Json::array()}},
         [](AppHttp *c) {
             // 200.0 equals 200 as a number, but its JSON kind is real, and the code has to be an
             // integer.
             return drop(CloudDiskService(c).getOpenLogList(Json{{"operation", 0}}));
         },
         "cloudFile/openLogOperation"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answerEverything(c.reply);
        const auto error = envelopeError(c.call(&http()));
        if (error) {
            EXPECT_TRUE(std::string(error->what()).starts_with(c.path)) << error->what();
        }
    }
}

// A single record is treated more mildly than a list or a page: when it cannot be decoded the call
// still succeeds, with data empty, so the caller can show the message.
TEST_F(ServicesReplyTest, OneValueReplyWhoseRecordFailsKeepsCodeAndMessage)
{
    Json noAvatar = kUser;
    noAvatar.erase("avatar");
    // In turn: a record short of one key, a text, a list around a good record, an empty text and
    // null. All five end as "no value", not as an error.
    for (const Json &data : {noAvatar, Json("text"), Json::array({kUser}), Json(""), Json(nullptr)}) {
        SCOPED_TRACE(data.dump());
        answerEverything(Json{{"code", 200}, {"msg", "登录成功"}, {"data", data}});
        const auto r = await(UserService(&http()).login(Json{{"account", "a"}}));
        EXPECT_EQ(r.code, 200);
        EXPECT_EQ(r.msg, QStringLiteral("登录成功"));
        EXPECT_FALSE(r.data.has_value());
    }
    // The counterpart: with the full record data is filled, so the empty results above come from
    // the payloads.
    answerEverything(reply(kUser));
    const auto r = await(UserService(&http()).login(Json{{"account", "a"}}));
    ASSERT_TRUE(r.data.has_value());
    EXPECT_EQ(r.data->uid, QStringLiteral("u"));
}

TEST_F(ServicesReplyTest, RawPayloadsAsTheyCome)
{
    // One integer payload read by two operations: the text envelope renders it as "5", the integer
    // envelope keeps 5.
    answerEverything(reply(5));
    EXPECT_EQ(await(CloudDiskService(&http()).openLogOperation(Json{{"operation", 1}})).data, QStringLiteral("5"));
    EXPECT_EQ(await(CloudDiskService(&http()).uploadCloudFileRequest(Json{{"filename", "a"}})).data, 5);

    // Compared as a whole, so a nested list such as "extra" must come through untouched too.
    const Json payload = Json{{"url", "http://s/v"}, {"position", 95}, {"extra", {1, 2}}};
    answerEverything(reply(payload));
    EXPECT_EQ(await(CloudDiskService(&http()).playOpenLog(Json{{"data", 7}, {"operation", 5}})).data, payload);

    // the account-status refresh answers a map, a rename a text; the untyped envelope takes both
    answerEverything(reply(Json{{"vipTime", 1}, {"isVip", 1}}));
    EXPECT_EQ(await(UserService(&http()).operation(Json{{"operationType", 6}})).data->at("isVip"), 1);
}

TEST_F(ServicesReplyTest, LinkInformationArrivesAsTextForTheCallerToDecode)
{
    const Json info = Json{{"code", 0},
                           {"message", ""},
                           {"body",
                            {{"fname", "p"},
                             {"fsize", 3},
                             {"items", Json::array({Json{{"fname", "a"}, {"fsize", 3}, {"index", 0}}})},
                             {"hash", "h"},
                             {"multi", false}}}};
    // dump() turns the object into a text, so "data" is a JSON string that holds JSON. The service
    // returns it undecoded, and the parse below is the caller's part.
    answerEverything(reply(info.dump()));
    const auto r = await(CloudDiskService(&http()).getCloudDownloadInfo(Json{{"url", "magnet:?"}, {"folderId", 1}}));
    ASSERT_TRUE(r.data.has_value());
    const auto decoded = CloudDownloadFileInfo::fromJson(Json::parse(r.data->toStdString()));
    ASSERT_TRUE(decoded.body.has_value());
    EXPECT_EQ(decoded.body->items.size(), 1);
}

TEST_F(ServicesReplyTest, PagesAndListsReadTheirItemsInOrder)
{
    answerEverything(page(Json::array({Json{{"title", "a"}, {"level", 3}}, Json{{"title", "b"}, {"level", 4}}}), 2));
    const auto folders = await(CloudDiskService(&http()).searchCloudFile(Json{{"searchType", 6}}));
    ASSERT_EQ(folders.pagination.data.size(), 2);
    // The levels are 3 and 4, so index 1 giving 4 shows that the order is kept.
    EXPECT_EQ(folders.pagination.data[1].level, 4);

    // Null items read as an empty page, whereas a null total is an error in the fault table.
    answerEverything(page(nullptr));
    EXPECT_TRUE(await(CloudDiskService(&http()).searchCloudFile(Json{{"searchType", 6}})).pagination.data.isEmpty());

    // An empty text in place of a list reads as an empty list, not as a fault.
    answerEverything(reply(""));
    EXPECT_TRUE(await(UserService(&http()).message()).data.isEmpty());
    answerEverything(reply(Json::array({kMessage})));
    const auto messages = await(UserService(&http()).message());
    ASSERT_EQ(messages.data.size(), 1);
    EXPECT_EQ(messages.data[0].messageId, 2);
}

TEST_F(ServicesReplyTest, CodesOtherThan200ComeBackUnchangedAnd401StartsTheLogOut)
{
    answerEverything(Json{{"code", 2401}, {"msg", "需要密码"}, {"data", nullptr}});
    const auto share = await(CloudDiskService(&http()).shareCloudFileOperation(Json{{"operationType", 3}}));
    EXPECT_EQ(share.code, 2401);
    EXPECT_EQ(share.msg, QStringLiteral("需要密码"));
    // The fixture signs in with a token before each test; a code such as 2401 must leave that
    // session alone.
    EXPECT_EQ(session().logouts, 0);

    // The HTTP status is still 200 here, so the log-out is set off by the code inside the
    // envelope.
    answerEverything(Json{{"code", 401}, {"msg", "登录已失效"}, {"data", nullptr}});
    const auto user = await(UserService(&http()).tokenLogin());
    EXPECT_EQ(user.code, 401);
    EXPECT_EQ(session().logouts, 1);
    EXPECT_TRUE(session().token.isEmpty());
}

TEST_F(ServicesReplyTest, ClientFailuresReachTheCallerAsHttpError)
{
    struct Case {
        const char *name;
        dev::Fault fault;
        HttpError::Kind kind;
    } cases[] = {
        {"server error",
         [] {
             // The fault is built in a lambda called on the spot, so that fields not named here
             // keep their defaults.
             dev::Fault f;
             f.kind = dev::Fault::HttpStatus;
             f.code = 500;
             return f;
         }(),
         HttpError::Kind::BadStatus},
        {"not a JSON object",
         [] {
             // NotJson sends the body as given. This one is valid JSON, but its top level is a
             // list, and an envelope has to be an object.
             dev::Fault f;
             f.kind = dev::Fault::NotJson;
             f.body = "[1,2]";
             return f;
         }(),
         HttpError::Kind::BadReply},
        {"no body",
         [] {
             dev::Fault f;
             f.kind = dev::Fault::NotJson;
             f.body = "";
             return f;
         }(),
         HttpError::Kind::BadReply},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().setFault(c.fault);
        const auto error = awaitError(PublicService(&http()).vip(Json{{"appName", "q"}}));
        // Must stop the test on failure, because the next line dereferences the error.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
    }
}

TEST(DecoderTable, HoldsExactlyTheRecordsThatRepliesCarry)
{
    // The table is shared by the whole process and may already be filled by a fixture's suite
    // set-up; clearing it first makes the count below measure this one registration.
    JsonConverterManager::clearForTests();
    AppHttp::registerJsonFactories();
    // The size and the 17 membership checks below work together: 17 entries with all 17 named
    // leave no room for another. A new record needs both changed.
    EXPECT_EQ(JsonConverterManager::size(), 17u);
    EXPECT_TRUE((JsonConverterManager::has<User>() && JsonConverterManager::has<CloudFileUploadInfo>()
                 && JsonConverterManager::has<CloudFileData>() && JsonConverterManager::has<ShareCloudFile>()
                 && JsonConverterManager::has<HomeData>() && JsonConverterManager::has<DownloadMustParameter>()
                 && JsonConverterManager::has<OpenLog>() && JsonConverterManager::has<Activity>()
                 && JsonConverterManager::has<FamilyDiskData>() && JsonConverterManager::has<VipConfig>()
                 && JsonConverterManager::has<AppUserConfig>() && JsonConverterManager::has<AlbumData>()
                 && JsonConverterManager::has<Message>() && JsonConverterManager::has<FamilyDiskMember>()
                 && JsonConverterManager::has<SearchConfigData>() && JsonConverterManager::has<CloudDownloadFileInfo>()
                 && JsonConverterManager::has<Feedback>()));
    // texts, integers and maps are taken raw
    EXPECT_FALSE(JsonConverterManager::has<QString>() || JsonConverterManager::has<qint64>()
                 || JsonConverterManager::has<Json>());
}

TEST(CloudDiskServiceProvider, KeepsOneServiceOverTheSharedClient)
{
    // A fresh container, so the first read creates the service and the second has to return the
    // same one, built over the client this container provides.
    ProviderContainer container;
    const auto first = container.read(cloudDiskServiceProvider);
    ASSERT_TRUE(first);
    EXPECT_EQ(container.read(cloudDiskServiceProvider), first);
    EXPECT_EQ(first->client(), container.read(httpClientProvider));
    EXPECT_EQ(AppHttp::init(), AppHttp::_httpClient);
}
