// Whatever a body holds, every endpoint answers an envelope over HTTP 200: junk is refused with a
// code and a message, never with a server error.
#include "api_client.h"
#include "dev_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::dev::test {
namespace {

// Sends each of the 83 bodies to each of the 46 paths, 3818 requests in all, to one running
// service. State left by one request is there for the next, so a failure may depend on what was
// sent earlier.
TEST(DevServiceJunk, EveryEndpointAnswersAnEnvelopeWhateverItIsSent)
{
    DevService service;
    // The service must be started before the client is made, because the client's constructor
    // reads the port and the signing key from it.
    ASSERT_TRUE(service.start(0));
    ApiClient client(service);
    auto demo = demoLogin(service);
    ASSERT_TRUE(demo);
    // The client sends this token with each later request. Without it, an endpoint that asks for a
    // signed-in user could refuse before it looks at the body, and the junk would test nothing.
    client.token = client.post(
        "/user/login",
        {{"account", demo->account}, {"loginType", 1}, {"password", demo->password}, {"os", 3}})["data"]["token"];

    const char *const paths[] = {
        "/user/tokenLogin",
        "/user/binding",
        "/user/clearUserInfo",
        "/user/operation",
        "/user/appUserConfig",
        "/user/activity/content",
        "/user/fileBlackList",
        "/user/feedback",
        "/user/feedback/operation",
        "/user/message",
        "/user/message/action",
        "/user/message/delete",
        "/user/message/read",
        "/user/familyDisk/myFamilyDisk",
        "/user/familyDisk/operation",
        "/user/cloudFileAlbum/list",
        "/user/cloudFileAlbum/myList",
        "/user/cloudFileAlbum/childs",
        "/user/cloudFileAlbum/childInChild",
        "/user/cloudFileAlbum/create",
        "/user/cloudFileAlbum/save",
        "/user/cloudFileAlbum/recommend",
        "/user/cloudFileAlbum/delete",
        "/cloudFile/cloudFileFolder/getFolderCloudFileChild",
        "/cloudFile/searchCloudFile",
        "/cloudFile/createCloudFile",
        "/cloudFile/cloudFileOperate",
        "/cloudFile/downloadCloudFile",
        "/cloudFile/uploadCloudFile/uploadCloudFileRequest",
        "/cloudFile/uploadCloudFile/uploadCloudFileSuccess",
        "/cloudFile/cloudDownload/getFileInfo",
        "/cloudFile/cloudDownload",
        "/cloudFile/cloudDownload/operation",
        "/cloudFile/shareCloudFile",
        "/cloudFile/shareCloudFile/operation",
        "/cloudFile/searchShareCloudFile",
        "/cloudFile/openLogOperation",
        "/cloudFile/searchCloudFile/searchTitle",
        "/home/appConfig",
        "/home/search_config",
        "/home/notice",
        "/home/notice/cancel",
        "/home/payInfo",
        "/user/forgetPassword",
        "/user/register",
        "/user/login",
    };
    // Every key any endpoint reads, each of the wrong kind, plus selector values beyond the known ones.
    const Json wrongKinds{{"page", "zero"},
                          {"size", Json::array()},
                          {"folderId", Json::object()},
                          {"fileId", "1"},
                          {"fileIds", 3},
                          {"uploadIds", {1, 2}},
                          {"data", Json::object()},
                          {"title", 5},
                          {"url", false},
                          {"fids", "a"},
                          {"indexs", {"0"}},
                          {"hash", 1},
                          {"album_id", "1"},
                          {"folder_id", 1.5},
                          {"cloudFileIds", {nullptr}},
                          {"uploadId", "u"},
                          {"filename", nullptr},
                          {"account", 1},
                          {"password", {1}},
                          {"code", 3},
                          {"version", 1.0},
                          {"email", 7},
                          {"feedbackId", "f"},
                          {"because", 1},
                          {"link", 2},
                          {"message", 3}};
    // For the empty object the client adds neither "other" nor a signature, only "ext", so this
    // body also covers requests in which all the expected keys are absent.
    std::vector<Json> bodies{Json::object(), wrongKinds};
    // Six selectors with 13 values each give 78 bodies. A known value leads into a real branch,
    // where the wrong kinds inside "other" wait to be read; values such as -1 and 99 try the case
    // of an unknown selector.
    for (const char *selector : {"operation", "operationType", "searchType", "condition", "loginType", "registerType"})
        for (int value : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99})
            bodies.push_back(Json{{selector, value}, {"other", {{"page", "x"}, {"folderId", "y"}, {"password", 1}}}});
    // Here "data" is JSON written as text, so it is parsed a second time. The text is valid, but
    // it is a list whose openLogId is not a number.
    bodies.push_back(Json{{"operation", 1}, {"data", "[{\"openLogId\": \"x\"}]"}});
    // Operation 4 takes a list of history entries as text. These two bodies give it a list of
    // plain numbers, then an object in place of the list.
    bodies.push_back(Json{{"operation", 4}, {"data", "[1, 2]"}});
    bodies.push_back(Json{{"operation", 4}, {"data", "{}"}});

    for (const char *path : paths) {
        for (const auto &body : bodies) {
            // The body is passed by value, so the "sign" and "ext" that the client adds do not
            // leak into the bodies kept for the next path.
            const Json reply = client.post(path, body);
            // This has to stop the test when it fails: the reply is const, and reading a missing
            // "code" from it below would be undefined.
            ASSERT_TRUE(reply.contains("code") && reply["code"].is_number_integer()) << path << " " << body.dump();
            // The HTTP status is checked in the client. This looks at the code inside the
            // envelope, where 500 would stand for a server error.
            ASSERT_NE(reply["code"], 500) << path << " " << body.dump() << " -> " << reply.dump();
            // A missing "msg" reads as an empty text here and so fails too.
            if (reply["code"] != 200) {
                EXPECT_FALSE(reply.value("msg", "").empty()) << path << " " << body.dump();
            }
        }
    }
    // The account is still there and usable after all that.
    EXPECT_EQ(client.post("/user/tokenLogin").value("code", 0), 200);
}

} // namespace
} // namespace qv::dev::test
