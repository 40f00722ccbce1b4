// A signed-in user of the application's client downloads and uploads real bytes: the service
// grants files and records uploads, the engine moves the bytes through the content server, and
// the service checks what the engine reports before it makes a file of it.
#include "content_server.h"
#include "dev_files.h"
#include "dev_service_fixture.h"
#include "dev_state.h"
#include "morvex.h"

#include "data/download_engine_item_info.h"
#include "data/upload_engine_item_info.h"
#include "services/cloud_disk_service.h"
#include "services/user_service.h"
#include "tessik/nativee_global.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>

// Texts in failure messages as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace qv::test {
namespace {

// The digest comes out as 40 lower-case hex digits. The tests compare it as plain text with the
// sha1 and psha1 strings of listings, grants and engine reports, so the case of the letters
// matters.
QString sha1Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// A file that cannot be opened reads as an empty array, the same as an empty file. Callers
// therefore compare the size or the hash with a known value, which a missing file does not match.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Polls until the condition holds; false when the deadline passes first.
bool waitUntil(const std::function<bool()> &done)
{
    // The limit is 60 seconds. The condition is tested before the deadline, so one that already
    // holds returns at once without sleeping.
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Sleeping blocks this thread and handles none of its Qt events. Whatever a caller waits
        // for has to make progress on other threads.
        QThread::msleep(2);
    }
    return true;
}

// The fixture puts three parties together: the service from the base class, a content server that
// holds the bytes, and one engine session that moves them. The helpers cover single steps (find,
// grant, download, request, upload, confirm), and the tests chain them. Helpers that return a
// value use EXPECT and a fallback result, because gtest's ASSERT macros only work in functions
// returning void.
class TransferEndToEnd : public DevServiceTest
{
protected:
    void SetUp() override
    {
        AppHttp::registerJsonFactories(); // as the application does at start-up
        // The base set-up comes before anything that uses harness(), service() or http().
        DevServiceTest::SetUp();
        startContent();
        docs = harness().tempPath() + QStringLiteral("/文档");
        // The morvex directory has to exist before engine.json is written, as std::ofstream
        // creates no directories.
        ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/morvex")));
        pointEngineAtContent();
        Platform<TessikBindings>::set(nullptr);
        // The session opens after the content server has started and its address is in
        // engine.json. A handle of 0 means that no session was opened.
        engine = NativeeGlobal::zeltRunSession(docs, docs, QStringLiteral("device-e2e"));
        ASSERT_NE(engine, 0);

        const auto demo = dev::demoLogin(service());
        ASSERT_TRUE(demo);
        const auto reply =
            await(users().login({{"account", demo->account}, {"loginType", 1}, {"password", demo->password}}));
        ASSERT_EQ(reply.code, 200) << reply.msg.toStdString();
        user = *reply.data;
        // Two tokens are in play from here: this one signs the client's requests to the service,
        // while user.downloadToken is what the engine shows when it moves bytes.
        session().token = user.token;
    }

    void TearDown() override
    {
        morvex_test_close_session(quint64(engine));
        // The service's handlers use the content server and the other way round: the content
        // server stops first (no engine is left to call it) and goes last.
        content->stop();
        DevServiceTest::TearDown();
        content.reset();
    }

    // A content server over the same store, as after a restart of devservice.
    void startContent()
    {
        // There is nothing to stop on the first call from SetUp. On a later call the old server
        // stops before its successor is built over the same directory, which is how bytes stored
        // earlier remain available.
        if (content)
            content->stop();
        content = std::make_unique<dev::ContentServer>(
            QString(harness().tempPath() + QStringLiteral("/content")).toStdString());
        ASSERT_TRUE(content->start());
        // The service is given a bare pointer while the fixture keeps ownership. After a restart
        // the new address must be handed over, because the assignment above has deleted the
        // previous server.
        service().setContentServer(content.get());
    }

    void pointEngineAtContent()
    {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement. It names the current server's address, so it is written again after a
        // restart.
        std::ofstream(QString(docs + QStringLiteral("/morvex/engine.json")).toStdString())
            << Json{{"contentBase", content->baseUrl()}}.dump();
    }

    UserService users() { return UserService(&http()); }
    CloudDiskService disk() { return CloudDiskService(&http()); }

    // The search may return other titles too, so only an exact match counts, and the first one
    // wins. It sees one page of 30 results. A miss records a failure and returns an empty record,
    // and the test runs on.
    CloudFileData findFile(const QString &title)
    {
        const auto found = await(disk().searchCloudFile({{"page", 0},
                                                         {"size", 30},
                                                         {"other", {{"folderId", 0}, {"title", title.toStdString()}}},
                                                         {"searchType", 9}}));
        for (const auto &f : found.pagination.data)
            if (f.title == title)
                return f;
        ADD_FAILURE() << "no file " << title.toStdString();
        return {};
    }

