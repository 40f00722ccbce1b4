/*
 * Checks how a cloud file record is read from and written to JSON, and how the entities and
 * wrappers made from it answer. CloudFileData is the starting point: ToCloudFileEntity turns one
 * record into an image or video entity or into a wrapper, and ToCloudFileEntityS does the same for
 * lists. The slim entities take over only part of the fields, while the wrappers answer from the
 * record except where they have a rule of their own. CloudFileIndex then finds a row by file id
 * across these types. Each test builds its own records, so no state is shared between them.
 */
#include "data/cloud_file_entity.h"
#include "data/cloud_file_wrappers.h"
#include "utils/cloud_file_utils.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {
// Returns the keys in iteration order as a QStringList, so that the result can be compared with
// joined lists of expected keys.
QStringList keysOf(const Json &j)
{
    QStringList keys;
    for (const auto &[k, v] : j.items())
        keys << QString::fromStdString(k);
    return keys;
}
} // namespace

TEST(CloudFileData, EmptyObjectReadsAsDefaultAndWritesAll35Keys)
{
    const CloudFileData d = CloudFileData::fromJson(Json::object());
    // The defaults are not all zero: fileId starts at -1, status at 2, and progress is a
    // floating-point 0.0. The 35 keys are 34 fields plus the runtimeType tag, and none is left out
    // for holding its default.
    EXPECT_EQ(d.toJson().dump(),
              R"({"title":"","sutitle":"","url":"","localPath":"","type":0,"length":0,"has":0,"progress":0.0,)"
              R"("sha1":"","psha1":"","fileId":-1,"uploadFileId":"","token":"","folderId":0,"status":2,)"
              R"("childLength":0,"cloudDownloadId":0,"operation":0,"isFolder":0,"statusString":"","speed":0,)"
              R"("uploadId":0,"level":0,"downloadId":0,"uid":"","img":"","fid":"","createTime":0,)"
              R"("retentionTime":0,"remark":"","parentPath":"","star":0,"isFinish":0,"role":0,)"
              R"("runtimeType":"cloudFileData"})");
    EXPECT_EQ(d, CloudFileData());
}

// A null counts as a missing key, so fileId and status take their defaults of -1 and 2 rather than
// zero.
TEST(CloudFileData, NullsAndKinds)
{
    const CloudFileData d = CloudFileData::fromJson(Json::parse(R"({"fileId":null,"status":null,"progress":5})"));
    EXPECT_EQ(d.fileId, -1);
    EXPECT_EQ(d.status, 2);
    EXPECT_EQ(d.progress, 5.0);
    // A whole number is accepted for the floating-point progress and comes back as 5.0. The
    // reverse does not hold: the list below shows 1.0 being refused for the integer type.
    EXPECT_EQ(d.toJson()["progress"].dump(), "5.0");

    for (const char *bad :
         {R"({"type":1.0})", R"({"title":5})", R"({"fileId":"3"})", R"({"runtimeType":1})", R"({"progress":"1"})"})
        EXPECT_THROW(CloudFileData::fromJson(Json::parse(bad)), rec::ReadError) << bad;
}

TEST(CloudFileData, ForeignTagIsKeptOnReadAndDroppedByCopyWith)
{
    const CloudFileData d = CloudFileData::fromJson(Json::parse(R"({"runtimeType":"imageEntity","fileId":4})"));
    // The variant follows from the C++ type, not from the tag that was read, so a foreign tag does
    // not turn the record into an image.
    EXPECT_EQ(d.variant(), CloudFileEntity::Variant::cloudFileData);
    EXPECT_EQ(d.toJson()["runtimeType"], "imageEntity");

    const CloudFileData copy = d.copyWith([](CloudFileData &c) { c.title = QStringLiteral("t"); });
    // A copy gets the tag of its own type again, while the other fields carry over.
    EXPECT_EQ(copy.runtimeType, QStringLiteral("cloudFileData"));
    EXPECT_EQ(copy.fileId, 4);
    EXPECT_EQ(copy.title, QStringLiteral("t"));
    EXPECT_EQ(d.title, QString()); // the source is untouched

    CloudFileData same;
    same.fileId = 4;
    EXPECT_EQ(d, same); // the tag takes no part in equality
    // Since equality leaves the tag out, the hash has to leave it out too. These two records carry
    // different tags and must still hash alike.
    EXPECT_EQ(qHash(d), qHash(same));
}

// The text ends with role, which shows that nothing follows the last field, neither the tag nor
// the token.
TEST(CloudFileData, TextFormHasThePrefixAndNoToken)
{
    CloudFileData d;
    d.title = QStringLiteral("a.mp4");
    d.token = QStringLiteral("secret-download-token");
    const QString text = d.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("CloudFileEntity.cloudFileData(title: a.mp4, sutitle: , url: ")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret-download-token")));
    EXPECT_FALSE(text.contains(QStringLiteral("runtimeType")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("role: 0)")));
}

