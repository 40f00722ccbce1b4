// What every operation of the API services puts on the wire, against devservice's request log:
// method and path, the caller's keys in the caller's order followed by "other", "sign" and "ext",
// a signature devservice accepts (and its text where nulls, lists and nested maps are involved),
// the two GET operations with their values in the query only, and the envelope each reply is
// read into.
#include "services_support.h"
#include "value_override.h"

#include "dev_signature.h"
#include "services/cloud_disk_service.h"
#include "services/public_service.h"
#include "services/search_service.h"
#include "services/user_service.h"
#include "utils/device_info_utils.h"
#include "utils/package_info_utils.h"

#include <QUrl>

#include <functional>

using namespace qv;
using namespace qv::test;

namespace {

using Call = std::function<QCoro::Task<std::string>(AppHttp *, Json)>;

template <class S, class Env>
QCoro::Task<std::string> invoke(QCoro::Task<Env> (S::*fn)(Json) const, AppHttp *client, Json body)
{
    const Env env = co_await (S(client).*fn)(std::move(body));
    co_return envelopeLabel(env);
}

template <class S, class Env> Call op(QCoro::Task<Env> (S::*fn)(Json) const)
{
    return [fn](AppHttp *client, Json body) { return invoke(fn, client, std::move(body)); };
}

QCoro::Task<std::string> uploadSuccess(AppHttp *client, Json fields)
{
    UploadSuccessParameter p;
    p.sha1 = QString::fromStdString(fields["sha1"].get<std::string>());
    p.psha1 = QString::fromStdString(fields["psha1"].get<std::string>());
    p.cloudFileId = QString::fromStdString(fields["cloudFileId"].get<std::string>());
    p.uploadId = fields["uploadId"].get<qint64>();
    const auto env = co_await CloudDiskService(client).uploadCloudFileSuccess(p);
    co_return envelopeLabel(env);
}

struct WireCase {
    const char *name;
    Call call;
    Json body; // as the calling view model builds it
    const char *path; // as requested
    const char *envelope;
    const char *signText = nullptr; // checked where the rendering has special cases
};

// The keys on the wire: the caller's keys without "other" and "sign", then "other", "sign" when
// anything is signed, and "ext".
std::vector<std::string> wireKeys(const Json &body)
{
    if (body.empty())
        return {"ext"};
    std::vector<std::string> keys;
    for (const auto &[k, v] : body.items())
        if (k != "other" && k != "sign")
            keys.push_back(k);
    const bool signs = !keys.empty();
    keys.push_back("other");
    if (signs)
        keys.push_back("sign");
    keys.push_back("ext");
    return keys;
}

const Json kPackage =
    Json{{"appName", "Quorvane"}, {"buildNumber", "7"}, {"packageName", "org.quorvane"}, {"version", "1.0.7"}};

std::vector<WireCase> wireCases()
{
    using U = UserService;
    using C = CloudDiskService;
    using P = PublicService;
    const Json openLog = Json{{"openLogId", 0},   {"title", "v.mp4"}, {"createTime", 1}, {"position", 95},
                              {"length", 600000}, {"fileId", 7},      {"fileType", 1},   {"ovid", 8},
                              {"img", ""},        {"userUid", "u"},   {"updateTime", 0}};
    return {
        // ---- user: account
        {"login",
         op(&U::login),
         {{"account", "a@b.cn"}, {"loginType", 0}, {"password", "pw"}, {"os", 3}},
         "/user/login",
         "BaseResp<User>",
         "accounta@b.cn&loginType0&passwordpw&os3"},
        {"register by e-mail",
         op(&U::register_),
         {{"account", "a@b.cn"},
          {"registerType", 0},
          {"invitationCode", "inv"},
          {"os", 3},
          {"password", "pw"},
          {"verifyCode", "123456"}},
         "/user/register",
         "BaseResp<User>"},
        {"register by account name",
         op(&U::register_),
         {{"account", "name"}, {"registerType", 1}, {"invitationCode", ""}, {"userToken", "ut"}, {"password", "pw"}},
         "/user/register",
         "BaseResp<User>"},
        {"token log-in", op(&U::tokenLogin), Json::object(), "/user/tokenLogin", "BaseResp<User>"},
        {"forgotten password",
         op(&U::forgetPassword),
         {{"data", "newpw"}, {"other", {{"verifyCode", "1"}, {"findType", 0}, {"email", "a@b.cn"}}}},
         "/user/forgetPassword",
         "BaseResp<untyped>",
         "datanewpw"},
        {"bind e-mail",
         op(&U::binding),
         {{"data", "a@b.cn"}, {"type", 0}, {"verifyCode", "1"}},
         "/user/binding",
         "BaseResp<text>"},
        {"delete account", op(&U::claerUserInfo), {{"email", "a@b.cn"}}, "/user/clearUserInfo", "BaseResp<text>"},
        {"account status refresh",
         op(&U::operation),
         {{"operationType", 6}, {"data", ""}, {"other", Json::object()}},
         "/user/operation",
         "BaseResp<untyped>",
         "operationType6&data"},
        {"user configuration", op(&U::appUserConfig), {{"os", 3}}, "/user/appUserConfig", "BaseResp<AppUserConfig>"},
        {"activity page",
         op(&U::fetchActivityData),
         {{"url", "http://x/a"}},
         "/user/activity/content",
         "BaseResp<text>"},
        {"report",
         op(&U::jubao),
         {{"because", "spam"}, {"link", "magnet:?x"}},
         "/user/fileBlackList",
         "BaseResp<text>"},
        // ---- user: feedback and messages
        {"feedback",
         op(&U::feedback),
         {{"title", ""}, {"message", "hello"}},
         "/user/feedback",
         "BaseResp<text>",
         "title&messagehello"},
        {"feedback list",
         op(&U::getAllFeedback),
         {{"operation", 1}, {"other", {{"page", "0"}, {"size", "100"}}}},
         "/user/feedback/operation",
         "BaseRespPage<Feedback>",
         "operation1"},
        {"feedback replies",
         op(&U::getAllFeedback),
         {{"operation", 2}, {"feedbackId", 5}},
         "/user/feedback/operation",
         "BaseRespPage<Feedback>"},
        {"messages", op(&U::message), Json::object(), "/user/message", "BaseRespList<Message>"},
        {"answer a message",
         op(&U::messageAction),
         {{"data", "12"}, {"other", {{"resultOk", true}}}},
         "/user/message/action",
         "BaseResp<text>",
         "data12"},
        {"delete a message", op(&U::messageDelete), {{"data", "12"}}, "/user/message/delete", "BaseResp<text>"},
        {"read a message", op(&U::messageRead), {{"data", "12"}}, "/user/message/read", "BaseResp<text>"},
        {"clear messages", op(&U::clearAll), Json::object(), "/user/message/clearAll", "BaseResp<text>"},
        // ---- user: family disk
        {"family disk", op(&U::myFamilyDisk), Json::object(), "/user/familyDisk/myFamilyDisk",
         "BaseResp<FamilyDiskData>"},
        {"family disk rename",
         op(&U::familyDiskOperation),
         {{"operation", 3}, {"data", "ours"}, {"other", nullptr}},
         "/user/familyDisk/operation",
         "BaseResp<text>",
         "operation3&dataours"},
        {"family disk without data",
         op(&U::familyDiskOperation),
         {{"operation", 8}, {"data", nullptr}, {"other", nullptr}},
         "/user/familyDisk/operation",
         "BaseResp<text>",
         "operation8&datanull"},
        {"family disk invitation",
         op(&U::familyDiskOperation),
         {{"operation", 2}, {"data", ""}, {"other", {{"account", "friend"}}}},
         "/user/familyDisk/operation",
         "BaseResp<text>",
         "operation2&data"},
        {"family disk tasks",
         op(&U::familyDiskAllCloudDownloadTask),
         {{"operation", 9}, {"other", {{"page", 0}, {"size", 30}}}},
         "/user/familyDisk/operation",
         "BaseRespPage<CloudFileData>",
         "operation9"},
        // ---- user: albums
        {"album plaza",
         op(&U::albumList),
         {{"page", 0}, {"size", 30}, {"type", 1}},
         "/user/cloudFileAlbum/list",
         "BaseRespPage<AlbumData>"},
        {"my albums",
         op(&U::albumMyList),
         {{"page", 1}, {"size", 30}},
         "/user/cloudFileAlbum/myList",
         "BaseRespPage<AlbumData>"},
        {"album contents",
         op(&U::albumChids),
         {{"page", 0}, {"size", 30}, {"type", 0}, {"album_id", 4}},
         "/user/cloudFileAlbum/childs",
         "BaseRespPage<CloudFileData>"},
        {"album folder contents",
         op(&U::childInchids),
         {{"page", 0}, {"size", 30}, {"folder_id", 9}},
         "/user/cloudFileAlbum/childInChild",
         "BaseRespPage<CloudFileData>"},
        {"create album",
         op(&U::albumCreate),
         {{"title", "t"}, {"fids", {1, 2}}, {"description", "d"}},
         "/user/cloudFileAlbum/create",
         "BaseResp<text>",
         "titlet&fids[1, 2]&descriptiond"},
        {"save album", op(&U::albumSave), {{"album_id", 4}}, "/user/cloudFileAlbum/save", "BaseResp<text>"},
        {"like album", op(&U::albumRecommend), {{"album_id", 4}}, "/user/cloudFileAlbum/recommend", "BaseResp<text>"},
        {"delete album", op(&U::albumDelete), {{"album_id", 4}}, "/user/cloudFileAlbum/delete", "BaseResp<text>"},

        // ---- cloud disk: folders and searches
        {"folder children",
         op(&C::getFolderCloudFileChild),
         {{"page", 0}, {"size", 30}, {"folderId", 3}, {"condition", 1}},
         "/cloudFile/cloudFileFolder/getFolderCloudFileChild",
         "BaseRespPage<CloudFileData>"},
        {"user root folders",
         op(&C::searchCloudFile),
         {{"searchType", 6}},
         "/cloudFile/searchCloudFile",
         "BaseRespPage<CloudFileData>",
         "searchType6"},
        {"main folders",
         op(&C::searchCloudFile),
         {{"searchType", 2}, {"page", 0}, {"size", 30}, {"condition", 0}},
         "/cloudFile/searchCloudFile",
         "BaseRespPage<CloudFileData>"},
        {"search by kind",
         op(&C::searchCloudFile),
         {{"fileType", 1}, {"page", 0}, {"size", 30}, {"condition", 0}, {"searchType", 0}, {"other", Json::object()}},
         "/cloudFile/searchCloudFile",
         "BaseRespPage<CloudFileData>",
         "fileType1&page0&size30&condition0&searchType0"},
        {"server task list",
         op(&C::searchCloudFile),
         {{"page", 0}, {"size", 30}, {"condition", 0}, {"searchType", 8}},
         "/cloudFile/searchCloudFile",
         "BaseRespPage<CloudFileData>"},
        {"starred",
         op(&C::searchCloudFile),
         {{"searchType", 3}, {"page", 0}, {"size", 30}, {"condition", 0}},
         "/cloudFile/searchCloudFile",
         "BaseRespPage<CloudFileData>"},
        {"recycle bin",
         op(&C::searchCloudFile),
         {{"page", 0}, {"size", 30}, {"condition", 2}, {"searchType", 1}},
         "/cloudFile/searchCloudFile",
         "BaseRespPage<CloudFileData>"},
        {"search in folder",
         op(&C::searchCloudFile),
         {{"page", 0}, {"size", 30}, {"other", {{"folderId", 3}, {"title", "abc"}}}, {"searchType", 9}},
         "/cloudFile/searchCloudFile",
         "BaseRespPage<CloudFileData>",
         "page0&size30&searchType9"},
        {"videos beside a video",
         op(&C::searchCloudFile),
         {{"page", 0}, {"size", 30}, {"other", {{"fileId", 7}, {"isCloudDownload", false}}}, {"searchType", 7}},
         "/cloudFile/searchCloudFile",
         "BaseRespPage<CloudFileData>",
         "page0&size30&searchType7"},
        // ---- cloud disk: files, downloads, uploads
        {"create folder",
         op(&C::createCloudFile),
         {{"title", "new"}, {"fileType", 8}, {"parentFolder", ""}, {"folderId", 3}},
         "/cloudFile/createCloudFile",
         "BaseResp<CloudFileData>",
         "titlenew&fileType8&parentFolder&folderId3"},
        {"file operation from the disk",
         op(&C::cloudFileOperate),
         {{"fileId", {3, 5}}, {"sha1", "s"}, {"data", "x"}, {"condition", 3}, {"other", Json::object()}},
         "/cloudFile/cloudFileOperate",
         "BaseResp<text>",
         "fileId[3, 5]&sha1s&datax&condition3"},
        {"file operation from a folder",
         op(&C::cloudFileOperate),
         {{"sha1", ""}, {"fileId", Json::array({4})}, {"data", ""}, {"other", {{"folderId", 1}}}, {"condition", 0}},
         "/cloudFile/cloudFileOperate",
         "BaseResp<text>",
         "sha1&fileId[4]&data&condition0"},
        {"file operation from the recycle bin",
         op(&C::cloudFileOperate),
         {{"fileId", Json::array({4})}, {"sha1", ""}, {"data", ""}, {"condition", 6}},
         "/cloudFile/cloudFileOperate",
         "BaseResp<text>"},
        {"delete upload records",
         op(&C::cloudFileOperate),
         {{"uploadIds", {"u1", "u2"}}, {"sha1", ""}, {"data", ""}, {"condition", 9}, {"other", Json::object()}},
         "/cloudFile/cloudFileOperate",
         "BaseResp<text>",
         "uploadIds[u1, u2]&sha1&data&condition9"},
        {"download grant",
         op(&C::downloadCloudFile),
         {{"fileId", 7}, {"isUploadFile", false}, {"isCloudDownloadFile", false}},
         "/cloudFile/downloadCloudFile",
         "BaseResp<DownloadMustParameter>",
         "fileId7&isUploadFilefalse&isCloudDownloadFilefalse"},
        {"download grant of an upload",
         op(&C::downloadCloudFile),
         {{"uploadId", 11}, {"isUploadFile", true}, {"isCloudDownloadFile", false}},
         "/cloudFile/downloadCloudFile",
         "BaseResp<DownloadMustParameter>"},
        {"cloud file id",
         op(&C::downloadCloudFile),
         {{"fileId", 7}, {"other", Json::object()}},
         "/cloudFile/downloadCloudFile",
         "BaseResp<DownloadMustParameter>"},
        {"register an upload",
         op(&C::uploadCloudFileRequest),
         {{"filename", "a.mp4"}, {"filesize", 10}, {"folderId", 3}, {"parentFolder", nullptr}},
         "/cloudFile/uploadCloudFile/uploadCloudFileRequest",
         "BaseResp<integer>",
         "filenamea.mp4&filesize10&folderId3&parentFoldernull"},
        {"report an upload",
         uploadSuccess,
         {{"sha1", "S"}, {"psha1", "P"}, {"cloudFileId", "F"}, {"uploadId", 17}},
         "/cloudFile/uploadCloudFile/uploadCloudFileSuccess",
         "BaseResp<text>",
         "sha1S&psha1P&cloudFileIdF&uploadId17"},
        // ---- cloud disk: cloud download tasks
        {"link information",
         op(&C::getCloudDownloadInfo),
         {{"url", "magnet:?xt=1"}, {"folderId", 3}},
         "/cloudFile/cloudDownload/getFileInfo",
         "BaseResp<text>"},
        {"cloud download",
         op(&C::cloudDownload),
         {{"indexs", {0, 2}}, {"folderId", 3}, {"parentPath", "/d"}, {"hash", "h"}},
         "/cloudFile/cloudDownload",
         "BaseResp<text>",
         "indexs[0, 2]&folderId3&parentPath/d&hashh"},
        {"task delete",
         op(&C::cloudDownloadFileOperation),
         {{"operation", 1}, {"fids", {"a", "b"}}, {"other", {{"isDeleteCloudFile", true}}}, {"fileIds", Json::array()}},
         "/cloudFile/cloudDownload/operation",
         "BaseResp<text>",
         "operation1&fids[a, b]&fileIds[]"},
        {"family task refresh",
         op(&C::cloudDownloadFileOperation),
         {{"operation", 0}, {"fids", Json::array({"a"})}, {"other", Json::object()}, {"fileIds", Json::array()}},
         "/cloudFile/cloudDownload/operation",
         "BaseResp<text>"},
        {"task folder",
         op(&C::getAllCloudDownload),
         {{"other", {{"page", 0}, {"size", 30}, {"folderId", 3}}}, {"operation", 4}},
         "/cloudFile/cloudDownload/operation",
         "BaseRespPage<CloudFileData>",
         "operation4"},
        // ---- cloud disk: share links
        {"share",
         op(&C::shareCloudFile),
         {{"cloudFileIds", {1, 2}},
          {"shareTime", 1700000000000LL},
          {"password", ""},
          {"subTitle", ""},
          {"title", "t"},
          {"img", nullptr}},
         "/cloudFile/shareCloudFile",
         "BaseResp<ShareCloudFile>",
         "cloudFileIds[1, 2]&shareTime1700000000000&password&subTitle&titlet&imgnull"},
        {"open a received share",
         op(&C::shareCloudFileOperation),
         {{"operationType", 3}, {"data", "code"}, {"other", {{"password", "pw"}}}},
         "/cloudFile/shareCloudFile/operation",
         "BaseResp<ShareCloudFile>",
         "operationType3&datacode"},
        {"cancel a share",
         op(&C::shareCloudFileOperation),
         {{"operationType", 1}, {"data", "code"}, {"other", Json::object()}},
         "/cloudFile/shareCloudFile/operation",
         "BaseResp<ShareCloudFile>"},
        {"share contents",
         op(&C::getShareCloudFileChilds),
         {{"operationType", 4}, {"data", "code"}, {"other", {{"password", "pw"}}}},
         "/cloudFile/shareCloudFile/operation",
         "BaseRespList<CloudFileData>"},
        {"save share contents",
         op(&C::saveShareCloudFile),
         {{"operationType", 5}, {"data", {1, 2}}, {"other", {{"password", "pw"}, {"url", "code"}, {"folderId", 3}}}},
         "/cloudFile/shareCloudFile/operation",
         "BaseResp<text>",
         "operationType5&data[1, 2]"},
        {"my shares",
         op(&C::searchShareCloudFile),
         {{"searchType", 0}, {"page", 0}, {"size", 30}, {"condition", 0}},
         "/cloudFile/searchShareCloudFile",
         "BaseRespPage<ShareCloudFile>"},
        // ---- cloud disk: play history
        {"history add",
         op(&C::openLogOperation),
         {{"data", openLog.dump()}, {"operation", 1}},
         "/cloudFile/openLogOperation",
         "BaseResp<text>"},
        {"history delete",
         op(&C::openLogOperation),
         {{"operation", 2}, {"data", 7}},
         "/cloudFile/openLogOperation",
         "BaseResp<text>"},
        {"history update",
         op(&C::openLogOperation),
         {{"operation", 3}, {"data", 8}, {"other", {{"position", 95}, {"length", 600000}}}},
         "/cloudFile/openLogOperation",
         "BaseResp<text>",
         "operation3&data8"},
        {"history sync",
         op(&C::openLogOperation),
         {{"operation", 4}, {"data", Json::array({openLog}).dump()}},
         "/cloudFile/openLogOperation",
         "BaseResp<text>"},
        {"history clear",
         op(&C::openLogOperation),
         {{"data", ""}, {"operation", 6}},
         "/cloudFile/openLogOperation",
         "BaseResp<text>",
         "data&operation6"},
        {"history play",
         op(&C::playOpenLog),
         {{"data", 7}, {"operation", 5}},
         "/cloudFile/openLogOperation",
         "BaseResp<map>"},
        {"history list",
         op(&C::getOpenLogList),
         {{"operation", 0}},
         "/cloudFile/openLogOperation",
         "BaseRespList<OpenLog>"},

        // ---- public and search
        {"application configuration", op(&P::appConfig), kPackage, "/home/appConfig", "BaseResp<HomeData>"},
        {"search configuration", op(&P::searchConfig), kPackage, "/home/search_config", "BaseResp<SearchConfigData>"},
        {"pull a notice", op(&P::notice), {{"code", "n1"}, {"userToken", "ut"}}, "/home/notice", "BaseResp<Activity>"},
        {"current notice", op(&P::notice), Json::object(), "/home/notice", "BaseResp<Activity>"},
        {"dismiss a notice", op(&P::noticeCancel), {{"code", "n1"}}, "/home/notice/cancel", "BaseResp<text>"},
        {"quota configuration", op(&P::vip), kPackage, "/home/payInfo", "BaseResp<VipConfig>"},
        {"title search",
         op(&SearchService::searchCloudFileTitle),
         {{"page", 0}, {"size", 30}, {"title", "abc"}, {"condition", 0}},
         "/cloudFile/searchCloudFile/searchTitle",
         "BaseRespPage<CloudFileData>",
         "page0&size30&titleabc&condition0"},
    };
}

class ServicesWireTest : public ServiceTest
{
};

} // namespace

