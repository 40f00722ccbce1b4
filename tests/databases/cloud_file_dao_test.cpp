// The cloud-file DAO: look-ups, duplicate rules of the inserts, copy-updates and deletes.
#include "data/cloud_file_wrappers.h"
#include "databases/app_database.h"
#include "databases/dao/cloud_file_dao.h"
#include "db_fixture.h"

#include <functional>
#include <tuple>

using namespace qv;

namespace {

using qv::test::Backend;

// Shared ground of the DAO suites. A test builds records in memory with row(), writes them past
// the DAO with put(), calls the DAO, and reduces lists to their ids with ids(). Writing past the
// DAO matters: a wrong insert in the DAO cannot then hide a wrong look-up. The derived fixtures
// only choose the backend.
class CloudFileDaoBase : public qv::test::DbTest
{
protected:
    // The base set-up comes first, then the tables are made, because put() and the raw inserts
    // need cloud_file_entity to exist.
    void SetUp() override
    {
        DbTest::SetUp();
        AppDatabase::initSqlDatabase();
    }

    // Title and length are derived from fileId, so a result shows which row it came from: row(5,
    // ...) has the title "file 5" and the length 1005. The default folderId of -1 keeps a row out
    // of the folder that the look-up test lists.
    static CloudFileData row(qint64 fileId, const QString &url, const QString &uid = QStringLiteral("u1"),
                             FileStatus status = FileStatus::download, qint64 folderId = -1)
    {
        CloudFileData r;
        r.fileId = fileId;
        r.url = url;
        r.uid = uid;
        r.status = qint64(status);
        r.folderId = folderId;
        r.title = QStringLiteral("file %1").arg(fileId);
        r.length = 1000 + fileId;
        r.token = QStringLiteral("tok");
        return r;
    }

    // Stores the record as it is, isFolder and role included (insertUrl leaves those out).
    static void put(const CloudFileData &r)
    {
        // The values are bound by position and must stay in the order of the column names. The
        // token is not among the twelve columns, so a record whose token is "tok" reads back with
        // an empty one; a test that compares whole records has to clear it first.
        sql(QStringLiteral("insert into cloud_file_entity (fileId, url, uid, status, folderId, title, length, "
                           "operation, progress, isFolder, role, runtimeType) values (?,?,?,?,?,?,?,?,?,?,?,?)"),
            {qlonglong(r.fileId), r.url, r.uid, qlonglong(r.status), qlonglong(r.folderId), r.title,
             qlonglong(r.length), qlonglong(r.operation), r.progress, qlonglong(r.isFolder), qlonglong(r.role),
             r.runtimeType});
    }

    // Order and duplicates are kept, so a comparison with a literal list checks the row order as
    // well as the rows.
    static QList<qint64> ids(const QList<CloudFileData> &rows)
    {
        QList<qint64> out;
        for (const auto &r : rows)
            out << r.fileId;
        return out;
    }

    // gtest builds a new fixture object for each test, so no test sees a DAO that another one has
    // used.
    CloudFileDAOImpl dao;
};

// Each TEST_P on this fixture runs once per backend, with the same expectations for both.
class CloudFileDaoTest : public CloudFileDaoBase, public ::testing::WithParamInterface<Backend>
{
protected:
    Backend backend() const override { return GetParam(); }
};

} // namespace

// gtest needs unique test names without blanks or punctuation, so the name comes from the backend
// and not from the printed parameter.
INSTANTIATE_TEST_SUITE_P(Backends, CloudFileDaoTest, ::testing::Values(Backend::cInterface, Backend::qSqlQuery),
                         [](const auto &info) { return qv::test::backendName(info.param); });

