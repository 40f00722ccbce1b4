// The names downloads get on disk, through the real engine: a name someone else's file, folder,
// partial file or record holds gets a free numbered name, while an unfinished download keeps its
// own; long titles are cut with their extension kept and room for the engine's partial-file
// suffix; same-named files of a folder's sub-folders each land in a file of their own.
#include "transfer_fixture.h"

#include "download/download_hand_off.h"
#include "utils/path_safety.h"

#include <algorithm>

namespace qv::test {
namespace {

// Returns void because ASSERT_TRUE needs that, and a failure leaves only this helper. The file is
// closed when f goes out of scope, so the bytes are on disk by the time the caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

class DownloadNamesTest : public TransferTest
{
protected:
    DownloadHandOff &handOff() { return *container->read(downloadHandOffProvider); }

    // Pumps and polls until every record of ids is finished (or one failed).
    bool downloadAll(const std::vector<qint64> &ids)
    {
        return waitFor([&] {
            tick(2);
            refresh();
            // A failed download counts as done, so the wait ends early instead of running into its
            // timeout. A true result therefore does not mean success, and the callers check each
            // record for FileOperation::normal afterwards. With no ids it is true at once.
            return std::all_of(ids.begin(), ids.end(), [&](qint64 id) {
                const auto op = operationOf(id);
                return op == FileOperation::normal || op == FileOperation::fail;
            });
        });
    }

    // A record of someone else's download holding path.
    void holdPath(qint64 fileId, const QString &path, const QString &uid)
    {
        // Puts a record straight into the table, with no file on disk and no transfer behind it.
        // Whatever name it takes is taken by the record alone.
        CloudFileData r;
        r.fileId = fileId;
        r.title = QFileInfo(path).fileName();
        r.url = path;
        r.uid = uid;
        r.folderId = -1;
        r.operation = qint64(FileOperation::pause);
        r.status = qint64(FileStatus::download);
        ASSERT_EQ(dao()->insertDownload(DownloadCloudFile(r)), 1);
    }

    // A file of the demo account in folder, as a row of a list.
    CloudFileRef listed(const DownloadMustParameter &grant)
    {
        // Works on a copy, so setting the status leaves the grant's own data as the server gave
        // it.
        auto r = std::make_shared<CloudFileData>(*grant.data);
        r->status = qint64(FileStatus::normal);
        return r;
    }
};

// The name is settled when the record is created, before any bytes arrive. The number goes in
// front of the extension and counts up from 1 until nothing holds the result: with two.txt and two
// (1).txt present, the download becomes two (2).txt.
TEST_F(DownloadNamesTest, ATakenNameGetsTheFirstFreeNumberedNameAndNothingIsOverwritten)
{
    const QByteArray mine = "the user's own text";
    struct Case {
        const char *what;
        std::function<void()> prepare;
        std::string title;
        QString expected; // the record's name
    };
    // The last case needs the number and the length limit together. The name of 239 letters plus
    // .txt has 243 bytes, and " (1)" needs 4 more, so the stem is cut to 235: 235 + 4 + 4 is 243
    // again.
    const Case cases[] = {
        {"a free name", {}, "free.txt", QStringLiteral("free.txt")},
        {"the user's file", [&] { writeFile(downloads + QStringLiteral("/mine.txt"), mine); }, "mine.txt",
         QStringLiteral("mine (1).txt")},
        {"the user's file and its first other name",
         [&] {
             writeFile(downloads + QStringLiteral("/two.txt"), mine);
             writeFile(downloads + QStringLiteral("/two (1).txt"), mine);
         },
         "two.txt", QStringLiteral("two (2).txt")},
        {"a name without extension", [&] { writeFile(downloads + QStringLiteral("/README"), mine); }, "README",
         QStringLiteral("README (1)")},
        {"a folder of that name", [&] { QDir().mkpath(downloads + QStringLiteral("/dir.txt/inside")); }, "dir.txt",
         QStringLiteral("dir (1).txt")},
        {"a partial file nobody's record holds",
         [&] {
             // Only the partial file exists here, not part.txt itself. The plain name still counts
             // as taken, because the engine would write its own partial data to this very path.
             writeFile(downloads + QStringLiteral("/part.txt") + QLatin1String(NativeeGlobal::kPartialSuffix), mine);
         },
         "part.txt", QStringLiteral("part (1).txt")},
        {"another download's record, nothing on disk yet",
         [&] { holdPath(4242, downloads + QStringLiteral("/held.txt"), user.uid); }, "held.txt",
         QStringLiteral("held (1).txt")},
        {"another account's record",
         [&] { holdPath(4243, downloads + QStringLiteral("/other.txt"), QStringLiteral("u2")); }, "other.txt",
         QStringLiteral("other (1).txt")},
        {"a user's file with a long name",
         [&] {
             writeFile(downloads + QLatin1Char('/') + QStringLiteral("l").repeated(239) + QStringLiteral(".txt"), mine);
         },
         std::string(239, 'l') + ".txt", QStringLiteral("l").repeated(235) + QStringLiteral(" (1).txt")},
    };
    std::vector<qint64> ids;
    std::vector<DownloadMustParameter> grants;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first case has nothing to prepare, and calling an empty std::function would throw.
        if (c.prepare)
            c.prepare();
        // The number of ids so far is added to the size, so every file has a length of its own.
        const auto grant = makeCloudFile(c.title, 10 * 1024 + qint64(ids.size()));
        // The plain path is asked for each time. The name really chosen is then read from the
        // record.
        EXPECT_EQ(create(grant, -1, downloads + QLatin1Char('/') + grant.data->title),
                  DownloadManager::CreateResult::created);
        EXPECT_EQ(row(grant.data->fileId).url, downloads + QLatin1Char('/') + c.expected);
        ids.push_back(grant.data->fileId);
        grants.push_back(grant);
    }

