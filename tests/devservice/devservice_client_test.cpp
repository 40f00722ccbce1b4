// devservice as the application's own HTTP client reaches it: over HTTPS, bodies signed by the
// client's interceptor (Chinese texts, nulls, lists), paths with doubled slashes, GET queries.
#include "dev_service_fixture.h"
#include "dev_state.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

class DevServiceWithClient : public DevServiceTest
{
protected:
    Json post(const char *path, Json body = Json::object())
    {
        return await(http().post(QString::fromUtf8(path), std::move(body))).data;
    }
};

TEST_F(DevServiceWithClient, TheClientSignsInAndWorksWithFilesAndShares)
{
    auto demo = dev::demoLogin(service());
    ASSERT_TRUE(demo);
    const Json login =
        post("user/login", {{"account", demo->account}, {"loginType", 1}, {"password", demo->password}, {"os", 3}});
    ASSERT_EQ(login["code"], 200) << login.dump();
    session().token = QString::fromStdString(login["data"]["token"].get<std::string>());

    // Public paths are written with two slashes after "home"; the client collapses them.
    EXPECT_EQ(post("home//appConfig", {{"appName", "Quorvane"}, {"version", "1.0.0"}})["code"], 200);
    EXPECT_EQ(post("home//notice")["code"], 200) << "an empty body carries only the device block";

    const Json made = post("cloudFile/createCloudFile",
                           {{"title", "我的资料"}, {"fileType", 8}, {"parentFolder", ""}, {"folderId", 0}});
    ASSERT_EQ(made["code"], 200) << made.dump();
    const std::int64_t folderId = made["data"]["fileId"];
    const Json listed = post("cloudFile/cloudFileFolder/getFolderCloudFileChild",
                             {{"page", 0}, {"size", 30}, {"folderId", folderId}, {"condition", 0}});
    EXPECT_EQ(listed["code"], 200);
    EXPECT_TRUE(listed["pagination"]["data"].empty());

    // "img" null and a list of ids take part in the signature.
    const Json shared = post("cloudFile/shareCloudFile",
                             {{"cloudFileIds", {folderId}},
                              {"shareTime", 0},
                              {"password", ""},
                              {"subTitle", ""},
                              {"title", "资料"},
                              {"img", nullptr}});
    ASSERT_EQ(shared["code"], 200) << shared.dump();
    const Json opened = post("cloudFile/shareCloudFile/operation",
                             {{"operationType", 3}, {"data", shared["data"]["url"]}, {"other", {{"password", ""}}}});
    EXPECT_EQ(opened["code"], 200) << opened.dump();

    // GET values travel percent-encoded in the query.
    const Json code = await(http().get(QStringLiteral("user/register/verifyCodeSend"),
                                       {{QStringLiteral("email"), QStringLiteral("a+b@example.com")},
                                        {QStringLiteral("guid"), QString()},
                                        {QStringLiteral("type"), QStringLiteral("0")}}))
                          .data;
    EXPECT_EQ(code["code"], 200) << code.dump();

    // A refused request is an ordinary reply: code and message, HTTP 200.
    const Json refused = post("cloudFile/searchCloudFile", {{"searchType", "2"}});
    EXPECT_EQ(refused["code"], 400);
    EXPECT_FALSE(refused["msg"].get<std::string>().empty());
}

} // namespace
} // namespace qv::test
