// Size texts, download eligibility, the busy test of a local transfer, the legacy identifier,
// opening finished downloads and video lists, and date texts.
#include "../databases/db_fixture.h"
#include "await_task.h"
#include "data/cloud_file_wrappers.h"
#include "databases/app_database.h"
#include "databases/dao/cloud_file_dao.h"
#include "file_helper/file_utils.h"
#include "framework/clock.h"
#include "platform/desktop_services.h"
#include "utils/cloud_file_utils.h"
#include "utils/time_utils.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

using namespace qv;

namespace {

// Checks the file and time helpers, mostly by tables of inputs and expected results. Rows come
// from rec() in memory, except for the busy test, which inserts them into a database and asks
// through the DAO. Opening a file or a video list ends in a fake that records what it was given,
// so no desktop program starts. Coroutines are run to their end with awaitTask() before anything
// is compared. Date texts depend on the current day, which a fake clock fixes.
constexpr qint64 K = 1024;

TEST(FileUtils, FilesizeOverEveryRange)
{
    struct Case {
        qint64 bytes;
        const char *text;
    };
    // The unit is chosen from the byte count before rounding, so one byte short of a megabyte
    // reads "1024.00KB". Within the ranges, a multiple of 1024 bytes is shown as a whole number
    // rounded half up, and other counts get two decimals: 1,572,864 gives "2 MB", while one byte
    // more gives "1.50MB". The space before the unit differs between units and forms ("1TB" but
    // "1.00 TB") and is compared exactly.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1KB"},
        {1536, "1.50KB"},
        {1025, "1.00KB"},
        // 1.125 KB: halves round up (printf would give 1.12)
        {1152, "1.13KB"},
        {1029, "1.00KB"}, // 1.00488: down
        {1030, "1.01KB"}, // 1.00586: up
        {K * K - 1, "1024.00KB"},
        {K * K, "1 MB"},
        {K * K + 1, "1.00MB"},
        {1572864, "2 MB"}, // 1.5 MB, a multiple of 1024: no decimals, half up
        {K * K * 5 / 2 + K, "3 MB"}, // 2.500977 MB
        {K * K * 3 / 2 + 1, "1.50MB"},
        {K * K * K - K, "1024 MB"},
        {K * K * K - 1, "1024.00MB"},
        {K * K * K, "1GB"},
        {K * K * K + 1, "1.00GB"},
        {K * K * K * 3 / 2, "2GB"},
        {K * K * K * 9 / 8 + 1, "1.13GB"},
        {K * K * K * K, "1TB"},
        {K * K * K * K + 1, "1.00 TB"},
        {K * K * K * K * 7 / 4, "2TB"},
        {K * K * K * K * K, "1 PB"},
        {K * K * K * K * K + 1, "1.00 PB"},
        {K * K * K * K * K * K - K, "1024 PB"},
        {K * K * K * K * K * K, "1024.00 PB"}, // past the last range: always decimals
        {K * K * K * K * K * K * 3, "3072.00 PB"},
        {std::numeric_limits<qint64>::max(), "8192.00 PB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileUtils::filesize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// Builds a row from the fields that the download and open rules look at; the enums are stored as
// plain integers, hence the casts. Progress, finish and folder flags keep their defaults, and a
// test sets them on its own copy.
CloudFileData rec(qint64 fileId, FileType type = FileType::other, FileOperation op = FileOperation::normal,
                  FileStatus status = FileStatus::normal)
{
    CloudFileData r;
    r.fileId = fileId;
    r.type = qint64(type);
    r.operation = qint64(op);
    r.status = qint64(status);
    r.title = QStringLiteral("f%1").arg(fileId);
    return r;
}

TEST(CloudFileUtils, CanDownloadByRowKind)
{
    auto finished = rec(1);
    finished.isFinish = 1;
    auto upload100 = rec(2);
    upload100.has = 100;
    auto upload99 = rec(3);
    upload99.has = 99;
    // Both a folder and a finished task: as a CloudDownloadFile it can be downloaded, while a
    // plain folder row cannot.
    auto folderTask = rec(4, FileType::folder);
    folderTask.isFolder = 1;
    folderTask.isFinish = 1;
    struct Case {
        const char *name;
        // Held through the base type so that one table can mix wrapper types. The wrapper matters
        // as much as the data: an ordinary row with default operation and status can be downloaded
        // as CloudFileData but not as DirtyCloudFile or as an unfinished CloudDownloadFile.
        std::shared_ptr<const CloudFile> row;
        bool can;
    };
    const Case cases[] = {
        {"plain folder", std::make_shared<CloudFileData>(rec(5, FileType::folder)), false},
        {"folder handle", std::make_shared<FolderCloudFile>(rec(5, FileType::folder)), false},
        {"folder in cloud download status",
         std::make_shared<CloudFileData>(rec(5, FileType::folder, FileOperation::normal, FileStatus::cloudDownload)),
         true},
        {"cloud file, normal", std::make_shared<CloudFileData>(rec(6)), true},
        {"cloud file, downloading", std::make_shared<CloudFileData>(rec(6, FileType::video, FileOperation::download)),
         false},
        {"recycle-bin entry", std::make_shared<DirtyCloudFile>(rec(7)), false},
        {"finished cloud task", std::make_shared<CloudDownloadFile>(finished), true},
        {"unfinished cloud task", std::make_shared<CloudDownloadFile>(rec(8)), false},
        {"finished folder task", std::make_shared<CloudDownloadFile>(folderTask), true},
        {"upload at 100", std::make_shared<UploadCloudFile>(upload100), true},
        {"upload at 99", std::make_shared<UploadCloudFile>(upload99), false},
        {"download row, paused", std::make_shared<DownloadCloudFile>(rec(9, FileType::other, FileOperation::pause)),
         false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CloudFileUtils::isCanDownloadCloudFile(*c.row), c.can) << c.name;
}

TEST(CloudFileUtils, LegacyIdentifierAndMainFolderNames)
{
    struct Case {
        const char *remark;
        qint64 id;
    };
    // The marker text is taken out wherever it stands and the rest is read as a signed number:
    // "12originally_value3" leaves "123". Without the marker, or when the rest is empty or no
    // number, the row's own id 77 is the answer, so a bare "123" does not count.
    const Case cases[] = {
        {"originally_value123", 123},
        {"originally_valueabc", 77},
        {"123", 77},
        {"", 77},
        {"originally_value", 77},
        {"12originally_value3", 123},
        {"originally_value-5", -5},
        {"originally_value12originally_value", 12},
    };
    for (const auto &c : cases) {
        auto r = rec(77);
        r.remark = QString::fromUtf8(c.remark);
        EXPECT_EQ(CloudFileUtils::compatible1Below07VersionGetFileId(r), c.id) << c.remark;
    }
    // Levels 3 and 4 give fixed names and ignore the title; level 2 gives the title back
    // unchanged, markup included.
    auto level = [](qint64 l, const char *title) {
        auto r = rec(1);
        r.level = l;
        r.title = QString::fromUtf8(title);
        return CloudFileUtils::mainFolderI18n(r);
    };
    EXPECT_EQ(level(3, "x"), QStringLiteral("MyCloudDownload"));
    EXPECT_EQ(level(4, "x"), QStringLiteral("MyUpload"));
    EXPECT_EQ(level(2, "我的转存"), QStringLiteral("我的转存"));
    EXPECT_EQ(level(2, "<b>照片</b>"), QStringLiteral("<b>照片</b>"));
    EXPECT_EQ(CloudFileUtils::getDownloadFileId(rec(5)), 5);
    // A second argument takes the place of the row's own id.
    EXPECT_EQ(CloudFileUtils::getDownloadFileId(rec(5), 9), 9);
    QList<CloudFileData> rows{rec(1), rec(2), rec(3)};
    // Two rows qualify, ids 2 and 3, and the first in list order is returned; a list without a
    // level 5 row gives null.
    rows[1].level = 5;
    rows[2].level = 5;
    ASSERT_NE(CloudFileUtils::getFamilyDiskCloudDownloadFolder(rows), nullptr);
    EXPECT_EQ(CloudFileUtils::getFamilyDiskCloudDownloadFolder(rows)->getFileId(), 2);
    EXPECT_EQ(CloudFileUtils::getFamilyDiskCloudDownloadFolder(QList<CloudFileData>{rec(1)}), nullptr);
}

class ExistDownloadingTest : public qv::test::DbTest
{
protected:
    void SetUp() override
    {
        // The base class prepares its part before the database is initialised; put() and busy()
        // come after both.
        DbTest::SetUp();
        AppDatabase::initSqlDatabase();
    }
    // Inserts a finished or running download row directly, without the DAO's own writing code. The
    // url is built from both ids, such as /dl/10/11, so rows do not share one. The bound values
    // must stay in the order of the column list.
    static void put(qint64 fileId, FileType type, FileOperation op, qint64 folderId = -1)
    {
        sql(QStringLiteral("insert into cloud_file_entity (fileId, url, uid, status, folderId, title, type, operation, "
                           "runtimeType) values (?,?,?,?,?,?,?,?,?)"),
            {fileId, QStringLiteral("/dl/%1/%2").arg(folderId).arg(fileId), QStringLiteral("u1"),
             qlonglong(FileStatus::download), folderId, QStringLiteral("t%1").arg(fileId), qlonglong(type),
             qlonglong(op), QStringLiteral("cloudFileData")});
    }
    bool busy(qint64 id) { return test::awaitTask(CloudFileUtils::isExistDownloading(dao, id)); }
    std::shared_ptr<CloudFileDAOImpl> dao = std::make_shared<CloudFileDAOImpl>();
};

TEST_F(ExistDownloadingTest, FilesAndFoldersByTheirChildren)
{
    put(1, FileType::video, FileOperation::download);
    put(2, FileType::video, FileOperation::normal);
    put(3, FileType::video, FileOperation::pause);
    // folder 10 downloading but every child finished; folder 20 with a queued child; folder 30
    // empty and downloading; folder 40 finished with a failed child.
    put(10, FileType::folder, FileOperation::download);
    // A folder's answer comes from its children and not from its own operation: 10 is marked as
    // downloading, yet both children are at rest, so it is not busy.
    put(11, FileType::music, FileOperation::normal, 10);
    put(12, FileType::music, FileOperation::normal, 10);
    put(20, FileType::folder, FileOperation::download);
    put(21, FileType::music, FileOperation::normal, 20);
    // One queued child is enough to make folder 20 busy, although its other child is at rest.
    put(22, FileType::music, FileOperation::queue, 20);
    put(30, FileType::folder, FileOperation::download);
    put(40, FileType::folder, FileOperation::normal);
    put(41, FileType::music, FileOperation::fail, 40);
    // A running upload's record: no cloud file yet, so its -1 must not find it (nor 0 a row).
    put(-1, FileType::video, FileOperation::upload);
    put(0, FileType::video, FileOperation::upload);
    struct Case {
        qint64 id;
        bool busy;
    };
    // Paused (3) and queued (22) files count as busy just like a downloading one, but a failed
    // child does not make folder 40 busy. Id 99 has no row and gives false.
    const Case cases[] = {{1, true},   {2, false}, {3, true},   {10, false}, {20, true}, {30, false},
                          {40, false}, {22, true}, {99, false}, {-1, false}, {0, false}};
    for (const auto &c : cases)
        EXPECT_EQ(busy(c.id), c.busy) << c.id;
}

class OpenFileTest : public ::testing::Test
{
protected:
    void SetUp() override { Platform<UrlOpener>::set(opener); }
    // The opener slot is shared beyond this fixture, so it is emptied again and a later test does
    // not reach this fake.
    void TearDown() override { Platform<UrlOpener>::set(nullptr); }

    // Writes a file whose mode is owner read and write plus the given extra bits. Setting the mode
    // explicitly keeps the result independent of the process's umask, so an execute bit is there
    // just when a case asks for it.
    QString write(const QString &name, const QByteArray &bytes, QFile::Permissions extra = {})
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // EXPECT rather than ASSERT, because a fatal assertion can stand only in a function that
        // returns void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | extra);
        return path;
    }
    bool opens(const QString &path, FileOperation op = FileOperation::normal, FileStatus status = FileStatus::download)
    {
        // One fake serves several calls in a test; without this an earlier opening would be taken
        // for this one.
        opener->opened.clear();
        auto r = rec(1, FileType::other, op, status);
        r.url = path;
        // A refusal shows up as nothing recorded by the opener, which is what the return value
        // reports.
        test::awaitTask(CloudFileUtils::otherOpenFile(DownloadCloudFile(r)));
        if (opener->opened.isEmpty())
            return false;
        EXPECT_EQ(opener->opened.value(0), QUrl::fromLocalFile(path));
        return true;
    }
    QTemporaryDir dir;
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
};

TEST_F(OpenFileTest, OpensDocumentsButNeverWhatTheDesktopWouldRun)
{
    const QString doc = write(QStringLiteral("report.pdf"), "%PDF-1.4 hello");
    // The same file is opened as a finished download and then refused twice, so the refusals come
    // from the operation and the status and not from the file.
    EXPECT_TRUE(opens(doc));
    EXPECT_FALSE(opens(doc, FileOperation::download));
    EXPECT_FALSE(opens(doc, FileOperation::normal, FileStatus::upload));
    struct Case {
        const char *name;
        QByteArray bytes;
        QFile::Permissions extra;
    };
    // Some entries are refused for an execute bit, some for how their content starts, and some for
    // their name alone, whatever its letter case. The ELF bytes are split into two literals
    // because E and F are hex digits and would otherwise join the \x7f escape.
    const Case runnable[] = {
        {"tool.pdf", "%PDF", QFile::ExeOwner},
        {"group.txt", "plain", QFile::ExeGroup},
        {"run.txt", "#!/bin/sh\necho hi\n", {}},
        {"a.out",
         QByteArray("\x7f"
                    "ELF\x02\x01",
                    6),
         {}},
        {"setup.dat", "MZ\x90\x00", {}},
        {"launcher.txt", "\n[Desktop Entry]\nExec=sh\n", {}},
        {"app.desktop", "whatever", {}},
        {"game.EXE", "not a real binary", {}},
    };
    for (const auto &c : runnable)
        EXPECT_FALSE(opens(write(QString::fromUtf8(c.name), c.bytes, c.extra))) << c.name;
    EXPECT_FALSE(opens(dir.filePath(QStringLiteral("missing.pdf"))));
    EXPECT_FALSE(opens(QString()));
    // A link to a document is not followed at the last step, so it cannot point at a program.
    const QString link = dir.filePath(QStringLiteral("link.pdf"));
    // The target is the document that opened above, so the refusal is due to the link.
    QFile::link(doc, link);
    EXPECT_FALSE(opens(link));
}

class FakeOpener : public OpenCloudFile
{
public:
    QCoro::Task<void> openFile(QWidget *, CloudFileRef) override { co_return; }
    // Records the titles in the order received and the start index. Clearing first keeps one
    // call's titles out of the next.
    QCoro::Task<bool> openVideos(QWidget *, QList<CloudFileRef> files, int index) override
    {
        titles.clear();
        for (const auto &f : files)
            titles << f->getFileTitle();
        start = index;
        co_return true;
    }
    QStringList titles;
    // Starts at -2 because -1 is a real result, for a chosen row that is not among the videos; a
    // call that never arrived stays distinguishable.
    int start = -2;
};

TEST(CloudFileUtils, OpenListVideoKeepsVideosByTitle)
{
    QList<CloudFileData> rows;
    const char *titles[] = {"b.mp4", "notes.txt", "A.mkv", "c.MP4", "a.avi", "folder"};
    for (int i = 0; i < 6; ++i) {
        // Type stays "other" on these rows, so the title's extension must decide what is a video,
        // in either letter case ("c.MP4").
        rows << rec(i + 1);
        rows.last().title = QString::fromUtf8(titles[i]);
    }
    FakeOpener opener;
    EXPECT_TRUE(test::awaitTask(CloudFileUtils::openListVideo(opener, nullptr, rows, rows[0])));
    // Sorting is case-sensitive: "A.mkv" comes before "a.avi" because 'A' sorts before 'a'.
    // Ignoring case would swap them.
    EXPECT_EQ(opener.titles,
              (QStringList{QStringLiteral("A.mkv"), QStringLiteral("a.avi"), QStringLiteral("b.mp4"),
                           QStringLiteral("c.MP4")}));
    // The index counts in the filtered and sorted list: b.mp4 is row 0 of the input but third
    // here.
    EXPECT_EQ(opener.start, 2);
    test::awaitTask(CloudFileUtils::openListVideo(opener, nullptr, rows, rows[1])); // not a video
    EXPECT_EQ(opener.start, -1);
    // Rows behind pointers, of a wrapper type.
    QList<std::shared_ptr<DownloadCloudFile>> wrapped;
    for (const auto &r : rows)
        wrapped << std::make_shared<DownloadCloudFile>(r);
    test::awaitTask(CloudFileUtils::openListVideo(opener, nullptr, wrapped, rows[3]));
    // c.MP4 is last of the four videos, so the wrapped rows were filtered and sorted like the
    // plain ones.
    EXPECT_EQ(opener.start, 3);
}

TEST(TimeUtils, TodayYesterdayAndFullDates)
{
    // Built in local time, as the days compared below are local calendar days.
    const QDateTime now(QDate(2026, 3, 10), QTime(10, 30, 0));
    FakeClock clock(now.toMSecsSinceEpoch());
    ClockOverride installed(clock);
    auto at = [](int d, int h, int m, int s) {
        return QDateTime(QDate(2026, 3, d), QTime(h, m, s)).toMSecsSinceEpoch();
    };
    struct Case {
        qint64 ms;
        const char *text;
    };
    // Calendar days decide, not spans of 24 hours: 23:59:59 on the 10th is still ahead of the
    // clock but counts as today, and 00:00:00 on the 9th is 34.5 hours back but counts as
    // yesterday. Tomorrow has no word of its own and gets the full date.
    const Case cases[] = {
        {now.toMSecsSinceEpoch(), "今天"},
        {at(10, 0, 0, 0), "今天"},
        {at(10, 23, 59, 59), "今天"},
        {now.toMSecsSinceEpoch() - 86'400'000, "昨天"},
        {at(9, 0, 0, 0), "昨天"},
        {at(9, 23, 59, 59), "昨天"},
        {at(8, 23, 59, 59), "2026-03-08 23:59:59"},
        {at(8, 7, 5, 3), "2026-03-08 07:05:03"},
        {at(11, 0, 0, 1), "2026-03-11 00:00:01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeUtils::timeToString(c.ms), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(TimeUtils::timeToYYYYMMDD(at(8, 7, 5, 3)), QStringLiteral("2026-03-08"));
    clock.advance(std::chrono::hours(14)); // past midnight: yesterday's noon is no longer today
    // 10:30 plus 14 hours is 00:30 on the 11th, so the same instant that read as today now reads
    // as yesterday.
    EXPECT_EQ(TimeUtils::timeToString(now.toMSecsSinceEpoch()), QStringLiteral("昨天"));
}

} // namespace
