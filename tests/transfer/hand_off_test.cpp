// The download hand-off on the fake clock against devservice and the real download manager:
// one grant a second, oldest first; duplicates (table, queue, a hand-off still running) refused
// without a request; titles from the service never lead outside the download folder.
#include "transfer_fixture.h"

#include "download/download_hand_off.h"
#include "utils/path_safety.h"

using namespace qv;
using namespace qv::test;

namespace {

class HandOffTest : public TransferTest
{
protected:
    DownloadHandOff &handOff() { return *container->read(downloadHandOffProvider); }

    // A file of the demo account, as a row of a list.
    CloudFileRef cloudFile(const std::string &title, qint64 size = 1000)
    {
        qint64 id = 0;
        service().withDb([&](QSqlDatabase &db) {
            dev::FileRow f = dev::newFile(demoId, dev::FolderRef{0, 0, demoId, std::string()}, "tmp", size);
            f.title = title; // as stored, whatever it holds
            id = dev::insertFile(db, f);
        });
        auto r = std::make_shared<CloudFileData>();
        r->fileId = id;
        r->title = QString::fromStdString(title);
        r->type = qint64(FileType::other);
        r->status = qint64(FileStatus::normal);
        return r;
    }

    std::vector<qint64> grantedIds()
    {
        std::vector<qint64> ids;
        for (const auto &r : service().requestsTo("/cloudFile/downloadCloudFile"))
            ids.push_back(r.json()["fileId"].get<qint64>());
        return ids;
    }

