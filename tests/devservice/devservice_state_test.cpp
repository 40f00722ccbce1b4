// devservice's state as the client relies on it: log-in and tokens, uploads, the recycle bin,
// shares, cloud download tasks, input checks and state that outlives a restart.
#include "api_client.h"
#include "content_server.h"
#include "dev_content.h"
#include "dev_files.h"
#include "dev_state.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <regex>

namespace qv::dev::test {
namespace {

// Runs a DevService on a fresh temporary folder for each test and checks it from outside, by
// posting JSON through an ApiClient and comparing the reply's code and data. SetUp starts the
// service, loginDemo puts a session token on the shared client, and the listing helpers then read
// that user's files while operate changes them. Tests about a second account build another
// ApiClient and give it the token from registerAccount. startService can run again inside a test
// to act as a restart on the same folder; it makes a new client, so the test sets the kept token
// on it again.
class DevServiceState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT returns from SetUp on failure, and GoogleTest then skips the test body, so no
        // test runs against a service without a folder. The same holds when the start in
        // startService fails during SetUp.
        ASSERT_TRUE(m_dir.isValid());
        startService();
    }

    void startService()
    {
        // The client was built on the old service, so it goes first. The old service is then
        // destroyed before the new one is constructed; assigning make_unique directly would build
        // the new service while the old one still had the same state folder in use.
        client.reset();
        service.reset();
        service = std::make_unique<DevService>(m_dir.path().toStdString());
        ASSERT_TRUE(service->start(0));
        client = std::make_unique<ApiClient>(*service);
    }

    // Signs the client in as the demo account and returns its user record.
    Json loginDemo(bool byEmail = true)
    {
        // The demo password can be had after the first start on a folder or after
        // resetDemoPassword, but not after a plain restart. A test that restarts the service must
        // therefore keep the credentials or the token from before, since calling this afterwards
        // records a failure and returns an empty object.
        auto demo = demoLogin(*service);
        EXPECT_TRUE(demo.has_value());
        if (!demo)
            return Json::object();
        // The account field and loginType have to agree: 0 goes with the e-mail address and 1 with
        // the account name. Both variants sign in the same demo user.
        const Json reply = client->post("/user/login",
                                        {{"account", byEmail ? demo->email : demo->account},
                                         {"loginType", byEmail ? 0 : 1},
                                         {"password", demo->password},
                                         {"os", 3}});
        EXPECT_EQ(reply.value("code", 0), 200) << reply.dump();
        // The fixture's other helpers post through this same client, so from here on they act as
        // the demo user.
        client->token = reply["data"].value("token", "");
        return reply["data"];
    }

    // A second account, registered by account name; returns its token.
    std::string registerAccount(const std::string &name)
    {
        // A separate client does the registering, so the fixture's client stays signed in as
        // whoever it was. Registration by account name (registerType 1) needs no verification
        // code, and its reply already carries a session token for the caller to put on its own
        // ApiClient.
        ApiClient other(*service);
        const Json reply = other.post("/user/register",
                                      {{"account", name},
                                       {"registerType", 1},
                                       {"invitationCode", ""},
                                       {"userToken", ""},
                                       {"password", "secret-pass"}});
        EXPECT_EQ(reply.value("code", 0), 200) << reply.dump();
        return reply["data"].value("token", "");
    }

    Json page(const std::string &path, Json body)
    {
        const Json reply = client->post(path, std::move(body));
        EXPECT_EQ(reply.value("code", 0), 200) << path << " " << reply.dump();
        // A reply without pagination reads as an empty list. The code check above still fails the
        // test when the call was refused, so a refusal cannot pass for an empty folder. The list
        // is returned by value because reply ends with this function.
        return reply.contains("pagination") ? reply["pagination"]["data"] : Json::array();
    }

    Json topLevel()
    {
        // Asks for page 0 with 30 entries; pages count from 0. An entry beyond these first 30
        // would look absent to byTitle, so a test that fills the top level further has to read
        // more pages.
        return page("/cloudFile/searchCloudFile", {{"searchType", 2}, {"page", 0}, {"size", 30}, {"condition", 0}});
    }
    Json folder(std::int64_t id)
    {
        return page("/cloudFile/cloudFileFolder/getFolderCloudFileChild",
                    {{"page", 0}, {"size", 30}, {"folderId", id}, {"condition", 0}});
    }

    // The entry of a listing with that title (a copy: listings are temporaries), null when absent.
    static std::optional<Json> byTitle(const Json &list, const std::string &title)
    {
        // Entries without a title read as "" and so match no real title. When several entries
        // share the title, the first in the listing's order is returned, which is why tests about
        // duplicates count entries instead of calling this.
        for (const auto &e : list)
            if (e.value("title", "") == title)
                return e;
        return std::nullopt;
    }

    // The condition selects the operation: these tests use 1 to delete and 6 to restore. The
    // default for data is a JSON empty string and not null, and other defaults to an empty object,
    // so the request keeps its full set of keys when a test has nothing to say there.
    Json operate(int condition, std::vector<std::int64_t> ids, Json data = "", Json other = Json::object())
    {
        return client->post(
            "/cloudFile/cloudFileOperate",
            {{"fileId", ids}, {"sha1", ""}, {"data", data}, {"condition", condition}, {"other", other}});
    }

    // Members are destroyed in reverse order of declaration: client, then service, then the
    // folder. Keeping the folder first means it is removed after the service that stores its state
    // there has gone.
    QTemporaryDir m_dir;
    std::unique_ptr<DevService> service;
    std::unique_ptr<ApiClient> client;
};

TEST_F(DevServiceState, DemoLogInGivesATokenTheOtherEndpointsAccept)
{
    // Before log-in a protected endpoint answers 401, which starts the client's forced log-out.
    EXPECT_EQ(client->post("/user/tokenLogin").value("code", 0), 401);

    const Json user = loginDemo();
    ASSERT_FALSE(client->token.empty());
    EXPECT_EQ(user["token"].get<std::string>().size(), 64u);
    // Presence is what counts here; the values are not compared. A missing key is named in the
    // failure message.
    for (const char *key : {"uid", "token", "coin", "vipTime", "nickname", "downloadToken", "avatar",
                            "hasCloudFileSize", "isVip", "email", "account", "phone"})
        EXPECT_TRUE(user.contains(key)) << key;

    const Json again = client->post("/user/tokenLogin");
    EXPECT_EQ(again.value("code", 0), 200);
    EXPECT_EQ(again["data"]["uid"], user["uid"]);

    // The root folders hold the main cloud-download (level 3) and upload (level 4) folders.
    const Json roots = page("/cloudFile/searchCloudFile", {{"searchType", 6}});
    // A set, because several roots may share a level; the check below needs just one of level 3
    // and one of level 4.
    std::set<int> levels;
    for (const auto &r : roots)
        levels.insert(r["level"].get<int>());
    EXPECT_TRUE(levels.count(3) && levels.count(4));
    ASSERT_FALSE(roots.empty());
    // size() of a JSON object is its number of keys, so adding or dropping a field of the record
    // means changing this number together with the service.
    EXPECT_EQ(roots[0].size(), 35u) << "every key of the cloud-file record";

    // The account name logs in too; a wrong password does not, and says why.
    ApiClient other(*service);
    auto demo = demoLogin(*service);
    const Json byName = other.post(
        "/user/login", {{"account", demo->account}, {"loginType", 1}, {"password", demo->password}, {"os", 3}});
    EXPECT_EQ(byName.value("code", 0), 200);
    EXPECT_NE(byName["data"]["token"], user["token"]) << "every log-in gets its own token";
    const Json wrong =
        other.post("/user/login", {{"account", demo->email}, {"loginType", 0}, {"password", "not-it"}, {"os", 3}});
    // The default is chosen so that a reply without a code fails the check: 200 where a refusal is
    // expected, 0 where success is expected.
    EXPECT_NE(wrong.value("code", 200), 200);
    EXPECT_FALSE(wrong.value("msg", "").empty());
}