    ASSERT_TRUE(downloadAll(ids));
    for (const auto &g : grants) {
        SCOPED_TRACE(g.data->title.toStdString());
        EXPECT_EQ(operationOf(g.data->fileId), FileOperation::normal);
        // The checksum is taken at the path in the record, which shows that each numbered file
        // holds its own download and not a neighbour's.
        EXPECT_EQ(sha1Of(readAll(row(g.data->fileId).url)), g.data->sha1);
    }
    // The other half of the promise: files that were there before still hold the user's bytes
    // after every download has finished.
    for (const char *name : {"/mine.txt", "/two.txt", "/two (1).txt", "/README"})
        EXPECT_EQ(readAll(downloads + QLatin1String(name)), mine) << name;
    EXPECT_EQ(readAll(downloads + QLatin1Char('/') + QStringLiteral("l").repeated(239) + QStringLiteral(".txt")), mine);
    EXPECT_TRUE(QFileInfo(downloads + QStringLiteral("/dir.txt/inside")).isDir());
}

// An unfinished download asked for again, before and after a restart, keeps its record, its
// name and its partial file, and ends as one file with the right bytes.
TEST_F(DownloadNamesTest, AnUnfinishedDownloadKeepsItsNameAndItsPartialFile)
{
    // Slows the engine down so that the 2 MiB file is still under way when it is paused below.
    morvex_test_throttle(quint64(engine), 64 * 1024);
    const auto grant = makeCloudFile("resume.bin", 2 << 20);
    const qint64 id = grant.data->fileId;
    const QString path = downloads + QStringLiteral("/resume.bin");
    ASSERT_EQ(create(grant), DownloadManager::CreateResult::created);
    tick(2);
    // Waits until more than 64 KiB have arrived, so there is real progress to keep.
    ASSERT_TRUE(waitFor([&] {
        refresh();
        return row(id).has > 64 * 1024;
    }));
    downloadManager().pauseDownloadEntity({DownloadCloudFile(row(id))});
    ASSERT_TRUE(waitFor([&] { return QFileInfo(path + QLatin1String(NativeeGlobal::kPartialSuffix)).size() > 0; }));

    // The download's own record and partial file hold the name here. They must not be mistaken for
    // someone else's, which would start a second download as resume (1).bin, so the answer is
    // listed and not created.
    EXPECT_EQ(create(grant), DownloadManager::CreateResult::listed);
    // After the restart the answer can no longer come from anything held in memory: record, path
    // and partial file have to be found again.
    restart();
    EXPECT_EQ(create(grant), DownloadManager::CreateResult::listed);
    EXPECT_EQ(row(id).url, path);
    EXPECT_EQ(dao()->findAllCloudFile().size(), 1);

    // Lifts the limit so the rest arrives quickly.
    morvex_test_throttle(quint64(engine), 0);
    ASSERT_TRUE(downloadAll({id}));
    EXPECT_EQ(operationOf(id), FileOperation::normal);
    EXPECT_EQ(sha1Of(readAll(path)), grant.data->sha1);
    // Exactly one entry is left, so there is neither a numbered copy nor a leftover partial file.
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("resume.bin")});
}