    // Folder 0 is the top level. Only the first page of 30 entries is read, so a check that a file
    // is absent holds for folders no larger than that.
    QList<CloudFileData> folderChildren(qint64 folderId)
    {
        return await(disk().getFolderCloudFileChild(
                         {{"page", 0}, {"size", 30}, {"folderId", folderId}, {"condition", 0}}))
            .pagination.data;
    }

    qint64 uploadFolderId()
    {
        for (const auto &f : await(disk().searchCloudFile({{"searchType", 6}})).pagination.data)
            if (f.level == 4)
                return f.fileId;
        ADD_FAILURE() << "no upload folder";
        return -1;
    }

    // Without data in the reply the result is a default grant, so tests assert the grant's own
    // data before they read hashes from it.
    DownloadMustParameter grantFor(qint64 fileId)
    {
        const auto reply = await(
            disk().downloadCloudFile({{"fileId", fileId}, {"isUploadFile", false}, {"isCloudDownloadFile", false}}));
        EXPECT_EQ(reply.code, 200) << reply.msg.toStdString();
        return reply.data.value_or(DownloadMustParameter{});
    }

    // Runs one engine download to its end; the final task information.
    DownloadEngineItemInfo download(const QString &fid, const QString &token, const QString &path)
    {
        const qint64 task = NativeeGlobal::zeltSessionCreateTask(path, fid, engine, token);
        EXPECT_NE(task, 0);
        // Creating a download task does not start it, unlike the upload call below, which does
        // both.
        NativeeGlobal::zeltSessionStartTask(engine, task);
        DownloadEngineItemInfo info;
        const bool ended = waitUntil([&] {
            info = DownloadEngineItemInfo::fromJson(
                Json::parse(NativeeGlobal::zeltSessionGetTaskinfo(engine, task).toStdString()));
            // Both end states stop the wait: the tests expect 4 for a finished download and 5 for
            // a refused one. On a timeout, info keeps the last state polled.
            return info.status == 4 || info.status == 5;
        });
        EXPECT_TRUE(ended) << "the download did not end";
        NativeeGlobal::zeltSessionStopTask(engine, task);
        return info;
    }

    UploadEngineItemInfo upload(const QString &name, const QString &path, const QString &token)
    {
        // The name travels separately from the local path, and the token decides which account the
        // upload belongs to.
        const qint64 task = NativeeGlobal::zeltSessionAddAndStartUploadTask(name, path, engine, token);
        EXPECT_NE(task, 0);
        UploadEngineItemInfo info;
        const bool ended = waitUntil([&] {
            info = UploadEngineItemInfo::fromJson(
                Json::parse(NativeeGlobal::zeltSessionGetUploadTaskInfo(engine, task).toStdString()));
            // Upload states are numbered differently from download states: here 3 is success and 4
            // is failure, whereas 4 means success for a download.
            return info.status == 3 || info.status == 4;
        });
        EXPECT_TRUE(ended) << "the upload did not end";
        NativeeGlobal::zeltSessionStopUploadTask(engine, task);
        return info;
    }

    QString makeLocalFile(const QString &name, qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // fillRange counts 32-bit words, not bytes, hence the division: 716803 bytes give 179200
        // whole words. The contents differ on each run, so expected hashes are computed from the
        // file itself.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
        const QString path = harness().tempPath() + QStringLiteral("/") + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == size);
        return path;
    }

    // The returned id names the service's upload record, and confirm() must quote it later. No
    // bytes move here.
    qint64 requestUpload(const QString &name, qint64 size, qint64 folderId)
    {
        const auto reply = await(disk().uploadCloudFileRequest(
            {{"filename", name.toStdString()}, {"filesize", size}, {"folderId", folderId}, {"parentFolder", nullptr}}));
        EXPECT_EQ(reply.code, 200) << reply.msg.toStdString();
        return reply.data.value_or(-1);
    }

    // The values are passed on exactly as given, so a test can also send a false report. The reply
    // is returned unchecked for the same reason.
    BaseResp<QString> confirm(const QString &sha1, const QString &psha1, const QString &fid, qint64 uploadId)
    {
        UploadSuccessParameter p;
        p.sha1 = sha1;
        p.psha1 = psha1;
        p.cloudFileId = fid;
        p.uploadId = uploadId;
        return await(disk().uploadCloudFileSuccess(p));
    }

    // Another account, for what must stay apart from the demo account.
    std::string otherAccountToken()
    {
        // Each call creates the account anew, and a test calls this once. The login token is
        // turned into a download token, the kind the engine presents.
        std::string token;
        service().withDb([&](QSqlDatabase &db) {
            const auto id = dev::createAccount(db, "", "other", "other", "secret-1");
            token = dev::DevService::downloadTokenFor(dev::issueToken(service(), id));
        });
        return token;
    }

    std::unique_ptr<dev::ContentServer> content;
    QString docs;
    qint64 engine = 0;
    User user;
};