// The code reaches the user through standard output, and the service runs inside the test process,
// so GoogleTest's capture can read it. The capture starts before the request that prints the code
// and ends before the first ASSERT, so an early return does not leave output captured.
TEST_F(DevServiceState, EmailRegistrationUsesTheCodePrintedOnTheConsole)
{
    ::testing::internal::CaptureStdout();
    const Json sent =
        client->get("/user/register/verifyCodeSend", {{"email", "new@example.com"}, {"guid", ""}, {"type", "0"}});
    const std::string console = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(sent.value("code", 0), 200) << sent.dump();
    std::smatch m;
    // A dot does not match a line break in this syntax, so the address and the six digits must
    // stand on one printed line. The match keeps iterators into console, so that string has to
    // stay alive and unchanged while m is used.
    ASSERT_TRUE(std::regex_search(console, m, std::regex("new@example.com.*: ([0-9]{6})")));

    Json body{{"account", "new@example.com"}, {"registerType", 0},     {"invitationCode", ""}, {"os", 3},
              {"password", "secret-pass"},    {"verifyCode", "000000"}};
    // The printed code could happen to be 000000, and the deliberately wrong code would then be
    // right. In that one case 111111 is sent instead.
    if (m[1] == "000000") {
        body["verifyCode"] = "111111";
    }
    EXPECT_EQ(client->post("/user/register", body).value("code", 0), 1002) << "a wrong code is refused";
    // The same body is sent again with the right code, so one wrong attempt must not use the code
    // up.
    body["verifyCode"] = m[1].str();
    const Json reg = client->post("/user/register", body);
    ASSERT_EQ(reg.value("code", 0), 200) << reg.dump();
    EXPECT_EQ(reg["data"]["email"], "new@example.com");
    EXPECT_EQ(client->post("/user/register", body).value("code", 0), 409) << "the address is taken now";
}

// An upload takes two calls: the request announces name, size and folder and returns an upload
// number, and the success report adds the hash and the engine's identifier. The file must appear
// in its folder only after the second call.
TEST_F(DevServiceState, ConfirmedUploadAppearsInItsFolder)
{
    loginDemo();
    const auto photos = byTitle(topLevel(), "照片");
    ASSERT_NE(photos, std::nullopt);
    const std::int64_t folderId = (*photos)["fileId"];

    const Json request = client->post(
        "/cloudFile/uploadCloudFile/uploadCloudFileRequest",
        {{"filename", "beach.jpg"}, {"filesize", 12345}, {"folderId", folderId}, {"parentFolder", nullptr}});
    ASSERT_EQ(request.value("code", 0), 200) << request.dump();
    // The reply's data is the bare number itself, not an object. The confirmation, the task list
    // and the download grant all refer to the upload by it.
    const std::int64_t uploadId = request["data"];
    EXPECT_FALSE(byTitle(folder(folderId), "beach.jpg")) << "not there before the confirmation";

    // The unfinished upload is not in the task list: the device shows its own running uploads.
    auto taskList = [&] {
        return page("/cloudFile/searchCloudFile", {{"page", 0}, {"size", 30}, {"condition", 0}, {"searchType", 8}});
    };
    EXPECT_EQ(byTitle(taskList(), "beach.jpg"), std::nullopt);

    // A SHA-1 written in hexadecimal has 40 digits, and 'a' is one of them, so this has a valid
    // form. No file bytes are sent in this test; the service records the hash it is told.
    const std::string sha1(40, 'a');
    const Json done =
        client->post("/cloudFile/uploadCloudFile/uploadCloudFileSuccess",
                     {{"sha1", sha1}, {"psha1", "p"}, {"cloudFileId", "engine-17"}, {"uploadId", uploadId}});
    ASSERT_EQ(done.value("code", 0), 200) << done.dump();
    const std::optional<Json> file = byTitle(folder(folderId), "beach.jpg");
    ASSERT_NE(file, std::nullopt);
    // The record joins both calls: length 12345 and the folder come from the request, the hash and
    // fid from the confirmation.
    EXPECT_EQ((*file)["length"], 12345);
    EXPECT_EQ((*file)["sha1"], sha1);
    EXPECT_EQ((*file)["fid"], "engine-17");
    EXPECT_EQ((*file)["folderId"], folderId);
    EXPECT_EQ((*file)["type"], 0) << "an image";
    // Confirmed, it is listed as an upload record of no cloud download task.
    const std::optional<Json> record = byTitle(taskList(), "beach.jpg");
    ASSERT_NE(record, std::nullopt);
    EXPECT_EQ((*record)["uploadId"], uploadId);
    EXPECT_EQ((*record)["isFinish"], 1);
    EXPECT_EQ((*record)["cloudDownloadId"], -1);

    // Its download grant names the engine's identifier; a second report changes nothing.
    const Json grant = client->post("/cloudFile/downloadCloudFile",
                                    {{"uploadId", uploadId}, {"isUploadFile", true}, {"isCloudDownloadFile", false}});
    ASSERT_EQ(grant.value("code", 0), 200) << grant.dump();
    EXPECT_EQ(grant["data"]["cloudFileId"], "engine-17");
    EXPECT_FALSE(grant["data"]["token"].get<std::string>().empty());
    client->post("/cloudFile/uploadCloudFile/uploadCloudFileSuccess",
                 {{"sha1", sha1}, {"psha1", "p"}, {"cloudFileId", "engine-17"}, {"uploadId", uploadId}});
    // Counts by prefix instead of by exact title, so that a second copy stored under an altered
    // name such as "beach(1).jpg" would be counted too. rfind with position 0 looks at the start
    // of the string alone, which makes it a starts-with test.
    int copies = 0;
    for (const auto &e : folder(folderId))
        copies += e["title"].get<std::string>().rfind("beach", 0) == 0;
    EXPECT_EQ(copies, 1);
}

// Follows one folder through deleting, restoring, deleting again and deleting from the bin.
// Condition 1 means two things depending on where the entry is: from a normal listing it moves the
// folder to the bin, and from the bin it removes it for good.
TEST_F(DevServiceState, DeletedFolderGoesToTheRecycleBinAndComesBack)
{
    loginDemo();
    const std::optional<Json> docs = byTitle(topLevel(), "文档");
    ASSERT_NE(docs, std::nullopt);
    const std::int64_t id = (*docs)["fileId"];
    const auto childCount = folder(id).size();
    // An empty folder would make the later comparison of child counts pass without showing
    // anything, so the folder must hold something before it is deleted.
    ASSERT_GT(childCount, 0u);

    ASSERT_EQ(operate(1, {id}).value("code", 0), 200);
    EXPECT_EQ(byTitle(topLevel(), "文档"), std::nullopt);
    const Json bin =
        page("/cloudFile/searchCloudFile", {{"page", 0}, {"size", 30}, {"condition", 0}, {"searchType", 1}});
    ASSERT_NE(byTitle(bin, "文档"), std::nullopt);
    EXPECT_FALSE(byTitle(bin, "readme.txt")) << "the bin lists what was deleted, not what it held";
    const Json search = page("/cloudFile/searchCloudFile/searchTitle",
                             {{"page", 0}, {"size", 30}, {"title", "readme"}, {"condition", 0}});
    EXPECT_TRUE(search.empty()) << "entries inside a deleted folder are hidden with it";

    ASSERT_EQ(operate(6, {id}).value("code", 0), 200);
    ASSERT_NE(byTitle(topLevel(), "文档"), std::nullopt);
    EXPECT_EQ(folder(id).size(), childCount) << "restored with its contents";

    // Deleting from the bin deletes for good.
    ASSERT_EQ(operate(1, {id}).value("code", 0), 200);
    ASSERT_EQ(operate(1, {id}).value("code", 0), 200);
    EXPECT_TRUE(
        page("/cloudFile/searchCloudFile", {{"page", 0}, {"size", 30}, {"condition", 0}, {"searchType", 1}}).empty());
    // After the second delete there is nothing left to restore, so the same call that brought the
    // folder back earlier must now be refused.
    EXPECT_NE(operate(6, {id}).value("code", 200), 200);

    // System folders stay where they are.
    const Json roots = page("/cloudFile/searchCloudFile", {{"searchType", 6}});
    for (const auto &r : roots) {
        if (r["level"] == 4) {
            EXPECT_EQ(operate(1, {r["fileId"].get<std::int64_t>()}).value("code", 0), 403);
        }
    }
}