// Titles up to and past the 255-byte limit: the name keeps room for the engine's partial-file
// suffix and its extension, is cut between characters, and the file downloads. Marks that
// reorder the name and line breaks do not reach the disk.
TEST_F(DownloadNamesTest, TitlesDownloadUnderASafeNameThatFitsWithTheirExtension)
{
    // The room kept free in a name is worked out from the application's constant, while the engine
    // appends its own. If the two ever differed, a name could fit by one and be too long by the
    // other.
    ASSERT_STREQ(NativeeGlobal::kPartialSuffix, MORVEX_PART_SUFFIX);
    struct Case {
        const char *what;
        QString title;
        QString expected;
    };
    const QString a239 = QStringLiteral("a").repeated(239);
    // The limit counts UTF-8 bytes, not characters. A name may take 243, which leaves 12 of the
    // 255 for the suffix. With a four-byte extension 239 remain for the stem: 79 three-byte
    // characters make 237 and an 80th would pass the limit, and 59 four-byte ones make 236.
    // Without an extension all 243 go to the stem. The direction mark, the carriage return and the
    // line feed each become one underscore.
    const Case cases[] = {
        {"243 bytes", QStringLiteral("a").repeated(239) + QStringLiteral(".txt"), a239 + QStringLiteral(".txt")},
        {"244 bytes", QStringLiteral("b").repeated(240) + QStringLiteral(".txt"),
         QStringLiteral("b").repeated(239) + QStringLiteral(".txt")},
        {"255 bytes", QStringLiteral("c").repeated(251) + QStringLiteral(".txt"),
         QStringLiteral("c").repeated(239) + QStringLiteral(".txt")},
        {"300 bytes", QStringLiteral("d").repeated(296) + QStringLiteral(".txt"),
         QStringLiteral("d").repeated(239) + QStringLiteral(".txt")},
        {"300 bytes without extension", QStringLiteral("e").repeated(300), QStringLiteral("e").repeated(243)},
        {"three-byte characters", QStringLiteral("文").repeated(100) + QStringLiteral(".pdf"),
         QStringLiteral("文").repeated(79) + QStringLiteral(".pdf")},
        {"four-byte characters", QStringLiteral("😀").repeated(70) + QStringLiteral(".mp4"),
         QStringLiteral("😀").repeated(59) + QStringLiteral(".mp4")},
        {"a right-to-left override", QStringLiteral("rtl\u202Etxt.exe"), QStringLiteral("rtl_txt.exe")},
        {"line breaks", QStringLiteral("two\r\nlines.txt"), QStringLiteral("two__lines.txt")},
    };
    std::vector<qint64> ids;
    std::vector<DownloadMustParameter> grants;
    for (const Case &c : cases) {
        const auto grant = makeCloudFile(c.title.toStdString(), 8 * 1024 + qint64(ids.size()));
        grants.push_back(grant);
        ids.push_back(grant.data->fileId);
        // Unlike the first test, this goes through the hand-off that a list row uses, so the path
        // is derived from the title and not passed in.
        ASSERT_TRUE(handOff().addAwiatDownloadTask(listed(grant), nullptr)) << c.what;
    }
    // The hand-off works in the background. The records are complete only when every title has one
    // and no request is still in flight.
    ASSERT_TRUE(waitFor([&] {
        tick();
        return dao()->findAllCloudFile().size() == qsizetype(std::size(cases)) && handOff().inFlight() == 0;
    }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(row(ids[i]).url, downloads + QLatin1Char('/') + cases[i].expected);
        // The message names the file by its full original title, even where the name on disk was
        // cut or had characters replaced.
        EXPECT_TRUE(toasts.contains(QStringLiteral("云文件【") + cases[i].title + QStringLiteral("】添加成功")));
    }
    ASSERT_TRUE(downloadAll(ids));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(operationOf(ids[i]), FileOperation::normal);
        EXPECT_EQ(sha1Of(readAll(row(ids[i]).url)), grants[i].data->sha1);
    }
}