// The rows go in as 5, 3, 4, 5, an order that differs from the order of the ids. A query that
// sorted by fileId would give 3, 4, 5, 5 and fail.
TEST_P(CloudFileDaoTest, LookUpsGiveTheFirstRowOrAllRowsInTableOrder)
{
    // On an empty table a single look-up gives an empty optional and a list look-up an empty list;
    // neither is an error.
    EXPECT_FALSE(dao.findByCloudFileId(1).has_value());
    EXPECT_FALSE(dao.findByUrl(QStringLiteral("/a")).has_value());
    EXPECT_TRUE(dao.findAllCloudFile().isEmpty());
    // Ties the run to its parameter. If the choice of backend were ignored, both runs would take
    // the same path and the other expectations could still pass.
    EXPECT_EQ(DatabaseManager::instance().usesCInterface(), backend() == Backend::cInterface);

    put(row(5, QStringLiteral("/d/f5"), QStringLiteral("u1"), FileStatus::download, 9));
    put(row(3, QStringLiteral("/d/f3"), QStringLiteral("u2"), FileStatus::download, 9));
    put(row(4, QStringLiteral("/up/f4"), QStringLiteral("u1"), FileStatus::upload));
    // Shares fileId 5 with the first row but has its own url, uid and title. It separates look-ups
    // that give one row from those that give all, and with folderId -1 it stays out of folder 9.
    auto twin = row(5, QStringLiteral("/d/twin"), QStringLiteral("u2"));
    twin.title = QStringLiteral("second");
    put(twin);

    const auto found = dao.findByCloudFileId(5);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->url, QStringLiteral("/d/f5")); // the first of two
    EXPECT_EQ(found->length, 1005);
    EXPECT_EQ(dao.findByUrl(QStringLiteral("/up/f4"))->fileId, 4);

    EXPECT_EQ(ids(dao.findAllFolderChild(9)), QList<qint64>({5, 3}));
    EXPECT_EQ(ids(dao.findAllCloudFile()), QList<qint64>({5, 3, 4, 5}));
    // The uid "-1" stands for every user: no row carries it, yet the download rows of both u1 and
    // u2 come back. With "u2" the same query drops the first row and leaves 3 and 5.
    EXPECT_EQ(ids(dao.findAllStatusCloudFile(FileStatus::download, QStringLiteral("-1"))), QList<qint64>({5, 3, 5}));
    EXPECT_EQ(ids(dao.findAllStatusCloudFile(FileStatus::download, QStringLiteral("u2"))), QList<qint64>({3, 5}));
    // The only upload row belongs to u1, so asking for u2 gives nothing, while the variant without
    // a uid finds it.
    EXPECT_EQ(ids(dao.findAllStatusCloudFile(FileStatus::upload, QStringLiteral("u2"))), QList<qint64>());
    EXPECT_EQ(ids(dao.findAllStatusCloudFileNotUid(FileStatus::upload)), QList<qint64>({4}));
}

// Rows store an empty uid or url as ''; a look-up with an empty text, null or not, finds them,
// and they read back as empty texts.
TEST_P(CloudFileDaoTest, EmptyTextsAreTextsNotNull)
{
    // Raw SQL puts the empty texts in place, so the setup does not depend on how the DAO binds
    // them. Status 1 is download, as row 6 shows by turning up in the download list below.
    sql(QStringLiteral("insert into cloud_file_entity (fileId, url, uid, status) values (6, '/d/e', '', 1)"));
    sql(QStringLiteral("insert into cloud_file_entity (fileId, url, uid, status) values (7, '', 'u1', 2)"));
    put(row(8, QStringLiteral("/d/f8"))); // uid u1

    // Both kinds of empty QString must act alike. A null one bound as SQL NULL would match
    // nothing, since a comparison with NULL is never true in SQL.
    for (const QString &empty : {QString(), QStringLiteral("")}) {
        SCOPED_TRACE(empty.isNull() ? "null" : "empty");
        EXPECT_EQ(ids(dao.findAllStatusCloudFile(FileStatus::download, empty)), QList<qint64>({6}));
        // The pair of url "/d/e" and the empty uid is already there as row 6, so the duplicate
        // rule has to see it and return 0. The insertUrl call after it meets row 7 in the same
        // way, by its empty url.
        EXPECT_EQ(dao.insertDownload(DownloadCloudFile(row(6, QStringLiteral("/d/e"), empty))), 0);
        EXPECT_EQ(dao.insertUrl(row(9, empty)), 0);
        const auto byUrl = dao.findByUrl(empty);
        ASSERT_TRUE(byUrl.has_value());
        EXPECT_EQ(byUrl->fileId, 7);
    }
    // Still the three rows of the setup: none of the four refused inserts of the two rounds left a
    // row behind.
    EXPECT_EQ(dao.findAllCloudFile().size(), 3);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from cloud_file_entity where uid is null or url is null")).toInt(),
              0);

    // Read back as empty texts, which a copy-update writes back as ''.
    const auto stored = dao.findByCloudFileId(6);
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->uid.isNull());
    EXPECT_TRUE(stored->uid.isEmpty());
    // A copy-update writes the whole record back, the untouched uid included. Had the uid gone
    // back as NULL, the look-up on the next line would no longer find row 6.
    EXPECT_EQ(dao.updateTitle(6, QStringLiteral("t")), 1);
    EXPECT_EQ(ids(dao.findAllStatusCloudFile(FileStatus::download, QString())), QList<qint64>({6}));
}