TEST_F(DevServiceState, ShareCodeResolvesToItsFilesAndGuardsItsPassword)
{
    loginDemo();
    const std::optional<Json> welcome = byTitle(topLevel(), "welcome.txt");
    ASSERT_NE(welcome, std::nullopt);
    const std::int64_t fileId = (*welcome)["fileId"];
    // A braced list with one plain value becomes a JSON array, so {fileId} is sent as [fileId]. A
    // list whose elements are pairs starting with a string becomes an object, as with the password
    // inside "other" further down.
    const Json created = client->post("/cloudFile/shareCloudFile",
                                      {{"cloudFileIds", {fileId}},
                                       {"shareTime", 1707726953897LL},
                                       {"password", "ab12"},
                                       {"subTitle", ""},
                                       {"title", "welcome"},
                                       {"img", nullptr}});
    ASSERT_EQ(created.value("code", 0), 200) << created.dump();
    const std::string code = created["data"]["url"];
    // Although the key is called url, the reply holds the bare share code. The operations below
    // send it back as it is, except for saving, which takes it inside a link.
    EXPECT_TRUE(std::regex_match(code, std::regex("QV_[A-Za-z0-9_-]+"))) << code;
    EXPECT_GT(created["data"]["shareTime"].get<std::int64_t>(), nowMs())
        << "the client's fixed past time gets a validity";
    EXPECT_EQ(page("/cloudFile/searchShareCloudFile", {{"searchType", 0}, {"page", 0}, {"size", 30}, {"condition", 0}})
                  .size(),
              1u);

    ApiClient friendClient(*service);
    friendClient.token = registerAccount("friend");
    struct Case {
        const char *password;
        // A missing and a wrong password get the same answer, 2401. The two refusals come before
        // the accepted open, so no earlier success can influence them.
        int code;
    } const cases[] = {{"", 2401}, {"zzzz", 2401}, {"ab12", 200}};
    for (const auto &c : cases) {
        const Json open =
            friendClient.post("/cloudFile/shareCloudFile/operation",
                              {{"operationType", 3}, {"data", code}, {"other", {{"password", c.password}}}});
        EXPECT_EQ(open.value("code", 0), c.code) << c.password;
        EXPECT_FALSE(open.value("msg", "").empty());
        if (c.code == 200) {
            EXPECT_EQ(open["data"]["title"], "welcome");
            // In this reply the file's identifier is text, not a number, hence the conversion
            // before comparing.
            EXPECT_EQ(open["data"]["cloudFileId"], std::to_string(fileId));
        }
    }
    const Json listed = friendClient.post("/cloudFile/shareCloudFile/operation",
                                          {{"operationType", 4}, {"data", code}, {"other", {{"password", "ab12"}}}});
    ASSERT_EQ(listed.value("code", 0), 200);
    ASSERT_EQ(listed["data"].size(), 1u);
    EXPECT_EQ(listed["data"][0]["title"], "welcome.txt");

    // Saving works differently from opening and listing: data holds the chosen file ids, and the
    // share is named by a full link in other.url, from which the service must take the code.
    // Folder 0 stands for the saver's top level, which is where the next listing finds the copy.
    const Json saved =
        friendClient.post("/cloudFile/shareCloudFile/operation",
                          {{"operationType", 5},
                           {"data", {fileId}},
                           {"other", {{"password", "ab12"}, {"url", "https://host/s/" + code}, {"folderId", 0}}}});
    EXPECT_EQ(saved.value("code", 0), 200) << saved.dump();
    const Json theirTop = friendClient.post("/cloudFile/searchCloudFile",
                                            {{"searchType", 2}, {"page", 0}, {"size", 30}, {"condition", 0}});
    EXPECT_NE(byTitle(theirTop["pagination"]["data"], "welcome.txt"), std::nullopt);

    // Cancelled by its owner, the code no longer resolves.
    EXPECT_EQ(client
                  ->post("/cloudFile/shareCloudFile/operation",
                         {{"operationType", 1}, {"data", code}, {"other", Json::object()}})
                  .value("code", 0),
              200);
    // The right password is sent on purpose, so the answer has to be 2404 for a code that is gone
    // and cannot be a password refusal, 2401.
    EXPECT_EQ(friendClient
                  .post("/cloudFile/shareCloudFile/operation",
                        {{"operationType", 3}, {"data", code}, {"other", {{"password", "ab12"}}}})
                  .value("code", 0),
              2404);
}