TEST_F(TransferEndToEnd, ADemoFileAndEveryFileOfAFolderDownloadWithTheBytesTheirRecordsDescribe)
{
    const CloudFileData listed = findFile(QStringLiteral("holiday.mkv"));
    const DownloadMustParameter grant = grantFor(listed.fileId);
    ASSERT_TRUE(grant.data);
    EXPECT_EQ(grant.cloudFileId, listed.fid);
    EXPECT_EQ(grant.token, user.downloadToken);
    // This listing was fetched before the grant, so equal hashes show that the grant did not
    // change the record.
    EXPECT_EQ(grant.data->sha1, listed.sha1) << "the listing already named the bytes' hash";

    const QString path = docs + QStringLiteral("/下载/holiday.mkv");
    const auto info = download(grant.cloudFileId, grant.token, path);
    EXPECT_EQ(info.status, 4);
    EXPECT_EQ(info.fsize, listed.length);
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(bytes.size(), listed.length);
    EXPECT_EQ(sha1Of(bytes), listed.sha1);
    // psha1 covers only the first 256 KiB, that is 262144 bytes. For a shorter file left() returns
    // everything, and the two hashes would be equal.
    EXPECT_EQ(sha1Of(bytes.left(256 * 1024)), grant.data->psha1);

    // A folder grant offers every file below it.
    const DownloadMustParameter folder = grantFor(findFile(QStringLiteral("照片")).fileId);
    ASSERT_TRUE(folder.isFolder);
    ASSERT_TRUE(folder.childs);
    ASSERT_EQ(folder.childs->size(), 2);
    for (const auto &child : *folder.childs) {
        ASSERT_TRUE(child.data);
        const QString childPath = docs + QStringLiteral("/下载/照片/") + child.data->title;
        // Each child is fetched with its own id and token from the folder's grant, with no further
        // request to the service.
        EXPECT_EQ(download(child.cloudFileId, child.token, childPath).status, 4) << child.data->title.toStdString();
        EXPECT_EQ(sha1Of(readAll(childPath)), child.data->sha1) << child.data->title.toStdString();
    }
}

TEST_F(TransferEndToEnd, AFileWithoutBytesGetsThemOnItsFirstGrantAndEveryCopyTakesTheirHash)
{
    // A file as a cloud download task makes it: a size and a hash that no bytes stand behind yet.
    const qint64 size = 300 * 1024 + 5;
    qint64 fileId = 0;
    service().withDb([&](QSqlDatabase &db) {
        const auto demo = dev::userByLogin(db, "demo", false);
        dev::FileRow f =
            dev::newFile(demo->id, dev::FolderRef{0, 0, demo->id, ""}, "from-a-link.mp4", size, std::string(40, 'a'));
        fileId = dev::insertFile(db, f);
    });
    // The copy is made before the first grant, so it starts with the placeholder hash as well. The
    // grant then has to correct both records.
    const auto copied = await(disk().cloudFileOperate(
        {{"fileId", {fileId}}, {"sha1", ""}, {"data", ""}, {"condition", 5}, {"other", {{"folderId", 0}}}}));
    ASSERT_EQ(copied.code, 200) << copied.msg.toStdString();

    const DownloadMustParameter grant = grantFor(fileId);
    ASSERT_TRUE(grant.data);
    const QString path = docs + QStringLiteral("/from-a-link.mp4");
    ASSERT_EQ(download(grant.cloudFileId, grant.token, path).status, 4);
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ(grant.data->sha1, sha1Of(bytes));
    EXPECT_EQ(grant.data->psha1, sha1Of(bytes.left(256 * 1024)));

    int records = 0;
    for (const auto &f : folderChildren(0)) {
        // Records are matched by cloud id rather than title, because the copy shares the bytes of
        // its source.
        if (f.fid != grant.cloudFileId)
            continue;
        ++records;
        EXPECT_EQ(f.sha1, sha1Of(bytes)) << f.title.toStdString();
    }
    EXPECT_EQ(records, 2) << "the file and its copy";
}

TEST_F(TransferEndToEnd, GrantedBytesStayForTheirAccountAndSurviveARestartOfTheContentServer)
{
    const DownloadMustParameter grant = grantFor(findFile(QStringLiteral("manual.pdf")).fileId);
    ASSERT_TRUE(grant.data);

    // Another account's token reads nothing of the demo account's files.
    const auto refused = download(grant.cloudFileId, QString::fromStdString(otherAccountToken()),
                                  docs + QStringLiteral("/stranger.pdf"));
    EXPECT_EQ(refused.status, 5);
    EXPECT_FALSE(QFile::exists(docs + QStringLiteral("/stranger.pdf")));

    // A new content server knows no grants; the service's tables still allow the owner's token.
    startContent();
    // The engine session stays open across the restart, so it has to pick up the new address. The
    // grant is the one issued before the restart, and no new one is requested.
    pointEngineAtContent();
    const QString path = docs + QStringLiteral("/manual.pdf");
    EXPECT_EQ(download(grant.cloudFileId, grant.token, path).status, 4);
    EXPECT_EQ(sha1Of(readAll(path)), grant.data->sha1);
}