// Three stages: a full row comes back unchanged, NULL columns fall back to the record's defaults,
// and values of the wrong kind throw.
TEST_P(CloudFileDaoTest, RowsReadStraightIntoRecordsLikeTheRecordReader)
{
    auto r = row(8, QStringLiteral("/d/x"));
    // 42.5 has an exact binary form, so it can be compared with plain equality after the round
    // trip.
    r.progress = 42.5;
    r.runtimeType = QStringLiteral("imageEntity");
    put(r);
    const auto back = dao.findByCloudFileId(8);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->progress, 42.5);
    EXPECT_EQ(back->runtimeType, QStringLiteral("imageEntity")); // the tag as stored
    EXPECT_EQ(back->status, 1);

    // NULL columns take the defaults; a wrong kind fails the read, as the record reader does.
    sql(QStringLiteral("insert into cloud_file_entity (fileId, status, runtimeType) values (20, NULL, NULL)"));
    // The fallback is the default of the record, here 2, and not zero.
    EXPECT_EQ(dao.findByCloudFileId(20)->status, 2);
    EXPECT_EQ(dao.findByCloudFileId(20)->runtimeType, QStringLiteral("cloudFileData"));
    // SQLite column types are only preferences: a text that is no number stays text in an INTEGER
    // column, and 1.5 stays a real. The inserts therefore succeed, and the mismatch shows only
    // when the row is read.
    sql(QStringLiteral("insert into cloud_file_entity (fileId, length) values (21, 'long')"));
    sql(QStringLiteral("insert into cloud_file_entity (fileId, has) values (22, 1.5)"));
    sql(QStringLiteral("insert into cloud_file_entity (fileId, progress) values (23, 'x')"));
    for (qint64 id : {21, 22, 23})
        EXPECT_THROW(dao.findByCloudFileId(id), rec::ReadError) << id;
}

// The key is url and uid together. The same file for u1 is refused the second time with 0, while
// the same url and fileId for u2 make a second row.
TEST_P(CloudFileDaoTest, InsertDownloadIsUniquePerUrlAndUser)
{
    const DownloadCloudFile file(row(1, QStringLiteral("/d/a")));
    EXPECT_EQ(dao.insertDownload(file), 1);
    EXPECT_EQ(dao.insertDownload(file), 0);
    EXPECT_EQ(dao.insertDownload(DownloadCloudFile(row(1, QStringLiteral("/d/a"), QStringLiteral("u2")))), 1);
    EXPECT_EQ(dao.findAllCloudFile().size(), 2);
    // What is stored is the record itself (download token included, the file is private).
    EXPECT_EQ(dao.findByUrl(QStringLiteral("/d/a"))->token, QStringLiteral("tok"));
}