TEST(SlimVariants, BuiltFromARecordWithTheirOwnKeyOrders)
{
    CloudFileData d;
    d.fileId = 7;
    d.star = 1;
    d.operation = 2;
    d.sha1 = QStringLiteral("abc");
    d.statusString = QStringLiteral("x");
    d.title = QStringLiteral("p.png");
    const ImageEntity image = ToCloudFileEntity::toImageEntity(d);
    const VideoEntity video = ToCloudFileEntity::toVideoEntity(d);
    // star, operation, sha1 and statusString exist in the slim variant but are not taken from the
    // record: 1, 2, "abc" and "x" come out as 0, 0 and empty texts. fileId and title do carry
    // over.
    EXPECT_EQ(image.star, 0);
    EXPECT_EQ(image.operation, 0);
    EXPECT_TRUE(image.sha1.isEmpty());
    EXPECT_TRUE(image.statusString.isEmpty());
    EXPECT_EQ(image.fileId, 7);
    EXPECT_FALSE(image.getStar());

    // Both variants write eleven keys in a common order and then the same seven in an order of
    // their own, so a change to either toJson must keep its own tail.
    const QStringList common = {QStringLiteral("title"), QStringLiteral("sutitle"),    QStringLiteral("url"),
                                QStringLiteral("type"),  QStringLiteral("createTime"), QStringLiteral("length"),
                                QStringLiteral("has"),   QStringLiteral("fileId"),     QStringLiteral("parentPath"),
                                QStringLiteral("star"),  QStringLiteral("status")};
    const QStringList imageTail{QStringLiteral("level"),        QStringLiteral("operation"), QStringLiteral("folderId"),
                                QStringLiteral("statusString"), QStringLiteral("img"),       QStringLiteral("sha1"),
                                QStringLiteral("runtimeType")};
    const QStringList videoTail{QStringLiteral("sha1"),       QStringLiteral("operation"),
                                QStringLiteral("level"),      QStringLiteral("folderId"),
                                QStringLiteral("img"),        QStringLiteral("statusString"),
                                QStringLiteral("runtimeType")};
    EXPECT_EQ(keysOf(image.toJson()), common + imageTail);
    EXPECT_EQ(keysOf(video.toJson()), common + videoTail);
    EXPECT_EQ(image.toJson()["runtimeType"], "imageEntity");
    EXPECT_EQ(video.toJson()["runtimeType"], "videoEntity");
    EXPECT_TRUE(image.toString().startsWith(QStringLiteral("CloudFileEntity.imageEntity(title: p.png")));

    // Two entities made from one record are unequal when their variants differ.
    EXPECT_FALSE(entityEquals(image, video));
    EXPECT_TRUE(entityEquals(image, ToCloudFileEntity::toImageEntity(d)));

    // data() of a slim variant is a default record, not a copy of its fields
    EXPECT_EQ(image.data().fileId, -1);
    // The full record is its own data, unlike the slim variants.
    EXPECT_EQ(d.data(), d);
}

TEST(CloudFileView, WrappersAnswerFromTheirRecordWithTheirOwnExceptions)
{
    CloudFileData d;
    d.fileId = 3;
    d.title = QStringLiteral("movie.MKV");
    d.operation = 2;
    d.status = 1;
    d.progress = 40;
    d.star = 1;
    d.has = 100;
    d.cloudDownloadId = 12;

    // The dirty wrapper ignores the record's operation, while the folder wrapper reads the same 2
    // as download.
    EXPECT_EQ(ToCloudFileEntity::toDirtyEntity(d).getOperation(), FileOperation::drity);
    EXPECT_EQ(ToCloudFileEntity::toFolderEntity(d).getOperation(), FileOperation::download);
    // This holds although the record's isFinish field is 0 and its progress only 40.
    EXPECT_TRUE(ToCloudFileEntity::toUploadEntity(d).isFinish());

    const CloudDownloadFile task = ToCloudFileEntity::toCloudDownloadFile(d);
    EXPECT_EQ(task.getFileStatus(), FileStatus::cloudDownload);
    EXPECT_EQ(task.getFileLevel(), 2);
    // The record's operation 2 is not what a task reports. At progress 40 it gives upload, and the
    // copy below with progress 100 gives normal.
    EXPECT_EQ(task.getOperation(), FileOperation::upload);
    EXPECT_EQ(task.fileType(), FileType::video);
    EXPECT_EQ(task.status(), CloudDownloadStatus::download);
    // A task is identified by cloudDownloadId, not by the fileId of 3.
    EXPECT_EQ(task.id(), 12);
    EXPECT_TRUE(task.getStar());
    const CloudDownloadFile done = ToCloudFileEntity::toCloudDownloadFile(d.copyWith([](auto &c) {
        c.progress = 100;
        c.isFolder = 1;
    }));
    EXPECT_EQ(done.getOperation(), FileOperation::normal);
    // The folder flag wins over the video suffix in the title.
    EXPECT_EQ(done.fileType(), FileType::folder);
}

TEST(CloudFileIndex, FirstRowWithTheSameIdAcrossRowTypes)
{
    auto make = [](qint64 id) {
        CloudFileData d;
        d.fileId = id;
        return d;
    };
    // With ids 1, 5 and 5, looking for 5 gives index 1, the first of the two matches. An unknown
    // id and an empty list both give -1.
    const QList<DownloadCloudFile> rows = ToCloudFileEntityS::toDownloadEntity({make(1), make(5), make(5)});
    EXPECT_EQ(CloudFileIndex::selectIndex(rows, make(5)), 1);
    EXPECT_EQ(CloudFileIndex::selectIndex(rows, make(9)), -1);
    EXPECT_EQ(CloudFileIndex::selectIndex(QList<CloudFileData>{}, make(1)), -1);
    EXPECT_TRUE(ToCloudFileEntityS::toFolderEntity({}).isEmpty());

    // Rows may also be shared pointers to different CloudFile types, and the target may be yet
    // another type, since only the ids are compared.
    QList<std::shared_ptr<const CloudFile>> mixed{std::make_shared<CloudFileData>(make(2)),
                                                  std::make_shared<DirtyCloudFile>(make(5))};
    EXPECT_EQ(CloudFileIndex::selectIndex(mixed, ToCloudFileEntity::toFolderEntity(make(5))), 1);
}