    // One fake second, then until the hand-offs it started have ended.
    void second()
    {
        tick();
        waitFor([&] { return handOff().inFlight() == 0; }, 10000);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(HandOffTest, OneGrantASecondOldestFirst)
{
    handOff();
    const auto a = cloudFile("a.bin"), b = cloudFile("b.bin"), c = cloudFile("c.bin");
    service().clearLog();
    for (const auto &f : {b, a, c})
        EXPECT_TRUE(handOff().addAwiatDownloadTask(f, nullptr));
    EXPECT_TRUE(handOff().addAwiatDownloadTask(a, nullptr)); // queued once
    EXPECT_EQ(container->read(awaitCreateDownloadTaskProvider).size(), 3);
    EXPECT_TRUE(grantedIds().empty());

    second();
    EXPECT_EQ(grantedIds(), (std::vector<qint64>{b->getFileId()}));
    second();
    second();
    EXPECT_EQ(grantedIds(), (std::vector<qint64>{b->getFileId(), a->getFileId(), c->getFileId()}));
    for (const auto &f : {a, b, c})
        EXPECT_EQ(row(f->getFileId()).url, downloads + QLatin1Char('/') + f->getFileTitle());
    EXPECT_TRUE(toasts.contains(QStringLiteral("云文件【a.bin】添加成功")));

    // An idle tick asks nothing.
    service().clearLog();
    second();
    EXPECT_TRUE(grantedIds().empty());
}

TEST_F(HandOffTest, DuplicatesAreRefusedWithoutRequest)
{
    const auto a = cloudFile("dup.bin");
    handOff().addAwiatDownloadTask(a, nullptr);
    second();
    ASSERT_EQ(grantedIds().size(), 1u);

    // In the table already.
    service().clearLog();
    toasts.clear();
    handOff().addAwiatDownloadTask(a, nullptr);
    second();
    EXPECT_TRUE(grantedIds().empty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("云文件【dup.bin】重复下载")});

    // A hand-off still waiting for its grant: the second tick refuses the file again asked for.
    const auto b = cloudFile("running.bin");
    service().clearLog();
    toasts.clear();
    handOff().addAwiatDownloadTask(b, nullptr);
    tick(); // started, reply not yet read
    handOff().addAwiatDownloadTask(b, nullptr);
    tick();
    waitFor([&] { return handOff().inFlight() == 0; }, 10000);
    EXPECT_EQ(grantedIds().size(), 1u);
    EXPECT_TRUE(toasts.contains(QStringLiteral("云文件【running.bin】重复下载")));
    EXPECT_TRUE(toasts.contains(QStringLiteral("云文件【running.bin】添加成功")));
}

TEST_F(HandOffTest, HostileTitlesStayInsideTheDownloadFolder)
{
    const char *titles[] = {"../x", "/abs/x", "a/b", "..", ".", ""};
    std::vector<CloudFileRef> files;
    for (const char *t : titles) {
        files.push_back(cloudFile(t));
        handOff().addAwiatDownloadTask(files.back(), nullptr);
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        second();
    for (const auto &f : files) {
        SCOPED_TRACE(f->getFileTitle().toStdString());
        const auto r = dao()->findByCloudFileId(f->getFileId());
        if (r) {
            EXPECT_TRUE(PathSafety::isInside(downloads, r->url)) << r->url.toStdString();
        }
    }
    EXPECT_TRUE(dao()->findByCloudFileId(files[0]->getFileId())); // "../x" becomes one name
    // ".." and "." take the stand-in "_", one of them numbered; "" has no name at all.
    QStringList dotted;
    for (const std::size_t i : {3u, 4u}) {
        const auto r = dao()->findByCloudFileId(files[i]->getFileId());
        ASSERT_TRUE(r) << files[i]->getFileTitle().toStdString();
        dotted.append(QFileInfo(r->url).fileName());
    }
    dotted.sort();
    EXPECT_EQ(dotted, QStringList({QStringLiteral("_"), QStringLiteral("_ (1)")}));
    EXPECT_FALSE(dao()->findByCloudFileId(files[5]->getFileId()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(downloads).dir().filePath(QStringLiteral("x"))));
}

// A cloud-download folder counts as downloaded only when it has child records, as many as its
// children: then it is refused without a request; otherwise it is asked for again.
TEST_F(HandOffTest, FolderCompletenessDecidesTheRequest)
{
    struct Case {
        const char *name;
        int childLength;
        int childRecords;
        bool requested;
    };
    const Case cases[] = {
        {"all_three", 3, 3, false}, {"two_of_three", 3, 2, true}, {"none", 3, 0, true}, {"none_of_none", 0, 0, true}};
    qint64 folderId = 900000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++folderId;
        for (int i = 0; i < c.childRecords; ++i) {
            CloudFileData child;
            child.fileId = folderId * 10 + i;
            child.folderId = folderId;
            child.title = QStringLiteral("child %1").arg(i);
            child.url = downloads + QStringLiteral("/folder %1/child %2").arg(folderId).arg(i);
            child.uid = user.uid;
            child.status = qint64(FileStatus::download);
            dao()->insertDownload(DownloadCloudFile(child));
        }
        auto folder = std::make_shared<CloudFileData>();
        folder->fileId = folderId;
        folder->title = QStringLiteral("folder %1").arg(folderId);
        folder->type = qint64(FileType::folder);
        folder->status = qint64(FileStatus::cloudDownload);
        folder->childLength = c.childLength;
        folder->isFinish = 1;
        service().clearLog();
        toasts.clear();
        awaitTask(handOff().downloadToLocal(folder, nullptr));
        EXPECT_EQ(service().requestsTo("/cloudFile/downloadCloudFile").size(), c.requested ? 1u : 0u);
        if (!c.requested) {
            EXPECT_EQ(toasts, QStringList{QStringLiteral("云文件【") + folder->title + QStringLiteral("】重复下载")});
        }
    }
}

TEST_F(HandOffTest, UploadRowAsksByUploadId)
{
    auto upload = std::make_shared<CloudFileData>();
    upload->fileId = 4242;
    upload->uploadId = 77;
    upload->title = QStringLiteral("up.bin");
    service().clearLog();
    awaitTask(handOff().downloadToLocal(upload, nullptr));
    const auto requests = service().requestsTo("/cloudFile/downloadCloudFile");
    ASSERT_EQ(requests.size(), 1u);
    const Json body = requests[0].json();
    EXPECT_FALSE(body.contains("fileId"));
    EXPECT_EQ(body["uploadId"], 77);
    EXPECT_EQ(body["isUploadFile"], true);
    EXPECT_EQ(body["isCloudDownloadFile"], false);
}

// The record's digest, checked when the download finishes, is the one of the bytes the grant
// names: a row listed before the service knew its bytes, or with no digest, does not decide it.
TEST_F(HandOffTest, TheRecordKeepsTheGrantsDigestOfTheBytes)
{
    for (const QString &listed : {QString(40, QLatin1Char('0')), QString()}) {
        SCOPED_TRACE(listed.toStdString());
        const auto row = std::make_shared<CloudFileData>(
            *std::dynamic_pointer_cast<const CloudFileData>(cloudFile("digest-" + std::to_string(listed.size()))));
        row->sha1 = listed;
        awaitTask(handOff().downloadToLocal(row, nullptr));
        std::string served;
        service().withDb([&](QSqlDatabase &db) { served = dev::fileById(db, row->fileId)->sha1; });
        ASSERT_EQ(served.size(), 40u);
        EXPECT_EQ(this->row(row->fileId).sha1, QString::fromStdString(served));
    }
}

// Ten files asked for at once: each fake second hands off exactly the next one, in the order
// asked, and its record exists before the next second.
TEST_F(HandOffTest, TenFilesOneASecondInTheOrderAsked)
{
    handOff();
    std::vector<CloudFileRef> files;
    const int order[] = {7, 2, 9, 0, 5, 3, 8, 1, 6, 4};
    for (const int n : order)
        files.push_back(cloudFile("ten-" + std::to_string(n) + ".bin"));
    service().clearLog();
    for (const auto &f : files)
        ASSERT_TRUE(handOff().addAwiatDownloadTask(f, nullptr));
    std::vector<qint64> expected;
    for (std::size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(k);
        second();
        expected.push_back(files[k]->getFileId());
        EXPECT_EQ(grantedIds(), expected);
        EXPECT_TRUE(dao()->findByCloudFileId(files[k]->getFileId()));
        if (k + 1 < files.size()) {
            EXPECT_FALSE(dao()->findByCloudFileId(files[k + 1]->getFileId()));
        }
        EXPECT_EQ(container->read(awaitCreateDownloadTaskProvider).size(), qsizetype(files.size() - k - 1));
    }
}

// A folder's grant lists its files at any depth: the folder gets its record, each file one
// below it (by its title, the folder as parent), made in descending title order.
TEST_F(HandOffTest, FolderGrantMakesChildRecordsInTitleOrderBelowTheFolder)
{
    qint64 folderId = 0, innerId = 0;
    std::map<std::string, qint64> ids;
    service().withDb([&](QSqlDatabase &db) {
        dev::FileRow folder = dev::newFile(demoId, dev::FolderRef{0, 0, demoId, std::string()}, "相册", 0);
        folder.isFolder = true;
        folder.type = 8;
        folderId = dev::insertFile(db, folder);
        const dev::FolderRef in{folderId, 0, demoId, "/相册"};
        dev::FileRow inner = dev::newFile(demoId, in, "inner", 0);
        inner.isFolder = true;
        inner.type = 8;
        innerId = dev::insertFile(db, inner);
        for (const char *t : {"b.jpg", "d.jpg", "a.jpg"})
            ids[t] = dev::insertFile(db, dev::newFile(demoId, in, t, 100));
        ids["c.jpg"] =
            dev::insertFile(db, dev::newFile(demoId, dev::FolderRef{innerId, 0, demoId, "/相册/inner"}, "c.jpg", 100));
    });
    auto folder = std::make_shared<CloudFileData>();
    folder->fileId = folderId;
    folder->title = QStringLiteral("相册");
    folder->type = qint64(FileType::folder);
    folder->status = qint64(FileStatus::normal);
    awaitTask(handOff().downloadToLocal(folder, nullptr));
    ASSERT_TRUE(waitFor([&] { return dao()->findAllFolderChild(folderId).size() == 4; }, 10000));
    const QString folderPath = downloads + QStringLiteral("/相册");
    EXPECT_EQ(row(folderId).url, folderPath);
    QStringList made;
    for (const CloudFileData &child : dao()->findAllFolderChild(folderId)) {
        made.push_back(child.title);
        EXPECT_EQ(child.url, folderPath + QLatin1Char('/') + child.title);
        EXPECT_EQ(child.uid, user.uid);
    }
    const QStringList descending{QStringLiteral("d.jpg"), QStringLiteral("c.jpg"), QStringLiteral("b.jpg"),
                                 QStringLiteral("a.jpg")};
    EXPECT_EQ(made, descending);
    EXPECT_FALSE(dao()->findByCloudFileId(innerId)) << "a folder inside gets no record of its own";
}