// Here the url alone is the key: the second insert differs in fileId, uid and status and is still
// refused, so the row with fileId 2 stays.
TEST_P(CloudFileDaoTest, InsertUrlIsUniquePerUrlAcrossUsersAndLeavesFolderAndRoleAtZero)
{
    auto r = row(2, QStringLiteral("/up/b"), QStringLiteral("u1"), FileStatus::upload);
    r.isFolder = 1;
    r.role = 2;
    EXPECT_EQ(dao.insertUrl(r), 1);
    EXPECT_EQ(dao.insertUrl(row(3, QStringLiteral("/up/b"), QStringLiteral("u9"))), 0);
    const auto back = dao.findByUrl(QStringLiteral("/up/b"));
    ASSERT_TRUE(back.has_value());
    // The record carried isFolder 1 and role 2, so the zeros show that the insert does not pass
    // these two on.
    EXPECT_EQ(back->isFolder, 0);
    EXPECT_EQ(back->role, 0);
    EXPECT_EQ(back->fileId, 2);
    EXPECT_EQ(dao.findAllCloudFile().size(), 1);
    // Empty texts are stored as '' (not NULL) and values travel as parameters.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from cloud_file_entity where sha1 is null")).toInt(), 0);
    // A quote and a semicolon would end the text early if the url were pasted into the statement.
    // Insert, look-up and delete each have to match this text exactly.
    const QString odd = QStringLiteral("/up/it's; DROP TABLE user;--");
    EXPECT_EQ(dao.insertUrl(row(4, odd)), 1);
    EXPECT_EQ(dao.findByUrl(odd)->fileId, 4);
    EXPECT_EQ(dao.deleteFileUrl(odd), 1);
}

namespace {

// One copy-update described from three sides: the call, the change it should make to an in-memory
// copy of the row, and the same call with a key that no row has.
struct UpdateCase {
    // Becomes the first part of the test name, so it has to be unique and free of blanks.
    const char *name;
    std::function<int(CloudFileDAO &)> op; // on the row fileId 7, url "/d/u"
    // Touches only the fields that the operation may change; the others keep the stored values and
    // are compared too.
    std::function<void(CloudFileData &)> expected;
    std::function<int(CloudFileDAO &)> onMissing;
};

// Input of update() and updateDownload(), which take a whole record but should use only has and
// speed. The fields marked as not taken differ from the stored row (length 1 against 1007,
// operation 4 against 2, progress 99 against 12.5), so copying one by mistake fails the
// comparison.
const CloudFileData kChange = [] {
    CloudFileData c;
    c.fileId = 7;
    c.url = QStringLiteral("/d/u");
    c.has = 600;
    c.speed = 30;
    c.length = 1; // not taken
    c.operation = 4; // not taken
    c.progress = 99; // not taken
    return c;
}();

} // namespace

class CopyUpdateTest : public CloudFileDaoBase, public ::testing::WithParamInterface<std::tuple<UpdateCase, Backend>>
{
protected:
    Backend backend() const override { return std::get<1>(GetParam()); }
};

// Stores a row with values that differ from the defaults, runs the operation, applies the expected
// change to a copy and compares the whole record. A field that the update lost or reset thus shows
// up as well.
TEST_P(CopyUpdateTest, ChangesOnlyTheNamedFieldsAndCountsRows)
{
    const UpdateCase &c = std::get<0>(GetParam());
    auto stored = row(7, QStringLiteral("/d/u"));
    stored.operation = 2;
    stored.progress = 12.5;
    stored.isFolder = 1;
    stored.role = 2;
    stored.runtimeType = QStringLiteral("videoEntity");
    put(stored);
    // A bystander that must come through unchanged; an update without a proper condition would
    // alter it or count 2 rows.
    put(row(8, QStringLiteral("/d/other")));

    EXPECT_EQ(c.op(dao), 1);
    CloudFileData want = stored;
    want.token.clear(); // put() does not store it
    c.expected(want);
    const auto back = dao.findByCloudFileId(7);
    ASSERT_TRUE(back.has_value());
    // The copy still holds the tag "videoEntity" while the row now reads "cloudFileData", so this
    // check passes only because equality leaves runtimeType out. That is why the tag has its own
    // check on the next line.
    EXPECT_EQ(*back, want) << back->toString().toStdString();
    EXPECT_EQ(back->runtimeType, QStringLiteral("cloudFileData")); // every copy carries the tag
    // An empty optional never equals a record, so this also fails if row 8 has gone.
    EXPECT_EQ(dao.findByCloudFileId(8), row(8, QStringLiteral("/d/other")).copyWith([](auto &r) { r.token.clear(); }));

    // No stored row: 0 and nothing written.
    EXPECT_EQ(c.onMissing(dao), 0);
    // The count shows that an update without a match does not fall back to inserting a row.
    EXPECT_EQ(dao.findAllCloudFile().size(), 2);
}