// A folder whose sub-folders hold files of one name: every file gets a record and a file of its
// own, the folder's totals count what landed, and a file that cannot land is named in a toast.
TEST_F(DownloadNamesTest, SameNamedFilesOfSubFoldersEachLandInAFileOfTheirOwn)
{
    qint64 folderId = 0;
    std::vector<qint64> ids;
    // Builds docs with a readme.txt of its own and one in each of the sub-folders a and b. The
    // sizes are 1000, 2001 and 2002, so the three can be told apart and add up to 5003.
    service().withDb([&](QSqlDatabase &db) {
        dev::FileRow folder = dev::newFile(demoId, dev::FolderRef{0, 0, demoId, std::string()}, "docs", 0);
        folder.isFolder = true;
        folder.type = 8;
        folderId = dev::insertFile(db, folder);
        ids.push_back(dev::insertFile(
            db, dev::newFile(demoId, dev::FolderRef{folderId, 0, demoId, "/docs"}, "readme.txt", 1000)));
        for (const char *sub : {"a", "b"}) {
            dev::FileRow inner = dev::newFile(demoId, dev::FolderRef{folderId, 0, demoId, "/docs"}, sub, 0);
            inner.isFolder = true;
            inner.type = 8;
            const qint64 innerId = dev::insertFile(db, inner);
            ids.push_back(
                dev::insertFile(db,
                                dev::newFile(demoId, dev::FolderRef{innerId, 0, demoId, std::string("/docs/") + sub},
                                             "readme.txt", 2000 + qint64(ids.size()))));
            // One more file goes into a, but its id is not added to ids, because no record is
            // expected for it.
            if (std::string(sub) == "a") {
                dev::FileRow dots = dev::newFile(demoId, dev::FolderRef{innerId, 0, demoId, "/docs/a"}, "tmp", 10);
                // The title is emptied only after newFile has built the row, so the rest of the
                // row is that of an ordinary file.
                dots.title = ""; // as stored: there is no name to use
                dev::insertFile(db, dots);
            }
        }
    });
    auto folder = std::make_shared<CloudFileData>();
    folder->fileId = folderId;
    folder->title = QStringLiteral("docs");
    folder->type = qint64(FileType::folder);
    folder->status = qint64(FileStatus::normal);
    awaitTask(handOff().downloadToLocal(folder, nullptr));
    // Three children and not four: the file without a name gets no record.
    ASSERT_TRUE(waitFor([&] { return dao()->findAllFolderChild(folderId).size() == 3; }, 10000));
    // The file that got no record is not hidden behind the folder's success.
    EXPECT_TRUE(toasts.contains(QStringLiteral("云文件【docs】添加成功")));
    EXPECT_TRUE(toasts.contains(QStringLiteral("云文件【】文件名不可用")));

    QStringList names;
    // The sub-folders are flattened. All three files land directly in docs, so their equal names
    // collide there. Only the path carries the number, while the title in the record stays
    // readme.txt.
    for (const CloudFileData &child : dao()->findAllFolderChild(folderId)) {
        EXPECT_EQ(child.title, QStringLiteral("readme.txt"));
        EXPECT_EQ(QFileInfo(child.url).path(), downloads + QStringLiteral("/docs"));
        names.append(QFileInfo(child.url).fileName());
    }
    // Which file gets which number is not fixed, so the names are compared sorted. A space sorts
    // before a dot, which puts readme.txt last.
    names.sort();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("readme (1).txt"), QStringLiteral("readme (2).txt"),
                           QStringLiteral("readme.txt")}));

    ASSERT_TRUE(downloadAll(ids));
    qint64 total = 0;
    for (const qint64 id : ids) {
        const CloudFileData r = row(id);
        EXPECT_EQ(r.operation, qint64(FileOperation::normal));
        EXPECT_EQ(readAll(r.url).size(), r.length);
        total += r.length;
        QString sha1;
        // The expected checksum comes from the server's row for the same id, so a record that
        // points at another file's copy would be caught.
        service().withDb([&](QSqlDatabase &db) { sha1 = QString::fromStdString(dev::fileById(db, id)->sha1); });
        EXPECT_EQ(sha1Of(readAll(r.url)), sha1);
    }
    // Counts what is really in the folder: three files, with no partial file left behind.
    EXPECT_EQ(QDir(downloads + QStringLiteral("/docs")).entryList(QDir::Files).size(), 3);
    refresh();
    const auto totals = container->read(cloudFileFolderStateParameter);
    ASSERT_EQ(totals.size(), 1);
    ASSERT_TRUE(totals.front());
    // The totals cover only files that have a record. The nameless one is not counted, so the
    // folder can reach three of three and show as complete.
    EXPECT_EQ(totals.front()->childCount, 3);
    EXPECT_EQ(totals.front()->finishedCount, 3);
    EXPECT_EQ(totals.front()->totalLength, total);
    // Bytes received equal bytes expected once every child has finished.
    EXPECT_EQ(totals.front()->totalHas, total);
}

} // namespace
} // namespace qv::test