TEST_F(ServicesWireTest, EveryPostOperationSendsTheCallersKeysThenOtherSignExt)
{
    answerEverything(emptyReplyForAnyEnvelope());
    for (const auto &c : wireCases()) {
        SCOPED_TRACE(c.name);
        service().clearLog();
        Json body = c.body;
        const std::string envelope = await(c.call(&http(), body));
        EXPECT_EQ(body, c.body); // the caller's map is left as it was
        EXPECT_EQ(envelope, c.envelope);

        const auto r = onlyRequest();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.query, "");
        const Json sent = r.json();
        EXPECT_EQ(keysOf(sent), wireKeys(c.body));
        for (const auto &[k, v] : c.body.items())
            EXPECT_EQ(sent[k], v) << k;
        if (!c.body.empty() && !c.body.contains("other")) {
            EXPECT_TRUE(sent["other"].is_null());
        }
        EXPECT_TRUE(dev::signatureValid(sent, service().signKey()));
        if (c.signText) {
            EXPECT_EQ(dev::signatureText(sent), c.signText);
        }
    }
}

TEST_F(ServicesWireTest, OperationsSharingAPathDifferOnlyInTheirCode)
{
    answerEverything(emptyReplyForAnyEnvelope());
    std::map<std::string, std::set<std::string>> envelopesByPath;
    for (const auto &c : wireCases())
        envelopesByPath[c.path].insert(c.envelope);
    EXPECT_EQ(envelopesByPath["/cloudFile/shareCloudFile/operation"],
              (std::set<std::string>{"BaseResp<ShareCloudFile>", "BaseRespList<CloudFileData>", "BaseResp<text>"}));
    EXPECT_EQ(envelopesByPath["/cloudFile/openLogOperation"],
              (std::set<std::string>{"BaseResp<text>", "BaseResp<map>", "BaseRespList<OpenLog>"}));
    EXPECT_EQ(envelopesByPath["/user/familyDisk/operation"],
              (std::set<std::string>{"BaseResp<text>", "BaseRespPage<CloudFileData>"}));
}