// Nine operations on two backends make 18 tests. A new copy-update is covered by adding one case
// here.
INSTANTIATE_TEST_SUITE_P(
    Ops, CopyUpdateTest,
    ::testing::Combine(
        ::testing::Values(
            UpdateCase{"update", [](CloudFileDAO &d) { return d.update(kChange); },
                       [](CloudFileData &r) { r.has = 600, r.speed = 30; },
                       [](CloudFileDAO &d) {
                           // Only the url changes while fileId stays 7, so a result of 0 shows
                           // that update() matches by url. The updateDownload case is the reverse:
                           // the url stays, fileId becomes 70, and the match is by id.
                           return d.update(kChange.copyWith([](auto &r) { r.url = QStringLiteral("/no"); }));
                       }},
            UpdateCase{
                "updateDownload", [](CloudFileDAO &d) { return d.updateDownload(kChange); },
                [](CloudFileData &r) { r.has = 600, r.speed = 30; },
                [](CloudFileDAO &d) { return d.updateDownload(kChange.copyWith([](auto &r) { r.fileId = 70; })); }},
            UpdateCase{"updateDownloadLength", [](CloudFileDAO &d) { return d.updateDownloadLength(7, 4096); },
                       [](CloudFileData &r) { r.length = 4096; },
                       [](CloudFileDAO &d) { return d.updateDownloadLength(70, 4096); }},
            UpdateCase{"updateStatusString",
                       [](CloudFileDAO &d) {
                           // Text outside ASCII has to survive both the write and the read on each
                           // backend.
                           return d.updateStatusString(QStringLiteral("/d/u"), QStringLiteral("预处理中"));
                       },
                       [](CloudFileData &r) { r.statusString = QStringLiteral("预处理中"); },
                       [](CloudFileDAO &d) { return d.updateStatusString(QStringLiteral("/no"), QString()); }},
            UpdateCase{
                "updateFileOperation",
                [](CloudFileDAO &d) { return d.updateFileOperation(FileOperation::fail, QStringLiteral("/d/u")); },
                [](CloudFileData &r) { r.operation = 4; },
                [](CloudFileDAO &d) { return d.updateFileOperation(FileOperation::fail, QStringLiteral("/no")); }},
            UpdateCase{"updateFileIdOperation",
                       [](CloudFileDAO &d) { return d.updateFileIdOperation(7, FileOperation::queue); },
                       [](CloudFileData &r) { r.operation = 5; },
                       [](CloudFileDAO &d) { return d.updateFileIdOperation(70, FileOperation::queue); }},
            UpdateCase{"useFidUpdateFileOperation",
                       [](CloudFileDAO &d) { return d.useFidUpdateFileOperation(7, FileOperation::pause); },
                       [](CloudFileData &r) { r.operation = 3; },
                       [](CloudFileDAO &d) { return d.useFidUpdateFileOperation(70, FileOperation::pause); }},
            UpdateCase{"updateTitle", [](CloudFileDAO &d) { return d.updateTitle(7, QStringLiteral("renamed")); },
                       [](CloudFileData &r) { r.title = QStringLiteral("renamed"); },
                       [](CloudFileDAO &d) { return d.updateTitle(70, QStringLiteral("x")); }},
            UpdateCase{"updateStar", [](CloudFileDAO &d) { return d.updateStar(7, true); },
                       [](CloudFileData &r) { r.star = 1; }, [](CloudFileDAO &d) { return d.updateStar(70, true); }}),
        ::testing::Values(Backend::cInterface, Backend::qSqlQuery)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + '_' + qv::test::backendName(std::get<1>(info.param));
    });

