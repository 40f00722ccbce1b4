// Transfer records (download grant, upload target, upload report, engine progress) and the
// link-information records of cloud download tasks.
#include "data/cloud/cloud_file_upload_info.h"
#include "data/cloud_download_file_info.h"
#include "data/download_engine_item_info.h"
#include "data/download_must_parameter.h"
#include "data/upload/upload_success_parameter.h"
#include "data/upload_engine_item_info.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {
Json parse(const char *text)
{
    return Json::parse(text);
}
} // namespace

TEST(DownloadMustParameter, NoChildrenDiffersFromAnEmptyChildList)
{
    // Neither childs nor data is in the text, so both optionals stay empty. The write below puts
    // them out as null instead of dropping the keys.
    const auto bare = DownloadMustParameter::fromJson(parse(R"({"cloudFileId":"c1","token":"t","isFolder":false})"));
    EXPECT_FALSE(bare.childs.has_value());
    EXPECT_FALSE(bare.data.has_value());
    const auto empty =
        DownloadMustParameter::fromJson(parse(R"({"cloudFileId":"c1","token":"t","isFolder":false,"childs":[]})"));
    // This must stop the test on failure, because the next line dereferences the optional and
    // doing that on an empty one is undefined.
    ASSERT_TRUE(empty.childs.has_value());
    EXPECT_TRUE(empty.childs->isEmpty());
    EXPECT_NE(bare, empty);
    EXPECT_EQ(bare.toJson().dump(), R"({"cloudFileId":"c1","token":"t","isFolder":false,"childs":null,"data":null})");
}

TEST(DownloadMustParameter, FolderGrantReadsChildrenAndRecords)
{
    // The children are read as the same kind of record as the grant itself, each with its own
    // token and optional data. The second child has no data, so a missing record inside a list
    // element must leave that optional empty without failing the grant.
    const auto g = DownloadMustParameter::fromJson(parse(R"({"cloudFileId":"f","token":"tok-secret","isFolder":true,
        "data":{"title":"dir","fileId":9},
        "childs":[{"cloudFileId":"a","token":"ta","isFolder":false,"data":{"title":"a.mp4"}},
                  {"cloudFileId":"b","token":"tb","isFolder":false}]})"));
    ASSERT_TRUE(g.childs && g.data);
    EXPECT_EQ(g.data->fileId, 9);
    ASSERT_EQ(g.childs->size(), 2);
    EXPECT_EQ(g.childs->at(0).data->title, QStringLiteral("a.mp4"));
    EXPECT_FALSE(g.childs->at(1).data.has_value());
    // Writing and reading again covers the nested children and records as well, since equality has
    // to descend into both optionals. The hash must follow equality, or equal grants would count
    // as different keys in a hash container.
    EXPECT_EQ(DownloadMustParameter::fromJson(g.toJson()), g);
    EXPECT_EQ(qHash(DownloadMustParameter::fromJson(g.toJson())), qHash(g));
    EXPECT_FALSE(g.toString().contains(QStringLiteral("tok-secret")));
    // In the record the token sits between cloudFileId and isFolder. The expected start runs
    // straight from one to the other, so the token's name is left out along with its value.
    EXPECT_TRUE(g.toString().startsWith(QStringLiteral("DownloadMustParameter(cloudFileId: f, isFolder: true, ")));
}

TEST(DownloadMustParameter, AnyFaultAnywhereFailsTheWholeGrant)
{
    // The faults sit at three depths: in the grant, in its data record and in a child. The last
    // two rows are a child without a token and an object where the child list belongs. A nested
    // error is passed up, so the caller never gets a grant with some children missing.
    for (const char *bad : {
             R"({"token":"t","isFolder":true})", // no cloudFileId
             R"({"cloudFileId":"c","isFolder":true})", // no token
             R"({"cloudFileId":"c","token":"t"})", // no isFolder
             R"({"cloudFileId":"c","token":"t","isFolder":0})", // 0 is not a boolean
             R"({"cloudFileId":"c","token":"t","isFolder":true,"data":"x"})", // data not an object
             R"({"cloudFileId":"c","token":"t","isFolder":true,"data":{"type":1.0}})", // bad record inside
             R"({"cloudFileId":"c","token":"t","isFolder":true,"childs":[{"cloudFileId":"a","isFolder":false}]})",
             R"({"cloudFileId":"c","token":"t","isFolder":true,"childs":{}})",
         })
        EXPECT_THROW(DownloadMustParameter::fromJson(parse(bad)), rec::ReadError) << bad;
}

