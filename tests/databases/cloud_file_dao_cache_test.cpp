// The cloud-file DAO keeps decoded rows between look-ups: after any kind of write its look-ups
// still give exactly what a plain read of the table gives.
#include "data/cloud_file_wrappers.h"
#include "databases/app_database.h"
#include "databases/dao/cloud_file_dao.h"
#include "db_fixture.h"
#include "zo_database/row.h"

#include <QSqlQuery>

#include <functional>
#include <ostream>
#include <tuple>

using namespace qv;

namespace {

using qv::test::Backend;

// Children get the ids 101 to 106. Some write cases spell out a URL such as /d/101 or an id in
// SQL, so changing this number means changing those too.
constexpr qint64 kFolder = 100;
constexpr int kChildren = 6; // enough that one changed child is read on its own

// Declared early because the two types need each other: a write case takes the fixture as its
// argument, and the fixture is parameterized with write cases.
class CachedLookUpTest;

// One way of changing the table. The function gets the running fixture, so it can use its DAO, its
// second folder and its look-up check in the middle of a write.
struct WriteCase {
    const char *name;
    std::function<void(CachedLookUpTest &)> write;
};

// The test framework finds this function by the argument's type when it prints a parameter. The
// std::function member has no readable form, so the name stands for the whole case.
void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class CachedLookUpTest : public qv::test::DbTest, public ::testing::WithParamInterface<std::tuple<WriteCase, Backend>>
{
public:
    // The second half of the parameter picks the backend, so each write is tried on both of them.
    Backend backend() const override { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        DbTest::SetUp();
        fillTable(QStringLiteral("t"));
    }

    // A folder, its children (download, user u1), an upload of u1 and a download of u2.
    void fillTable(const QString &titlePrefix)
    {
        // Called here and not in SetUp because the case that switches to another folder fills a
        // second database, which needs its tables first.
        AppDatabase::initSqlDatabase();
        // The lambda returns nothing, as ASSERT_EQ requires. A failed assertion leaves the lambda
        // but not fillTable, so the remaining rows are still added.
        auto add = [&](qint64 fileId, const QString &uid, FileStatus status, qint64 folderId) {
            CloudFileData r;
            r.fileId = fileId;
            r.url = QStringLiteral("/d/%1").arg(fileId);
            r.uid = uid;
            r.status = qint64(status);
            r.folderId = folderId;
            r.title = titlePrefix + QString::number(fileId);
            // Child 101 gets 1010 here, far from the values 1 to 6 that the write cases use later,
            // so such a write really changes the row.
            r.has = fileId * 10;
            ASSERT_EQ(dao.insertUrl(r), 1);
        };
        add(kFolder, QStringLiteral("u1"), FileStatus::download, -1);
        for (int i = 1; i <= kChildren; ++i)
            add(kFolder + i, QStringLiteral("u1"), FileStatus::download, kFolder);
        // These two rows lie outside the folder. One differs from the children in status, the
        // other in user, so each filter of the status look-up has something to leave out.
        add(7, QStringLiteral("u1"), FileStatus::upload, -1);
        add(8, QStringLiteral("u2"), FileStatus::download, -1);
    }

    // Every look-up that keeps rows, next to a plain read of the same rows.
    void expectLookUpsMatchTheTable()
    {
        // Builds the reference answer with a query of its own instead of asking the DAO. The order
        // by id matters because lists are compared element by element, so the DAO's lists must
        // come in that order too.
        auto plain = [](const char *where, std::initializer_list<QVariant> values) {
            const QString sql = QStringLiteral("SELECT * FROM cloud_file_entity WHERE ") + QLatin1String(where)
                + QStringLiteral(" ORDER BY id");
            return db::allRows<CloudFileData>(DatabaseManager::instance().statement(sql).exec(values));
        };
        // Turns the rows into what a single look-up returns. After a delete both sides must be
        // empty, so the same comparison also catches a kept row that outlived its table row.
        auto first = [](QList<CloudFileData> rows) {
            return rows.isEmpty() ? std::nullopt : std::optional<CloudFileData>(rows.first());
        };
        // These are the folder, two children, the upload and the other user's file. The remaining
        // children, and a row inserted by a write case, are covered by the folder look-up below.
        for (qint64 id : {kFolder, kFolder + 1, kFolder + 3, qint64(7), qint64(8)}) {
            EXPECT_EQ(dao.findByCloudFileId(id), first(plain("fileId=?", {qlonglong(id)}))) << "fileId " << id;
            const QString url = QStringLiteral("/d/%1").arg(id);
            EXPECT_EQ(dao.findByUrl(url), first(plain("url=?", {url}))) << "url of " << id;
        }
        EXPECT_EQ(dao.findAllFolderChild(kFolder), plain("folderId=?", {qlonglong(kFolder)}));
        for (FileStatus s : {FileStatus::download, FileStatus::upload}) {
            EXPECT_EQ(dao.findAllStatusCloudFile(s, QStringLiteral("u1")),
                      plain("status=? AND uid=?", {qlonglong(s), QStringLiteral("u1")}));
            // The uid -1 stands for all users, so the expected rows are selected by status alone.
            // For downloads that adds row 8 of u2 to the rows of u1.
            EXPECT_EQ(dao.findAllStatusCloudFile(s, QStringLiteral("-1")), plain("status=?", {qlonglong(s)}));
        }
    }

    // Gives the write cases, which are lambdas outside the class, a way to run SQL text.
    static void rawSql(const QString &text) { sql(text); }

    // The same object answers before and after the write, so whatever it kept from the first
    // look-ups is what the last check puts to the test.
    CloudFileDAOImpl dao;
    // Owned by the fixture and not by the write case, because the directory is deleted with its
    // object and the look-ups after the write still need the database in it.
    QTemporaryDir otherDir;
};

TEST_P(CachedLookUpTest, LookUpsAfterTheWriteGiveWhatTheTableHolds)
{
    expectLookUpsMatchTheTable(); // keeps the rows
    expectLookUpsMatchTheTable(); // answered from the kept rows
    // A failed assertion inside the write returns from its lambda alone, so the comparison below
    // still runs and may report a second failure with the same cause.
    std::get<0>(GetParam()).write(*this);
    expectLookUpsMatchTheTable();
}

// A partial record as a download would report it: id, matching URL, amount and speed, with the
// other fields at their defaults. Insert cases have to set folderId themselves, or the new row
// would not show up in the folder look-up.
CloudFileData progress(qint64 fileId, qint64 has)
{
    CloudFileData r;
    r.fileId = fileId;
    r.url = QStringLiteral("/d/%1").arg(fileId);
    r.has = has;
    r.speed = 5;
    return r;
}

// Combine pairs every write with every backend, so a new write case is run on both without further
// work.
INSTANTIATE_TEST_SUITE_P(
    Writes, CachedLookUpTest,
    ::testing::Combine(
        ::testing::Values(
            WriteCase{"update", [](auto &t) { ASSERT_EQ(t.dao.update(progress(kFolder + 2, 1)), 1); }},
            WriteCase{"updateDownload", [](auto &t) { ASSERT_EQ(t.dao.updateDownload(progress(kFolder + 1, 1)), 1); }},
            WriteCase{"updateStatusString",
                      [](auto &t) { ASSERT_EQ(t.dao.updateStatusString(QStringLiteral("/d/7"), QStringLiteral("x")), 1); }},
            WriteCase{"updateFileOperation",
                      [](auto &t) {
                          // The URL /d/101 belongs to the first child, kFolder + 1.
                          ASSERT_EQ(t.dao.updateFileOperation(FileOperation::fail, QStringLiteral("/d/101")), 1);
                      }},
            WriteCase{"updateFileIdOperation",
                      [](auto &t) { ASSERT_EQ(t.dao.updateFileIdOperation(kFolder, FileOperation::download), 1); }},
            WriteCase{"useFidUpdateFileOperation",
                      [](auto &t) { ASSERT_EQ(t.dao.useFidUpdateFileOperation(8, FileOperation::pause), 1); }},
            WriteCase{"updateTitle", [](auto &t) { ASSERT_EQ(t.dao.updateTitle(kFolder + 3, QStringLiteral("n")), 1); }},
            WriteCase{"updateStar", [](auto &t) { ASSERT_EQ(t.dao.updateStar(kFolder + 1, true), 1); }},
            WriteCase{"everyChildUpdated",
                      [](auto &t) {
                          // Here all six children change before the next look-up, where most other
                          // cases change one row. The folder's list must then be right with none
                          // of its kept rows still valid.
                          for (int i = 1; i <= kChildren; ++i)
                              ASSERT_EQ(t.dao.updateDownload(progress(kFolder + i, i)), 1);
                      }},
            WriteCase{"deleteFileId", [](auto &t) { ASSERT_EQ(t.dao.deleteFileId(kFolder + 1), 1); }},
            WriteCase{"deleteCloudFile", [](auto &t) { ASSERT_EQ(t.dao.deleteCloudFile(kFolder + 3), 1); }},
            WriteCase{"deleteFileUrl", [](auto &t) { ASSERT_EQ(t.dao.deleteFileUrl(QStringLiteral("/d/8")), 1); }},
            WriteCase{"insertDownload",
                      [](auto &t) {
                          // Id 109 is new, so no kept row is out of date. What has changed is
                          // which rows belong to the folder, and a check of the kept rows alone
                          // would miss the added one.
                          CloudFileData r = progress(kFolder + 9, 1);
                          r.folderId = kFolder;
                          r.uid = QStringLiteral("u1");
                          ASSERT_EQ(t.dao.insertDownload(DownloadCloudFile(r)), 1);
                      }},
            WriteCase{"insertUrl",
                      [](auto &t) {
                          CloudFileData r = progress(kFolder + 9, 1);
                          r.folderId = kFolder;
                          ASSERT_EQ(t.dao.insertUrl(r), 1);
                      }},
            WriteCase{"anotherInstance",
                      [](auto &) {
                          // The write goes through a second DAO object, so the fixture's own DAO
                          // is not called and has to notice the change by other means.
                          CloudFileDAOImpl other;
                          ASSERT_EQ(other.updateTitle(kFolder + 1, QStringLiteral("other")), 1);
                      }},
            // Writes past the DAO: a kept row of the DAO cannot tell.
            WriteCase{"sqlByRowId",
                      [](auto &) {
                          // Uses the manager's statements but none of the DAO's methods. The
                          // values are bound in order, first has, then fileId.
                          DatabaseManager::instance()
                              .statement(QStringLiteral("UPDATE cloud_file_entity SET has=? WHERE fileId=?"))
                              .exec({qlonglong(1), qlonglong(kFolder + 1)});
                      }},
            WriteCase{"runSql",
                      [](auto &t) { t.rawSql(QStringLiteral("UPDATE cloud_file_entity SET title='r' WHERE fileId=7")); }},
            WriteCase{"queryOnTheHandle",
                      [](auto &) {
                          // Runs on the database handle itself, so not even the manager's
                          // statement() sees this write.
                          QSqlQuery q(DatabaseManager::instance().getDatabase());
                          ASSERT_TRUE(q.exec(QStringLiteral("UPDATE cloud_file_entity SET star=1 WHERE fileId=101")));
                      }},
            WriteCase{"rolledBackUpdate",
                      [](auto &t) {
                          // The transaction is never committed, so leaving the lambda undoes the
                          // update. The title of row 101 goes from t101 to undone and back to
                          // t101.
                          DatabaseManager::Transaction tx;
                          ASSERT_EQ(t.dao.updateTitle(kFolder + 1, QStringLiteral("undone")), 1);
                          // Without this look-up the DAO would hold no row from inside the
                          // transaction, and the case could not show that such a row is dropped
                          // after the rollback.
                          t.expectLookUpsMatchTheTable(); // keeps the row as written
                      }},
            WriteCase{"rolledBackInnerScope",
                      [](auto &t) {
                          DatabaseManager::Transaction outer;
                          {
                              // The inner scope ends without a commit and has to be closed before
                              // the outer commit is tried. Its rollback makes the outer commit
                              // throw, so the update of row 102 must be gone even though the
                              // look-ups inside have already kept it.
                              DatabaseManager::Transaction inner;
                              ASSERT_EQ(t.dao.updateDownload(progress(kFolder + 2, 1)), 1);
                              t.expectLookUpsMatchTheTable();
                          }
                          EXPECT_THROW(outer.commit(), DatabaseError);
                      }},
            WriteCase{"anotherFile",
                      [](auto &t) {
                          // The new database has the same ids and URLs, but row 101 is titled
                          // other101 instead of t101. A row kept under its id without regard to
                          // the open file would give the old title.
                          DatabaseManager::instance().setFolder(t.otherDir.path());
                          t.fillTable(QStringLiteral("other")); // same ids, other titles
                      }}),
        ::testing::Values(Backend::cInterface, Backend::qSqlQuery)),
    [](const auto &info) {
        // Test names must be unique and made of letters, digits and underscores, so the backend's
        // name is added to tell the two runs of one write apart.
        return std::string(std::get<0>(info.param).name) + '_' + qv::test::backendName(std::get<1>(info.param));
    });

// The version the kept rows are checked against: writes known to go to another table leave it;
// any write that may touch the table, or that the manager cannot place, moves it.
struct VersionCase {
    const char *name;
    const char *sql; // run on the manager's statements, or on the handle past them when `pastStatements`
    bool pastStatements;
    // Whether the version of cloud_file_entity is expected to change. The version of the whole
    // database has no such flag, as it must change in each case.
    bool moves;
};

class TableVersionTest : public qv::test::DbTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(TableVersionTest, MovesOnlyForWritesThatMayTouchTheTable)
{
    AppDatabase::initSqlDatabase();
    DatabaseManager &m = DatabaseManager::instance();
    // The second table and its row are made before the versions are taken, so this set-up does not
    // count as a move, and the row gives the first update or delete something to change.
    sql(QStringLiteral("CREATE TABLE IF NOT EXISTS other_entity (id INTEGER PRIMARY KEY, v INTEGER)"));
    m.statement(QStringLiteral("INSERT INTO other_entity (v) VALUES (?)")).exec({qlonglong(1)});
    const VersionCase &c = GetParam();
    // Both versions are read right before the one write under test. Any other write between here
    // and the checks would make the whole-database check pass for the wrong reason.
    const DataVersion table = m.dataVersion(QStringLiteral("cloud_file_entity"));
    const DataVersion whole = m.dataVersion();
    if (c.pastStatements) {
        QSqlQuery q(m.getDatabase());
        ASSERT_TRUE(q.exec(QString::fromLatin1(c.sql)));
    } else {
        m.statement(QString::fromLatin1(c.sql)).exec();
    }
    // A version equal to the earlier one means kept rows may still be used. A missed move would
    // leave old rows in use, while a needless one costs a fresh read, so doubtful writes have to
    // count as moves.
    EXPECT_EQ(!(m.dataVersion(QStringLiteral("cloud_file_entity")) == table), c.moves);
    EXPECT_FALSE(m.dataVersion() == whole) << "the whole database's version moves with every write";
}

// Lower case and a quoted table name are still recognized. The WITH, main.other_entity and
// RETURNING rows write to the other table and yet expect a move, since the manager does not place
// those forms. The last row has the same plain form as updateElsewhere but runs on the handle, and
// that alone makes it a move.
INSTANTIATE_TEST_SUITE_P(
    Writes, TableVersionTest,
    ::testing::Values(VersionCase{"insertElsewhere", "INSERT INTO other_entity (v) VALUES (2)", false, false},
                      VersionCase{"updateElsewhere", "UPDATE other_entity SET v = 3", false, false},
                      VersionCase{"deleteElsewhere", "DELETE FROM other_entity", false, false},
                      VersionCase{"quotedNameElsewhere", "update \"other_entity\" set v = 4", false, false},
                      VersionCase{"updateHere", "UPDATE cloud_file_entity SET has = 1", false, true},
                      VersionCase{"lowerCaseHere", "update cloud_file_entity set has = 2", false, true},
                      VersionCase{"insertOrReplaceHere", "INSERT OR REPLACE INTO cloud_file_entity (fileId) VALUES (9)",
                                  false, true},
                      VersionCase{"withClause", "WITH x AS (SELECT 1) UPDATE other_entity SET v = 5", false, true},
                      VersionCase{"schemaQualified", "UPDATE main.other_entity SET v = 6", false, true},
                      VersionCase{"returning", "UPDATE other_entity SET v = 7 RETURNING id", false, true},
                      VersionCase{"elsewherePastStatements", "UPDATE other_entity SET v = 8", true, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