// The star is set to 1 first, so the final 0 must come from the second call and not from the
// column's default.
TEST_P(CloudFileDaoTest, UnstarringWritesZero)
{
    put(row(7, QStringLiteral("/d/u")));
    ASSERT_EQ(dao.updateStar(7, true), 1);
    ASSERT_EQ(dao.updateStar(7, false), 1);
    EXPECT_EQ(dao.findByCloudFileId(7)->star, 0);
}

// An update that built one copy from the first match and wrote it to all would give the second row
// the uid "ua", operation 2 and length 1007. The rows differ in these fields so that such a mix-up
// is seen.
TEST_P(CloudFileDaoTest, CopyUpdateOfSeveralRowsKeepsEachRowsOwnValues)
{
    // Two users downloading the same cloud file: same fileId, own url, uid and progress.
    auto a = row(7, QStringLiteral("/home/a/f"), QStringLiteral("ua"));
    a.operation = 2;
    auto b = row(7, QStringLiteral("/home/b/f"), QStringLiteral("ub"));
    b.operation = 3;
    b.length = 55;
    put(a);
    put(b);

    EXPECT_EQ(dao.updateTitle(7, QStringLiteral("new")), 2);
    const auto rows = dao.findAllCloudFile();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].url, QStringLiteral("/home/a/f"));
    EXPECT_EQ(rows[0].uid, QStringLiteral("ua"));
    EXPECT_EQ(rows[0].operation, 2);
    EXPECT_EQ(rows[1].url, QStringLiteral("/home/b/f"));
    EXPECT_EQ(rows[1].uid, QStringLiteral("ub"));
    EXPECT_EQ(rows[1].operation, 3);
    EXPECT_EQ(rows[1].length, 55);
    for (const auto &r : rows)
        EXPECT_EQ(r.title, QStringLiteral("new"));

    // The same by url: the upload rows of two users at one path.
    EXPECT_EQ(dao.updateFileOperation(FileOperation::normal, QStringLiteral("/home/a/f")), 1);
    // Only the first row has that url, so the second keeps its operation 3 although both share
    // fileId 7.
    EXPECT_EQ(dao.findAllCloudFile()[1].operation, 3);
}

// Each delete returns the number of rows removed, and 0 on an empty table. Two rows share fileId
// 7, hence the 2; together the three calls remove all four rows.
TEST_P(CloudFileDaoTest, DeletesCountRows)
{
    EXPECT_EQ(dao.deleteFileId(7), 0);
    EXPECT_EQ(dao.deleteCloudFile(7), 0);
    EXPECT_EQ(dao.deleteFileUrl(QStringLiteral("/d/u")), 0);

    put(row(7, QStringLiteral("/d/u")));
    put(row(7, QStringLiteral("/d/v")));
    put(row(8, QStringLiteral("/d/w")));
    put(row(9, QStringLiteral("/d/x")));
    EXPECT_EQ(dao.deleteFileId(7), 2);
    EXPECT_EQ(dao.deleteCloudFile(8), 1);
    EXPECT_EQ(dao.deleteFileUrl(QStringLiteral("/d/x")), 1);
    EXPECT_TRUE(dao.findAllCloudFile().isEmpty());
}

TEST_P(CloudFileDaoTest, ReadThatFailedPartWayStartsAfreshNextTime)
{
    put(row(1, QStringLiteral("/d/1")));
    // The text in the length column makes the read throw after row 1 has been read and before row
    // 3.
    sql(QStringLiteral("insert into cloud_file_entity (fileId, length) values (2, 'bad')"));
    put(row(3, QStringLiteral("/d/3")));
    EXPECT_THROW(dao.findAllCloudFile(), rec::ReadError);
    sql(QStringLiteral("delete from cloud_file_entity where fileId = 2"));
    // A statement left where the failed read stopped would miss row 1; the full list shows that
    // reading begins at the first row again.
    EXPECT_EQ(ids(dao.findAllCloudFile()), QList<qint64>({1, 3}));
}