namespace {
std::vector<std::pair<std::string, std::string>> decodedQuery(const std::string &raw)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const QString &part : QString::fromStdString(raw).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        out.emplace_back(QUrl::fromPercentEncoding(part.left(eq).toUtf8()).toStdString(),
                         QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8()).toStdString());
    }
    return out;
}
} // namespace

TEST_F(ServicesWireTest, GetOperationsCarryTheirValuesInTheQueryOnly)
{
    answerEverything(emptyReplyForAnyEnvelope());
    struct Case {
        const char *name;
        std::function<QCoro::Task<std::string>(AppHttp *)> call;
        const char *path;
        std::vector<std::pair<std::string, std::string>> query;
        const char *envelope;
    } cases[] = {
        {"verification code",
         [](AppHttp *c) {
             return labelOf(UserService(c).emailVerifyCodeSend(QStringLiteral("a b+c@d.cn"), QString(), 2));
         },
         "/user/register/verifyCodeSend",
         {{"email", "a b+c@d.cn"}, {"guid", ""}, {"type", "2"}},
         "BaseResp<text>"},
        {"first-start activity",
         [](AppHttp *c) { return labelOf(UserService(c).firstEnterApplicationActivity(QStringLiteral("g&1=2"))); },
         "/user/faaActivity",
         {{"guid", "g&1=2"}},
         "BaseResp<Activity>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().clearLog();
        EXPECT_EQ(await(c.call(&http())), c.envelope);
        const auto r = onlyRequest();
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, c.path);
        EXPECT_TRUE(r.body.empty());
        EXPECT_EQ(decodedQuery(r.query), c.query);
        // percent-encoded: nothing of the values leaks into the query's own syntax
        EXPECT_EQ(r.query.find('@'), std::string::npos);
        EXPECT_EQ(r.query.find(' '), std::string::npos);
        EXPECT_EQ(r.query.find("sign"), std::string::npos);
        EXPECT_EQ(r.query.find("ext"), std::string::npos);
    }
}