TEST(CloudFileUploadInfo, AllKeysRequiredAndTheTokenStaysOutOfTheText)
{
    const char *full = R"({"large":true,"fileName":"a.bin","fileContentType":"b","authorizationToken":"auth-secret",
        "fileId":"f","uploadFileId":"u","uploadUrl":"http://up","sha1":"s","fileSize":5})";
    const auto info = CloudFileUploadInfo::fromJson(parse(full));
    EXPECT_EQ(info.fileSize, 5);
    EXPECT_FALSE(info.toString().contains(QStringLiteral("auth-secret")));
    EXPECT_EQ(info.toJson(), parse(full));
    // Named so that it outlives the loop, since items() only refers to it.
    const Json all = parse(full);
    for (const auto &[key, value] : all.items()) {
        Json j = parse(full);
        j.erase(key);
        EXPECT_THROW(CloudFileUploadInfo::fromJson(j), rec::ReadError) << key;
    }
}

TEST(UploadSuccessParameter, WritesThreeTextsThenTheIntegerUploadId)
{
    // The members are set directly and the dumped text is compared, which fixes both the key order
    // and the kinds: uploadId comes out as the bare number 17, not as a string.
    UploadSuccessParameter p;
    p.sha1 = QStringLiteral("S");
    p.psha1 = QStringLiteral("P");
    p.cloudFileId = QStringLiteral("F");
    p.uploadId = 17;
    EXPECT_EQ(p.toJson().dump(), R"({"sha1":"S","psha1":"P","cloudFileId":"F","uploadId":17})");
}

TEST(EngineItemInfo, AbsentKeysDefaultWrongKindsFail)
{
    const auto d = DownloadEngineItemInfo::fromJson(parse(R"({"status":2})"));
    EXPECT_EQ(d.status, 2);
    EXPECT_TRUE(d.fid.isEmpty());
    // The three sizes are checked through one sum, which is enough for defaults of zero.
    EXPECT_EQ(d.fsize + d.down + d.speed, 0);
    EXPECT_EQ(d.toString(),
              QStringLiteral("DownloadEngineItemInfo(fid: , fsize: 0, down: 0, status: 2, speed: 0, errorCode: 0)"));

    // The last two inputs are valid JSON but not objects. Although each key has a default, a list
    // or a string at the top must fail and not read as an empty record.
    for (const char *bad : {R"({"down":"5"})", R"({"fid":1})", R"({"status":2.0})", R"([1])", R"("text")"})
        EXPECT_THROW(DownloadEngineItemInfo::fromJson(parse(bad)), rec::ReadError) << bad;
    for (const char *bad : {R"({"progress":"0.5"})", R"({"errorCode":1.5})", R"({"sha1":false})"})
        EXPECT_THROW(UploadEngineItemInfo::fromJson(parse(bad)), rec::ReadError) << bad;
}

TEST(UploadEngineItemInfo, ProgressTakesAnyNumberAndGivesAWholePercent)
{
    // The percent is held between 0 and 100, so -0.2 gives 0 and 3 gives 100, while progress
    // itself keeps the raw number. Fractions are cut and not rounded: 0.999 gives 99, so 100 is
    // not shown early. A bare cut of progress * 100 is not enough, because in doubles 0.29 * 100
    // is just below 29 and 0.57 * 100 just below 57; those rows would then give 28 and 56.
    struct Case {
        const char *json;
        double progress;
        qint64 has;
    } cases[] = {
        {R"({"progress":1})", 1.0, 100},
        {R"({"progress":0.999})", 0.999, 99},
        {R"({"progress":0})", 0.0, 0},
        {R"({"progress":0.5})", 0.5, 50},
        {R"({})", 0.0, 0},
        {R"({"progress":-0.2})", -0.2, 0},
        {R"({"progress":3})", 3.0, 100},
        {R"({"progress":0.29})", 0.29, 29},
        {R"({"progress":0.57})", 0.57, 57},
    };
    for (const auto &c : cases) {
        const auto u = UploadEngineItemInfo::fromJson(parse(c.json));
        // Exact comparison of doubles is right here, as the reader must keep the parsed number
        // without any arithmetic on it.
        EXPECT_EQ(u.progress, c.progress) << c.json;
        EXPECT_EQ(u.hasPercent(), c.has) << c.json;
    }
    // The input was the integer 1, but the field is a real and is written as one, so the text that
    // comes back is 1.0.
    EXPECT_EQ(UploadEngineItemInfo::fromJson(parse(R"({"progress":1})")).toJson()["progress"].dump(), "1.0");
}