TEST_F(TransferEndToEnd, AnUploadedFileIsListedWithItsRealSizeAndHashAndDownloadsBack)
{
    const qint64 size = 700 * 1024 + 3; // more than the 256 KiB of the head hash
    const QString local = makeLocalFile(QStringLiteral("季度报告.bin"), size);
    const QByteArray bytes = readAll(local);
    const qint64 folderId = uploadFolderId();
    // The request names another size: the file takes the size of the bytes that arrived.
    const qint64 uploadId = requestUpload(QStringLiteral("季度报告.bin"), size + 100, folderId);

    // The upload only stores bytes and reports their id and hashes. The file appears in the folder
    // after confirm() below.
    const auto up = upload(QStringLiteral("季度报告.bin"), local, user.downloadToken);
    ASSERT_EQ(up.status, 3) << "errorCode " << up.errorCode;
    EXPECT_FALSE(up.fid.isEmpty());
    EXPECT_EQ(up.sha1, sha1Of(bytes));
    EXPECT_EQ(up.psha1, sha1Of(bytes.left(256 * 1024)));

    const auto done = confirm(up.sha1, up.psha1, up.fid, uploadId);
    ASSERT_EQ(done.code, 200) << done.msg.toStdString();

    CloudFileData made;
    for (const auto &f : folderChildren(folderId))
        if (f.title == QStringLiteral("季度报告.bin"))
            made = f;
    ASSERT_EQ(made.title, QStringLiteral("季度报告.bin"));
    // The request announced 716903 bytes and 716803 arrived, so the two sizes cannot be confused
    // here.
    EXPECT_EQ(made.length, size);
    EXPECT_EQ(made.sha1, up.sha1);
    EXPECT_EQ(made.psha1, up.psha1);
    EXPECT_EQ(made.fid, up.fid);

    const DownloadMustParameter grant = grantFor(made.fileId);
    const QString back = docs + QStringLiteral("/下载/季度报告.bin");
    EXPECT_EQ(download(grant.cloudFileId, grant.token, back).status, 4);
    EXPECT_EQ(readAll(back), bytes);
}

TEST_F(TransferEndToEnd, ConfirmationsOfBytesTheAccountDidNotUploadAreRefused)
{
    const QString local = makeLocalFile(QStringLiteral("notes.txt"), 4096);
    const qint64 folderId = uploadFolderId();
    const qint64 uploadId = requestUpload(QStringLiteral("notes.txt"), 4096, folderId);

    // The engine cannot upload with a token the service never gave out.
    const auto stranger = upload(QStringLiteral("notes.txt"), local, QStringLiteral("not-a-download-token"));
    EXPECT_EQ(stranger.status, 4);
    EXPECT_EQ(stranger.errorCode, MORVEX_ERR_REFUSED);

    const auto mine = upload(QStringLiteral("notes.txt"), local, user.downloadToken);
    // Both accounts send the same local file, so the hashes are equal. The last case below can
    // then be refused only for whose upload it is.
    const auto theirs = upload(QStringLiteral("notes.txt"), local, QString::fromStdString(otherAccountToken()));
    ASSERT_EQ(mine.status, 3);
    ASSERT_EQ(theirs.status, 3);

    struct Case {
        const char *what;
        QString fid;
        QString sha1;
    };
    const Case cases[] = {
        {"a fid that was never uploaded", QStringLiteral("up000000000000000000000000"), mine.sha1},
        {"a hash other than the bytes'", mine.fid, sha1Of("other bytes")},
        {"another account's upload", theirs.fid, theirs.sha1},
    };
    for (const auto &c : cases) {
        // The upload id and head hash are the true ones in every case, so a refusal comes from the
        // fid or the hash under test.
        const auto reply = confirm(c.sha1, mine.psha1, c.fid, uploadId);
        EXPECT_NE(reply.code, 200) << c.what;
        EXPECT_FALSE(reply.msg.isEmpty()) << c.what;
    }
    // This check has to run before the true report below, which is accepted and makes a file of
    // that name.
    for (const auto &f : folderChildren(folderId))
        EXPECT_NE(f.title, QStringLiteral("notes.txt")) << "a refused confirmation made a file";

    // The upload record is still open for the true report.
    EXPECT_EQ(confirm(mine.sha1, mine.psha1, mine.fid, uploadId).code, 200);
}

} // namespace
} // namespace qv::test