TEST_F(ServicesWireTest, PackageMapCarriesTheDeviceKeysFromTheSecondPostOn)
{
    answerEverything(emptyReplyForAnyEnvelope());
    DeviceInfoUtils::deviceInfo() = Json{{"product", "Debian"}, {"model", "box"}, {"os", 3}};
    session().engineGuid = QStringLiteral("guid-7");
    qv::test::ValueOverride packageMap(PackageInfoUtils::packageInfo(), kPackage); // as at start-up, before any POST

    service().clearLog();
    await(PublicService(&http()).appConfig(PackageInfoUtils::packageInfo()));
    Json sent = onlyRequest().json();
    EXPECT_EQ(keysOf(sent),
              (std::vector<std::string>{"appName", "buildNumber", "packageName", "version", "other", "sign", "ext"}));
    EXPECT_EQ(keysOf(sent["ext"]),
              (std::vector<std::string>{"appName", "buildNumber", "packageName", "version", "product", "model", "os",
                                        "guid"}));

    service().clearLog();
    await(PublicService(&http()).vip(PackageInfoUtils::packageInfo()));
    sent = onlyRequest().json();
    EXPECT_EQ(keysOf(sent),
              (std::vector<std::string>{"appName", "buildNumber", "packageName", "version", "product", "model", "os",
                                        "guid", "other", "sign", "ext"}));
    EXPECT_EQ(sent["guid"], "guid-7");
    EXPECT_TRUE(dev::signatureValid(sent, service().signKey()));
}