TEST(CloudDownloadFileInfo, FailedLinkHasNoBodyAndWritesNull)
{
    // A failed link comes with a negative code and no body. The missing body is not a read error,
    // so callers have to check the optional before they use it.
    const auto info = CloudDownloadFileInfo::fromJson(parse(R"({"code":-1,"message":"bad link"})"));
    EXPECT_TRUE(info.failed());
    EXPECT_FALSE(info.body.has_value());
    EXPECT_EQ(info.toJson().dump(), R"({"code":-1,"message":"bad link","body":null})");
}

TEST(CloudDownloadFileInfo, ContentReadsInOrderAndFaultsFailTheWhole)
{
    const char *ok = R"({"code":0,"message":"","body":{"fname":"pack","fsize":30,
        "items":[{"fname":"a","fsize":10,"index":0},{"fname":"b","fsize":20,"index":2}],"hash":"h1","multi":true}})";
    const auto info = CloudDownloadFileInfo::fromJson(parse(ok));
    ASSERT_TRUE(info.body.has_value());
    ASSERT_EQ(info.body->items.size(), 2);
    // The second item carries index 2 although it stands at position 1. The index comes from the
    // text and must not be replaced by the place in the list, as the two can differ.
    EXPECT_EQ(info.body->items[1].index, 2);
    EXPECT_EQ(info.body->hash, QStringLiteral("h1"));
    EXPECT_EQ(info.toJson(), parse(ok));

    // An empty item list inside a body is a valid answer and differs from having no body at all.
    const auto emptyItems = CloudDownloadFileInfo::fromJson(
        parse(R"({"code":0,"message":"","body":{"fname":"p","fsize":0,"items":[],"hash":"h","multi":false}})"));
    EXPECT_TRUE(emptyItems.body->items.isEmpty());
    // a good code without a body lists nothing but is accepted
    EXPECT_FALSE(CloudDownloadFileInfo::fromJson(parse(R"({"code":0,"message":""})")).body.has_value());

    // Code and message are required at the top. Once a body is present its own keys are required
    // too, down to the index of each item, and an index of 2.0 is refused because it is a real.
    for (const char *bad : {
             R"({"message":"m"})",
             R"({"code":0})",
             R"({"code":0,"message":"","body":{"fname":"p","fsize":0,"items":[],"hash":"h"}})", // no multi
             R"({"code":0,"message":"","body":{"fname":"p","fsize":0,"hash":"h","multi":true,
                 "items":[{"fname":"a","fsize":1,"index":2.0}]}})",
             R"({"code":0,"message":"","body":{"fname":"p","fsize":0,"hash":"h","multi":true,
                 "items":[{"fname":"a","fsize":1}]}})",
             R"({"code":0,"message":"","body":[]})",
         })
        EXPECT_THROW(CloudDownloadFileInfo::fromJson(parse(bad)), rec::ReadError) << bad;
}

TEST(CloudDownloadFileInfoItem, EqualItemsCountAsOneChoice)
{
    const auto a = CloudDownloadFileInfoItem::fromJson(parse(R"({"fname":"x","fsize":1,"index":3})"));
    const auto b = CloudDownloadFileInfoItem::fromJson(parse(R"({"index":3,"fsize":1,"fname":"x"})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // removeOne finds its element with ==, so b takes a out of the list although it was read from
    // another text. A selection can therefore be toggled with freshly read items.
    QList<CloudDownloadFileInfoItem> chosen{a};
    chosen.removeOne(b);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(a.toString(), QStringLiteral("CloudDownloadFileInfoItem(fname: x, fsize: 1, index: 3)"));
}