TEST_F(DevServiceState, CloudDownloadTaskFinishesByCreatingItsFiles)
{
    loginDemo();
    const Json roots = page("/cloudFile/searchCloudFile", {{"searchType", 6}});
    // -1 marks "no such folder found". If no root has level 3, the assertion after the loop stops
    // the test before a download is aimed at a wrong folder.
    std::int64_t target = -1;
    for (const auto &r : roots)
        if (r["level"] == 3)
            target = r["fileId"];
    ASSERT_GT(target, 0);

    const Json info = client->post(
        "/cloudFile/cloudDownload/getFileInfo",
        {{"url", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Talk"}, {"folderId", target}});
    ASSERT_EQ(info.value("code", 0), 200);
    // For a magnet link the reply's data is a string that itself contains JSON, so it has to be
    // parsed a second time to reach the list of files.
    const Json listing = Json::parse(info["data"].get<std::string>());
    ASSERT_EQ(listing["body"]["items"].size(), 3u);
    const Json folderLink =
        client->post("/cloudFile/cloudDownload/getFileInfo", {{"url", "ftp://127.0.0.1/pub/"}, {"folderId", target}});
    EXPECT_EQ(Json::parse(folderLink["data"].get<std::string>())["code"], 0) << "a link without a file name is listed";
    // The answer is compared as text, not as parsed JSON, so the service must write the same
    // compact form with code before message.
    EXPECT_EQ(
        client->post("/cloudFile/cloudDownload/getFileInfo", {{"url", "not a link"}, {"folderId", target}})["data"],
        Json({{"code", -1}, {"message", "无法解析该链接"}}).dump());

    // The indexes pick files from the listing counted from 0, so {0, 2} takes the first and third
    // of its three files and leaves out the second. The hash ties this request to the listing
    // fetched above. The task then counts two children, and the finished folder holds two files.
    ASSERT_EQ(
        client
            ->post("/cloudFile/cloudDownload",
                   {{"indexs", {0, 2}}, {"folderId", target}, {"parentPath", ""}, {"hash", listing["body"]["hash"]}})
            .value("code", 0),
        200);
    auto taskList = [&] {
        return page("/cloudFile/searchCloudFile", {{"page", 0}, {"size", 30}, {"condition", 0}, {"searchType", 8}});
    };
    const std::optional<Json> task = byTitle(taskList(), "Talk");
    ASSERT_NE(task, std::nullopt);
    EXPECT_EQ((*task)["isFolder"], 1);
    EXPECT_EQ((*task)["childLength"], 2);
    const std::string fid = (*task)["fid"];

    // The task moves on when it is refreshed: each operation 0 adds 25, giving 25, 50, 75 and 100,
    // and isFinish turns 1 at the fourth. An additional refresh anywhere before or inside this
    // loop would shift the expected numbers.
    for (int refresh = 1; refresh <= 4; ++refresh) {
        ASSERT_EQ(client
                      ->post("/cloudFile/cloudDownload/operation",
                             {{"operation", 0}, {"fids", {fid}}, {"other", Json::object()}, {"fileIds", Json::array()}})
                      .value("code", 0),
                  200);
        const Json now = *byTitle(taskList(), "Talk");
        EXPECT_DOUBLE_EQ(now["progress"].get<double>(), 25.0 * refresh);
        EXPECT_EQ(now["isFinish"], refresh == 4 ? 1 : 0);
    }
    // The folder is looked up after the last refresh, since the files are made by finishing the
    // task. Its name, Talk, comes from the dn part of the magnet link.
    const std::optional<Json> made = byTitle(folder(target), "Talk");
    ASSERT_TRUE(made) << "the finished task made a folder in its target";
    const Json inside = folder((*made)["fileId"]);
    EXPECT_EQ(inside.size(), 2u);
    EXPECT_NE(byTitle(inside, "Talk.mkv"), std::nullopt);
    EXPECT_NE(byTitle(inside, "readme.txt"), std::nullopt);
}

TEST_F(DevServiceState, FailedCloudDownloadRunsAgainAfterARetry)
{
    loginDemo();
    // A link naming one file makes its task at once and answers a plain message, no listing.
    const Json info = client->post("/cloudFile/cloudDownload/getFileInfo",
                                   {{"url", "https://127.0.0.1/files/fail-me.iso"}, {"folderId", 0}});
    ASSERT_EQ(info.value("code", 0), 200);
    ASSERT_EQ(info["data"], "任务已创建") << info.dump();
    // Fetches the list again on each call, because the record is a copy and its status would go
    // stale after the next operation.
    auto task = [&] {
        return *byTitle(
            page("/cloudFile/searchCloudFile", {{"page", 0}, {"size", 30}, {"condition", 0}, {"searchType", 8}}),
            "fail-me.iso");
    };
    const std::string fid = task()["fid"];
    // Operation 0 refreshes the task and 5 retries it. The statuses expected below are 3 for
    // failed, 0 just after the retry and 2 for finished.
    auto operation = [&](int op) {
        return client->post(
            "/cloudFile/cloudDownload/operation",
            {{"operation", op}, {"fids", {fid}}, {"other", Json::object()}, {"fileIds", Json::array()}});
    };
    operation(0);
    EXPECT_EQ(task()["status"], 3) << "failed";
    operation(0);
    EXPECT_EQ(task()["status"], 3) << "a failed task stays failed until retried";
    ASSERT_EQ(operation(5).value("code", 0), 200);
    EXPECT_EQ(task()["status"], 0);
    // Four refreshes at 25 each bring the retried task to 100. It has to run through this time,
    // although the same link failed at the first refresh before.
    for (int i = 0; i < 4; ++i)
        operation(0);
    EXPECT_EQ(task()["status"], 2);
    EXPECT_EQ(task()["isFinish"], 1);
    EXPECT_TRUE(byTitle(topLevel(), "fail-me.iso")) << "a single-file task makes one file";
}

TEST_F(DevServiceState, ContentIsGrantedToWhoeverMayReadTheFile)
{
    const Json user = loginDemo();
    const Json file = *byTitle(topLevel(), "welcome.txt");
    const std::string cloudId = file["fid"];
    const std::string demoToken = user["downloadToken"];
    // Content is granted by the download token, which is a different value from the session token
    // used for the other endpoints. An empty result means no grant; a result also carries the
    // file's length.
    ASSERT_TRUE(grantedContent(*service, cloudId, demoToken));
    EXPECT_EQ(grantedContent(*service, cloudId, demoToken)->length, file["length"].get<std::int64_t>());

    ApiClient other(*service);
    other.token = registerAccount("stranger");
    // The second account's download token comes from tokenLogin, as registerAccount hands back
    // just the session token.
    const std::string strangerToken = other.post("/user/tokenLogin")["data"]["downloadToken"];
    EXPECT_FALSE(grantedContent(*service, cloudId, strangerToken));
    EXPECT_FALSE(grantedContent(*service, cloudId, "made-up"));

    // A shared file's bytes go to another account only once it opened the share with its
    // password, and only while the share lasts.
    const std::string code = client->post("/cloudFile/shareCloudFile",
                                          {{"cloudFileIds", {file["fileId"]}},
                                           {"shareTime", 0},
                                           {"password", "pw12"},
                                           {"subTitle", ""},
                                           {"title", "w"},
                                           {"img", nullptr}})["data"]["url"];
    const auto open = [&](const std::string &password) {
        return other
            .post("/cloudFile/shareCloudFile/operation",
                  {{"operationType", 3}, {"data", code}, {"other", {{"password", password}}}})
            .value("code", 0);
    };
    struct Step {
        const char *what;
        std::function<void()> act;
        bool granted;
    };
    // The steps run in order and build on each other: the share stays the same, and what one step
    // opened is still open in the next. The last step shows that expiry ends a grant that the step
    // before it had given. The share was created with shareTime 0, which must not count as already
    // expired, or the fourth step could not succeed.
    const Step steps[] = {
        {"shared, not opened", [] {}, false},
        {"opened without the password", [&] { EXPECT_EQ(open(""), 2401); }, false},
        {"opened with a wrong password", [&] { EXPECT_EQ(open("nope"), 2401); }, false},
        {"opened with its password", [&] { EXPECT_EQ(open("pw12"), 200); }, true},
        {"the share expired",
         [&] {
             // Writes an end time one millisecond in the past straight into the stored row, so the
             // test need not wait for the share to run out. The values are bound in the order of
             // the question marks, the time first and the code second.
             service->withDb([&](QSqlDatabase &db) {
                 Sql(db, "UPDATE dev_shares SET share_time = ? WHERE code = ?").bind(nowMs() - 1).bind(code).exec();
             });
         },
         false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(grantedContent(*service, cloudId, strangerToken).has_value(), s.granted);
        EXPECT_TRUE(grantedContent(*service, cloudId, demoToken)) << "the owner always";
    }
}

TEST_F(DevServiceState, DemoVideosAndAudioAreTheMadeMediaServedWithRanges)
{
    const auto media = demoMedia("sample-clip.mp4");
    // The media are made by a script and may be absent on a machine. The test is then reported as
    // skipped, not failed, and it returns before a content server exists.
    if (!media || !demoMedia("tone.mp3"))
        GTEST_SKIP() << "no demo media: run scripts/make_demo_media";
    // The service is handed the content server before that server starts, while the photo test
    // below starts it first. Both orders have to work. The port is read further down, after the
    // start.
    ContentServer content(m_dir.path().toStdString() + "/content");
    service->setContentServer(&content);
    ASSERT_TRUE(content.start());
    const Json user = loginDemo();
    const Json videos = folder(byTitle(topLevel(), "视频")->at("fileId"));
    const Json video = *byTitle(videos, "sample-clip.mp4");
    EXPECT_EQ(video["length"], media->size);
    EXPECT_EQ(video["sha1"], media->hashes.sha1);
    const Json audio = *byTitle(folder(byTitle(topLevel(), "音乐")->at("fileId")), "tone.mp3");
    EXPECT_EQ(audio["length"], demoMedia("tone.mp3")->size);

    // Reads the whole media file as binary, to have the true bytes beside which the ranged replies
    // are compared.
    std::ifstream in(media->path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    httplib::Client http("127.0.0.1", content.port());
    const httplib::Headers auth{{"X-Morvex-Token", user["downloadToken"].get<std::string>()}};
    // A seek far into the file, then its first bytes.
    for (const auto &[from, to] : {std::pair<std::size_t, std::size_t>{bytes.size() / 2, bytes.size() / 2 + 99999},
                                   std::pair<std::size_t, std::size_t>{0, 1023}}) {
        httplib::Headers h = auth;
        // Both ends of an HTTP range are inclusive, so 0 to 1023 is 1024 bytes and the seek asks
        // for 100000. That is why the comparison below takes to - from + 1 bytes. Status 206 tells
        // a partial answer from the whole file, which would come with 200.
        h.emplace("Range", "bytes=" + std::to_string(from) + "-" + std::to_string(to));
        const auto res = http.Get("/content/" + video["fid"].get<std::string>(), h);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 206);
        EXPECT_TRUE(res->body == bytes.substr(from, to - from + 1)) << from;
    }
    // The service belongs to the fixture and outlives this local content server, so its pointer is
    // cleared before the server stops and is destroyed.
    service->setContentServer(nullptr);
    content.stop();
}

// The demo photos are real pictures: the files' thumbnails and the seeded album's covers are
// links the content server answers with a decodable image of the file's kind, and the engine gets
// the same bytes as the file's contents. The links follow the content server to a new address.
TEST_F(DevServiceState, DemoPhotosAreRealPicturesAtServedLinks)
{
    ContentServer content(m_dir.path().toStdString() + "/content");
    ASSERT_TRUE(content.start());
    service->setContentServer(&content);
    const Json user = loginDemo();
    const Json photos = folder(byTitle(topLevel(), "照片")->at("fileId"));

    // Answers the link with its status, content type and body.
    const auto fetch = [](const std::string &link, const httplib::Headers &headers = {}) {
        const std::regex parts(R"(http://127\.0\.0\.1:(\d+)(/.*))");
        std::smatch m;
        EXPECT_TRUE(std::regex_match(link, m, parts)) << link;
        if (m.empty())
            return std::tuple<int, std::string, std::string>{0, "", ""};
        httplib::Client http("127.0.0.1", std::stoi(m[1].str()));
        const auto res = http.Get(m[2].str(), headers);
        if (!res)
            return std::tuple<int, std::string, std::string>{0, "", ""};
        return std::tuple{res->status, res->get_header_value("Content-Type"), res->body};
    };
    struct Case {
        const char *title, *contentType, *format;
    };
    // The order matters later: links[0] is sunrise.jpg and links[1] is harbour.png. The seeded
    // album's covers are compared with the whole list in this order, and the new album's cover
    // with links[1].
    std::vector<std::string> links;
    for (const Case &c : {Case{"sunrise.jpg", "image/jpeg", "jpeg"}, Case{"harbour.png", "image/png", "png"}}) {
        SCOPED_TRACE(c.title);
        const auto photo = byTitle(photos, c.title);
        ASSERT_TRUE(photo);
        const std::string link = (*photo)["img"];
        ASSERT_EQ(link.rfind(content.baseUrl(), 0), 0u) << link << " is not on the content server";
        links.push_back(link);
        const auto [status, type, body] = fetch(link);
        ASSERT_EQ(status, 200);
        EXPECT_EQ(type, c.contentType);
        QByteArray bytes = QByteArray::fromStdString(body);
        // QBuffer reads from the array it is given and QImageReader from the buffer, so the three
        // are declared in this order and live to the end of the loop body.
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // The reader was given no format, so it works it out from the bytes. A PNG served under a
        // .jpg name would fail here even with the right content type.
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        const QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_GE(image.width(), 100);
        // The file is these bytes: its size, its hash, and what the engine downloads.
        EXPECT_EQ((*photo)["length"], std::int64_t(body.size()));
        EXPECT_EQ((*photo)["sha1"], hashesOf(body).sha1);
        // Fetches the same photo a second way: by its fid under content/, with the download token
        // in a header, where the picture link above needed none. Both ways must give identical
        // bytes.
        const auto [fileStatus, fileType, fileBody] =
            fetch(content.baseUrl() + "content/" + (*photo)["fid"].get<std::string>(),
                  {{"X-Morvex-Token", user["downloadToken"].get<std::string>()}});
        EXPECT_EQ(fileStatus, 200);
        EXPECT_TRUE(fileBody == body) << "the file's contents are the picture";
    }
    EXPECT_NE(std::get<2>(fetch(links[0])), std::get<2>(fetch(links[1]))) << "two different pictures";

    // The seeded album's covers, on the plaza and in "my albums".
    for (const char *path : {"/user/cloudFileAlbum/list", "/user/cloudFileAlbum/myList"}) {
        const auto album = byTitle(page(path, {{"page", 0}, {"size", 30}, {"type", 0}}), "风景");
        ASSERT_TRUE(album) << path;
        // An album's img is a string holding a JSON array of links, not one link, so it is parsed
        // before comparing. The comparison includes the order of the covers.
        EXPECT_EQ(Json::parse((*album)["img"].get<std::string>()), Json(links)) << path;
    }
    // An album made from a photo takes its picture as its cover.
    const std::int64_t harbour = byTitle(photos, "harbour.png")->at("fileId");
    ASSERT_EQ(client->post("/user/cloudFileAlbum/create", {{"title", "港口"}, {"fids", {harbour}}, {"description", ""}})
                  .value("code", 0),
              200);
    const auto made = byTitle(page("/user/cloudFileAlbum/myList", {{"page", 0}, {"size", 30}}), "港口");
    ASSERT_TRUE(made);
    EXPECT_EQ(Json::parse((*made)["img"].get<std::string>()), Json::array({links[1]}));

    // Other names are not served; a picture needs no token.
    EXPECT_EQ(std::get<0>(fetch(content.baseUrl() + "pictures/welcome.txt")), 404);
    // %2F is an encoded slash, so the name after pictures/ would lead up and out of it once
    // decoded. It must be answered like an unknown name, with 404.
    EXPECT_EQ(std::get<0>(fetch(content.baseUrl() + "pictures/..%2Fcontent")), 404);

    // Served from another address (as after a restart), the stored links move with it.
    service->setContentServer(nullptr);
    // The second server starts while the first is still running, so the two cannot share a port
    // and their addresses differ for certain. The first is stopped after that has been checked,
    // and from then on a link to the old address could no longer be fetched.
    ContentServer moved(m_dir.path().toStdString() + "/content2");
    ASSERT_TRUE(moved.start());
    ASSERT_NE(moved.baseUrl(), content.baseUrl());
    content.stop();
    service->setContentServer(&moved);
    // The photo is listed again without having been changed, so the new address in its link must
    // come from the service and not from a new record.
    const auto again = byTitle(folder(byTitle(topLevel(), "照片")->at("fileId")), "sunrise.jpg");
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["img"].get<std::string>().rfind(moved.baseUrl() + "pictures/", 0), 0u) << (*again)["img"];
    EXPECT_EQ(std::get<0>(fetch((*again)["img"])), 200);
    const auto album = byTitle(page("/user/cloudFileAlbum/list", {{"page", 0}, {"size", 30}, {"type", 1}}), "港口");
    ASSERT_TRUE(album);
    EXPECT_EQ(Json::parse((*album)["img"].get<std::string>())[0].get<std::string>().rfind(moved.baseUrl(), 0), 0u);
    service->setContentServer(nullptr);
    moved.stop();
}

TEST_F(DevServiceState, WrongOrMissingKeysAreRefusedWithAMessage)
{
    loginDemo();
    struct Case {
        const char *path;
        Json body;
    };
    // The rows cover a wrong type ("1" for 1, 5 for a name), a missing key, a value out of range
    // (page -1, searchType 42), a fraction where a whole number belongs (2.5), a slash in a title,
    // a folder that does not exist, and text that is not JSON. The folder titled "ok" is aimed at
    // folder 999999 so that the final check can show that nothing was created.
    const Case cases[] = {
        {"/user/login", {{"account", "demo"}, {"loginType", "1"}, {"password", "x"}, {"os", 3}}},
        {"/user/login", {{"account", 5}, {"loginType", 1}, {"password", "x"}}},
        {"/cloudFile/cloudFileFolder/getFolderCloudFileChild",
         {{"page", 0}, {"size", 30}, {"folderId", "x"}, {"condition", 0}}},
        {"/cloudFile/cloudFileFolder/getFolderCloudFileChild", {{"page", 0}, {"size", 30}, {"condition", 0}}},
        {"/cloudFile/cloudFileFolder/getFolderCloudFileChild",
         {{"page", -1}, {"size", 30}, {"folderId", 0}, {"condition", 0}}},
        {"/cloudFile/searchCloudFile", {{"page", 0}, {"size", 30}}},
        {"/cloudFile/searchCloudFile", {{"searchType", 42}}},
        {"/cloudFile/cloudFileOperate", {{"fileId", {"1"}}, {"sha1", ""}, {"data", ""}, {"condition", 1}}},
        {"/cloudFile/cloudFileOperate", {{"fileId", {1}}, {"sha1", ""}, {"data", ""}, {"condition", 2.5}}},
        {"/cloudFile/createCloudFile", {{"title", "a/b"}, {"fileType", 8}, {"parentFolder", ""}, {"folderId", 0}}},
        {"/cloudFile/createCloudFile", {{"title", "ok"}, {"fileType", 8}, {"parentFolder", ""}, {"folderId", 999999}}},
        {"/cloudFile/uploadCloudFile/uploadCloudFileRequest",
         {{"filename", "a.txt"}, {"filesize", -1}, {"folderId", 0}}},
        {"/cloudFile/shareCloudFile", {{"cloudFileIds", 1}, {"shareTime", 0}, {"password", ""}, {"title", "t"}}},
        {"/cloudFile/openLogOperation", {{"data", "not json"}, {"operation", 1}}},
        {"/cloudFile/openLogOperation", {{"data", "{\"title\":\"a\"}"}, {"operation", 1}}},
        {"/user/operation", {{"operationType", 0}, {"data", 7}, {"other", Json::object()}}},
        {"/user/familyDisk/operation", {{"operation", "0"}, {"data", nullptr}, {"other", nullptr}}},
        {"/user/message/read", {{"data", "abc"}}},
        {"/user/cloudFileAlbum/childs", {{"page", 0}, {"size", 30}, {"type", 0}, {"album_id", "1"}}},
        {"/home/notice/cancel", {{"code", 1}}},
    };
    for (const auto &c : cases) {
        const Json reply = client->post(c.path, c.body);
        EXPECT_NE(reply.value("code", 200), 200) << c.path << " " << c.body.dump();
        // The message must be present, be a string and have text in it. The test for a string
        // comes before get, which throws on another type.
        EXPECT_TRUE(reply.contains("msg") && reply["msg"].is_string() && !reply["msg"].get<std::string>().empty())
            << c.path << " " << reply.dump();
    }
    // A refused request changes nothing: the half-done operation is rolled back.
    EXPECT_EQ(byTitle(topLevel(), "ok"), std::nullopt);
}

TEST_F(DevServiceState, StateSurvivesARestartOnTheSameFolder)
{
    loginDemo();
    // Taken before the restart, since the service started next can no longer give the password. It
    // serves later to show that the old password still signs in after the restart and stops doing
    // so after the reset.
    const auto demoBefore = demoLogin(*service);
    ASSERT_EQ(client
                  ->post("/cloudFile/createCloudFile",
                         {{"title", "持久"}, {"fileType", 8}, {"parentFolder", ""}, {"folderId", 0}})
                  .value("code", 0),
              200);
    // Copies the token out, because startService destroys the client that holds it.
    const std::string token = client->token;

    startService();
    EXPECT_FALSE(demoLogin(*service).has_value()) << "the state keeps no demo password to print again";
    ApiClient again(*service);
    EXPECT_EQ(
        again
            .post("/user/login",
                  {{"account", demoBefore->account}, {"loginType", 1}, {"password", demoBefore->password}, {"os", 3}})
            .value("code", 0),
        200)
        << "the demo account is made once";
    client->token = token;
    EXPECT_EQ(client->post("/user/tokenLogin").value("code", 0), 200) << "sessions outlive the restart";
    EXPECT_NE(byTitle(topLevel(), "持久"), std::nullopt);
    // Counts titles where a lookup would stop at the first match, so demo data made a second time
    // would show as 2.
    int demoFolders = 0;
    for (const auto &e : topLevel())
        demoFolders += e["title"] == "照片";
    EXPECT_EQ(demoFolders, 1) << "the demo data is not made twice";

    // A newcomer who lost the first start's output asks for a new password: it is printed (kept
    // for this run), it signs in, and the old one no longer does.
    ASSERT_TRUE(resetDemoPassword(*service));
    const auto reset = demoLogin(*service);
    ASSERT_TRUE(reset.has_value());
    EXPECT_NE(reset->password, demoBefore->password);
    // Each attempt uses a new client, so no earlier token travels with it and the answer depends
    // on the password alone.
    auto signIn = [&](const std::string &password) {
        ApiClient c(*service);
        return c
            .post("/user/login",
                  {{"account", demoBefore->account}, {"loginType", 1}, {"password", password}, {"os", 3}})
            .value("code", 0);
    };
    EXPECT_EQ(signIn(reset->password), 200);
    EXPECT_NE(signIn(demoBefore->password), 200);
}

TEST_F(DevServiceState, FamilyInvitationIsAMessageThatJoinsTheDisk)
{
    loginDemo();
    ASSERT_EQ(client->post("/user/familyDisk/operation", {{"operation", 0}, {"data", nullptr}, {"other", nullptr}})
                  .value("code", 0),
              200);
    ApiClient member(*service);
    member.token = registerAccount("cousin");
    const Json invited = client->post("/user/familyDisk/operation",
                                      {{"operation", 2}, {"data", ""}, {"other", {{"account", "cousin"}}}});
    ASSERT_EQ(invited.value("code", 0), 200) << invited.dump();
    EXPECT_TRUE(invited["data"].is_string()) << "success carries a payload";

    // The reply is kept in a named variable because the loop below walks a reference into it.
    // Looping over the data of an unnamed reply would leave that reference dangling.
    const Json messages = member.post("/user/message");
    std::optional<Json> invitation;
    // Plain messages have taskType 0; one that asks for an answer has another value. A new account
    // may hold other messages too, so the invitation is picked out by this.
    for (const auto &m : messages["data"])
        if (m["taskType"] != 0)
            invitation = m;
    ASSERT_NE(invitation, std::nullopt);
    // The message's number is sent as text in data, and the answer goes in other.resultOk.
    // Accepting is what makes the account a member; the invitation alone does not.
    ASSERT_EQ(member
                  .post("/user/message/action",
                        {{"data", std::to_string((*invitation)["messageId"].get<std::int64_t>())},
                         {"other", {{"resultOk", true}}}})
                  .value("code", 0),
              200);

    const Json disk = member.post("/user/familyDisk/myFamilyDisk");
    ASSERT_EQ(disk.value("code", 0), 200);
    ASSERT_TRUE(disk["data"].is_object()) << disk.dump();
    // The list has the creator first and the new member second, and the checks rely on that order.
    // The roles run from 0 for reading only to 2 for the administrator.
    ASSERT_EQ(disk["data"]["members"].size(), 2u);
    EXPECT_EQ(disk["data"]["members"][0]["role"], 2) << "the creator is the admin";
    EXPECT_EQ(disk["data"]["members"][1]["role"], 0) << "a new member reads only";

    // The disk is a level-5 folder at the member's top level; reading only, they cannot add to it.
    const Json top =
        member.post("/cloudFile/searchCloudFile", {{"searchType", 2}, {"page", 0}, {"size", 30}, {"condition", 0}});
    std::optional<Json> root;
    for (const auto &e : top["pagination"]["data"])
        if (e["level"] == 5)
            root = e;
    ASSERT_NE(root, std::nullopt);
    EXPECT_EQ((*root)["role"], 0);
    // The disk shows in the member's own top level, yet creating inside it is refused, because the
    // role in the disk decides and not the place where the folder is listed.
    EXPECT_EQ(member
                  .post("/cloudFile/createCloudFile",
                        {{"title", "mine"}, {"fileType", 8}, {"parentFolder", ""}, {"folderId", (*root)["fileId"]}})
                  .value("code", 0),
              403);
    // A member without admin rights cannot manage the disk; a failure carries no payload.
    const Json rename =
        member.post("/user/familyDisk/operation", {{"operation", 3}, {"data", "x"}, {"other", nullptr}});
    EXPECT_EQ(rename.value("code", 0), 403);
    // A refusal must have null as its data, while the successful invitation above had a string.
    // The reply's data thus tells the two apart as well as the code does.
    EXPECT_TRUE(rename["data"].is_null());
}

TEST_F(DevServiceState, TheStateFileIsPrivateAndHoldsNoTokenOrPasswordInTheClear)
{
    const std::string file = m_dir.path().toStdString() + "/devservice.sqlite";
    // Read before the restart below, for after it the service no longer has the password to give.
    const std::string password = demoLogin(*service)->password;
    const Json user = loginDemo();
    const std::string token = user["token"], downloadToken = user["downloadToken"];
    ASSERT_FALSE(token.empty());
    ASSERT_FALSE(downloadToken.empty());
    EXPECT_EQ(service->userForToken(token), service->userForDownloadToken(downloadToken)) << "looked up by hash";
    // The two tokens are not interchangeable: a download token must not open a session.
    EXPECT_FALSE(service->userForToken(downloadToken).has_value());

    // A file left readable by others, with secrets in the clear (as older versions made it), is
    // made private again and loses them.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const std::string legacy[] = {"legacy-session-token-0001", "legacy-download-token-0002", "legacy-demo-pass-03"};
    // Puts clear values in three places: a table of sessions, the download token of all users (the
    // update has no condition) and a demo_password entry. The next start has to remove them from
    // the file.
    service->withDb([&](QSqlDatabase &db) {
        Sql(db, "CREATE TABLE sessions (token TEXT PRIMARY KEY, user_id INTEGER NOT NULL)").exec();
        Sql(db, "INSERT INTO sessions (token, user_id) VALUES (?, 1)").bind(legacy[0]).exec();
        Sql(db, "UPDATE dev_users SET download_token = ?").bind(legacy[1]).exec();
        Sql(db, "INSERT INTO dev_meta (key, value) VALUES ('demo_password', ?)").bind(legacy[2]).exec();
    });
    startService();
    struct stat st {
    };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps the nine permission bits and drops the file type. 0600 lets the owner read
    // and write and gives nobody else access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string bytes;
    // SQLite may keep copies of pages in a journal or write-ahead log beside the database, so
    // these are searched as well. A side file that does not exist adds no bytes.
    for (const char *suffix : {"", "-journal", "-wal"}) {
        std::ifstream in(file + suffix, std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 0u);
    // Searches the raw bytes and not the tables, because SQLite can leave the content of deleted
    // or changed rows in the file until the space is reused. Deleting the rows would not by itself
    // be enough to pass.
    for (const auto &secret : {token, downloadToken, password, legacy[0], legacy[1], legacy[2]})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    // The restart removed clear secrets but must keep the session itself: the token still signs
    // in, although the file no longer contains it.
    client->token = token;
    EXPECT_EQ(client->post("/user/tokenLogin").value("code", 0), 200);
}

TEST_F(DevServiceState, TheRequestLogIsBoundedAndLargeBodiesAreRefusedUnread)
{
    httplib::Client raw("127.0.0.1", service->port());
    // Ten more than the log holds, so the first ten must have been dropped. The log's size stops
    // at the limit while requestCount goes on to the full total. The first request had n = 0, so
    // the newest entry has total - 1.
    const std::size_t total = DevService::kLogRequests + 10;
    for (std::size_t i = 0; i < total; ++i)
        ASSERT_TRUE(raw.Post("/_dev/echo", "{\"n\":" + std::to_string(i) + "}", "application/json"));
    EXPECT_EQ(service->requests().size(), DevService::kLogRequests) << "only the latest are kept";
    EXPECT_EQ(service->requestCount(), total);
    EXPECT_EQ(service->requests().back().json()["n"], total - 1);

    for (const std::size_t bytes : {std::size_t(100), std::size_t(64 * 1024)}) {
        SCOPED_TRACE(bytes);
        service->clearLog();
        // The text around the padding is ten characters, eight before and two after, so
        // subtracting 10 makes the body exactly the wanted size: 90 letters for 100 bytes.
        const std::string body = "{\"pad\":\"" + std::string(bytes - 10, 'x') + "\"}";
        const auto res = raw.Post("/_dev/echo", body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        ASSERT_EQ(service->requests().size(), 1u);
        // The request itself is accepted in full with status 200; the limit applies to the copy
        // kept in the log. A body within the limit is kept whole.
        EXPECT_EQ(service->requests()[0].body.size(), std::min(bytes, DevService::kLogBodyBytes));
    }

    // Refused from the head alone: nothing of the body is read, and the connection ends.
    struct Case {
        const char *what;
        std::string header;
        std::string status;
    };
    // HTTP has a status for each case: 413 for a body that is too large, here one byte over the
    // limit, and 411 when no length is given, as with a chunked body.
    const Case cases[] = {
        {"too large", "Content-Length: " + std::to_string(DevService::kMaxBodyBytes + 1), "413"},
        {"no length", "Transfer-Encoding: chunked", "411"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        service->clearLog();
        // A plain socket lets the test send a head with no body after it, which an HTTP client
        // would not do. A server that waited for the announced body would have nothing to read and
        // could not answer.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(std::uint16_t(service->port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        const std::string head =
            "POST /_dev/echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + c.header + "\r\n\r\n";
        // Without MSG_NOSIGNAL, writing to a connection the server has already closed would raise
        // SIGPIPE and end the whole test program. With it, send reports an error and the assertion
        // fails normally.
        ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
        std::string reply;
        char buf[4096];
        // One recv may return just part of the reply, so the pieces are joined until it returns 0
        // or an error. The loop also proves that the connection ends: a server that kept it open
        // would hold the test here.
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) // ends when the server closes
            reply.append(buf, std::size_t(n));
        ::close(fd);
        EXPECT_EQ(reply.rfind("HTTP/1.1 " + c.status, 0), 0u) << reply;
        // The log was cleared at the top of the loop, so being empty here means the refused
        // request left no entry.
        EXPECT_TRUE(service->requests().empty());
    }
}

// The family page draws its administrator look from a nickname; the service is what guards. A
// member who is not the administrator, reading or writing, is refused every administrator
// operation and every deletion of a family cloud task, and the disk stays as it was.
TEST_F(DevServiceState, FamilyAdministratorOperationsAreRefusedToOtherMembers)
{
    loginDemo();
    ASSERT_EQ(client->post("/user/familyDisk/operation", {{"operation", 0}, {"data", nullptr}, {"other", nullptr}})
                  .value("code", 0),
              200);
    ApiClient member(*service);
    member.token = registerAccount("nephew");
    // Invited by the identifier the account page shows.
    const std::string uid = member.post("/user/tokenLogin")["data"]["uid"];
    ASSERT_FALSE(uid.empty());
    const Json invited =
        client->post("/user/familyDisk/operation", {{"operation", 2}, {"data", ""}, {"other", {{"account", uid}}}});
    ASSERT_EQ(invited.value("code", 0), 200) << invited.dump();
    std::optional<Json> invitation;
    const Json messages = member.post("/user/message");
    for (const auto &m : messages["data"])
        if (m["taskType"] != 0)
            invitation = m;
    ASSERT_NE(invitation, std::nullopt) << messages.dump();
    ASSERT_EQ(member
                  .post("/user/message/action",
                        {{"data", std::to_string((*invitation)["messageId"].get<std::int64_t>())},
                         {"other", {{"resultOk", true}}}})
                  .value("code", 0),
              200);
    // Kept as the picture from before the attempts, so that the name can be compared afterwards.
    // The creator is the first member and the invited account the second.
    const Json disk = client->post("/user/familyDisk/myFamilyDisk")["data"];
    const std::int64_t adminId = disk["members"][0]["memberId"], memberId = disk["members"][1]["memberId"];

    // A family cloud task, added by the administrator into the disk's top folder.
    std::int64_t root = 0;
    const Json top =
        page("/cloudFile/searchCloudFile", {{"searchType", 2}, {"page", 0}, {"size", 30}, {"condition", 0}});
    for (const auto &e : top)
        if (e["level"] == 5)
            root = e["fileId"];
    ASSERT_NE(root, 0);
    const Json info = client->post(
        "/cloudFile/cloudDownload/getFileInfo",
        {{"url", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Talk"}, {"folderId", root}});
    const Json listing = Json::parse(info["data"].get<std::string>());
    ASSERT_EQ(client
                  ->post("/cloudFile/cloudDownload",
                         {{"indexs", {0}}, {"folderId", root}, {"parentPath", ""}, {"hash", listing["body"]["hash"]}})
                  .value("code", 0),
              200);
    // Operation 9 lists the disk's cloud tasks. It must show exactly the one just added, whose fid
    // and uploadId the member then tries to delete by.
    const Json tasks =
        client->post("/user/familyDisk/operation", {{"operation", 9}, {"other", {{"page", 0}, {"size", 30}}}});
    ASSERT_EQ(tasks["pagination"]["data"].size(), 1u) << tasks.dump();
    const Json task = tasks["pagination"]["data"][0];

    // The rows that delete the task go through the general cloud endpoints and not the family one,
    // so the guard has to hold there too. Identifiers in data are sent as text, as the service
    // expects them in the administrator's own calls.
    struct Case {
        const char *what;
        const char *path;
        Json body;
    } const cases[] = {
        {"delete the disk", "/user/familyDisk/operation", {{"operation", 1}, {"data", nullptr}, {"other", nullptr}}},
        {"invite", "/user/familyDisk/operation", {{"operation", 2}, {"data", ""}, {"other", {{"account", "demo"}}}}},
        {"rename", "/user/familyDisk/operation", {{"operation", 3}, {"data", "mine"}, {"other", nullptr}}},
        {"reset the icon", "/user/familyDisk/operation", {{"operation", 4}, {"data", nullptr}, {"other", nullptr}}},
        {"remove the admin",
         "/user/familyDisk/operation",
         {{"operation", 5}, {"data", std::to_string(adminId)}, {"other", nullptr}}},
        {"remove oneself",
         "/user/familyDisk/operation",
         {{"operation", 5}, {"data", std::to_string(memberId)}, {"other", nullptr}}},
        {"own role",
         "/user/familyDisk/operation",
         {{"operation", 6}, {"data", "1"}, {"other", {{"memberId", memberId}}}}},
        {"delete the task",
         "/cloudFile/cloudDownload/operation",
         {{"operation", 1}, {"fids", {task["fid"]}}, {"other", Json::object()}, {"fileIds", Json::array()}}},
        {"delete the task record",
         "/cloudFile/cloudFileOperate",
         {{"condition", 9},
          {"uploadIds", {std::to_string(task["uploadId"].get<std::int64_t>())}},
          {"other", {{"isDeleteCloudFile", true}}},
          {"fileIds", Json::array()}}},
    };
    // Goes through both roles a plain member can have, 0 for reading and 1 for writing. The
    // administrator sets the role with operation 6, the same one the member is refused in the
    // table. Nothing may succeed in the first round, or the second would start from a changed
    // disk.
    for (const int role : {0, 1}) {
        ASSERT_EQ(client
                      ->post("/user/familyDisk/operation",
                             {{"operation", 6}, {"data", std::to_string(role)}, {"other", {{"memberId", memberId}}}})
                      .value("code", 0),
                  200);
        for (const auto &c : cases) {
            const Json reply = member.post(c.path, c.body);
            EXPECT_NE(reply.value("code", 200), 200) << "role " << role << ": " << c.what << " " << reply.dump();
            EXPECT_TRUE(reply["data"].is_null()) << c.what;
        }
    }
    const Json after = client->post("/user/familyDisk/myFamilyDisk")["data"];
    EXPECT_EQ(after["name"], disk["name"]);
    EXPECT_EQ(after["members"].size(), 2u);
    // This 1 was set by the administrator for the second round; it does not come from the member's
    // refused attempt to change the role.
    EXPECT_EQ(after["members"][1]["role"], 1);
    EXPECT_EQ(client
                  ->post("/user/familyDisk/operation",
                         {{"operation", 9}, {"other", {{"page", 0}, {"size", 30}}}})["pagination"]["data"]
                  .size(),
              1u)
        << "the task is still there";
}

TEST_F(DevServiceState, AlbumsSortByLikesOrDateAndSaveIntoOneTransferFolder)
{
    loginDemo();
    const Json top = topLevel();
    const std::optional<Json> welcome = byTitle(top, "welcome.txt");
    ASSERT_NE(welcome, std::nullopt);
    const std::int64_t fileId = (*welcome)["fileId"];
    for (const char *title : {"older", "newer"}) {
        const Json made =
            client->post("/user/cloudFileAlbum/create", {{"title", title}, {"fids", {fileId}}, {"description", "d"}});
        ASSERT_EQ(made.value("code", 0), 200) << made.dump();
    }
    // Lists the albums in the service's order and keeps just the two made here, so that other
    // albums, such as the seeded one, do not disturb the comparison.
    const auto titles = [&](int type) {
        std::vector<std::string> out;
        for (const auto &a : page("/user/cloudFileAlbum/list", {{"page", 0}, {"size", 30}, {"type", type}}))
            if (a["title"] == "older" || a["title"] == "newer")
                out.push_back(a["title"]);
        return out;
    };
    std::int64_t olderId = 0;
    for (const auto &a : page("/user/cloudFileAlbum/list", {{"page", 0}, {"size", 30}, {"type", 1}}))
        if (a["title"] == "older")
            olderId = a["id"];
    ASSERT_NE(olderId, 0);
    // The like goes to the album made first, so that the two sort orders differ: by likes "older"
    // leads, by date "newer" does. Liking the newer one would give the same order both times.
    ASSERT_EQ(client->post("/user/cloudFileAlbum/recommend", {{"album_id", olderId}}).value("code", 0), 200);
    EXPECT_EQ(titles(0), (std::vector<std::string>{"older", "newer"})) << "0: most liked first";
    EXPECT_EQ(titles(1), (std::vector<std::string>{"newer", "older"})) << "1: latest first";

    // Saved albums land in one top-level "我的转存", made at the first save.
    ApiClient friendClient(*service);
    friendClient.token = registerAccount("friend");
    // Saves the same album twice. The second save must reuse the transfer folder yet still add its
    // own entry, so the checks below expect one folder holding two entries.
    for (int i = 0; i < 2; ++i) {
        const Json saved = friendClient.post("/user/cloudFileAlbum/save", {{"album_id", olderId}});
        ASSERT_EQ(saved.value("code", 0), 200) << saved.dump();
    }
    const Json friendTop = friendClient.post("/cloudFile/searchCloudFile",
                                             {{"searchType", 2}, {"page", 0}, {"size", 30}, {"condition", 0}});
    int transfers = 0;
    std::int64_t transferId = 0;
    for (const auto &e : friendTop["pagination"]["data"])
        if (e["title"] == "我的转存") {
            ++transfers;
            transferId = e["fileId"];
        }
    EXPECT_EQ(transfers, 1);
    const Json inside = friendClient.post("/cloudFile/cloudFileFolder/getFolderCloudFileChild",
                                          {{"page", 0}, {"size", 30}, {"folderId", transferId}, {"condition", 0}});
    EXPECT_EQ(inside["pagination"]["data"].size(), 2u) << inside.dump();
}

TEST_F(DevServiceState, AFolderInsideAnOpenedShareListsThroughTheAlbumFolderCall)
{
    loginDemo();
    const Json made = client->post("/cloudFile/createCloudFile",
                                   {{"fileType", 8}, {"folderId", 0}, {"parentFolder", ""}, {"title", "shared-dir"}});
    ASSERT_EQ(made.value("code", 0), 200) << made.dump();
    const std::int64_t folderId = made["data"]["fileId"];
    const Json created = client->post("/cloudFile/shareCloudFile",
                                      {{"cloudFileIds", {folderId}},
                                       {"shareTime", 1707726953897LL},
                                       {"password", ""},
                                       {"subTitle", ""},
                                       {"title", "shared-dir"},
                                       {"img", nullptr}});
    ASSERT_EQ(created.value("code", 0), 200) << created.dump();
    const std::string code = created["data"]["url"];
    ApiClient friendClient(*service);
    friendClient.token = registerAccount("friend");
    // This call names the folder folder_id, not folderId as the file calls do. The same body is
    // sent before and after opening the share, so nothing but the opening can explain the
    // different answers.
    const Json body{{"page", 0}, {"size", 30}, {"folder_id", folderId}};
    EXPECT_NE(friendClient.post("/user/cloudFileAlbum/childInChild", body).value("code", 0), 200) << "not opened yet";
    // The share has an empty password, but it still has to be opened once by this account.
    // Existing without a password does not by itself let others list the folder.
    ASSERT_EQ(friendClient
                  .post("/cloudFile/shareCloudFile/operation",
                        {{"operationType", 3}, {"data", code}, {"other", {{"password", ""}}}})
                  .value("code", 0),
              200);
    EXPECT_EQ(friendClient.post("/user/cloudFileAlbum/childInChild", body).value("code", 0), 200);
}

} // namespace
} // namespace qv::dev::test
